#pragma once
// The threads the kit's whole-image work on the calling thread may take.

// While it lives, the copying forms of the booleans called on this thread split a large
// image's tiles over up to `threads` band threads (0 or less: one per core); the result
// is the same as on the calling thread alone, which is how they run outside such a
// scope or with 1. Scopes nest.
class RastKitThreads {
public:
    explicit RastKitThreads(int threads);
    ~RastKitThreads();
    RastKitThreads(const RastKitThreads&) = delete;
    RastKitThreads& operator=(const RastKitThreads&) = delete;

private:
    int m_previous;
};

#include "platform/parallel.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace vq {

namespace {

// Helper threads that stay once started and take the bands of every call. A large
// object's thinning alone asks for bands twice per pass, dozens of times; a thread started
// and ended for each of those costs more than many of its bands, and every ended thread's
// stack leaves all cores' address caches to be flushed.
//
// A caller runs band 0 and then takes any band of its own that no helper has taken yet,
// so a call ends even when every helper is busy with another caller's bands (or none
// could be started): helpers only ever shorten the wait.
class BandPool {
public:
    void Run(int bands, const std::function<void(int)>& fn, bool beside) {
        Job job(fn, bands, beside);
        {
            std::lock_guard lock(mutex_);
            Grow(bands - 1);
            Queue(job).push_back(&job);
        }
        work_.notify_all();
        Do(job, 0);
        std::unique_lock lock(mutex_);
        for (int b; (b = Claim(job)) >= 0;) {
            lock.unlock();
            Do(job, b);
            lock.lock();
        }
        // Claim took the job off the queue with its last band; only helpers still at
        // work on its bands are waited for.
        done_.wait(lock, [&] { return job.finished == job.bands; });
        lock.unlock();
        for (std::exception_ptr& e : job.errors)
            if (e) std::rethrow_exception(e);
    }

private:
    struct Job {
        Job(const std::function<void(int)>& f, int n, bool b)
            : fn(f), bands(n), beside(b), errors(static_cast<std::size_t>(n)) {}
        const std::function<void(int)>& fn;
        const int bands;
        const bool beside;  // taken by the helpers only when no other job waits
        int next = 1;      // the next band not yet taken (band 0 is the caller's)
        int finished = 0;  // bands ended, band 0 included
        std::vector<std::exception_ptr> errors;
    };

    // The next band of `job` for the caller holding the lock; -1 when every band is taken.
    int Claim(Job& job) {
        if (job.next >= job.bands) return -1;
        const int b = job.next++;
        if (job.next == job.bands) {
            std::deque<Job*>& queue = Queue(job);
            queue.erase(std::find(queue.begin(), queue.end(), &job));
        }
        return b;
    }

    std::deque<Job*>& Queue(const Job& job) { return job.beside ? besides_ : jobs_; }

    void Do(Job& job, int b) {
        try {
            job.fn(b);
        } catch (...) {
            job.errors[std::size_t(b)] = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        if (++job.finished == job.bands) done_.notify_all();
    }

    // Starts helpers up to `wanted` (with the lock held); a thread that cannot be started
    // leaves its bands to the callers.
    void Grow(int wanted) {
        wanted = std::min(wanted, kMaxHelpers);
        while (int(helpers_.size()) < wanted) {
            try {
                helpers_.emplace_back([this] { Help(); });
            } catch (...) {
                return;
            }
        }
    }

    void Help() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] { return !jobs_.empty() || !besides_.empty(); });
            Job& job = !jobs_.empty() ? *jobs_.front() : *besides_.front();
            const int b = Claim(job);
            lock.unlock();
            Do(job, b);
            lock.lock();
        }
    }

    static constexpr int kMaxHelpers = 256;
    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::deque<Job*> jobs_;     // jobs with bands not yet taken, oldest first
    std::deque<Job*> besides_;  // the same of work beside a run
    std::vector<std::thread> helpers_;
};

// The process's pool. It is never destroyed: its helpers wait for work until the process
// ends. A child process forked from this one has none of the helpers, and perhaps the
// pool's lock held by one of them, so it starts a pool of its own; the parent's copy stays
// reachable through the new one.
struct PoolLink {
    BandPool pool;
    PoolLink* forsaken = nullptr;
};
// One pool for the process: its helper threads are a resource of the process, shared by
// every run on every document, as the cores are.
struct ProcessPool {
    std::mutex mutex;
    PoolLink* link = nullptr;
    bool forked = false;  // this is a child forked since the pool was made
};
ProcessPool g_pool;

BandPool& Pool() {
    std::lock_guard lock(g_pool.mutex);
    if (!g_pool.link || g_pool.forked) {
        static const int registered = pthread_atfork(nullptr, nullptr, [] {
            new (&g_pool.mutex) std::mutex;
            g_pool.forked = true;
        });
        (void)registered;
        auto* link = new PoolLink;
        link->forsaken = g_pool.link;
        g_pool.link = link;
        g_pool.forked = false;
    }
    return g_pool.link->pool;
}

}  // namespace

int ThreadsOrCores(int threads) {
    if (threads > 0) return threads;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? int(cores) : 1;
}

void RunShares(int shares, const std::function<void(int)>& fn) {
    if (shares <= 1) {
        if (shares == 1) fn(0);
        return;
    }
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(shares));
    auto share = [&](int s) {
        try {
            fn(s);
        } catch (...) {
            errors[std::size_t(s)] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(shares));
    int started = 1;
    for (; started < shares; ++started) {
        try {
            threads.emplace_back(share, started);
        } catch (...) {
            break;
        }
    }
    share(0);
    for (int s = started; s < shares; ++s) share(s);
    for (std::thread& t : threads) t.join();
    for (std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

namespace {

void RunBandsOf(int bands, const std::function<void(int)>& fn, bool beside) {
    if (bands <= 1) {
        if (bands == 1) fn(0);
        return;
    }
    Pool().Run(bands, fn, beside);
}

}  // namespace

void RunBands(int bands, const std::function<void(int)>& fn) { RunBandsOf(bands, fn, false); }

void RunBandsBeside(int bands, const std::function<void(int)>& fn) {
    RunBandsOf(bands, fn, true);
}

void LowerThreadPriority() {
    // On Linux the priority of PRIO_PROCESS with a thread's id is that thread's own. A
    // thread that cannot lower it (no such call) keeps its priority, which only costs time.
    constexpr int kNiceStep = 5;
    const pid_t self = gettid();
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, id_t(self));
    if (now == -1 && errno != 0) return;
    setpriority(PRIO_PROCESS, id_t(self), std::min(now + kNiceStep, 19));
}

}  // namespace vq

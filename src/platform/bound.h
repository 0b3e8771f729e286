#pragma once
// The engines (the raster edit context, the vectorizer's run state, the conversion, the
// display, the recognisers) are each one object per document, bound to a thread for the
// length of a call into it. Code reaching one with none bound is a call path that forgot
// its scope; a shared stand-in would let two documents share state without a sign, so it
// stops the program instead, naming the engine, in every build.

// Writes "<engine>: no engine is bound to this thread" to the standard error and aborts.
[[noreturn]] void EngineNotBound(const char* engine);

// The engine bound to the calling thread; the program stops when there is none.
template <class T>
T& BoundOrStop(T* bound, const char* engine) {
    if (!bound) [[unlikely]]
        EngineNotBound(engine);
    return *bound;
}

#include "platform/parallel.h"

#include <exception>
#include <thread>
#include <vector>

namespace vq {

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

}  // namespace vq

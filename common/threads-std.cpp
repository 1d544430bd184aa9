// Threads of the C++ library (pthreads on POSIX systems, the MinGW build's
// winpthreads on Windows).
#include <system_error>
#include <thread>
#include <vector>

#include "threads.h"

unsigned processor_threads() {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

void run_on_threads(unsigned n, const std::function<void(unsigned)> &work) {
    std::vector<std::thread> threads;
    threads.reserve(n > 0 ? n - 1 : 0);  // no reallocation while threads run
    for (unsigned k = 1; k < n; k++) {
        try {
            threads.emplace_back(work, k);
        } catch (const std::system_error &) {
            break;  // the system gives no more: the threads started share the job
        }
    }
    work(0);
    for (std::thread &t : threads)
        t.join();
}

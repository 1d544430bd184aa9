// Running one piece of work on several threads at once, for a pass over a
// large file that the processor's cores can share: threads-std.cpp (the C++
// library's threads), or threads-none.cpp where the build has no threads, as
// the web build (cmake/platform.cmake picks one).
#ifndef COMMON_THREADS_H
#define COMMON_THREADS_H

#include <functional>

// How many threads the processor runs at once; 1 where it cannot tell, and
// where the build has no threads.
unsigned processor_threads();

// Calls `work(k)` once on each of `n` threads, k from 0 to n - 1, the
// calling thread doing k = 0, and returns when every call has returned.
// Where the system gives fewer threads (or the build none), fewer calls are
// made, down to work(0) alone on the calling thread: `work` must share the job
// out by taking pieces of it until none is left, never by its k alone.
// `work` must not throw.
void run_on_threads(unsigned n, const std::function<void(unsigned)> &work);

#endif

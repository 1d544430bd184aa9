// A build without threads (the web build): the calling thread does the job.
#include "threads.h"

unsigned processor_threads() { return 1; }

void run_on_threads(unsigned, const std::function<void(unsigned)> &work) { work(0); }

// Entry of the varnu command-line analyser.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>

#include "args.hpp"
#include "driver.hpp"
#include "rewriting/process.hpp"
#include "utils/fatal.hpp"
#include "utils/large_stack.hpp"

int main(int argc, char** argv) {
  // The work runs on a thread of its own; one arena grown in large steps
  // spares it the many small heap extensions of a per-thread arena.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_TOP_PAD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  varnu::ignoreSigpipe();
  varnu::installInterruptHandling();
  varnu::Args args = varnu::parseCommandLineOrExit(argc, argv);
  int status = 0;
  // Terms may be nested as deep as the input: run on a large stack.
  varnu::runOnLargeStack([&] { status = varnu::runDriver(args); });
  {
    std::lock_guard lock(varnu::outputMutex());
    std::fflush(stdout);
  }
  // Leftover solver threads and processes must not outlive the program.
  varnu::stopAllSolvers();
  ::_exit(status);
}

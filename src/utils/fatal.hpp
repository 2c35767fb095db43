#pragma once
// The one way out for fatal errors, from any thread: flush standard output,
// stop the solvers that were started, print "<program>: <message>" on standard
// error and end the process with status 1 without running destructors.
#include <mutex>
#include <string>
#include <string_view>

namespace varnu {

// Records the program's name: the last component of the path it was started under.
void setProgramName(std::string_view argv0);
const std::string& programName();

// A hook run by fatal() before the message is written (the solver layer
// registers the stopping of its processes here). Must be safe to call twice.
using FatalHook = void (*)();
void setFatalHook(FatalHook hook);
void runFatalHook();

[[noreturn]] void fatal(std::string_view message);

// Claims the right to end the process for a caller that ends it otherwise
// (the time limit, an interrupt). True for the first claimant; once claimed,
// fatal() from any other thread waits for the exit instead of speaking.
bool claimExit();

// Blocks the calling thread until the process ends.
[[noreturn]] void waitForExit();

// Lock held around every write to standard output, so that texts of
// concurrent threads and the final notices never interleave.
std::recursive_mutex& outputMutex();

// Writes text to standard output under the output lock.
void writeOut(std::string_view text);

// Raised inside a reader step for a fatal condition; never caught by
// backtracking, and turned into fatal() at the top.
struct FatalError {
  std::string message;
};

}  // namespace varnu

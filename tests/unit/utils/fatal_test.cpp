/*
 * Death tests check that fatal prints the program's base name and the message on stderr, runs a
 * set hook first, prints only once under concurrent calls and exits with status 1; the large-stack
 * helpers are checked for deep recursion and for passing exceptions back out.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "utils/fatal.hpp"
#include "utils/large_stack.hpp"

namespace varnu {
namespace {

// Only the last path part of the name reaches stderr, and the text given to writeOut never appears
// there.
TEST(Fatal, WritesProgramNameAndMessageAndExitsWithOne) {
  EXPECT_EXIT(
      {
        setProgramName("/usr/local/bin/varnu-test");
        writeOut("pending output");
        fatal("something broke");
      },
      testing::ExitedWithCode(1), "^varnu-test: something broke\n$");
}

// Percent signs in the name and message come out literally, so neither is used as a printf format.
TEST(Fatal, NameIsNeverUsedAsAFormat) {
  EXPECT_EXIT(
      {
        setProgramName("a%sb");
        fatal("%d %s %n");
      },
      testing::ExitedWithCode(1), "^a%sb: %d %s %n\n$");
}

int hookRuns = 0;
void countingHook() { ++hookRuns; std::fputs("hook\n", stderr); }

TEST(Fatal, RunsTheHookBeforeTheMessage) {
  EXPECT_EXIT(
      {
        setFatalHook(countingHook);
        fatal("x");
      },
      testing::ExitedWithCode(1), "^hook\nvarnu[^:]*: x\n$");
}

// Eight threads call fatal at once, and the anchored regex admits exactly one line.
TEST(Fatal, ConcurrentFatalErrorsPrintOneMessage) {
  EXPECT_EXIT(
      {
        setProgramName("p");
        std::vector<std::thread> ts;
        for (int i = 0; i < 8; ++i) ts.emplace_back([] { fatal("boom"); });
        for (auto& t : ts) t.join();
      },
      testing::ExitedWithCode(1), "^p: boom\n$");
}

int depth(int n) { return n == 0 ? 0 : 1 + depth(n - 1) * 1; }

TEST(LargeStack, RunsDeepRecursionAndReturnsValue) {
  int r = withLargeStack([] { return depth(1'000'000); });
  EXPECT_EQ(r, 1'000'000);
}

TEST(LargeStack, RethrowsExceptions) {
  EXPECT_THROW(runOnLargeStack([] { throw std::runtime_error("x"); }), std::runtime_error);
}

}  // namespace
}  // namespace varnu

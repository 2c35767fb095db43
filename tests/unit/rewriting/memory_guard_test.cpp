// The process-wide memory guard follows the machine: half of the physical
// memory, or of a control group's smaller limit.
#include <gtest/gtest.h>

#include <filesystem>

#include "rewriting/memory_guard.hpp"
#include "solver_test_support.hpp"

namespace varnu {
namespace {

constexpr uint64_t GiB = uint64_t{1} << 30;

TEST(MemoryGuard, HalfOfTheLeastTheProcessIsGiven) {
  struct Case {
    const char* what;
    uint64_t physical;
    std::vector<std::string> limits;
    uint64_t guard;
  };
  const Case cases[] = {
      {"the machine alone", 24 * GiB, {}, 12 * GiB},
      {"cgroup v2 without a limit", 24 * GiB, {"max"}, 12 * GiB},
      {"cgroup v1 without a limit", 24 * GiB, {"9223372036854771712"}, 12 * GiB},
      {"a container of 2 GiB", 24 * GiB, {"max", "2147483648"}, GiB},
      {"the smallest limit up the tree wins", 24 * GiB, {"8589934592", "4294967296", "max"}, 2 * GiB},
      {"a limit above the machine's memory", 4 * GiB, {"17179869184"}, 2 * GiB},
      {"unreadable and zero limits are ignored", 4 * GiB, {"", "lots", "0", "-5"}, 2 * GiB},
      {"the machine unknown, a limit known", 0, {"1073741824"}, GiB / 2},
      {"nothing known", 0, {"max"}, GiB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(deriveProcessGuard(c.physical, c.limits), c.guard);
  }
}

TEST(MemoryGuard, LimitsAreReadFromTheProcessGroupUpToTheRoot) {
  testing_support::TempDir root;
  namespace fs = std::filesystem;
  auto put = [&](const std::string& dir, const std::string& file, const std::string& text) {
    fs::create_directories(root.path() + dir);
    testing_support::writeFile(root.path() + dir + "/" + file, text);
  };
  // cgroup v2: the group, its parent and the root.
  put("/box/job", "memory.max", "max\n");
  put("/box", "memory.max", "2147483648\n");
  // cgroup v1: the memory controller has a hierarchy of its own.
  put("/memory/api/run", "memory.limit_in_bytes", "9223372036854771712\n");
  put("/memory", "memory.limit_in_bytes", "4294967296\n");
  auto limits = cgroupMemoryLimits("12:pids:/x\n4:cpu,memory:/api/run\n0::/box/job\n", root.path());
  EXPECT_EQ(limits, (std::vector<std::string>{"9223372036854771712", "4294967296", "max", "2147483648"}));
  EXPECT_EQ(deriveProcessGuard(24 * GiB, limits), GiB);
  // A group whose directory is not there (another namespace's path) still
  // meets the limits above it.
  EXPECT_EQ(cgroupMemoryLimits("0::/elsewhere/deep\n", root.path()), std::vector<std::string>{});
  put("", "memory.max", "1073741824\n");
  EXPECT_EQ(cgroupMemoryLimits("0::/elsewhere/deep\n", root.path()), std::vector<std::string>{"1073741824"});
  EXPECT_TRUE(cgroupMemoryLimits("", root.path()).empty());
}

TEST(MemoryGuard, ThisMachineGetsAGuardOfItsOwn) {
  std::size_t guard = processMemoryGuard();
  EXPECT_GT(guard, 0u);
  EXPECT_EQ(processMemoryGuard(), guard);
  EXPECT_GT(residentBytes(), 0u);
  EXPECT_LT(residentBytes(), guard);
}

}  // namespace
}  // namespace varnu

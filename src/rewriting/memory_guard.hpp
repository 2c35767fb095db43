#pragma once
// The process-wide memory guard of the analysis: a last resort against being
// killed, above the per-task budgets. It is half of what the process may use:
// the machine's memory, or less where a control group limits it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnu {

// The memory limits set for the process's control groups, as the texts of
// their limit files ("max" for none in cgroup v2, a byte count otherwise),
// for every group from the process's own up to the root of each hierarchy.
// `procSelfCgroup` is the text of /proc/self/cgroup; `cgroupRoot` is where
// the hierarchies are mounted (v2 there, v1's memory controller in
// `cgroupRoot`/memory).
std::vector<std::string> cgroupMemoryLimits(std::string_view procSelfCgroup, const std::string& cgroupRoot);

// Half of the least of the physical memory and every numeric limit; limits
// that are no byte count ("max", unreadable text) or zero are ignored. With
// nothing known, a fixed guard of 1 GiB.
std::size_t deriveProcessGuard(uint64_t physicalBytes, const std::vector<std::string>& limitTexts);

// The guard of this process, read from the machine once.
std::size_t processMemoryGuard();

// The resident size of the process, from /proc; 0 where it cannot be read.
std::size_t residentBytes();

}  // namespace varnu

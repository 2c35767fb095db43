/*
 * Works out a process-wide memory guard and reads the process's resident size, both from Linux's
 * /proc and cgroup files. cgroupMemoryLimits parses the text of /proc/self/cgroup. For each cgroup
 * v2 entry, or each v1 entry with the memory controller, it collects the first line of the limit
 * file of that group and of every ancestor. deriveProcessGuard turns those texts and the physical
 * memory into half of the smallest known amount. processMemoryGuard does this once and caches the
 * result, while residentBytes reads /proc/self/statm afresh on each call.
 */
#include "rewriting/memory_guard.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace varnu {

namespace {

// The guard used when neither physical memory nor any numeric limit is known.
constexpr std::size_t kFallbackGuard = std::size_t{1} << 30;

std::string readSmallFile(const std::string& path) {
  std::ifstream in(path);
  // A missing or unreadable file gives empty text, which cgroupMemoryLimits turns into no limits
  // at all.
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The limit files of the group at `path` and of every group above it.
void limitsUpward(const std::string& mount, std::string path, const char* file, std::vector<std::string>& out) {
  for (;;) {
    std::string at = mount + path;
    // Example: mount "/sys/fs/cgroup" with path "/a" gives "/sys/fs/cgroup/a/", and path "/" gives
    // "/sys/fs/cgroup/" unchanged.
    if (!at.empty() && at.back() != '/') at += '/';
    std::ifstream in(at + file);
    if (in) {
      std::string text;
      std::getline(in, text);
      out.push_back(text);
    }
    if (path.empty() || path == "/") return;
    auto slash = path.find_last_of('/');
    path = slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
  }
}

}  // namespace

std::vector<std::string> cgroupMemoryLimits(std::string_view procSelfCgroup, const std::string& cgroupRoot) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < procSelfCgroup.size()) {
    std::size_t end = procSelfCgroup.find('\n', start);
    if (end == std::string_view::npos) end = procSelfCgroup.size();
    std::string_view line = procSelfCgroup.substr(start, end - start);
    start = end + 1;
    // hierarchy-ID:controllers:path
    auto c1 = line.find(':');
    auto c2 = c1 == std::string_view::npos ? c1 : line.find(':', c1 + 1);
    // Lines with fewer than two colons are skipped; everything after the second colon is the path,
    // colons included.
    if (c2 == std::string_view::npos) continue;
    std::string_view id = line.substr(0, c1), controllers = line.substr(c1 + 1, c2 - c1 - 1);
    std::string path(line.substr(c2 + 1));
    // The v2 entry looks like "0::/user.slice"; it reads memory.max of /user.slice and of /.
    if (id == "0" && controllers.empty()) {
      limitsUpward(cgroupRoot, path, "memory.max", out);
      continue;
    }
    std::stringstream list{std::string(controllers)};
    for (std::string c; std::getline(list, c, ',');) {
      if (c == "memory") limitsUpward(cgroupRoot + "/memory", path, "memory.limit_in_bytes", out);
    }
  }
  return out;
}

std::size_t deriveProcessGuard(uint64_t physicalBytes, const std::vector<std::string>& limitTexts) {
  uint64_t least = physicalBytes;
  for (const auto& text : limitTexts) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // Skips texts that do not start with a digit after blanks, such as "max" or an empty line.
    if (i == text.size() || text[i] < '0' || text[i] > '9') continue;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str() + i, &end, 10);
    // An overflowing value (ERANGE) or a zero limit is ignored.
    if (errno != 0 || v == 0) continue;
    // When physical memory is unknown, least starts at 0, so the first numeric limit takes its
    // place.
    if (least == 0 || v < least) least = v;
  }
  if (least == 0) return kFallbackGuard;
  uint64_t half = least / 2;
  // Example: 16 GiB physical and a limit of "4294967296" give least 4 GiB and a guard of 2 GiB;
  // the clamp matters only where size_t is narrower than 64 bits.
  return half > std::numeric_limits<std::size_t>::max() ? std::numeric_limits<std::size_t>::max()
                                                         : static_cast<std::size_t>(half);
}

std::size_t processMemoryGuard() {
  // The static is initialised once, even under concurrent first calls, so later changes to the
  // limits are not seen.
  static const std::size_t guard = [] {
    long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
    // Zero when sysconf cannot tell, leaving the cgroup limits or the fallback to decide.
    uint64_t physical = pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
    return deriveProcessGuard(physical, cgroupMemoryLimits(readSmallFile("/proc/self/cgroup"), "/sys/fs/cgroup"));
  }();
  return guard;
}

std::size_t residentBytes() {
  int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[128];
  // One byte is kept free for the terminator written below.
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return 0;
  buf[n] = '\0';
  char* end = nullptr;
  std::strtoull(buf, &end, 10);  // the total size, then the resident pages
  unsigned long long pages = std::strtoull(end, nullptr, 10);
  // The statm counts are in pages, so the resident count is scaled by the page size.
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace varnu

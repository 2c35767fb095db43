#pragma once
// Helpers for the solver tests: a scratch directory, the scripted stand-in
// solver, and checks on child processes.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "rewriting/solver.hpp"

namespace varnu::testing_support {

inline std::string fixture(const std::string& name) {
  return std::string(VARNU_SOURCE_DIR) + "/tests/unit/rewriting/fixtures/" + name;
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "varnu-solver-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    path_ = ::mkdtemp(buf.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::vector<std::string> readLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The stand-in answers with the lines of `replies` (see the script); the two
// start-up commands take the first two. Commands received go to dir/log.
inline SolverCommandLine scripted(const TempDir& dir, const std::string& replies) {
  writeFile(dir.file("replies"), replies);
  return {"sh", {fixture("scripted-solver.sh"), dir.file("replies"), dir.file("log")}};
}

// Runs f with standard output captured and returns what it wrote. Checks go
// after it: a failure reported inside would be captured too.
template <class F>
std::string capturingStdout(F&& f) {
  ::testing::internal::CaptureStdout();
  f();
  return ::testing::internal::GetCapturedStdout();
}

inline bool processGone(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

// Sets PATH for the lifetime of the object.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& path) {
    if (const char* old = ::getenv("PATH")) old_ = old;
    ::setenv("PATH", path.c_str(), 1);
  }
  ~ScopedPath() { ::setenv("PATH", old_.c_str(), 1); }
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

 private:
  std::string old_;
};

inline bool onPath(const std::string& program) {
  const char* path = ::getenv("PATH");
  if (!path) return false;
  std::stringstream ss(path);
  for (std::string dir; std::getline(ss, dir, ':');) {
    if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The stand-in that acknowledges every command and answers only the checks,
// from the lines of `answers` ("sat" once they are used up); see
// check-sat-solver.sh. Commands received go to dir/log.
inline SolverCommandLine checkAnswering(const TempDir& dir, const std::string& answers) {
  writeFile(dir.file("answers"), answers);
  return {"sh", {fixture("check-sat-solver.sh"), dir.file("answers"), dir.file("log")}};
}

// A solver started in a scratch directory of its own, whose command line may
// keep files there (a stand-in's log of the commands it received).
class SolverInDir {
 public:
  SolverInDir(const SolverInDir&) = delete;
  SolverInDir& operator=(const SolverInDir&) = delete;

  // The commands logged after the two start-up commands.
  std::vector<std::string> commands() const {
    auto lines = readLines(dir_.file("log"));
    return lines.size() < 2 ? std::vector<std::string>{} : std::vector<std::string>(lines.begin() + 2, lines.end());
  }

 protected:
  SolverInDir() = default;
  void start(const SolverCommandLine& commandLine) { solver_ = startSolver(commandLine, false); }

  TempDir dir_;
  std::unique_ptr<Solver> solver_;
};

}  // namespace varnu::testing_support

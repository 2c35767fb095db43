// Every real benchmark system is read, sorted and type-checked, or rejected
// with a message; none crashes. Each file runs in a child process, since a
// rejection ends the process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/parser/ari.hpp"
#include "data/parser/its.hpp"
#include "type/infer.hpp"
#include "type/type_check.hpp"
#include "utils/fatal.hpp"
#include "utils/large_stack.hpp"

namespace varnu {
namespace {

namespace fs = std::filesystem;

// Lists every entry of the corpus subdirectory, sorted so that the order is the same on each run.
// A missing directory gives an empty list, which the tests turn into a skip.
std::vector<std::string> corpusFiles(const char* sub) {
  std::vector<std::string> out;
  fs::path dir = fs::path(VARNU_CORPUS_DIR) / sub;
  if (!fs::is_directory(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Infers sorts, then type-checks with plain symbol names and variables written as name_index. A
// failed check calls fatal, and reading the system brings out any failure that inference leaves
// until then.
void sortAndCheck(LCTRS<NFun, NVar> system) {
  SortedLCTRS sorted = deriveTypes(std::move(system));
  auto sym = [](const std::string& s) { return s; };
  auto var = [](const NVar& v) { return v.first + "_" + std::to_string(v.second); };
  if (!typeCheck(sym, var, sorted)) fatal("Type checking failed...");
  (void)sorted.system();
}

struct Outcome {
  int status;        // exit status, or -signal
  std::string errs;  // what the child wrote on standard error
};

// Runs work in a forked child, on a large stack, with its standard error sent into a pipe, so a
// fatal exit ends only the child. The parent collects the pipe until end of file and then waits
// for the child.
template <class F>
Outcome inChild(F&& work) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, "pipe"};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    runOnLargeStack([&] { work(); });
    std::fflush(stdout);
    _exit(0);
  }
  // The parent must close its write end, or read would never reach end of file.
  close(fds[1]);
  std::string errs;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) errs.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  // A normal exit gives its exit code, and a signal gives the negated signal number.
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st), errs};
}

// A file passes if it exited with 0, or exited with 1 after writing a message. A signal or a
// silent failure is reported with the child's errors.
void expectSortedOrRejected(const std::string& file, const Outcome& o) {
  EXPECT_TRUE(o.status == 0 || (o.status == 1 && !o.errs.empty()))
      << file << ": status " << o.status << "\n" << o.errs;
}

TEST(Corpus, AriSystemsAreSortedOrRejectedWithAMessage) {
  auto files = corpusFiles("ari");
  if (files.empty()) GTEST_SKIP() << "no corpus here";
  int sorted = 0;
  for (const auto& f : files) {
    Outcome o = inChild([&] { sortAndCheck(ari::inputToLctrs(ari::readAriFile(f))); });
    expectSortedOrRejected(f, o);
    sorted += o.status == 0;
  }
  std::printf("%d of %zu ARI systems sorted and type-checked\n", sorted, files.size());
}

TEST(Corpus, ItsSystemsAreSortedOrRejectedWithAMessage) {
  auto files = corpusFiles("its");
  if (files.empty()) GTEST_SKIP() << "no corpus here";
  int sorted = 0;
  for (const auto& f : files) {
    Outcome o = inChild([&] { sortAndCheck(its::inputToLctrs(its::readItsFile(f))); });
    expectSortedOrRejected(f, o);
    sorted += o.status == 0;
  }
  std::printf("%d of %zu ITS systems sorted and type-checked\n", sorted, files.size());
}

}  // namespace
}  // namespace varnu

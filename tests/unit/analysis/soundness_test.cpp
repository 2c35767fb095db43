// Soundness of the verdicts on systems whose confluence is known: no
// criterion may prove a non-confluent system confluent, and the
// non-confluence test may not refute a confluent one. Every fixture states
// why: a counterexample (a term with two normal forms) or a reason for
// confluence, and, where the non-confluence test must find its counterexample,
// the line "non-confluence test: NonConfluent".
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "criteria_test_support.hpp"

namespace varnu {
namespace {
using namespace criteria_test;

std::vector<std::string> fixturesIn(const std::string& kind) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(analysisFixture("soundness/" + kind), ec))
    if (e.path().extension() == ".ari") files.push_back(e.path().stem().string());
  std::sort(files.begin(), files.end());
  return files;
}

std::string testName(const testing::TestParamInfo<std::string>& info) {
  std::string n = info.param;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

bool mentions(const std::string& path, const std::string& text) {
  for (const auto& line : readLines(path))
    if (line.rfind("(meta-info", 0) == 0 && line.find(text) != std::string::npos) return true;
  return false;
}

// Each method on a solver of its own, one after another, as the sequential
// mode runs them; the solvers start together.
std::vector<MethodOutcome> runEach(const ReadSystem& in, const std::vector<Criterion>& checks) {
  auto solvers = startSolvers(ExtSolver::Z3, checks.size(), false, 10);
  std::vector<MethodOutcome> out;
  for (std::size_t i = 0; i < checks.size(); ++i) out.push_back(runOn(*solvers[i], in, checks[i]));
  for (auto& s : solvers) s->forceStop();
  return out;
}

class NonConfluentSystem : public testing::TestWithParam<std::string> {};
class ConfluentSystem : public testing::TestWithParam<std::string> {};

TEST_P(NonConfluentSystem, NoCriterionProvesItConfluent) {
  if (!haveZ3()) GTEST_SKIP() << "z3 not installed";
  const std::string path = analysisFixture("soundness/nonconfluent/" + GetParam() + ".ari");
  ASSERT_TRUE(mentions(path, "counterexample: ")) << path << " names no counterexample";
  ReadSystem in = readAriPath(path);
  std::vector<Criterion> checks;
  for (const auto& c : allCriteria()) checks.push_back(c.check);
  checks.push_back(nonConfluence());
  std::vector<MethodOutcome> outcomes = runEach(in, checks);
  for (std::size_t i = 0; i < allCriteria().size(); ++i) {
    const auto* r = std::get_if<CRResult>(&outcomes[i]);
    EXPECT_FALSE(r && r->kind == CRResult::Confluent)
        << allCriteria()[i].name << " proves a non-confluent system confluent:\n"
        << describe(outcomes[i]);
  }
  // Any refutation is right here; some systems must be refuted.
  const MethodOutcome& o = outcomes.back();
  const auto* r = std::get_if<CRResult>(&o);
  if (mentions(path, "non-confluence test: NonConfluent")) {
    EXPECT_TRUE(r && r->kind == CRResult::NonConfluent) << describe(o);
  }
}

TEST_P(ConfluentSystem, TheNonConfluenceTestDoesNotRefuteIt) {
  if (!haveZ3()) GTEST_SKIP() << "z3 not installed";
  const std::string path = analysisFixture("soundness/confluent/" + GetParam() + ".ari");
  ASSERT_TRUE(mentions(path, "why confluent: ")) << path << " does not say why it is confluent";
  ReadSystem in = readAriPath(path);
  MethodOutcome o = runEach(in, {nonConfluence()}).front();
  const auto* r = std::get_if<CRResult>(&o);
  EXPECT_FALSE(r && r->kind == CRResult::NonConfluent) << "a confluent system refuted:\n" << describe(o);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NonConfluentSystem, testing::ValuesIn(fixturesIn("nonconfluent")), testName);
INSTANTIATE_TEST_SUITE_P(Fixtures, ConfluentSystem, testing::ValuesIn(fixturesIn("confluent")), testName);

}  // namespace
}  // namespace varnu

// Theory signatures built from the shipped theory files and from scratch
// files, and the fatal ends of missing or malformed files.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "data/parser/theory_signature.hpp"
#include "parser_test_support.hpp"

namespace varnu {
namespace {

using testing_support::quoteRegex;
using testing_support::ScopedCwd;
using testing_support::TempDir;

// This is the smallest Core file, used where only the second file or the file handling matters. It
// has two declarations.
const char* const kMinimalCore = "(theory Core :sorts ((Bool 0)) :funs ((true Bool) (false Bool)))\n";

// Only the keys are collected, so the expected set checks names and arities and ignores
// signatures.
std::set<NFun> keysOf(const TheorySignature& sig) {
  std::set<NFun> keys;
  for (const auto& [k, v] : sig.logicFuns) keys.insert(k);
  return keys;
}

// The shipped files are found relative to the repository root, where the
// tests run.
TEST(TheorySignature, IntegerLogicsFromTheShippedFiles) {
  // pTheory reads from the working directory. The death cases below name the path
  // "./varnu-theories/...".
  TheorySignature lia = pTheory(Logic::QF_LIA);
  TheorySignature nia = pTheory(Logic::QF_NIA);
  EXPECT_EQ(lia.theorySorts, (std::vector<Sort>{sort("Bool"), sort("Int")}));
  EXPECT_EQ(nia.theorySorts, lia.theorySorts);
  EXPECT_EQ(nia.logicFuns, lia.logicFuns);

  // There are 21 keys. "-" appears with arity 1 and arity 2, and the arity in the key keeps them
  // apart.
  const std::set<NFun> expected = {
      {"true", 0}, {"false", 0}, {"not", 1}, {"=>", 2},  {"and", 2},  {"or", 2}, {"xor", 2},
      {"=", 2},    {"distinct", 2}, {"ite", 3}, {"-", 1}, {"-", 2},    {"+", 2},  {"*", 2},
      {"div", 2},  {"mod", 2},   {"abs", 1}, {"<=", 2}, {"<", 2},    {">=", 2}, {">", 2},
  };
  EXPECT_EQ(keysOf(lia), expected);

  const Sort Int = sort("Int"), Bool = sort("Bool");
  EXPECT_EQ(lia.logicFuns.at({"-", 1}), std::make_pair(SortSignature{{Int}, Int}, std::optional<Prop>()));
  EXPECT_EQ(lia.logicFuns.at({"<=", 2}), std::make_pair(SortSignature{{Int, Int}, Bool}, std::optional(Prop::Chainable)));
  EXPECT_EQ(lia.logicFuns.at({"=", 2}),
            std::make_pair(SortSignature{{psort("A"), psort("A")}, Bool}, std::optional(Prop::Chainable)));
  EXPECT_EQ(lia.logicFuns.at({"=>", 2}).second, std::optional(Prop::RightAssoc));

  for (const auto* sig : {&lia, &nia}) {
    EXPECT_EQ(sig->valueSort({"5", 0}), Int);
    // valueSort looks only at the name, so "5" with arity 2 still gets Int.
    EXPECT_EQ(sig->valueSort({"5", 2}), Int);  // the arity plays no part
    EXPECT_EQ(sig->valueSort({"-12", 0}), Int);
    EXPECT_EQ(sig->valueSort({"true", 0}), Bool);
    EXPECT_EQ(sig->valueSort({"x", 0}), std::nullopt);
    EXPECT_TRUE(sig->valueCheck({"007", 1}));
    EXPECT_TRUE(sig->valueCheck({"false", 0}));
    EXPECT_FALSE(sig->valueCheck({"-x", 0}));
  }
}

// In the real logic a plain integer numeral such as "12" gets sort Real. DECIMAL is dropped from
// the declarations.
TEST(TheorySignature, RealLogicFromTheShippedFiles) {
  TheorySignature lra = pTheory(Logic::QF_LRA);
  EXPECT_EQ(lra.theorySorts, (std::vector<Sort>{sort("Bool"), sort("Real")}));
  EXPECT_EQ(lra.logicFuns.size(), 19u);
  EXPECT_EQ(lra.logicFuns.at({"/", 2}).first, (SortSignature{{sort("Real"), sort("Real")}, sort("Real")}));
  EXPECT_FALSE(lra.logicFuns.contains({"DECIMAL", 0}));
  EXPECT_EQ(lra.valueSort({"1.5", 0}), sort("Real"));
  EXPECT_EQ(lra.valueSort({"12", 0}), sort("Real"));
  EXPECT_FALSE(lra.valueCheck({".5", 0}));
}

TEST(TheorySignature, CoreAloneGivesItsSortToEverySymbol) {
  // With Core alone, valueSort gives Bool to any name, even "x" and "5", while valueCheck still
  // accepts only true and false.
  TheorySignature core = pTheory(Logic::Core);
  EXPECT_EQ(core.theorySorts, std::vector<Sort>{sort("Bool")});
  EXPECT_EQ(core.logicFuns.size(), 10u);
  EXPECT_EQ(core.valueSort({"x", 0}), sort("Bool"));
  EXPECT_EQ(core.valueSort({"5", 0}), sort("Bool"));
  EXPECT_TRUE(core.valueCheck({"true", 0}));
  EXPECT_FALSE(core.valueCheck({"5", 0}));
}

TEST(TheorySignature, ValueFunctionsAreSafeAcrossThreads) {
  TheorySignature lia = pTheory(Logic::QF_LIA);
  std::vector<std::thread> threads;
  // Each thread increments only its own element of hits, so no lock is needed. Each must end at
  // 20000, so every check and sort lookup succeeds under concurrent calls.
  std::vector<int> hits(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i) {
        if (lia.valueCheck({std::to_string(i), 0}) && lia.valueSort({"-" + std::to_string(i), 0}) == sort("Int")) {
          ++hits[t];
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(hits, std::vector<int>(4, 20000));
}

TEST(TheorySignature, NoLogicReadsNoFile) {
  TempDir dir;
  // The working directory is an empty scratch directory. Any attempt to open a theory file would
  // end the process, so getting through pTheory shows that no file was read.
  ScopedCwd cwd(dir.path());
  TheorySignature none = pTheory(std::nullopt);
  EXPECT_TRUE(none.theorySorts.empty());
  EXPECT_TRUE(none.logicFuns.empty());
  EXPECT_FALSE(none.valueCheck({"5", 0}));
  EXPECT_EQ(none.valueSort({"true", 0}), std::nullopt);
}

TEST(TheorySignature, LaterDeclarationsWinAndCoreWinsOverTheSecondFile) {
  TempDir dir;
  dir.write("varnu-theories/Core.smt2",
            "(theory Core :sorts ((Bool 0)) :funs ((f Bool Bool) (g Bool)))\n");
  dir.write("varnu-theories/Ints.smt2",
            "(theory Ints :sorts ((Int 0)) :funs ((f Int Int) (h Int :chainable) (h Int Int) (h Int Bool)))\n");
  ScopedCwd cwd(dir.path());
  // For ("f", 1), Core's (f Bool Bool) beats the Ints entry. Inside Ints, the later (h Int Bool)
  // replaces (h Int Int). The distinct keys are f/1, g/0, h/0 and h/1, which makes 4.
  TheorySignature sig = pTheory(Logic::QF_NIA);
  EXPECT_EQ(sig.logicFuns.at({"f", 1}).first, (SortSignature{{sort("Bool")}, sort("Bool")}));
  EXPECT_EQ(sig.logicFuns.at({"h", 0}), std::make_pair(SortSignature{{}, sort("Int")}, std::optional(Prop::Chainable)));
  EXPECT_EQ(sig.logicFuns.at({"h", 1}).first, (SortSignature{{sort("Int")}, sort("Bool")}));
  EXPECT_EQ(sig.logicFuns.size(), 4u);
}

TEST(TheorySignature, FilesAreReadAgainAtEveryCall) {
  TempDir dir;
  dir.write("varnu-theories/Core.smt2", kMinimalCore);
  ScopedCwd cwd(dir.path());
  EXPECT_EQ(pTheory(Logic::Core).logicFuns.size(), 2u);
  // The second call sees the rewritten file, so nothing is cached between calls.
  dir.write("varnu-theories/Core.smt2", "(theory Core :sorts ((Boolean 0)) :funs ((true Boolean)))\n");
  TheorySignature again = pTheory(Logic::Core);
  EXPECT_EQ(again.logicFuns.size(), 1u);
  EXPECT_EQ(again.theorySorts, std::vector<Sort>{sort("Boolean")});
}

TEST(TheorySignatureDeathTest, MissingCoreFileIsNamedEvenForReals) {
  TempDir dir;
  dir.write("varnu-theories/Reals.smt2", "(theory Reals :sorts ((Real 0)) :funs ())\n");
  ScopedCwd cwd(dir.path());
  // The real logic still reads Core first, so a missing Core is reported even though Reals.smt2
  // exists.
  EXPECT_EXIT(pTheory(Logic::QF_LRA), testing::ExitedWithCode(1),
              "^varnu: \\./varnu-theories/Core\\.smt2: openFile: does not exist \\(No such file or directory\\)\n$");
}

TEST(TheorySignatureDeathTest, MissingSecondFile) {
  TempDir dir;
  dir.write("varnu-theories/Core.smt2", kMinimalCore);
  ScopedCwd cwd(dir.path());
  EXPECT_EXIT(pTheory(Logic::QF_LIA), testing::ExitedWithCode(1),
              "^varnu: \\./varnu-theories/Ints\\.smt2: openFile: does not exist \\(No such file or directory\\)\n$");
}

TEST(TheorySignatureDeathTest, MalformedFileEndsWithItsReport) {
  TempDir dir;
  dir.write("varnu-theories/Core.smt2", kMinimalCore);
  std::string ints = "; a theory with a stray bracket\n(theory Ints\n :sorts ((Int 0))\n :funs (\n";
  for (const char* f : {"a", "b", "c", "d", "e", "f", "g"}) ints += "  (" + std::string(f) + " Int)\n";
  ints += "    ]\n ))\n";
  dir.write("varnu-theories/Ints.smt2", ints);
  ScopedCwd cwd(dir.path());
  const std::string report =
      "./varnu-theories/Ints.smt2:12:5:\n"
      "   |\n"
      "12 |     ]\n"
      "   |     ^\n"
      "unexpected ']'\n"
      "expecting '(' or ')'\n";
  // The report already ends with a line feed, and one more follows it, so the process prints a
  // blank last line.
  EXPECT_EXIT(pTheory(Logic::QF_LIA), testing::ExitedWithCode(1), "^" + quoteRegex("varnu: " + report + "\n") + "$");
}

TEST(TheorySignatureDeathTest, FaultInCoreIsReportedBeforeAMissingSecondFile) {
  TempDir dir;
  dir.write("varnu-theories/Core.smt2", "(theory Core :sorts ((Bool 0)) :funs ((g Bool) (f)))\n");
  ScopedCwd cwd(dir.path());
  // Core is parsed completely before the second file is opened, so its fault comes first and the
  // missing Ints.smt2 is never reached.
  EXPECT_EXIT(pTheory(Logic::QF_LIA), testing::ExitedWithCode(1),
              "^varnu: No sort for function symbol f in theory could be parsed\\.\n$");
}

TEST(TheorySignatureDeathTest, ReservedNameInATheoryFile) {
  TempDir dir;
  dir.write("varnu-theories/Core.smt2", "(theory Core :sorts ((Bool 0)) :funs ((-> Bool Bool)))\n");
  ScopedCwd cwd(dir.path());
  // A reserved identifier in Core ends the program with the same message the grammar raises.
  EXPECT_EXIT(pTheory(Logic::Core), testing::ExitedWithCode(1),
              "^varnu: wrong function identifier in theory file: ->\n$");
}

}  // namespace
}  // namespace varnu

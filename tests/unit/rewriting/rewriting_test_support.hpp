#pragma once
// Shared by the constrained-rewriting tests: a small integer system, a
// stand-in solver that acknowledges every command and answers the checks from
// a list, and what it was sent, one line per scoped query.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "../lctrs/builders.hpp"
#include "data/lctrs/lctrs.hpp"
#include "data/sexpr.hpp"
#include "rewriting/constrained_term.hpp"
#include "rewriting/environment.hpp"
#include "solver_test_support.hpp"

namespace varnu::test {

using SSys = LCTRS<FId, VId>;
using SCTerm = CTerm<FId, VId>;
using SSeq = Seq<FId, VId>;
using SGuard = Guard<FId, VId>;
using SConstraint = Constraint<FId, VId>;

inline const FId kPlus = logicSym("+", {Int, Int}, Int);

inline STerm ge(STerm a, STerm b) { return app(logicSym(">=", {Int, Int}, Bool), {std::move(a), std::move(b)}); }
inline STerm lt(STerm a, STerm b) { return app(logicSym("<", {Int, Int}, Bool), {std::move(a), std::move(b)}); }
inline STerm eqI(STerm a, STerm b) { return eq(SortSignature{{Int, Int}, Bool}, std::move(a), std::move(b)); }
inline STerm fresh(int64_t n, Sort s = Int) { return STerm::Var(VId::fresh(n, std::move(s))); }

// Numerals and "true" are values; "+" is the one theory symbol with
// arguments, so every run of createCalcs takes three fresh numbers.
inline SSys intSystem(std::vector<SRule> rules) {
  SSys s = updateRules(emptyLCTRS<FId, VId>(), std::move(rules));
  s.logic = Logic::QF_LIA;
  s.valueCheck = [](const FId& f) {
    return isFIdValue<std::string>(
        [](const std::string& n) { return !n.empty() && (std::isdigit(static_cast<unsigned char>(n[0])) || n == "true"); },
        f);
  };
  s.logicFuns[kPlus] = {SortSignature{{Int, Int}, Int}, Prop::LeftAssoc};
  return s;
}

inline std::string show(const SCTerm& x) { return toSExpr(x.toConstrainedTerm()); }
inline std::vector<std::string> show(const std::vector<SCTerm>& xs) {
  std::vector<std::string> out;
  for (const auto& x : xs) out.push_back(show(x));
  return out;
}
// Oldest element first, joined by " ; ".
inline std::string show(const SSeq& s) {
  CRSeq<FId, VId> seq = toCRSeq(s);
  std::string out;
  for (std::size_t i = seq.terms.size(); i-- > 0;) {
    out += toSExpr(seq.terms[i]);
    if (i > 0) out += " ; ";
  }
  return out;
}
inline std::vector<std::string> show(const std::vector<SSeq>& xs) {
  std::vector<std::string> out;
  for (const auto& x : xs) out.push_back(show(x));
  return out;
}

// What the stand-in received after its start-up, and how the computation ended.
struct Dialogue {
  std::vector<std::string> commands;
  std::optional<Error> error;
  int64_t counter = 0;

  std::string text() const {
    std::string out;
    for (const auto& c : commands) out += c + "\n";
    return out;
  }
  // Every "(push 1) ... (check-sat) (pop 1)" block as the commands between
  // the push and the check, joined by blanks.
  std::vector<std::string> queries() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < commands.size();) {
      if (commands[i] != "(push 1)") {
        out.push_back("UNSCOPED " + commands[i]);
        ++i;
        continue;
      }
      std::string body;
      std::size_t j = i + 1;
      for (; j < commands.size() && commands[j] != "(check-sat)"; ++j) body += (body.empty() ? "" : " ") + commands[j];
      if (j + 1 >= commands.size() || commands[j + 1] != "(pop 1)") {
        out.push_back("UNCLOSED " + body);
        break;
      }
      out.push_back(body);
      i = j + 2;
    }
    return out;
  }
};

// Runs m against the stand-in, the checks answered by the lines of `answers`
// in order ("sat" when they run out), from the given counter value.
template <class M>
Dialogue talk(const std::string& answers, int64_t counter, M&& m) {
  testing_support::TempDir dir;
  auto solver = startSolver(testing_support::checkAnswering(dir, answers), false);
  auto out = run(std::forward<M>(m), Reference{Logic::QF_LIA, false, solver.get()}, counter);
  solver->forceStop();
  Dialogue d;
  auto lines = testing_support::readLines(dir.file("log"));
  for (std::size_t i = 2; i < lines.size(); ++i) d.commands.push_back(lines[i]);  // past the two set-options
  if (std::holds_alternative<Error>(out.outcome)) d.error = std::get<Error>(out.outcome);
  d.counter = out.counter;
  return d;
}

inline const char* kUndecided = "Could not deduce satisfiability/validity of guard.";

}  // namespace varnu::test

#pragma once
// What the closedness criteria share: the searches for a trivial constrained
// equation among rewrite sequences, the rewrite system with every rule
// variable tagged left, a critical pair as the constrained equation its
// closing sequences start from, and the loop over the pairs with its proof.
#include <optional>
#include <ranges>
#include <string>
#include <utility>
#include <vector>

#include "analysis/confluence/confluence.hpp"
#include "data/lctrs/lctrs.hpp"
#include "rewriting/constrained_term.hpp"
#include "rewriting/critical_pair.hpp"
#include "rewriting/environment.hpp"
#include "rewriting/triviality.hpp"
#include "utils/search.hpp"

namespace varnu {

// The first sequence, in list order, whose newest element is a trivial
// constrained equation.
template <class FN, class VN>
std::optional<Seq<FIdT<FN>, VIdT<VN>>> findTrivial(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys,
                                                   const std::vector<Seq<FIdT<FN>, VIdT<VN>>>& seqs) {
  for (const auto& s : seqs) {
    if (!s) continue;
    if (trivialConstrainedEq(a, sys, s->newest)) return s;
  }
  return std::nullopt;
}

// The same over sequences that are built as they are visited: `each(visit)`
// calls visit(sequence) in order until it returns true.
template <class FN, class VN, class Each>
std::optional<Seq<FIdT<FN>, VIdT<VN>>> findTrivialIn(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys,
                                                     Each&& each) {
  std::optional<Seq<FIdT<FN>, VIdT<VN>>> found;
  each([&](const Seq<FIdT<FN>, VIdT<VN>>& s) {
    if (!s || !trivialConstrainedEq(a, sys, s->newest)) return false;
    found = s;
    return true;
  });
  return found;
}

// The first pair of sequences, one from each list, whose newest terms are
// equal under their joint constraint.
template <class FN, class VN>
std::optional<std::pair<Seq<FIdT<FN>, VIdT<VN>>, Seq<FIdT<FN>, VIdT<VN>>>> findEquivs(
    Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys, const std::vector<Seq<FIdT<FN>, VIdT<VN>>>& xs,
    const std::vector<Seq<FIdT<FN>, VIdT<VN>>>& ys) {
  using F = FIdT<FN>;
  using V = VIdT<VN>;
  using P = std::pair<Seq<F, V>, Seq<F, V>>;
  // Pairs in order, x-major; each test is made only when the search gets there.
  const std::size_t width = ys.size();
  auto tests = std::views::iota(std::size_t{0}, xs.size() * width) | std::views::transform([&](std::size_t k) {
                 return [&, k]() -> std::optional<P> {
                   const auto& x = xs[k / width];
                   const auto& y = ys[k % width];
                   if (!x || !y) return std::nullopt;
                   Constraint<F, V> c = Constraint<F, V>::concat({x->newest.constraint, y->newest.constraint});
                   OccursIn<F, V> occurs(c);
                   if (equivalentUnderConstraint(a, x->newest.term, y->newest.term, c.flatten(a), occurs,
                                                 sys.valueCheck))
                     return P{x, y};
                   return std::nullopt;
                 };
               });
  auto hit = findMs([](const std::optional<P>& r) { return r.has_value(); }, tests);
  if (!hit) return std::nullopt;
  return *hit;
}

// The system with every named rule variable tagged left; fresh variables
// stay as they are. Rules and critical pairs then share one variable type.
template <class VN>
VIdT<Tagged<VN>> tagLeft(const VIdT<VN>& v) {
  if (v.isFresh()) return VIdT<Tagged<VN>>::fresh(v.number(), v.sort());
  return VIdT<Tagged<VN>>::vId(leftTag(v.name()), v.sort());
}

template <class FN, class VN>
LCTRS<FIdT<FN>, VIdT<Tagged<VN>>> leftTaggedSystem(const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  return rename([](const VIdT<VN>& v) { return tagLeft(v); }, sys);
}

// The pair's two sides as the equation s ≈ t under its constraint, with the
// side tags moved into the variables.
template <class FN, class VN>
CTerm<FIdT<FN>, VIdT<Tagged<VN>>> pairEquation(const CriticalPair<FIdT<FN>, VIdT<VN>>& p) {
  ConvertedPair<FN, VN> cp = convertPair(p);
  return CTerm<FIdT<FN>, VIdT<Tagged<VN>>>{consEq(std::move(cp.left), std::move(cp.right)),
                                           Constraint<FIdT<FN>, VIdT<Tagged<VN>>>(std::move(cp.constraint))};
}

inline constexpr const char* kNoCriticalPairs = "no critical pairs";

// The frame of the closedness criteria: the per-pair test on every critical
// pair in order (a pair that does not close does not stop the others; an
// error does), and a proof of one entry per pair, "* ", the pair and what
// `entry` appends for its closing.
template <class FN, class VN, class PairTest, class Entry>
CRResult everyPairClosed(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys, CRMethod method, const PairTest& test,
                         const Entry& entry) {
  auto pairs = computeCPs(a, sys);
  if (pairs.empty()) return CRResult::confluent(method, kNoCriticalPairs);
  auto tagged = leftTaggedSystem(sys);
  std::string proof;
  bool allClosed = true;
  for (const auto& p : pairs) {
    auto closing = test(a, tagged, p);
    if (!closing) {
      allClosed = false;
      continue;
    }
    if (!allClosed) continue;
    proof += "* ";
    appendSExpr(proof, p);
    entry(proof, *closing);
    proof += '\n';
  }
  if (!allClosed) return CRResult::maybeConfluent();
  return CRResult::confluent(method, std::move(proof));
}

}  // namespace varnu

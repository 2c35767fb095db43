#pragma once
// Parallel closedness and its two almost-parallel variants: every critical
// pair of a left-linear system closes by at most one parallel step on its
// left side; a root overlap may also be closed by further parallel steps on
// its right side (at most one, or at most five in the H variant).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/confluence/confluence.hpp"
#include "analysis/confluence/find_trivial.hpp"
#include "analysis/confluence/orthogonality.hpp"
#include "data/lctrs/lctrs.hpp"
#include "rewriting/critical_pair.hpp"
#include "rewriting/environment.hpp"
#include "rewriting/parallel.hpp"

namespace varnu {

template <class FN, class VN>
using TaggedSeq = Seq<FIdT<FN>, VIdT<Tagged<VN>>>;

// The elements of the first sequence followed by those of the second; the
// first holds the newer part.
template <class F, class V>
CRSeq<F, V> combineSeqs(const CRSeq<F, V>& first, const CRSeq<F, V>& second) {
  CRSeq<F, V> out = first;
  out.terms.insert(out.terms.end(), second.terms.begin(), second.terms.end());
  return out;
}

// The step function's sequences from the newest element, each followed by the
// older elements of the given sequence.
template <class F, class V, class Step>
std::vector<CRSeq<F, V>> furtherSteps(Step&& step, const CRSeq<F, V>& seq) {
  std::vector<CRSeq<F, V>> out;
  if (seq.terms.empty()) return out;
  const auto& newest = seq.terms.front();
  CRSeq<F, V> older{std::vector<ConstrainedTerm<F, V>>(seq.terms.begin() + 1, seq.terms.end())};
  for (auto& s : step(newest.term, newest.constraint)) out.push_back(combineSeqs(s, older));
  return out;
}

// At most one parallel step on the left side of the pair's equation.
template <class FN, class VN>
std::optional<TaggedSeq<FN, VN>> isParallelClosedCP(Analysis& a, const LCTRS<FIdT<FN>, VIdT<Tagged<VN>>>& tagged,
                                                    const CriticalPair<FIdT<FN>, VIdT<VN>>& p) {
  ChargeScope scope(a);
  auto start = pairEquation(p);
  auto candidates = parallelRewriteStepNSeq(a, 1, Position{0}, tagged, start);
  return findTrivialIn(a, tagged, [&](auto&& visit) { return candidates.forEach(a, visit); });
}

template <class FN, class VN>
std::optional<TaggedSeq<FN, VN>> isParallelClosedCP(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys,
                                                    const CriticalPair<FIdT<FN>, VIdT<VN>>& p) {
  return isParallelClosedCP(a, leftTaggedSystem(sys), p);
}

namespace detail {

// Root overlaps: at most one parallel step on the left side, then at most
// `rightBound` on the right side. Every right stage is computed before the
// first triviality test.
template <class FN, class VN>
std::optional<TaggedSeq<FN, VN>> almostParallelClosedCP(Analysis& a, const LCTRS<FIdT<FN>, VIdT<Tagged<VN>>>& tagged,
                                                        const CriticalPair<FIdT<FN>, VIdT<VN>>& p,
                                                        int64_t rightBound) {
  using F = FIdT<FN>;
  using W = VIdT<Tagged<VN>>;
  if (!isOverlay(p)) return isParallelClosedCP(a, tagged, p);
  ChargeScope scope(a);
  auto start = pairEquation(p);
  auto lefts = parallelRewriteStepNSeq(a, 1, Position{0}, tagged, start);
  std::vector<std::pair<Seq<F, W>, ParallelSeqs<F, W>>> rights;
  lefts.forEach(a, [&](const Seq<F, W>& sigma) {
    rights.emplace_back(sigma, parallelRewriteStepNSeq(a, rightBound, Position{1}, tagged, sigma->newest));
    return false;
  });
  std::optional<TaggedSeq<FN, VN>> found;
  for (const auto& [sigma, r] : rights) {
    bool hit = r.forEach(a, [&](const Seq<F, W>& rho) {
      if (!trivialConstrainedEq(a, tagged, rho->newest)) return false;
      found = seqGraft(rho, sigma);
      return true;
    });
    if (hit) break;
  }
  return found;
}

template <class FN, class VN, class PairTest>
CRResult parallelFamily(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys, CRMethod method, const PairTest& test) {
  if (!isLeftLinear(sys)) return CRResult::maybeConfluent();
  return everyPairClosed(a, sys, method, test, [](std::string& proof, const TaggedSeq<FN, VN>& seq) {
    proof += "\n which reaches the trivial constrained equation\n  ";
    proof += seqToSExpr("-||->", toCRSeq(seq));
  });
}

}  // namespace detail

template <class FN, class VN>
std::optional<TaggedSeq<FN, VN>> isAlmostParallelClosedCP(Analysis& a,
                                                          const LCTRS<FIdT<FN>, VIdT<Tagged<VN>>>& tagged,
                                                          const CriticalPair<FIdT<FN>, VIdT<VN>>& p) {
  return detail::almostParallelClosedCP(a, tagged, p, 1);
}

template <class FN, class VN>
std::optional<TaggedSeq<FN, VN>> isAlmostParallelClosedHCP(Analysis& a,
                                                           const LCTRS<FIdT<FN>, VIdT<Tagged<VN>>>& tagged,
                                                           const CriticalPair<FIdT<FN>, VIdT<VN>>& p) {
  return detail::almostParallelClosedCP(a, tagged, p, 5);
}

template <class FN, class VN>
CRResult isParallelClosed(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  return detail::parallelFamily(a, sys, CRMethod::ParallelClosedness, [](Analysis& an, const auto& t, const auto& p) {
    return isParallelClosedCP<FN, VN>(an, t, p);
  });
}

template <class FN, class VN>
CRResult isAlmostParallelClosed(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  return detail::parallelFamily(a, sys, CRMethod::AlmostParallelClosedness,
                                [](Analysis& an, const auto& t, const auto& p) {
                                  return isAlmostParallelClosedCP<FN, VN>(an, t, p);
                                });
}

template <class FN, class VN>
CRResult isAlmostParallelClosedH(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  return detail::parallelFamily(a, sys, CRMethod::AlmostParallelClosedness,
                                [](Analysis& an, const auto& t, const auto& p) {
                                  return isAlmostParallelClosedHCP<FN, VN>(an, t, p);
                                });
}

}  // namespace varnu

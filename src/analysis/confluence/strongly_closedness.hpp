#pragma once
// Strong closedness: every critical pair s ≈ t [c] of a linear system closes
// by at most five steps on s followed by at most one on t, and by at most
// five steps on t followed by at most one on s.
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
#include "rewriting/sequences.hpp"

namespace varnu {

template <class FN, class VN>
using ClosingSeqs = std::pair<Seq<FIdT<FN>, VIdT<Tagged<VN>>>, Seq<FIdT<FN>, VIdT<Tagged<VN>>>>;

namespace detail {

// Every sequence of `first`, extended by at most one step at `other`; the
// extensions of one sequence stand together, in the order of `first`.
template <class FN, class VN>
std::vector<std::pair<Seq<FIdT<FN>, VIdT<VN>>, std::vector<Seq<FIdT<FN>, VIdT<VN>>>>> oneStepFurther(
    Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys, const std::vector<Seq<FIdT<FN>, VIdT<VN>>>& first,
    const Position& other) {
  std::vector<Seq<FIdT<FN>, VIdT<VN>>> kept;
  std::vector<CTerm<FIdT<FN>, VIdT<VN>>> newest;
  for (const auto& q : first) {
    if (!q) continue;
    kept.push_back(q);
    newest.push_back(q->newest);
  }
  auto further = oneStepSeqsFromEach(a, other, sys, newest);
  std::vector<std::pair<Seq<FIdT<FN>, VIdT<VN>>, std::vector<Seq<FIdT<FN>, VIdT<VN>>>>> out;
  out.reserve(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) out.emplace_back(kept[i], std::move(further[i]));
  return out;
}

// The first extended sequence whose newest element is trivial, put together
// whole only once found.
template <class FN, class VN>
std::optional<Seq<FIdT<FN>, VIdT<VN>>> firstTrivial(
    Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys,
    const std::vector<std::pair<Seq<FIdT<FN>, VIdT<VN>>, std::vector<Seq<FIdT<FN>, VIdT<VN>>>>>& extended) {
  for (const auto& [q, ys] : extended)
    for (const auto& y : ys)
      if (trivialConstrainedEq(a, sys, y->newest)) return seqGraft(y, q);
  return std::nullopt;
}

}  // namespace detail

template <class FN, class VN>
std::optional<ClosingSeqs<FN, VN>> isStronglyClosedCP(Analysis& a, const LCTRS<FIdT<FN>, VIdT<Tagged<VN>>>& tagged,
                                                      const CriticalPair<FIdT<FN>, VIdT<VN>>& p) {
  ChargeScope scope(a);
  auto e = pairEquation(p);
  auto lefts = rewriteNSeq(a, 5, Position{0}, tagged, e.term, e.constraint);
  auto rights = rewriteNSeq(a, 5, Position{1}, tagged, e.term, e.constraint);
  auto lefts1 = detail::oneStepFurther(a, tagged, lefts, Position{1});
  auto rights1 = detail::oneStepFurther(a, tagged, rights, Position{0});
  auto l = detail::firstTrivial(a, tagged, lefts1);
  auto r = detail::firstTrivial(a, tagged, rights1);
  if (!l || !r) return std::nullopt;
  return ClosingSeqs<FN, VN>{std::move(*l), std::move(*r)};
}

template <class FN, class VN>
CRResult isStronglyClosed(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  if (!isLinear(sys)) return CRResult::maybeConfluent();
  return everyPairClosed(
      a, sys, CRMethod::StronglyClosedness,
      [](Analysis& an, const auto& tagged, const auto& p) { return isStronglyClosedCP<FN, VN>(an, tagged, p); },
      [](std::string& proof, const ClosingSeqs<FN, VN>& closing) {
        proof += "\n which reaches the trivial constrained equation\n  ";
        proof += seqToSExpr("->", toCRSeq(closing.first));
        proof += "\n and the trivial constrained equation\n  ";
        proof += seqToSExpr("->", toCRSeq(closing.second));
      });
}

}  // namespace varnu

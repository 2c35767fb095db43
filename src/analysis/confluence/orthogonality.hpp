#pragma once
// Orthogonality and weak orthogonality: a left-linear system without critical
// pairs, or whose critical pairs are all trivial, is confluent.
#include <string>
#include <vector>

#include "analysis/confluence/confluence.hpp"
#include "analysis/confluence/find_trivial.hpp"
#include "data/lctrs/lctrs.hpp"
#include "rewriting/critical_pair.hpp"
#include "rewriting/environment.hpp"
#include "rewriting/triviality.hpp"

namespace varnu {

template <class FN, class VN>
CRResult isOrthogonal(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  if (!isLeftLinear(sys)) return CRResult::maybeConfluent();
  if (!computeCPs(a, sys).empty()) return CRResult::maybeConfluent();
  return CRResult::confluent(CRMethod::Orthogonality, kNoCriticalPairs);
}

template <class FN, class VN>
CRResult isWeaklyOrthogonal(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  if (!isLeftLinear(sys)) return CRResult::maybeConfluent();
  auto pairs = computeCPs(a, sys);
  if (pairs.empty()) return CRResult::confluent(CRMethod::WeakOrthogonality, kNoCriticalPairs);
  // Every pair is tested, also after one has failed: only an error stops.
  bool allTrivial = true;
  for (const auto& p : pairs) allTrivial = isTrivialCP(a, sys, p) && allTrivial;
  if (!allTrivial) return CRResult::maybeConfluent();
  std::string proof = "all critical pairs are trivial: \n";
  for (const auto& p : pairs) {
    proof += "* ";
    appendSExpr(proof, p);
    proof += " but is trivial as ";
    appendSExpr(proof, ConstrainedTerm<FIdT<FN>, Tagged<VIdT<VN>>>{p.critP.left, p.constraint});
    proof += " ~ ";
    appendSExpr(proof, ConstrainedTerm<FIdT<FN>, Tagged<VIdT<VN>>>{p.critP.right, p.constraint});
    proof += '\n';
  }
  return CRResult::confluent(CRMethod::WeakOrthogonality, std::move(proof));
}

}  // namespace varnu

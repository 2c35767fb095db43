#pragma once
// Orthogonality and weak orthogonality: a left-linear system without critical
// pairs, or whose critical pairs are all trivial, is confluent.
#include "analysis/confluence/confluence.hpp"
#include "data/lctrs/lctrs.hpp"
#include "rewriting/environment.hpp"

namespace varnu {

template <class FN, class VN>
CRResult isOrthogonal(Analysis&, const LCTRS<FIdT<FN>, VIdT<VN>>&) {
  return CRResult::maybeConfluent();
}

template <class FN, class VN>
CRResult isWeaklyOrthogonal(Analysis&, const LCTRS<FIdT<FN>, VIdT<VN>>&) {
  return CRResult::maybeConfluent();
}

}  // namespace varnu

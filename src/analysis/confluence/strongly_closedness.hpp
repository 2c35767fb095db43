#pragma once
// Strong closedness: every critical pair of a linear system closes by at most
// five steps on one side and at most one on the other, both ways round.
#include "analysis/confluence/confluence.hpp"
#include "data/lctrs/lctrs.hpp"
#include "rewriting/environment.hpp"

namespace varnu {

template <class FN, class VN>
CRResult isStronglyClosed(Analysis&, const LCTRS<FIdT<FN>, VIdT<VN>>&) {
  return CRResult::maybeConfluent();
}

}  // namespace varnu

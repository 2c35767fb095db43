#pragma once
// Bounded rewrite search: every sequence of 0 to n rule or calculation steps
// from a constrained term (rewriteNSeq), or every term reached (rewriteN),
// stage by stage, shorter first. Nothing is pruned or merged: the proofs show
// the first sequences found and the solver dialogue follows this order.
//
// Stage k+1 of rewriteNSeq: the rule steps of every sequence of stage k in
// order (all their queries first), then for every sequence a new set of
// calculation rules and its calculation steps. rewriteN makes one set of
// calculation rules per stage, before that stage's rule steps.
#include <algorithm>
#include <optional>
#include <vector>

#include "data/lctrs/lctrs.hpp"
#include "rewriting/constrained_term.hpp"
#include "rewriting/critical_pair.hpp"
#include "rewriting/environment.hpp"
#include "rewriting/steps.hpp"

namespace varnu {

template <class FN, class VN>
std::vector<Seq<FIdT<FN>, VIdT<VN>>> rewriteNSeq(Analysis& a, int64_t n, const std::optional<Position>& filter,
                                                 const LCTRS<FIdT<FN>, VIdT<VN>>& sys,
                                                 const Term<FIdT<FN>, VIdT<VN>>& t,
                                                 const Constraint<FIdT<FN>, VIdT<VN>>& c) {
  using S = Seq<FIdT<FN>, VIdT<VN>>;
  std::vector<S> all{seqStart(CTerm<FIdT<FN>, VIdT<VN>>{t, c})};
  std::size_t stageBegin = 0;
  for (int64_t left = std::max<int64_t>(n, 0); left > 0; --left) {
    std::size_t stageEnd = all.size();
    for (std::size_t i = stageBegin; i < stageEnd; ++i) {
      // `all` grows below; hold the sequence, not a reference into it.
      S s = all[i];
      for (auto& y : ruleRed(a, sys, filter, sys.rules, s->newest)) {
        all.push_back(seqExtend(s, std::move(y)));
        a.charge(detail::kSeqElementBytes);
      }
    }
    for (std::size_t i = stageBegin; i < stageEnd; ++i) {
      S s = all[i];
      auto calcs = createCalcs(a, sys);
      for (auto& y : calcRed(sys, filter, calcs, s->newest)) {
        all.push_back(seqExtend(s, std::move(y)));
        a.charge(detail::kSeqElementBytes);
      }
    }
    stageBegin = stageEnd;
  }
  return all;
}

template <class FN, class VN>
std::vector<CTerm<FIdT<FN>, VIdT<VN>>> rewriteN(Analysis& a, int64_t n, const std::optional<Position>& filter,
                                                const LCTRS<FIdT<FN>, VIdT<VN>>& sys,
                                                const Term<FIdT<FN>, VIdT<VN>>& t,
                                                const Constraint<FIdT<FN>, VIdT<VN>>& c) {
  using CT = CTerm<FIdT<FN>, VIdT<VN>>;
  std::vector<CT> all{CT{t, c}};
  std::size_t stageBegin = 0;
  for (int64_t left = std::max<int64_t>(n, 0); left > 0; --left) {
    auto calcs = createCalcs(a, sys);
    std::size_t stageEnd = all.size();
    for (std::size_t i = stageBegin; i < stageEnd; ++i) {
      CT x = all[i];
      for (auto& y : ruleRed(a, sys, filter, sys.rules, x)) {
        all.push_back(std::move(y));
        a.charge(detail::kSeqElementBytes);
      }
    }
    for (std::size_t i = stageBegin; i < stageEnd; ++i) {
      CT x = all[i];
      for (auto& y : calcRed(sys, filter, calcs, x)) {
        all.push_back(std::move(y));
        a.charge(detail::kSeqElementBytes);
      }
    }
    stageBegin = stageEnd;
  }
  return all;
}

}  // namespace varnu

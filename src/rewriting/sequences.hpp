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
#include <memory>
#include <optional>
#include <vector>

#include "data/lctrs/lctrs.hpp"
#include "rewriting/constrained_term.hpp"
#include "rewriting/critical_pair.hpp"
#include "rewriting/environment.hpp"
#include "rewriting/steps.hpp"

namespace varnu {

namespace detail {

// The rule steps of a whole stage: where the solver allows it, the checks of
// the stage's terms are sent a window ahead of the term being stepped; the
// steps are taken term by term, in stage order, as ruleRed takes them.
template <class FN, class VN>
class StageRuleSteps {
 public:
  StageRuleSteps(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys, const std::optional<Position>& filter)
      : a_(a), sys_(sys), filter_(filter), ahead_(writesAhead(a) && !sys.rules.empty()), checks_(a, sys.rules) {}

  void add(const CTerm<FIdT<FN>, VIdT<VN>>& x) {
    if (!ahead_) return;
    views_.push_back(std::make_unique<ConstraintView<FIdT<FN>, VIdT<VN>>>(a_, x.constraint));
    checks_.add(*views_.back());
  }

  // The steps of the next term added, which must be x.
  std::vector<CTerm<FIdT<FN>, VIdT<VN>>> take(const CTerm<FIdT<FN>, VIdT<VN>>& x) {
    if (!ahead_) return ruleRed(a_, sys_, filter_, sys_.rules, x);
    std::vector<CTerm<FIdT<FN>, VIdT<VN>>> out;
    const auto& checks = checks_.checksOf(next_);
    takeRuleSteps(a_, sys_, filter_, sys_.rules, x, *views_[next_], false, checks, out);
    ++next_;
    return out;
  }

 private:
  Analysis& a_;
  const LCTRS<FIdT<FN>, VIdT<VN>>& sys_;
  const std::optional<Position>& filter_;
  const bool ahead_;
  ChecksAhead<FN, VN> checks_;
  std::vector<std::unique_ptr<ConstraintView<FIdT<FN>, VIdT<VN>>>> views_;
  std::size_t next_ = 0;
};

}  // namespace detail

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
    detail::StageRuleSteps<FN, VN> rulePass(a, sys, filter);
    for (std::size_t i = stageBegin; i < stageEnd; ++i) rulePass.add(all[i]->newest);
    for (std::size_t i = stageBegin; i < stageEnd; ++i) {
      // `all` grows below; hold the sequence, not a reference into it.
      S s = all[i];
      for (auto& y : rulePass.take(s->newest)) {
        all.push_back(seqExtend(s, std::move(y)));
        a.charge(detail::kSeqElementBytes);
      }
    }
    for (std::size_t i = stageBegin; i < stageEnd; ++i) {
      S s = all[i];
      detail::CalcRun<FN, VN> calcs(a, sys);
      for (auto& y : calcRedWith(a, calcs, filter, s->newest)) {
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
    detail::CalcRun<FN, VN> calcs(a, sys);
    std::size_t stageEnd = all.size();
    detail::StageRuleSteps<FN, VN> rulePass(a, sys, filter);
    for (std::size_t i = stageBegin; i < stageEnd; ++i) rulePass.add(all[i]);
    for (std::size_t i = stageBegin; i < stageEnd; ++i) {
      CT x = all[i];
      for (auto& y : rulePass.take(x)) {
        all.push_back(std::move(y));
        a.charge(detail::kSeqElementBytes);
      }
    }
    for (std::size_t i = stageBegin; i < stageEnd; ++i) {
      CT x = all[i];
      for (auto& y : calcRedWith(a, calcs, filter, x)) {
        all.push_back(std::move(y));
        a.charge(detail::kSeqElementBytes);
      }
    }
    stageBegin = stageEnd;
  }
  return all;
}

// rewriteNSeq with the bound 1 from each of the given terms in turn: the same
// sequences, fresh numbers and errors as calling it once per term, but the
// rule checks of all the terms may go out before the first answer is read.
template <class FN, class VN>
std::vector<std::vector<Seq<FIdT<FN>, VIdT<VN>>>> oneStepSeqsFromEach(
    Analysis& a, const std::optional<Position>& filter, const LCTRS<FIdT<FN>, VIdT<VN>>& sys,
    const std::vector<CTerm<FIdT<FN>, VIdT<VN>>>& starts) {
  std::vector<std::vector<Seq<FIdT<FN>, VIdT<VN>>>> out;
  out.reserve(starts.size());
  detail::StageRuleSteps<FN, VN> rulePass(a, sys, filter);
  for (const auto& x : starts) rulePass.add(x);
  for (const auto& x : starts) {
    auto start = seqStart(x);
    std::vector<Seq<FIdT<FN>, VIdT<VN>>> seqs{start};
    for (auto& y : rulePass.take(x)) {
      seqs.push_back(seqExtend(start, std::move(y)));
      a.charge(detail::kSeqElementBytes);
    }
    detail::CalcRun<FN, VN> calcs(a, sys);
    for (auto& y : calcRedWith(a, calcs, filter, x)) {
      seqs.push_back(seqExtend(start, std::move(y)));
      a.charge(detail::kSeqElementBytes);
    }
    out.push_back(std::move(seqs));
  }
  return out;
}

}  // namespace varnu

#pragma once
// Parallel rewrite steps: any set of disjoint subterms rewritten at once, each
// by one root step, the empty set included.
//
// The step list of a term u under c is (u, c), then the root steps of u, then
// every combination of one element from each argument's step list, the first
// argument varying slowest; a combination joins the chosen constraints. Root
// steps are asked for every node in pre-order. The list is never built: a
// `ParallelStep` keeps what the solver answered (the root steps of each node)
// and builds the element with a given index on demand, so memory follows the
// queries made, not the number of combinations (4^20 for a right-hand side
// with twenty arithmetic arguments).
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "data/lctrs/lctrs.hpp"
#include "rewriting/constrained_term.hpp"
#include "rewriting/environment.hpp"
#include "rewriting/steps.hpp"

namespace varnu {

inline constexpr uint64_t kUnboundedCount = std::numeric_limits<uint64_t>::max();

// The step list of one term under one constraint, with random access.
template <class F, class V>
class ParallelStep {
 public:
  ParallelStep() = default;

  // Asks for the root steps of every node of t, in pre-order.
  template <class FN, class VN>
  static ParallelStep compute(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys, const Term<F, V>& t,
                              const Constraint<F, V>& c) {
    ParallelStep s;
    s.c_ = c;
    ConstraintView<F, V> view(a, c);
    std::size_t next = 0;
    if (detail::writesAhead(a) && !sys.rules.empty()) {
      // Every node is asked about under the same constraint: their checks go
      // out a window ahead of the node being stepped.
      std::size_t nodes = 0;
      std::vector<const Term<F, V>*> stack{&t};
      while (!stack.empty()) {
        const Term<F, V>* u = stack.back();
        stack.pop_back();
        ++nodes;
        if (u->isFun())
          for (const auto& arg : u->args()) stack.push_back(&arg);
      }
      detail::ChecksAhead<FN, VN> checks(a, sys.rules);
      for (std::size_t i = 0; i < nodes; ++i) checks.add(view);
      s.build(a, sys, t, view, &checks, next);
    } else {
      s.build(a, sys, t, view, static_cast<detail::ChecksAhead<FN, VN>*>(nullptr), next);
    }
    return s;
  }

  // The number of elements, saturating at kUnboundedCount.
  uint64_t size() const { return nodes_.empty() ? 0 : nodes_[0].count; }

  CTerm<F, V> operator[](uint64_t i) const { return element(0, i); }

  std::vector<CTerm<F, V>> toVector() const {
    std::vector<CTerm<F, V>> out;
    for (uint64_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
    return out;
  }

 private:
  struct Node {
    Term<F, V> term;
    std::vector<CTerm<F, V>> roots;
    std::vector<uint32_t> kids;
    std::vector<uint64_t> later;  // per argument: the product of the counts of the arguments after it
    uint64_t count = 1;
  };

  // The nodes in pre-order; `checks`, when given, sends the rule checks of
  // each node in that order ahead, `next` is the index of this node.
  template <class FN, class VN>
  uint32_t build(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys, const Term<F, V>& t, ConstraintView<F, V>& view,
                 detail::ChecksAhead<FN, VN>* checks, std::size_t& next) {
    auto idx = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back(Node{t, {}, {}, {}, 1});
    std::vector<CTerm<F, V>> roots;
    const std::vector<uint64_t>* sent = checks ? &checks->checksOf(next) : nullptr;
    ++next;
    rewriteRootInto(a, sys, CTerm<F, V>{t, c_}, view, roots, sent);
    a.charge(sizeof(Node) + roots.size() * (sizeof(CTerm<F, V>) + 64));
    std::vector<uint32_t> kids;
    if (t.isFun()) {
      kids.reserve(t.arity());
      for (const auto& arg : t.args()) kids.push_back(build(a, sys, arg, view, checks, next));
    }
    Node& n = nodes_[idx];
    n.roots = std::move(roots);
    n.kids = std::move(kids);
    uint64_t combos = t.isVar() ? 0 : 1;
    n.later.assign(n.kids.size(), 1);
    for (std::size_t k = n.kids.size(); k-- > 0;) {
      n.later[k] = combos;
      combos = saturatingMul(combos, nodes_[n.kids[k]].count);
    }
    n.count = saturatingAdd(saturatingAdd(1, n.roots.size()), combos);
    return idx;
  }

  CTerm<F, V> element(uint32_t idx, uint64_t i) const {
    const Node& n = nodes_[idx];
    if (i == 0) return CTerm<F, V>{n.term, c_};
    if (i <= n.roots.size()) return n.roots[i - 1];
    uint64_t j = i - 1 - n.roots.size();
    std::vector<Term<F, V>> args;
    std::vector<Constraint<F, V>> parts;
    args.reserve(n.kids.size());
    parts.reserve(n.kids.size());
    bool unchanged = true;
    for (std::size_t k = 0; k < n.kids.size(); ++k) {
      // With the later arguments' product beyond counting, no index we can
      // reach moves this argument off its first element.
      uint64_t digit = 0;
      if (n.later[k] != kUnboundedCount) {
        digit = j / n.later[k];
        j %= n.later[k];
      }
      CTerm<F, V> e = element(n.kids[k], digit);
      unchanged = unchanged && e.term.node() == n.term.arg(k).node();
      args.push_back(std::move(e.term));
      parts.push_back(std::move(e.constraint));
    }
    Term<F, V> t = unchanged ? n.term : Term<F, V>::Fun(n.term.root(), std::move(args));
    return CTerm<F, V>{std::move(t), Constraint<F, V>::concat(parts)};
  }

  Constraint<F, V> c_;
  std::vector<Node> nodes_;  // pre-order; the term itself first
};

// One parallel step of the subterm at a position, each element put back.
template <class F, class V>
class ParallelStepAt {
 public:
  ParallelStepAt() = default;

  template <class FN, class VN>
  static ParallelStepAt compute(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys, const std::optional<Position>& p,
                                const CTerm<F, V>& x) {
    ParallelStepAt s;
    s.whole_ = x.term;
    s.pos_ = p.value_or(Position{});
    // A position that does not exist has no steps and asks nothing.
    if (auto sub = subtermAt(x.term, s.pos_)) s.step_ = ParallelStep<F, V>::compute(a, sys, *sub, x.constraint);
    return s;
  }

  uint64_t size() const { return step_.size(); }
  CTerm<F, V> operator[](uint64_t i) const {
    CTerm<F, V> e = step_[i];
    if (!pos_.empty()) e.term = *replaceAt(whole_, pos_, e.term);
    return e;
  }
  std::vector<CTerm<F, V>> toVector() const {
    std::vector<CTerm<F, V>> out;
    for (uint64_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
    return out;
  }

 private:
  Term<F, V> whole_;
  Position pos_;
  ParallelStep<F, V> step_;
};

template <class FN, class VN>
ParallelStep<FIdT<FN>, VIdT<VN>> parallelRewriteStepPrime(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys,
                                                          const CTerm<FIdT<FN>, VIdT<VN>>& x) {
  return ParallelStep<FIdT<FN>, VIdT<VN>>::compute(a, sys, x.term, x.constraint);
}

template <class FN, class VN>
ParallelStepAt<FIdT<FN>, VIdT<VN>> parallelRewriteStep(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys,
                                                       const std::optional<Position>& p,
                                                       const CTerm<FIdT<FN>, VIdT<VN>>& x) {
  return ParallelStepAt<FIdT<FN>, VIdT<VN>>::compute(a, sys, p, x);
}

// Every sequence of 0 to n parallel steps at one position, stage by stage.
// Each stage is stepped in full (all its queries) before the next; the
// elements of the last stage are never stepped and are built only when they
// are looked at.
template <class F, class V>
class ParallelSeqs {
 public:
  template <class FN, class VN>
  static ParallelSeqs compute(Analysis& a, int64_t n, const std::optional<Position>& p,
                              const LCTRS<FIdT<FN>, VIdT<VN>>& sys, const CTerm<F, V>& start) {
    ParallelSeqs out;
    out.start_ = seqStart(start);
    int64_t bound = std::max<int64_t>(n, 0);
    for (int64_t k = 0; k < bound; ++k) {
      std::vector<Stepped> stage;
      auto stepOne = [&](const Seq<F, V>& s) {
        stage.push_back(Stepped{s, parallelRewriteStep(a, sys, p, s->newest)});
        a.charge(detail::kSeqElementBytes);
        return false;
      };
      if (k == 0) {
        stepOne(out.start_);
      } else {
        forEachOfStage(a, out.stages_.back(), stepOne);
      }
      out.stages_.push_back(std::move(stage));
    }
    return out;
  }

  // Calls visit on every sequence, stage 0 first, until it returns true;
  // returns whether it did.
  template <class Visit>
  bool forEach(Analysis& a, Visit&& visit) const {
    if (stages_.empty()) return visit(start_);
    for (const auto& stage : stages_)
      for (const auto& st : stage)
        if (visit(st.seq)) return true;
    return forEachOfStage(a, stages_.back(), visit);
  }

  std::vector<Seq<F, V>> toVector(Analysis& a) const {
    std::vector<Seq<F, V>> out;
    forEach(a, [&](const Seq<F, V>& s) {
      out.push_back(s);
      return false;
    });
    return out;
  }

 private:
  struct Stepped {
    Seq<F, V> seq;
    ParallelStepAt<F, V> step;
  };

  // The sequences one stage after `stage`, built as they are visited.
  template <class Visit>
  static bool forEachOfStage(Analysis& a, const std::vector<Stepped>& stage, Visit&& visit) {
    for (const auto& st : stage)
      for (uint64_t i = 0; i < st.step.size(); ++i) {
        a.charge(0);  // a chance to notice a cancellation in long walks
        if (visit(seqExtend(st.seq, st.step[i]))) return true;
      }
    return false;
  }

  Seq<F, V> start_;
  std::vector<std::vector<Stepped>> stages_;
};

template <class FN, class VN>
ParallelSeqs<FIdT<FN>, VIdT<VN>> parallelRewriteStepNSeq(Analysis& a, int64_t n, const std::optional<Position>& p,
                                                         const LCTRS<FIdT<FN>, VIdT<VN>>& sys,
                                                         const CTerm<FIdT<FN>, VIdT<VN>>& start) {
  return ParallelSeqs<FIdT<FN>, VIdT<VN>>::compute(a, n, p, sys, start);
}

// The terms of those sequences, flat: the same steps and queries.
template <class FN, class VN>
std::vector<CTerm<FIdT<FN>, VIdT<VN>>> parallelRewriteStepN(Analysis& a, int64_t n, const std::optional<Position>& p,
                                                            const LCTRS<FIdT<FN>, VIdT<VN>>& sys,
                                                            const Term<FIdT<FN>, VIdT<VN>>& t,
                                                            const Constraint<FIdT<FN>, VIdT<VN>>& c) {
  std::vector<CTerm<FIdT<FN>, VIdT<VN>>> out;
  parallelRewriteStepNSeq(a, n, p, sys, CTerm<FIdT<FN>, VIdT<VN>>{t, c}).forEach(a, [&](const auto& s) {
    out.push_back(s->newest);
    a.charge(detail::kSeqElementBytes);
    return false;
  });
  return out;
}

}  // namespace varnu

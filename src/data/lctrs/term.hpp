#pragma once
// First-order terms over a symbol type F and a variable type V: a handle to an
// immutable, shared node. Copying a term copies a pointer; subterms are shared
// between the terms built from them. Each node caches its hash and size so
// equality of distinct but equal terms is cheap to refute.
//
// F and V must be default-constructible, totally ordered (operator<=> giving a
// strong ordering) and hashable through a free function `hashValue` found by
// argument-dependent lookup or declared in this namespace.
#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varnu {

inline std::size_t hashCombine(std::size_t h, std::size_t v) {
  return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}
inline std::size_t hashValue(const std::string& s) { return std::hash<std::string>{}(s); }
inline std::size_t hashValue(int64_t i) { return std::hash<int64_t>{}(i); }
template <class A, class B>
std::size_t hashValue(const std::pair<A, B>& p) {
  return hashCombine(hashValue(p.first), hashValue(p.second));
}

// A position: argument indices from the root, counted from 0.
using Position = std::vector<int>;

template <class F, class V>
class Term;

// One allocation per node: the header, then the argument handles inline.
template <class F, class V>
struct TermNode {
  mutable std::atomic<uint32_t> refs{1};
  uint32_t nargs = 0;
  bool isVar = false;
  bool ground = true;  // holds no variable
  std::size_t hash = 0;
  union {
    V var;
    F sym;
  };
  TermNode() {}
  ~TermNode() {}
  Term<F, V>* args() { return reinterpret_cast<Term<F, V>*>(this + 1); }
  const Term<F, V>* args() const { return reinterpret_cast<const Term<F, V>*>(this + 1); }
};

template <class F, class V>
class Term {
 public:
  using Node = TermNode<F, V>;
  static_assert(alignof(Node) >= alignof(Node*), "argument handles follow the node header");

  Term() = default;  // an empty handle; only useful as a placeholder
  Term(const Term& o) noexcept : node_(o.node_) {
    if (node_) node_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  Term(Term&& o) noexcept : node_(o.node_) { o.node_ = nullptr; }
  Term& operator=(const Term& o) noexcept {
    Term tmp(o);
    std::swap(node_, tmp.node_);
    return *this;
  }
  Term& operator=(Term&& o) noexcept {
    std::swap(node_, o.node_);
    return *this;
  }
  ~Term() { release(node_); }

  static Term Var(V v) {
    Node* n = allocate(0);
    ::new (&n->var) V(std::move(v));
    n->isVar = true;
    n->ground = false;
    n->hash = hashCombine(0x51ed270b27a3ULL, hashValue(n->var));
    return Term(n);
  }

  template <class Args = std::vector<Term>>
  static Term Fun(F f, Args&& args) {
    std::size_t count = std::size(args);
    Node* n = allocate(count);
    std::size_t h = hashValue(f);
    bool ground = true;
    Term* out = n->args();
    std::size_t i = 0;
    for (auto&& a : args) {
      h = hashCombine(h, a.hash());
      ground = ground && a.isGround();
      if constexpr (std::is_rvalue_reference_v<Args&&> && !std::is_const_v<std::remove_reference_t<decltype(a)>>)
        ::new (out + i) Term(std::move(a));
      else
        ::new (out + i) Term(a);
      ++i;
    }
    ::new (&n->sym) F(std::move(f));
    n->nargs = static_cast<uint32_t>(count);
    n->hash = h;
    n->ground = ground;
    return Term(n);
  }
  static Term Fun(F f, std::initializer_list<Term> args) { return Fun<const std::initializer_list<Term>&>(std::move(f), args); }
  static Term Fun(F f) { return Fun(std::move(f), std::initializer_list<Term>{}); }

  bool valid() const { return node_ != nullptr; }
  bool isVar() const { return node_->isVar; }
  bool isFun() const { return !node_->isVar; }
  const V& var() const { return node_->var; }
  const F& root() const { return node_->sym; }
  std::span<const Term> args() const { return {node_->args(), node_->nargs}; }
  std::size_t arity() const { return node_->nargs; }
  const Term& arg(std::size_t i) const { return node_->args()[i]; }
  std::size_t hash() const { return node_->hash; }
  bool isGround() const { return node_->ground; }
  const Node* node() const { return node_; }

  friend bool operator==(const Term& a, const Term& b) {
    if (a.node_ == b.node_) return true;
    if (a.hash() != b.hash() || a.isVar() != b.isVar()) return false;
    if (a.isVar()) return a.var() == b.var();
    if (!(a.root() == b.root()) || a.arity() != b.arity()) return false;
    for (std::size_t i = 0; i < a.arity(); ++i)
      if (!(a.arg(i) == b.arg(i))) return false;
    return true;
  }

  // Every variable before every application; variables by their order;
  // applications by symbol, then argument lists lexicographically.
  friend std::strong_ordering operator<=>(const Term& a, const Term& b) {
    if (a.node_ == b.node_) return std::strong_ordering::equal;
    if (a.isVar() != b.isVar())
      return a.isVar() ? std::strong_ordering::less : std::strong_ordering::greater;
    if (a.isVar()) return a.var() <=> b.var();
    if (auto c = a.root() <=> b.root(); c != 0) return c;
    std::size_t n = std::min(a.arity(), b.arity());
    for (std::size_t i = 0; i < n; ++i)
      if (auto c = a.arg(i) <=> b.arg(i); c != 0) return c;
    return a.arity() <=> b.arity();
  }

 private:
  explicit Term(Node* n) : node_(n) {}

  static Node* allocate(std::size_t nargs) {
    void* mem = ::operator new(sizeof(Node) + nargs * sizeof(Term));
    return ::new (mem) Node();
  }

  // Drops one reference. Deep terms must not be torn down by recursion:
  // children whose last reference goes away are released from a worklist.
  static void release(Node* n) {
    if (!n || n->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    std::vector<Node*> pending{n};
    while (!pending.empty()) {
      Node* cur = pending.back();
      pending.pop_back();
      if (cur->isVar) {
        cur->var.~V();
      } else {
        Term* as = cur->args();
        for (uint32_t i = 0; i < cur->nargs; ++i) {
          Node* child = as[i].node_;
          as[i].node_ = nullptr;
          if (child && child->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) pending.push_back(child);
        }
        cur->sym.~F();
      }
      cur->~Node();
      ::operator delete(static_cast<void*>(cur));
    }
  }

  Node* node_ = nullptr;
};

template <class F, class V>
std::size_t hashValue(const Term<F, V>& t) {
  return t.hash();
}

// Rule of the term facility: a pair of sides, ordered by lhs then rhs.
template <class F, class V>
struct Rule {
  Term<F, V> lhs;
  Term<F, V> rhs;
  friend bool operator==(const Rule&, const Rule&) = default;
  friend std::strong_ordering operator<=>(const Rule& a, const Rule& b) {
    if (auto c = a.lhs <=> b.lhs; c != 0) return c;
    return a.rhs <=> b.rhs;
  }
};

template <class F, class V>
Term<F, V> var(V v) {
  return Term<F, V>::Var(std::move(v));
}
template <class F, class V>
Term<F, V> fun(F f, std::vector<Term<F, V>> args = {}) {
  return Term<F, V>::Fun(std::move(f), std::move(args));
}

// ---------------------------------------------------------------------------
// Listings

// Calls f(node) for every variable occurrence of t, left to right, without
// recursion (terms may nest deeply).
template <class F, class V, class Fn>
void forEachVarNode(const Term<F, V>& t, Fn&& f) {
  if (t.isGround()) return;
  std::vector<const Term<F, V>*> stack{&t};
  while (!stack.empty()) {
    const Term<F, V>* s = stack.back();
    stack.pop_back();
    if (s->isVar()) {
      f(*s);
      continue;
    }
    const auto& as = s->args();
    for (auto it = as.rbegin(); it != as.rend(); ++it)
      if (!it->isGround()) stack.push_back(&*it);
  }
}

// Every variable occurrence, left to right, duplicates kept.
template <class F, class V>
void appendVars(const Term<F, V>& t, std::vector<V>& out) {
  forEachVarNode(t, [&](const Term<F, V>& x) { out.push_back(x.var()); });
}
template <class F, class V>
std::vector<V> vars(const Term<F, V>& t) {
  std::vector<V> out;
  appendVars(t, out);
  return out;
}

// Every symbol occurrence in pre-order, duplicates kept.
template <class F, class V>
void appendFuns(const Term<F, V>& t, std::vector<F>& out) {
  std::vector<const Term<F, V>*> stack{&t};
  while (!stack.empty()) {
    const Term<F, V>* s = stack.back();
    stack.pop_back();
    if (s->isVar()) continue;
    out.push_back(s->root());
    const auto& as = s->args();
    for (auto it = as.rbegin(); it != as.rend(); ++it) stack.push_back(&*it);
  }
}
template <class F, class V>
std::vector<F> funs(const Term<F, V>& t) {
  std::vector<F> out;
  appendFuns(t, out);
  return out;
}

// No variable occurs twice.
template <class F, class V>
bool isLinear(const Term<F, V>& t) {
  std::vector<V> vs = vars(t);
  std::sort(vs.begin(), vs.end());
  return std::adjacent_find(vs.begin(), vs.end()) == vs.end();
}

template <class F, class V>
bool isConst(const Term<F, V>& t) {
  return t.isFun() && t.arity() == 0;
}

template <class F, class V, class Pred>
bool isValue(const Pred& pred, const Term<F, V>& t) {
  return t.isFun() && t.arity() == 0 && pred(t.root());
}

// ---------------------------------------------------------------------------
// Positions

template <class F, class V>
std::optional<Term<F, V>> subtermAt(const Term<F, V>& t, const Position& p) {
  const Term<F, V>* cur = &t;
  for (int i : p) {
    if (cur->isVar() || i < 0 || static_cast<std::size_t>(i) >= cur->arity()) return std::nullopt;
    cur = &cur->arg(static_cast<std::size_t>(i));
  }
  return *cur;
}

template <class F, class V>
std::optional<Term<F, V>> replaceAt(const Term<F, V>& t, const Position& p, const Term<F, V>& u) {
  // Walk down first so an invalid position costs no rebuilding.
  std::vector<const Term<F, V>*> path{&t};
  for (int i : p) {
    const Term<F, V>* cur = path.back();
    if (cur->isVar() || i < 0 || static_cast<std::size_t>(i) >= cur->arity()) return std::nullopt;
    path.push_back(&cur->arg(static_cast<std::size_t>(i)));
  }
  Term<F, V> acc = u;
  for (std::size_t k = p.size(); k-- > 0;) {
    const Term<F, V>* parent = path[k];
    std::vector<Term<F, V>> args(parent->args().begin(), parent->args().end());
    args[static_cast<std::size_t>(p[k])] = std::move(acc);
    acc = Term<F, V>::Fun(parent->root(), std::move(args));
  }
  return acc;
}

// ---------------------------------------------------------------------------
// Mapping

// Replaces every variable x by Var(r(x)); r may merge variables and may change
// the variable type. Subterms without variables are shared, not rebuilt.
template <class F, class V, class Fn>
auto rename(const Fn& r, const Term<F, V>& t) -> Term<F, std::invoke_result_t<const Fn&, const V&>> {
  using W = std::invoke_result_t<const Fn&, const V&>;
  if (t.isVar()) return Term<F, W>::Var(r(t.var()));
  std::vector<Term<F, W>> args;
  args.reserve(t.arity());
  for (const auto& a : t.args()) args.push_back(rename(r, a));
  return Term<F, W>::Fun(t.root(), std::move(args));
}

template <class F, class V, class Fn>
auto mapVars(const Fn& r, const Term<F, V>& t) {
  return rename(r, t);
}

// Replaces every symbol occurrence f by g(f); variables stay.
template <class F, class V, class Fn>
auto mapFuns(const Fn& g, const Term<F, V>& t) -> Term<std::invoke_result_t<const Fn&, const F&>, V> {
  using G = std::invoke_result_t<const Fn&, const F&>;
  if (t.isVar()) return Term<G, V>::Var(t.var());
  std::vector<Term<G, V>> args;
  args.reserve(t.arity());
  for (const auto& a : t.args()) args.push_back(mapFuns(g, a));
  return Term<G, V>::Fun(g(t.root()), std::move(args));
}

// Applies a substitution: variables with an image are replaced, others stay.
template <class F, class V>
Term<F, V> applySubst(const std::map<V, Term<F, V>>& s, const Term<F, V>& t) {
  if (t.isGround() || s.empty()) return t;
  if (t.isVar()) {
    auto it = s.find(t.var());
    return it == s.end() ? t : it->second;
  }
  std::vector<Term<F, V>> args;
  args.reserve(t.arity());
  bool changed = false;
  for (const auto& a : t.args()) {
    args.push_back(applySubst(s, a));
    changed = changed || args.back().node() != a.node();
  }
  return changed ? Term<F, V>::Fun(t.root(), std::move(args)) : t;
}

// ---------------------------------------------------------------------------
// Matching

template <class F, class V>
using Subst = std::map<V, Term<F, V>>;

// One-way matching of pattern against subject, extending s. Subject variables
// are never bound.
template <class F, class V>
bool matchInto(const Term<F, V>& pattern, const Term<F, V>& subject, Subst<F, V>& s) {
  std::vector<std::pair<const Term<F, V>*, const Term<F, V>*>> stack{{&pattern, &subject}};
  while (!stack.empty()) {
    auto [p, t] = stack.back();
    stack.pop_back();
    if (p->isVar()) {
      auto [it, inserted] = s.try_emplace(p->var(), *t);
      if (!inserted && !(it->second == *t)) return false;
      continue;
    }
    if (t->isVar() || !(p->root() == t->root()) || p->arity() != t->arity()) return false;
    for (std::size_t i = p->arity(); i-- > 0;) stack.emplace_back(&p->arg(i), &t->arg(i));
  }
  return true;
}

template <class F, class V>
std::optional<Subst<F, V>> match(const Term<F, V>& pattern, const Term<F, V>& subject) {
  Subst<F, V> s;
  if (!matchInto(pattern, subject, s)) return std::nullopt;
  return s;
}

template <class F, class V>
bool isInstanceOf(const Term<F, V>& t, const Term<F, V>& u) {
  Subst<F, V> s;
  return matchInto(u, t, s);
}

template <class F, class V>
bool isVariantOf(const Term<F, V>& t, const Term<F, V>& u) {
  return isInstanceOf(t, u) && isInstanceOf(u, t);
}

// Rule r1 is an instance of r2: one substitution maps both sides of r2 onto r1.
template <class F, class V>
bool isInstanceOf(const Rule<F, V>& r1, const Rule<F, V>& r2) {
  Subst<F, V> s;
  return matchInto(r2.lhs, r1.lhs, s) && matchInto(r2.rhs, r1.rhs, s);
}

template <class F, class V, class Fn>
auto rename(const Fn& r, const Rule<F, V>& rule) {
  using W = std::invoke_result_t<const Fn&, const V&>;
  return Rule<F, W>{rename(r, rule.lhs), rename(r, rule.rhs)};
}

}  // namespace varnu

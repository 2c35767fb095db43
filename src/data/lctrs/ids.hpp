/*
 * Every identifier is a pointer to one immutable payload, so copying an identifier is cheap and
 * equality first compares pointers, then cached hashes, then fields. The four payload-free
 * connectives share one payload each, while user symbols, equations and variables get a new
 * payload per construction and are equal by content. Ordering compares kind and fields, never
 * hashes, so map keys do not depend on hash values. The lower half reads sort parameters of
 * polymorphic theory symbols off their arguments (`concreteSort`, `sortBinding`) and rewrites
 * terms to carry the concrete sorts (`specializeSorts`).
 */
#pragma once
// Identifiers of a sorted system: function symbols (`FIdT`, user or theory
// symbols and the built-in connectives) and variables (`VIdT`, input variables
// with their sort and fresh variables of the analysis). Both are handles to an
// immutable shared payload with a cached hash, so terms hold them cheaply.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "data/lctrs/names.hpp"
#include "data/lctrs/sort.hpp"
#include "data/lctrs/term.hpp"

namespace varnu {

inline std::size_t hashValue(const Sort& s) { return hashCombine(s.kind, hashValue(s.name)); }
// The result sort is folded in first and the argument sorts after it in order, so signatures that
// differ only in argument order usually hash differently.
inline std::size_t hashValue(const SortSignature& sig) {
  std::size_t h = hashValue(sig.result);
  for (const auto& a : sig.args) h = hashCombine(h, hashValue(a));
  return h;
}

enum class FSymbolType : unsigned char { Standard, Logic };

inline const char* fSymbolTypeName(FSymbolType t) {
  return t == FSymbolType::Standard ? "Standard" : "Logic";
}

// Alternatives in their order: user/theory symbol, then the built-ins.
enum class FIdKind : unsigned char { FId, ConsEq, Eq, Conj, Top, Neg, Imp };

// A symbol handle with no null state: even the default constructor points at a payload.
template <class N>
class FIdT {
 public:
  struct Data {
    FIdKind kind;
    N name;
    SortSignature sig;
    FSymbolType type;
    std::size_t hash;
  };

  // Defaults to the shared Top payload, so a default-constructed symbol is pointer-equal to
  // `top()`.
  FIdT() : d_(builtin(FIdKind::Top)) {}

  // The hash covers name, signature and type but not the kind; the kind check in `operator==`
  // separates symbols whose hashes collide.
  static FIdT fId(N name, SortSignature sig, FSymbolType type) {
    std::size_t h = hashCombine(hashCombine(hashValue(name), hashValue(sig)), static_cast<std::size_t>(type));
    return FIdT(std::make_shared<const Data>(Data{FIdKind::FId, std::move(name), std::move(sig), type, h}));
  }
  // Each call allocates a new payload, so two equations over the same signature are equal by
  // signature comparison, not by pointer.
  static FIdT consEq(SortSignature sig) { return withSig(FIdKind::ConsEq, std::move(sig)); }
  static FIdT eq(SortSignature sig) { return withSig(FIdKind::Eq, std::move(sig)); }
  static FIdT conj() { return FIdT(builtin(FIdKind::Conj)); }
  static FIdT top() { return FIdT(builtin(FIdKind::Top)); }
  static FIdT neg() { return FIdT(builtin(FIdKind::Neg)); }
  static FIdT imp() { return FIdT(builtin(FIdKind::Imp)); }

  FIdKind kind() const { return d_->kind; }
  bool isFId() const { return d_->kind == FIdKind::FId; }
  // Only meaningful for kind FId.
  const N& name() const { return d_->name; }
  // Only meaningful for FId, ConsEq and Eq.
  const SortSignature& signature() const { return d_->sig; }
  FSymbolType type() const { return d_->type; }
  std::size_t hash() const { return d_->hash; }

  // Hashes and kinds are checked before any field comparison; the connectives hold no fields, so
  // matching kinds alone make them equal.
  friend bool operator==(const FIdT& a, const FIdT& b) {
    if (a.d_ == b.d_) return true;
    if (a.hash() != b.hash() || a.kind() != b.kind()) return false;
    switch (a.kind()) {
      case FIdKind::FId:
        return a.name() == b.name() && a.signature() == b.signature() && a.type() == b.type();
      case FIdKind::ConsEq:
      case FIdKind::Eq:
        return a.signature() == b.signature();
      default:
        return true;
    }
  }

  // Orders by kind in the enum's order (FId first, Imp last), then by fields; connectives of one
  // kind compare equal, which agrees with `operator==`.
  friend std::strong_ordering operator<=>(const FIdT& a, const FIdT& b) {
    if (a.d_ == b.d_) return std::strong_ordering::equal;
    if (auto c = a.kind() <=> b.kind(); c != 0) return c;
    switch (a.kind()) {
      case FIdKind::FId:
        if (auto c = a.name() <=> b.name(); c != 0) return c;
        if (auto c = a.signature() <=> b.signature(); c != 0) return c;
        return a.type() <=> b.type();
      case FIdKind::ConsEq:
      case FIdKind::Eq:
        return a.signature() <=> b.signature();
      default:
        return std::strong_ordering::equal;
    }
  }

 private:
  explicit FIdT(std::shared_ptr<const Data> d) : d_(std::move(d)) {}
  // The kind is mixed into the seed, so an `Eq` and a `ConsEq` over the same signature normally
  // get different hashes.
  static FIdT withSig(FIdKind k, SortSignature sig) {
    std::size_t h = hashCombine(static_cast<std::size_t>(k) * 7919, hashValue(sig));
    return FIdT(std::make_shared<const Data>(Data{k, N{}, std::move(sig), FSymbolType::Logic, h}));
  }
  // Indexed by the enum value; the first three entries stay null because those kinds carry a
  // signature and are built by `fId` or `withSig`, and in this file `builtin` is only called with
  // Conj, Top, Neg and Imp.
  static const std::shared_ptr<const Data>& builtin(FIdKind k) {
    static const std::shared_ptr<const Data> table[] = {
        nullptr, nullptr, nullptr, make(FIdKind::Conj), make(FIdKind::Top), make(FIdKind::Neg), make(FIdKind::Imp)};
    return table[static_cast<int>(k)];
  }
  // The hash depends only on the kind, so each connective has one fixed hash.
  static std::shared_ptr<const Data> make(FIdKind k) {
    return std::make_shared<const Data>(
        Data{k, N{}, SortSignature{}, FSymbolType::Logic, static_cast<std::size_t>(k) * 0x9e3779b97f4a7c15ULL});
  }
  std::shared_ptr<const Data> d_;
};

template <class N>
std::size_t hashValue(const FIdT<N>& f) {
  return f.hash();
}

enum class VIdKind : unsigned char { VId, Fresh };

// Unlike `FIdT`, a default-constructed variable holds a null payload; `hash`, `==` and `<=>`
// accept it, but the other accessors dereference it.
template <class N>
class VIdT {
 public:
  struct Data {
    VIdKind kind;
    N name;
    int64_t number;
    Sort sort;
    std::size_t hash;
  };

  VIdT() = default;

  // Name-keyed variables store number 0; the sort is part of the hash and of equality, so one name
  // with two sorts gives two distinct variables.
  static VIdT vId(N name, Sort s) {
    std::size_t h = hashCombine(hashValue(name), hashValue(s));
    return VIdT(std::make_shared<const Data>(Data{VIdKind::VId, std::move(name), 0, std::move(s), h}));
  }
  // Fresh variables are told apart by number and sort; the constant seed keeps their hashes apart
  // from those built by `vId`.
  static VIdT fresh(int64_t number, Sort s) {
    std::size_t h = hashCombine(hashCombine(0xf7e5ULL, hashValue(number)), hashValue(s));
    return VIdT(std::make_shared<const Data>(Data{VIdKind::Fresh, N{}, number, std::move(s), h}));
  }

  VIdKind kind() const { return d_->kind; }
  bool isFresh() const { return d_->kind == VIdKind::Fresh; }
  const N& name() const { return d_->name; }
  int64_t number() const { return d_->number; }
  const Sort& sort() const { return d_->sort; }
  // A null payload hashes to 0.
  std::size_t hash() const { return d_ ? d_->hash : 0; }

  // Two null handles are equal through the pointer check; a null handle never equals a non-null
  // one.
  friend bool operator==(const VIdT& a, const VIdT& b) {
    if (a.d_ == b.d_) return true;
    if (!a.d_ || !b.d_) return false;
    if (a.hash() != b.hash() || a.kind() != b.kind()) return false;
    if (a.isFresh()) return a.number() == b.number() && a.sort() == b.sort();
    return a.name() == b.name() && a.sort() == b.sort();
  }

  // Null sorts before every variable, VId before Fresh, then by number or name, and by sort last.
  friend std::strong_ordering operator<=>(const VIdT& a, const VIdT& b) {
    if (a.d_ == b.d_) return std::strong_ordering::equal;
    if (!a.d_ || !b.d_) return a.d_ ? std::strong_ordering::greater : std::strong_ordering::less;
    if (auto c = a.kind() <=> b.kind(); c != 0) return c;
    if (a.isFresh()) {
      if (auto c = a.number() <=> b.number(); c != 0) return c;
    } else {
      if (auto c = a.name() <=> b.name(); c != 0) return c;
    }
    return a.sort() <=> b.sort();
  }

 private:
  explicit VIdT(std::shared_ptr<const Data> d) : d_(std::move(d)) {}
  std::shared_ptr<const Data> d_;
};

template <class N>
std::size_t hashValue(const VIdT<N>& v) {
  return v.hash();
}

// The identifiers of the analysed system: symbol names are texts, variable
// names are (text, index) pairs.
using FId = FIdT<std::string>;
using VId = VIdT<NVar>;
using STerm = Term<FId, VId>;

// Takes the sort first and the number second, the reverse of `VIdT::fresh`.
template <class N>
VIdT<N> freshV(const Sort& s, int64_t n) {
  return VIdT<N>::fresh(n, s);
}

// The name of a VId, or the number of a Fresh.
template <class N>
std::variant<N, int64_t> getVId(const VIdT<N>& v) {
  if (v.isFresh()) return v.number();
  return v.name();
}
template <class N>
const Sort& getVIdSort(const VIdT<N>& v) {
  return v.sort();
}

template <class N>
std::optional<N> getFId(const FIdT<N>& f) {
  if (f.isFId()) return f.name();
  return std::nullopt;
}

// Every connective counts as logic; a user symbol counts only when declared with type Logic.
template <class N>
bool isLogic(const FIdT<N>& f) {
  return !f.isFId() || f.type() == FSymbolType::Logic;
}

// Only user symbols are tested with `pred`; among the connectives only Top counts as a value.
template <class N, class Pred>
bool isFIdValue(const Pred& pred, const FIdT<N>& f) {
  if (f.isFId()) return pred(f.name());
  return f.kind() == FIdKind::Top;
}

// Connectives have fixed Bool argument sorts; the other kinds take them from their stored
// signature.
template <class N>
std::vector<Sort> getFIdInSort(const FIdT<N>& f) {
  switch (f.kind()) {
    case FIdKind::FId:
    case FIdKind::ConsEq:
    case FIdKind::Eq:
      return f.signature().args;
    case FIdKind::Conj:
    case FIdKind::Imp:
      return {boolSort(), boolSort()};
    case FIdKind::Neg:
      return {boolSort()};
    case FIdKind::Top:
      return {};
  }
  return {};
}

// The connectives all yield Bool; an `Eq` or `ConsEq` yields whatever result its signature holds.
template <class N>
const Sort& getFIdOutSort(const FIdT<N>& f) {
  switch (f.kind()) {
    case FIdKind::FId:
    case FIdKind::ConsEq:
    case FIdKind::Eq:
      return f.signature().result;
    default:
      return boolSort();
  }
}

template <class FN, class VN>
const Sort& getRootSort(const Term<FIdT<FN>, VIdT<VN>>& t) {
  return t.isVar() ? t.var().sort() : getFIdOutSort(t.root());
}

// ---------------------------------------------------------------------------
// Sort parameters where a polymorphic theory symbol is applied: ite with
// Bool A A -> A stands for Int -> Int -> Int -> Int on integers. Variables made
// for such an application must carry the concrete sort; a solver knows no "A".

template <class N>
const Sort& varSort(const VIdT<N>& v) {
  return v.sort();
}
// Rebuilds the variable with the same kind and name or number, so the new hash reflects the new
// sort.
template <class N>
VIdT<N> withSort(const VIdT<N>& v, Sort s) {
  return v.isFresh() ? VIdT<N>::fresh(v.number(), std::move(s)) : VIdT<N>::vId(v.name(), std::move(s));
}

// Sort parameters mapped to the sorts they stand for.
using SortBinding = std::map<Sort, Sort>;

// Returns either `s` itself or a reference into `b`; callers compare addresses to tell whether the
// sort changed, and `b` must outlive the reference.
inline const Sort& specializeSort(const Sort& s, const SortBinding& b) {
  if (!isPolySort(s)) return s;
  auto it = b.find(s);
  return it == b.end() ? s : it->second;
}

// The aggregate takes the argument list first and the result second, so the argument list starts
// empty and is filled in afterwards.
inline SortSignature specializeSignature(const SortSignature& sig, const SortBinding& b) {
  SortSignature out{{}, specializeSort(sig.result, b)};
  out.args.reserve(sig.args.size());
  for (const auto& a : sig.args) out.args.push_back(specializeSort(a, b));
  return out;
}

// The sort of t where it stands: a result sort that is a parameter is that of
// the first argument declared with the same parameter.
template <class FN, class V>
Sort concreteSort(const Term<FIdT<FN>, V>& t) {
  const Term<FIdT<FN>, V>* u = &t;
  for (;;) {
    if (u->isVar()) return varSort(u->var());
    const Sort& r = getFIdOutSort(u->root());
    if (!isPolySort(r) || !u->root().isFId()) return r;
    const auto& args = u->root().signature().args;
    std::size_t i = 0;
    while (i < args.size() && i < u->arity() && !(args[i] == r)) ++i;
    if (i == args.size() || i == u->arity()) return r;
    u = &u->arg(i);
  }
}

// What the sort parameters of the root's signature stand for in this
// application, read off its arguments; empty when the root has none.
template <class FN, class V>
SortBinding sortBinding(const Term<FIdT<FN>, V>& application) {
  SortBinding b;
  if (application.isVar() || !application.root().isFId()) return b;
  const auto& args = application.root().signature().args;
  for (std::size_t i = 0; i < args.size() && i < application.arity(); ++i) {
    if (!isPolySort(args[i]) || b.count(args[i])) continue;
    Sort s = concreteSort(application.arg(i));
    if (!isPolySort(s)) b.emplace(args[i], std::move(s));
  }
  return b;
}

// t with every variable of a bound parameter sort given the concrete sort,
// and the equations' signatures likewise; theory symbols keep their own
// signatures. Unchanged subterms are shared.
template <class FN, class V>
Term<FIdT<FN>, V> specializeSorts(const Term<FIdT<FN>, V>& t, const SortBinding& b) {
  using T = Term<FIdT<FN>, V>;
  // With no binding nothing can change, so `t` itself is returned without walking it.
  if (b.empty()) return t;
  if (t.isVar()) {
    const Sort& s = varSort(t.var());
    const Sort& to = specializeSort(s, b);
    // Address comparison works because `specializeSort` returns `s` itself when there is nothing
    // to replace.
    return &to == &s ? t : T::Var(withSort(t.var(), to));
  }
  FIdT<FN> root = t.root();
  if (root.kind() == FIdKind::Eq || root.kind() == FIdKind::ConsEq) {
    SortSignature sig = specializeSignature(root.signature(), b);
    if (!(sig == root.signature()))
      root = root.kind() == FIdKind::Eq ? FIdT<FN>::eq(std::move(sig)) : FIdT<FN>::consEq(std::move(sig));
  }
  bool changed = !(root == t.root());
  std::vector<T> args;
  args.reserve(t.arity());
  for (const auto& a : t.args()) {
    args.push_back(specializeSorts(a, b));
    changed = changed || args.back().node() != a.node();
  }
  return changed ? T::Fun(std::move(root), std::move(args)) : t;
}

// Iterative depth-first walk with an explicit stack, so deep terms do not recurse; variables are
// accepted and any non-logic symbol ends the walk.
template <class FN, class V>
bool isLogicTerm(const Term<FIdT<FN>, V>& t) {
  std::vector<const Term<FIdT<FN>, V>*> stack{&t};
  while (!stack.empty()) {
    const auto* s = stack.back();
    stack.pop_back();
    if (s->isVar()) continue;
    if (!isLogic(s->root())) return false;
    for (const auto& a : s->args()) stack.push_back(&a);
  }
  return true;
}

// A variable qualifies only if it is of Bool sort; an application also needs a Bool result and
// only logic symbols throughout.
template <class FN, class VN>
bool isLogicConstraint(const Term<FIdT<FN>, VIdT<VN>>& t) {
  if (t.isVar()) return t.var().sort() == boolSort();
  if (!(getFIdOutSort(t.root()) == boolSort())) return false;
  return isLogicTerm(t);
}

// Debugging text of a symbol at a precedence context (0 top level, 11 as an
// argument). Names are shown by `nameText`.
template <class N, class NameText>
std::string fIdText(const FIdT<N>& f, int prec, const NameText& nameText) {
  std::string body;
  switch (f.kind()) {
    case FIdKind::Conj: return "Conj";
    case FIdKind::Top: return "Top";
    case FIdKind::Neg: return "Neg";
    case FIdKind::Imp: return "Imp";
    case FIdKind::FId:
      body = "FId " + nameText(f.name()) + " " + signatureText(f.signature()) + " " + fSymbolTypeName(f.type());
      break;
    case FIdKind::ConsEq: body = "ConsEq " + signatureText(f.signature()); break;
    case FIdKind::Eq: body = "Eq " + signatureText(f.signature()); break;
  }
  return prec >= 11 ? "(" + body + ")" : body;
}

// ---------------------------------------------------------------------------
// Builders of the built-in connectives over sorted terms.

template <class FN, class V>
Term<FIdT<FN>, V> eq(const SortSignature& sig, Term<FIdT<FN>, V> a, Term<FIdT<FN>, V> b) {
  return Term<FIdT<FN>, V>::Fun(FIdT<FN>::eq(sig), {std::move(a), std::move(b)});
}

// The signature is built from the two sides, with the left side's sort as the result sort, not
// Bool.
template <class FN, class VN>
Term<FIdT<FN>, VIdT<VN>> consEq(Term<FIdT<FN>, VIdT<VN>> s, Term<FIdT<FN>, VIdT<VN>> t) {
  SortSignature sig{{getRootSort(s), getRootSort(t)}, getRootSort(s)};
  return Term<FIdT<FN>, VIdT<VN>>::Fun(FIdT<FN>::consEq(std::move(sig)), {std::move(s), std::move(t)});
}

template <class FN, class V>
Term<FIdT<FN>, V> conj(Term<FIdT<FN>, V> a, Term<FIdT<FN>, V> b) {
  return Term<FIdT<FN>, V>::Fun(FIdT<FN>::conj(), {std::move(a), std::move(b)});
}

template <class FN, class V>
Term<FIdT<FN>, V> neg(Term<FIdT<FN>, V> a) {
  return Term<FIdT<FN>, V>::Fun(FIdT<FN>::neg(), {std::move(a)});
}

template <class FN, class V>
Term<FIdT<FN>, V> imp(Term<FIdT<FN>, V> a, Term<FIdT<FN>, V> b) {
  return Term<FIdT<FN>, V>::Fun(FIdT<FN>::imp(), {std::move(a), std::move(b)});
}

// The shared constant "true".
template <class FN, class V>
const Term<FIdT<FN>, V>& top() {
  static const Term<FIdT<FN>, V> t = Term<FIdT<FN>, V>::Fun(FIdT<FN>::top());
  return t;
}

template <class FN, class V>
bool isConstrainedEquation(const Term<FIdT<FN>, V>& t) {
  return t.isFun() && t.root().kind() == FIdKind::ConsEq;
}

}  // namespace varnu

#pragma once
// Vocabulary of sort inference: the inference sorts, the labels of sort
// classes and how two labels combine, and the inference state with its
// fresh-name counter, the node kept for each sort and the nodes of the
// variables of the rule being processed.
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/lctrs/names.hpp"
#include "data/lctrs/sort.hpp"
#include "data/lctrs/term.hpp"
#include "type/union_find.hpp"

namespace varnu {

// The sort of a node during inference: a concrete sort, a sort parameter (or
// a fresh instance of one), or a sort nothing has fixed yet. Ordered by
// variant, then by name.
struct ESort {
  enum Kind : unsigned char { SortLit = 0, SortPol = 1, SortUnb = 2 };
  Kind kind = SortLit;
  std::string name;

  friend auto operator<=>(const ESort&, const ESort&) = default;
  friend bool operator==(const ESort&, const ESort&) = default;
};

inline ESort sortLit(std::string name) { return ESort{ESort::SortLit, std::move(name)}; }
inline ESort sortPol(std::string name) { return ESort{ESort::SortPol, std::move(name)}; }
inline ESort sortUnb(std::string name) { return ESort{ESort::SortUnb, std::move(name)}; }

// Signatures: a named sort is concrete, a parameter stays a parameter.
inline ESort toESort(const Sort& s) {
  return s.kind == Sort::Param ? sortPol(s.name) : sortLit(s.name);
}

struct ESignature {
  std::vector<ESort> args;
  ESort result;
};

// The label of a sort class: an inference sort, or the mark left when two
// different concrete sorts met in the class.
struct SortLabel {
  bool conflict = false;
  ESort sort;

  static SortLabel of(ESort s) { return SortLabel{false, std::move(s)}; }
  static SortLabel conflictMark() { return SortLabel{true, ESort{}}; }
  friend bool operator==(const SortLabel&, const SortLabel&) = default;
};

// Label of a merged class. A concrete sort beats an unbound one, which beats
// a parameter; two unbound labels keep the survivor's, two parameters take
// the absorbed one's.
SortLabel mergeLabels(const SortLabel& survivor, const SortLabel& absorbed);

using SortClasses = LabelledUnionFind<SortLabel>;

struct NameKeyHash {
  std::size_t operator()(const std::pair<std::string, int64_t>& k) const { return hashValue(k); }
};

// A symbol as inference sees it: its signature (absent: unsorted, or not
// seen yet), or, for a value, the node of its value sort. `plan` is filled on
// the first use of the signature: for the result and then each argument, the
// node of its concrete sort or the number of its parameter (in order of first
// appearance). Every use of a signature yields the same nodes apart from the
// fresh parameter instances, so they are looked up once.
struct SymbolSorts {
  std::optional<ESignature> sig;
  signed char value = -1;  // not yet asked, no, yes
  UfNode valueNode = 0;
  struct Slot {
    bool param = false;
    std::size_t index = 0;  // node, or parameter number
  };
  bool planned = false;
  std::size_t params = 0;
  std::vector<Slot> plan;
};

// A variable of the current rule: its sort, and its node once asked for.
struct VarSort {
  ESort sort;
  std::optional<UfNode> node;
};

using VarSortMap = std::unordered_map<NVar, VarSort, NameKeyHash>;

// The node kept for each inference sort. Unbound sorts are named by the
// counter and make up nearly all entries, so those with a plain decimal name
// are kept by number in a flat array; every other sort goes to a map.
class SortNodes {
 public:
  // The node of s, or nullptr.
  const UfNode* find(const ESort& s) const;
  // The node of the unbound sort named by the decimal form of n, or nullptr.
  const UfNode* findUnbound(int64_t n) const {
    if (n >= 0 && static_cast<uint64_t>(n) < byNumber_.size() && byNumber_[static_cast<std::size_t>(n)] != kNone)
      return &byNumber_[static_cast<std::size_t>(n)];
    if (unboundNamed_ == 0) return nullptr;
    return findNamed(ESort{ESort::SortUnb, std::to_string(n)});
  }
  // Records node for s, which has none yet.
  void add(const ESort& s, UfNode node);
  void addUnbound(int64_t n, UfNode node);

 private:
  static constexpr UfNode kNone = static_cast<UfNode>(-1);
  struct Hash {
    std::size_t operator()(const ESort& s) const { return hashCombine(s.kind, std::hash<std::string>{}(s.name)); }
  };
  const UfNode* findNamed(const ESort& s) const;
  std::unordered_map<ESort, UfNode, Hash> named_;
  std::size_t unboundNamed_ = 0;  // unbound sorts in named_
  std::vector<UfNode> byNumber_;
};

struct EquivState {
  SortNodes sNodes;
  std::unordered_map<NFun, SymbolSorts, NameKeyHash> fsSorts;
  VarSortMap vsSort;
  std::function<std::optional<ESort>(const NFun&)> valSort;
  std::function<bool(const NFun&)> valCheck;
  int64_t nat = 0;
};

// The current counter value; the counter moves on by one.
int64_t freshNat(EquivState& st);

// The single node of an inference sort, made on first request.
UfNode nodeForSort(EquivState& st, SortClasses& uf, const ESort& s);
// nodeForSort for the unbound sort named by the decimal form of n.
UfNode nodeForUnbound(EquivState& st, SortClasses& uf, int64_t n);

// The node of a variable of the current rule: that of its declared sort, or
// of a fresh unbound sort drawn on first sight.
UfNode varNode(EquivState& st, SortClasses& uf, const NVar& v);

}  // namespace varnu

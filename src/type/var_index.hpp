#pragma once
// Flat lookup tables for the passes over the rules of a name-keyed system.
// Variables are met once per occurrence, symbols' converted identifiers once
// per node; with a few hundred thousand nodes, node-based maps keyed by names
// spend most of the time allocating and comparing strings. These tables
// probe open-addressed arrays instead and never copy a name.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "data/lctrs/names.hpp"
#include "data/lctrs/term.hpp"

namespace varnu {

// Values by the address of a term node. Keys are never removed; clear()
// drops everything.
template <class V>
class NodeMap {
 public:
  V* find(const void* key) {
    if (size_ == 0) return nullptr;
    for (std::size_t i = slot(key);; i = (i + 1) & mask_) {
      if (slots_[i].key == key) return &slots_[i].value;
      if (!slots_[i].key) return nullptr;
    }
  }
  // Adds key (which must be absent) with value v.
  V& insert(const void* key, V v) {
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    std::size_t i = slot(key);
    while (slots_[i].key) i = (i + 1) & mask_;
    slots_[i] = Slot{key, std::move(v)};
    ++size_;
    return slots_[i].value;
  }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  void clear() {
    slots_ = {};
    size_ = 0;
    mask_ = 0;
  }

 private:
  struct Slot {
    const void* key = nullptr;
    V value{};
  };
  std::size_t slot(const void* key) const {
    auto h = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(key));
    return ((h >> 4) * 0x9e3779b97f4a7c15ULL >> 20) & mask_;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (Slot& s : old) {
      if (!s.key) continue;
      std::size_t i = slot(s.key);
      while (slots_[i].key) i = (i + 1) & mask_;
      slots_[i] = std::move(s);
    }
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  std::size_t mask_ = 0;
};

// Dense numbers 0, 1, ... for the distinct variables of one rule, in the
// order they are added. A variable is found by its term node first (the
// readers share one node per variable and rule) and by its name otherwise,
// so a name is hashed about once per node. The names are borrowed: they
// must outlive the index.
class VarIndex {
 public:
  static constexpr std::uint32_t npos = UINT32_MAX;

  // The number of the variable at node t, or npos. A hit by name remembers
  // the node for the next time.
  std::uint32_t find(const Term<NFun, NVar>& t) {
    if (const std::uint32_t* id = byNode_.find(t.node())) return *id;
    std::uint32_t id = findName(t.var());
    if (id != npos) byNode_.insert(t.node(), id);
    return id;
  }
  // The number of the variable at node t, adding it when new.
  std::uint32_t findOrAdd(const Term<NFun, NVar>& t, bool& added) {
    added = false;
    if (const std::uint32_t* id = byNode_.find(t.node())) return *id;
    const std::uint32_t h = hashName(t.var());
    std::uint32_t id = findName(t.var(), h);
    if (id == npos) {
      id = addName(t.var(), h);
      added = true;
    }
    byNode_.insert(t.node(), id);
    return id;
  }
  std::uint32_t findName(const NVar& v) const { return findName(v, hashName(v)); }
  // Adds a variable that findName() did not know.
  std::uint32_t addName(const NVar& v) { return addName(v, hashName(v)); }
  const NVar& name(std::uint32_t id) const { return *names_[id]; }
  std::size_t size() const { return names_.size(); }

 private:
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t id = npos;
  };
  std::uint32_t findName(const NVar& v, std::uint32_t h) const {
    if (names_.empty()) return npos;
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = table_[i];
      if (s.id == npos) return npos;
      if (s.hash == h && names_[s.id]->second == v.second && names_[s.id]->first == v.first) return s.id;
    }
  }
  std::uint32_t addName(const NVar& v, std::uint32_t h) {
    if ((names_.size() + 1) * 4 > table_.size() * 3) grow();
    const auto id = static_cast<std::uint32_t>(names_.size());
    names_.push_back(&v);
    place(Slot{h, id});
    return id;
  }
  // 32 bits of the hash: they place a name and mostly tell names apart.
  static std::uint32_t hashName(const NVar& v) {
    return static_cast<std::uint32_t>(
        hashCombine(std::hash<std::string_view>{}(v.first), static_cast<std::size_t>(v.second)));
  }
  void place(Slot s) {
    std::size_t i = s.hash & mask_;
    while (table_[i].id != npos) i = (i + 1) & mask_;
    table_[i] = s;
  }
  void grow() {
    std::vector<Slot> old = std::move(table_);
    const std::size_t n = old.empty() ? 16 : old.size() * 2;
    table_.assign(n, Slot{});
    mask_ = n - 1;
    for (const Slot& s : old)
      if (s.id != npos) place(s);
  }

  NodeMap<std::uint32_t> byNode_;
  std::vector<Slot> table_;
  std::size_t mask_ = 0;
  std::vector<const NVar*> names_;
};

}  // namespace varnu

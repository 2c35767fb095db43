#pragma once
// Sorts of a rewrite system: named sorts and the sort parameters of
// polymorphic theory declarations. Plain values; every `Sort` orders before
// every `PSort`, then by name (byte order, which is code-point order in UTF-8).
#include <compare>
#include <string>
#include <vector>

namespace varnu {

struct Sort {
  enum Kind : unsigned char { Plain = 0, Param = 1 };
  Kind kind = Plain;
  std::string name;

  friend auto operator<=>(const Sort&, const Sort&) = default;
  friend bool operator==(const Sort&, const Sort&) = default;
};

inline Sort sort(std::string name) { return Sort{Sort::Plain, std::move(name)}; }
inline Sort psort(std::string name) { return Sort{Sort::Param, std::move(name)}; }
inline const Sort& boolSort() {
  static const Sort s{Sort::Plain, "Bool"};
  return s;
}
inline const std::string& getSort(const Sort& s) { return s.name; }
inline bool isPolySort(const Sort& s) { return s.kind == Sort::Param; }

// Argument sorts in argument order, then the result sort; ordered by the
// argument list first (lexicographic, proper prefix first), then the result.
struct SortSignature {
  std::vector<Sort> args;
  Sort result;

  friend auto operator<=>(const SortSignature&, const SortSignature&) = default;
  friend bool operator==(const SortSignature&, const SortSignature&) = default;
};

// Debugging text of a sort list: "[" names joined by "," "]".
std::string sortListText(const std::vector<Sort>& sorts);
// Debugging text of a signature: "(" list "," result ")".
std::string signatureText(const SortSignature& sig);

}  // namespace varnu

/*
 * Renders sort lists and signatures as debugging text: arguments Int,Int with result Bool give
 * "([Int,Int],Bool)".
 */
#include "data/lctrs/sort.hpp"

namespace varnu {

std::string sortListText(const std::vector<Sort>& sorts) {
  std::string out = "[";
  for (size_t i = 0; i < sorts.size(); ++i) {
    // Commas go only between names, so an empty list gives "[]".
    if (i) out += ',';
    out += sorts[i].name;
  }
  out += ']';
  return out;
}

std::string signatureText(const SortSignature& sig) {
  return "(" + sortListText(sig.args) + "," + sig.result.name + ")";
}

}  // namespace varnu

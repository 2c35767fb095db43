/*
 * Validates UTF-8 and measures it in code points, and answers the letter and upper-case tests:
 * ASCII directly, other code points by binary search in the range tables. firstInvalidUtf8 is the
 * strict check. countChars and prefixBytes step with decodeUtf8, whose one-byte fallback keeps
 * their loops advancing on any input.
 */
#include "data/parser/unicode.hpp"

#include <algorithm>

namespace varnu {

namespace {
// The table must be sorted and non-overlapping. With ranges 0xC0–0xD6 and 0xD8–0xF6 and c = 0xD7,
// the search lands on the second range, whose lo exceeds c, so the result is false.
bool inRanges(const unicode_detail::CodePointRange* ranges, std::size_t count, char32_t c) {
  const auto* end = ranges + count;
  // First range whose upper end is not below c.
  const auto* it = std::lower_bound(ranges, end, c,
                                    [](const unicode_detail::CodePointRange& r, char32_t v) { return r.hi < v; });
  return it != end && it->lo <= c;
}
}  // namespace

std::size_t firstInvalidUtf8(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    char32_t min;
    // Lead bytes 0xC0, 0xC1 and 0xF5 and above, and stray continuation bytes, are rejected here.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
      min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      min = 0x10000;
    } else {
      return i;
    }
    if (i + len > n) return i;
    // 0x7F >> len keeps the lead byte's payload bits. For C3 A9 this gives 0x03, then (0x03 << 6)
    // | 0x29 = 0xE9.
    char32_t code = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return i;
      code = (code << 6) | (b & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return i;
    i += len;
  }
  return std::string_view::npos;
}

std::size_t countChars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += decodeUtf8(text, i).length) ++count;
  return count;
}

std::size_t prefixBytes(std::string_view text, std::size_t chars) {
  std::size_t i = 0;
  for (; chars > 0 && i < text.size(); --chars) i += decodeUtf8(text, i).length;
  return i;
}

bool isUnicodeLetter(char32_t c) {
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  return inRanges(unicode_detail::kLetterRanges, unicode_detail::kLetterRangeCount, c);
}

bool isUnicodeUpper(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z';
  return inRanges(unicode_detail::kUpperRanges, unicode_detail::kUpperRangeCount, c);
}

}  // namespace varnu

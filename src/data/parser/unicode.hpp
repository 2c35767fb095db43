#pragma once
// UTF-8 decoding and the character classes the readers need: white space,
// letters and upper-case letters by Unicode general category. Input texts are
// validated once when read, so decoding on the parse path need not check.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace varnu {

// One decoded character and the number of bytes it occupies.
struct DecodedChar {
  char32_t code;
  std::size_t length;
};

// Decodes the character starting at byte `at` (which must be < text.size()).
// A byte that does not start a well-formed sequence decodes as itself with
// length 1, so that decoding never reads past the text or loops.
inline DecodedChar decodeUtf8(std::string_view text, std::size_t at) {
  auto b0 = static_cast<unsigned char>(text[at]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t need = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (need == 0 || at + need > text.size()) return {b0, 1};
  char32_t code = b0 & (0x7F >> need);
  for (std::size_t i = 1; i < need; ++i) {
    auto b = static_cast<unsigned char>(text[at + i]);
    if ((b & 0xC0) != 0x80) return {b0, 1};
    code = (code << 6) | (b & 0x3F);
  }
  return {code, need};
}

// The byte offset of the first malformed UTF-8 sequence (overlong forms,
// surrogates and code points above U+10FFFF count as malformed), or npos.
std::size_t firstInvalidUtf8(std::string_view text);

// Number of characters (code points) in a well-formed UTF-8 text.
std::size_t countChars(std::string_view text);

// Byte length of the first `chars` characters of text (all of it if shorter).
std::size_t prefixBytes(std::string_view text, std::size_t chars);

// Tab, line feed, vertical tab, form feed, carriage return, and the space
// separators (category Zs, which includes the blank and U+00A0).
inline bool isUnicodeSpace(char32_t c) {
  if (c == U' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0) return true;
  if (c < 0x1680) return false;
  return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Categories Lu, Ll, Lt, Lm and Lo.
bool isUnicodeLetter(char32_t c);
// Categories Lu and Lt.
bool isUnicodeUpper(char32_t c);

inline bool isAsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

namespace unicode_detail {
struct CodePointRange {
  char32_t lo;
  char32_t hi;
};
extern const CodePointRange kLetterRanges[];
extern const std::size_t kLetterRangeCount;
extern const CodePointRange kUpperRanges[];
extern const std::size_t kUpperRangeCount;
}  // namespace unicode_detail

}  // namespace varnu

/*
 * Builds the text of a syntax-error report from a ParseError and the source text. renderParseError
 * walks the text up to the error offset to get the line and the column, reprints that line with
 * its tabs expanded and draws a caret run under the offending item. It then lists either the fancy
 * messages or the unexpected item and the sorted, deduplicated expected items. renderErrorItem
 * turns one item into the words those lines use, and characterName supplies the names of
 * characters that are not printed as themselves.
 */
#include "data/parser/parse_error_report.hpp"

#include <algorithm>
#include <vector>

#include "data/parser/unicode.hpp"

namespace varnu {

namespace {

constexpr std::size_t kTabWidth = 8;

// The names of the characters that are not shown as themselves.
const char* characterName(char32_t c) {
  // Indexed directly by the code point, so it needs exactly 32 entries for the values 0 to 31.
  static const char* const kControl[32] = {
      "null", "start of heading", "start of text", "end of text", "end of transmission", "enquiry",
      "acknowledge", "bell", "backspace", "tab", "newline", "vertical tab", "form feed", "carriage return",
      "shift out", "shift in", "data link escape", "device control one", "device control two",
      "device control three", "device control four", "negative acknowledge", "synchronous idle",
      "end of transmission block", "cancel", "end of medium", "substitute", "escape", "file separator",
      "group separator", "record separator", "unit separator"};
  if (c < 32) return kControl[c];
  if (c == 0x7F) return "delete";
  if (c == 0xA0) return "non-breaking space";
  return nullptr;
}

// Joins items with a serial comma: ["a","b","c"] gives "a, b, or c", while two items get no comma;
// the only caller passes a non-empty list.
std::string orList(const std::vector<std::string>& items) {
  std::string out;
  if (items.size() == 1) return items[0];
  if (items.size() == 2) return items[0] + " or " + items[1];
  for (std::size_t i = 0; i + 1 < items.size(); ++i) {
    out += items[i];
    out += ", ";
  }
  out += "or ";
  out += items.back();
  return out;
}

std::vector<std::string> sortedUnique(std::vector<std::string> texts) {
  // The sort must come first because unique drops only adjacent duplicates.
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

}  // namespace

std::string renderErrorItem(const ErrorItem& item) {
  switch (item.kind) {
    case ErrorItem::EndOfInput:
      return "end of input";
    case ErrorItem::Label:
      return std::string(item.text());
    case ErrorItem::Tokens:
      break;
  }
  std::string_view t = item.text();
  if (t.empty()) return "\"\"";
  DecodedChar first = decodeUtf8(t, 0);
  // The item is a single character exactly when the first decoded character's length covers all of
  // its bytes.
  if (first.length == t.size()) {
    if (first.code == U' ') return "space";
    if (const char* name = characterName(first.code)) return name;
    return "'" + std::string(t) + "'";
  }
  // "\r\n" is two characters, so it would otherwise be printed as a quoted sequence of two named
  // characters.
  if (t == "\r\n") return "crlf newline";
  std::string out = "\"";
  for (std::size_t i = 0; i < t.size();) {
    DecodedChar c = decodeUtf8(t, i);
    if (const char* name = characterName(c.code)) {
      out += '<';
      out += name;
      out += '>';
    } else {
      out.append(t.substr(i, c.length));
    }
    i += c.length;
  }
  out += '"';
  return out;
}

std::string renderParseError(std::string_view sourceName, std::string_view text, const ParseError& e) {
  // Clamping keeps an offset past the end from scanning beyond the text.
  const std::size_t offset = std::min(e.offset, text.size());
  std::size_t line = 1;
  std::size_t column = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      ++line;
      column = 1;
      lineStart = i + 1;
    } else if (b == '\t') {
      // This moves to the next tab stop 8k + 1: from column 3 it adds 8 - 2 = 6 and reaches 9.
      column += kTabWidth - (column - 1) % kTabWidth;
    } else if ((b & 0xC0) != 0x80) {
      ++column;
    }
  }
  std::size_t lineEnd = text.find('\n', lineStart);
  if (lineEnd == std::string_view::npos) lineEnd = text.size();

  // The offending line with its tabs expanded, and its length in characters.
  std::string shown;
  std::size_t shownLength = 0;
  for (std::size_t i = lineStart; i < lineEnd;) {
    DecodedChar c = decodeUtf8(text, i);
    if (c.code == U'\t') {
      // The padding uses the same stops as the column count: after 3 characters it adds 5 spaces
      // and reaches 8, which keeps the carets under the character the column names.
      std::size_t pad = kTabWidth - shownLength % kTabWidth;
      shown.append(pad, ' ');
      shownLength += pad;
    } else {
      shown.append(text.substr(i, c.length));
      ++shownLength;
    }
    i += c.length;
  }
  // A placeholder is used so that the report never prints a bare gutter line.
  if (shown.empty()) {
    shown = "<empty line>";
    shownLength = shown.size();
  }

  // Plain token items are underlined over their whole character count; every other case gets a
  // single caret.
  long itemLength = 1;
  if (!e.fancy && e.hasUnexpected && e.unexpected.kind == ErrorItem::Tokens) {
    itemLength = static_cast<long>(countChars(e.unexpected.text()));
  }
  const long shift = static_cast<long>(column) - 1;
  const long lineLength = static_cast<long>(shownLength);
  // The run is cut so that it ends at most one place past the line: with a line of 5 characters,
  // column 5 (shift 4) and a 3-character item, 4 + 3 > 5, so the run has 5 - 4 + 1 = 2 carets.
  const long pointerLength = shift + itemLength > lineLength ? lineLength - shift + 1 : itemLength;

  const std::string lineNumber = std::to_string(line);
  // The padding is one space wider than the line number, so its "|" lines up with the one in "N |
  // ".
  const std::string padding(lineNumber.size() + 1, ' ');

  std::string out;
  out.append(sourceName);
  out += ':';
  out += lineNumber;
  out += ':';
  out += std::to_string(column);
  out += ":\n";
  out += padding;
  out += "|\n";
  out += lineNumber;
  out += " | ";
  out += shown;
  out += '\n';
  out += padding;
  out += "| ";
  if (pointerLength > 0) {
    out.append(static_cast<std::size_t>(shift), ' ');
    out.append(static_cast<std::size_t>(pointerLength), '^');
  }
  out += '\n';

  // A fancy error reports only its messages and never its unexpected or expected items.
  if (e.fancy) {
    std::vector<std::string> messages = sortedUnique(e.messages);
    if (messages.empty()) out += "unknown fancy parse error\n";
    for (const auto& m : messages) {
      out += m;
      out += '\n';
    }
    return out;
  }
  if (!e.hasUnexpected && e.expected.empty()) {
    out += "unknown parse error\n";
    return out;
  }
  if (e.hasUnexpected) {
    out += "unexpected ";
    out += renderErrorItem(e.unexpected);
    out += '\n';
  }
  if (!e.expected.empty()) {
    std::vector<std::string> texts;
    texts.reserve(e.expected.size());
    // Items are rendered before they are sorted, so the order and the deduplication follow the
    // printed words rather than the item kinds.
    for (std::size_t i = 0; i < e.expected.size(); ++i) texts.push_back(renderErrorItem(e.expected[i]));
    out += "expecting ";
    out += orList(sortedUnique(std::move(texts)));
    out += '\n';
  }
  return out;
}

}  // namespace varnu

/*
 * Builds S-expression values, writes them out as text and reads them back from a stream that may
 * still be arriving, with no recursion anywhere. Destruction and rendering each walk the tree with
 * an explicit work list or stack. readSExpr takes text from the front and reports whether one
 * expression is complete, needs more text, or can never start there. whitespaceAt tells readSExpr
 * where a blank ends, ASCII or multi-byte UTF-8.
 */
#include "rewriting/sexpr.hpp"

#include <array>
#include <utility>

namespace varnu {

SExpr SExpr::Atom(std::string text) {
  SExpr e;
  e.kind = Kind::Atom;
  e.atom = std::move(text);
  return e;
}

SExpr SExpr::List(std::vector<SExpr> items) {
  SExpr e;
  e.kind = Kind::List;
  e.items = std::move(items);
  return e;
}

// Each node popped from the work list gives up its children before it dies, so every destructor
// call finds `items` empty and returns at once, however deep the tree.
SExpr::~SExpr() {
  if (items.empty()) return;
  // Flatten the tree into a work list so that no destructor recurses.
  std::vector<SExpr> work = std::move(items);
  while (!work.empty()) {
    SExpr last = std::move(work.back());
    work.pop_back();
    for (auto& child : last.items) work.push_back(std::move(child));
    last.items.clear();
  }
}

SExpr atoms(std::initializer_list<std::string_view> texts) {
  std::vector<SExpr> items;
  items.reserve(texts.size());
  for (auto t : texts) items.push_back(SExpr::Atom(std::string(t)));
  return SExpr::List(std::move(items));
}

void appendSExpr(std::string& out, const SExpr& e) {
  if (e.isAtom()) {
    out += e.atom;
    return;
  }
  // Each frame holds a list and the index of its next child. A list writes '(' when pushed and ')'
  // when its index reaches its size. For (a (b)) this gives "(", "a", " (", "b", ")", ")".
  std::vector<std::pair<const SExpr*, std::size_t>> stack;
  stack.emplace_back(&e, 0);
  out += '(';
  while (!stack.empty()) {
    const SExpr* node = stack.back().first;
    std::size_t i = stack.back().second;
    if (i == node->items.size()) {
      out += ')';
      stack.pop_back();
      continue;
    }
    stack.back().second = i + 1;
    if (i > 0) out += ' ';
    const SExpr& child = node->items[i];
    if (child.isAtom()) {
      out += child.atom;
    } else {
      out += '(';
      stack.emplace_back(&child, 0);
    }
  }
}

std::string renderSExpr(const SExpr& e) {
  std::string out;
  appendSExpr(out, e);
  return out;
}

namespace {

// UTF-8 forms of the space separators beyond ASCII.
constexpr std::array<std::string_view, 16> kWideSpaces = {
    "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
    "\xE2\x80\x8A", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

}  // namespace

int whitespaceAt(std::string_view text, std::size_t pos, bool atEnd) {
  if (pos >= text.size()) return 0;
  unsigned char c = static_cast<unsigned char>(text[pos]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  // Bytes below 0xC2 are taken as never starting an entry of kWideSpaces, so the table is searched
  // only for higher lead bytes.
  if (c < 0xC2) return 0;
  std::string_view rest = text.substr(pos);
  bool maybeLonger = false;
  for (auto ws : kWideSpaces) {
    if (rest.size() >= ws.size()) {
      if (rest.substr(0, ws.size()) == ws) return static_cast<int>(ws.size());
    } else if (ws.substr(0, rest.size()) == rest) {
      maybeLonger = true;
    }
  }
  return maybeLonger && !atEnd ? -1 : 0;
}

SExprRead readSExpr(std::string_view text, bool atEnd) {
  using Status = SExprRead::Status;
  // Text that simply runs out is NeedMore while streaming and Fail once `atEnd` is set.
  const Status short_ = atEnd ? Status::Fail : Status::NeedMore;
  std::vector<std::vector<SExpr>> open;  // the lists being read, innermost last
  std::size_t pos = 0;

  // Skips whitespace; false when more text is needed to tell where it ends.
  auto skipWhitespace = [&]() {
    for (;;) {
      int w = whitespaceAt(text, pos, atEnd);
      if (w < 0) return false;
      if (w == 0) return true;
      pos += static_cast<std::size_t>(w);
    }
  };

  // Each pass yields one value or opens a list. With no list open, the value is the answer;
  // otherwise it joins the innermost list. For "(a b)" the passes open, add a, add b, then close.
  for (;;) {
    SExpr done;
    bool haveValue = false;
    if (!open.empty()) {
      // Inside a list, a ')' after any blanks closes the innermost list, and that list becomes the
      // value of this pass.
      if (!skipWhitespace()) return {Status::NeedMore, {}, 0};
      if (pos < text.size() && text[pos] == ')') {
        ++pos;
        done = SExpr::List(std::move(open.back()));
        open.pop_back();
        haveValue = true;
      }
    }
    if (!haveValue) {
      // Start of one S-expression: whitespace and comments come first.
      for (;;) {
        if (!skipWhitespace()) return {Status::NeedMore, {}, 0};
        // A ';' comment runs to the line end. Without a newline it needs more text, unless `atEnd`
        // is set.
        if (pos < text.size() && text[pos] == ';') {
          auto nl = text.find('\n', pos);
          if (nl == std::string_view::npos) {
            if (!atEnd) return {Status::NeedMore, {}, 0};
            pos = text.size();
          } else {
            pos = nl + 1;
          }
          continue;
        }
        break;
      }
      if (pos >= text.size()) return {short_, {}, 0};
      char c = text[pos];
      if (c == '(') {
        ++pos;
        open.emplace_back();
        continue;
      }
      // A quoted symbol keeps both bars in its atom text.
      if (c == '|') {
        auto close = text.find('|', pos + 1);
        if (close == std::string_view::npos) return {short_, {}, 0};
        done = SExpr::Atom(std::string(text.substr(pos, close + 1 - pos)));
        pos = close + 1;
      } else {
        // A plain atom ends at ')', at whitespace, or at the end of the text once `atEnd` is set.
        std::size_t end = pos;
        for (;;) {
          if (end >= text.size()) {
            if (!atEnd) return {Status::NeedMore, {}, 0};
            break;
          }
          if (text[end] == ')') break;
          int w = whitespaceAt(text, end, atEnd);
          if (w < 0) return {Status::NeedMore, {}, 0};
          if (w > 0) break;
          ++end;
        }
        // An empty atom comes from a ')' with no list open, e.g. ")" alone.
        if (end == pos) return {Status::Fail, {}, 0};
        done = SExpr::Atom(std::string(text.substr(pos, end - pos)));
        pos = end;
      }
    }
    // `consumed` counts the blanks and comments before the value, but none after it.
    if (open.empty()) return {Status::Done, std::move(done), pos};
    open.back().push_back(std::move(done));
  }
}

}  // namespace varnu

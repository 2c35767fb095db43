/*
 * Implements the non-template parts of the parser engine: the equality and ordering of error
 * items, the copies and moves of the inline item set, and the merging of errors from competing
 * alternatives. It also holds the primitive steps string, endOfInput and skipSpace, and the error
 * and hint bookkeeping that the header's combinators call. The parser keeps one error, err_, which
 * setError resets to a fresh plain error at the current position. The hint functions move expected
 * items between err_ and hints_ only while that error stands at the current position.
 */
#include "data/parser/parser.hpp"

#include <algorithm>

#include "data/parser/parse_error_report.hpp"

namespace varnu {

bool operator==(const ErrorItem& a, const ErrorItem& b) {
  // End-of-input items all have null data and size 0, so they compare equal through the pointer
  // check that follows.
  if (a.kind != b.kind || a.size != b.size) return false;
  // Items usually come from the same token literal or input slice.
  if (a.data == b.data) return true;
  for (std::uint32_t i = 0; i < a.size; ++i) {
    if (a.data[i] != b.data[i]) return false;
  }
  return true;
}

bool operator<(const ErrorItem& a, const ErrorItem& b) {
  if (a.kind != b.kind) return a.kind < b.kind;
  // Byte order of UTF-8 is code-point order.
  return a.text() < b.text();
}

// Copies touch only the items in use; the overflow vector only when it holds
// some, which is rare.
ItemSet::ItemSet(const ItemSet& o) : n_(o.n_) {
  // Only the n_ inline slots in use are copied, and the overflow vector is copied only when n_
  // exceeds 8.
  std::copy_n(o.inline_, std::min(n_, kInline), inline_);
  if (n_ > kInline) more_ = o.more_;
}

ItemSet::ItemSet(ItemSet&& o) noexcept : n_(o.n_) {
  std::copy_n(o.inline_, std::min(n_, kInline), inline_);
  if (n_ > kInline) more_ = std::move(o.more_);
  // Clearing the source keeps its n_ from counting items that have moved away.
  o.clear();
}

ItemSet& ItemSet::operator=(const ItemSet& o) {
  if (this != &o) {
    n_ = o.n_;
    std::copy_n(o.inline_, std::min(n_, kInline), inline_);
    if (n_ > kInline) {
      more_ = o.more_;
    } else {
      // Clearing the overflow keeps more_ holding exactly n_ - 8 items, which operator[] and the
      // push_back in insert rely on.
      more_.clear();
    }
  }
  return *this;
}

ItemSet& ItemSet::operator=(ItemSet&& o) noexcept {
  if (this != &o) {
    n_ = o.n_;
    std::copy_n(o.inline_, std::min(n_, kInline), inline_);
    if (n_ > kInline) {
      more_ = std::move(o.more_);
    } else {
      more_.clear();
    }
    o.clear();
  }
  return *this;
}

bool ItemSet::contains(const ErrorItem& item) const {
  for (std::size_t i = 0; i < n_; ++i) {
    if ((*this)[i] == item) return true;
  }
  return false;
}

void ItemSet::insert(const ErrorItem& item) {
  // A linear search is enough for the few items an error usually has, and it keeps every item
  // unique.
  if (contains(item)) return;
  if (n_ < kInline) {
    inline_[n_] = item;
  } else {
    more_.push_back(item);
  }
  ++n_;
}

void ItemSet::insertAll(const ItemSet& o) {
  // Merging a set into itself adds nothing, since every item is already present.
  if (&o == this) return;
  for (std::size_t i = 0; i < o.n_; ++i) insert(o[i]);
}

void mergeErrors(ParseError& into, const ParseError& other) {
  // The error that reached further wins outright: an error at offset 12 replaces one at offset 10
  // along with all of its items.
  if (other.offset > into.offset) {
    into = other;
    return;
  }
  if (other.offset < into.offset) return;
  if (into.fancy != other.fancy) {
    if (other.fancy) into = other;
    return;
  }
  if (into.fancy) {
    for (const auto& m : other.messages) {
      if (std::find(into.messages.begin(), into.messages.end(), m) == into.messages.end()) {
        into.messages.push_back(m);
      }
    }
    return;
  }
  // The greater unexpected item by operator< is kept, so end of input beats labels, labels beat
  // tokens, and among tokens the later text wins.
  if (other.hasUnexpected && (!into.hasUnexpected || into.unexpected < other.unexpected)) {
    into.unexpected = other.unexpected;
    into.hasUnexpected = true;
  }
  into.expected.insertAll(other.expected);
}

void Parser::setError(const ErrorItem* unexpected) {
  err_.offset = pos_;
  err_.fancy = false;
  err_.hasUnexpected = unexpected != nullptr;
  if (unexpected) err_.unexpected = *unexpected;
  err_.expected.clear();
  err_.messages.clear();
}

bool Parser::string(std::string_view token) {
  if (lookingAt(token)) {
    // Skipping advance for an empty token keeps the hints, because advance clears them even for
    // zero bytes.
    if (!token.empty()) advance(token.size());
    return true;
  }
  if (atEnd()) {
    failHere(ErrorItem::endOfInput());
  } else {
    std::string_view rest = this->rest();
    // The unexpected item spans as many characters as the token: expecting "->" at "=x" names "=x"
    // as unexpected.
    failHere(ErrorItem::tokens(rest.substr(0, prefixBytes(rest, countChars(token)))));
  }
  // This must come after failHere, because setError empties the expected set.
  err_.expected.insert(ErrorItem::tokens(token));
  return false;
}

bool Parser::endOfInput() {
  if (atEnd()) return true;
  failHere(ErrorItem::tokens(text_.substr(pos_, peekChar().length)));
  err_.expected.insert(ErrorItem::endOfInput());
  return false;
}

void Parser::skipSpace(std::string_view lineComment) {
  std::size_t i = pos_;
  const std::size_t n = text_.size();
  for (;;) {
    // White space and comments alternate until neither one moves the position; a comment stops
    // before its line feed, which the next white-space pass then consumes.
    while (i < n) {
      DecodedChar c = decodeUtf8(text_, i);
      if (!isUnicodeSpace(c.code)) break;
      i += c.length;
    }
    // The first-byte test rules out most positions before the full compare runs.
    if (lineComment.empty() || n - i < lineComment.size() || text_[i] != lineComment[0] ||
        text_.compare(i, lineComment.size(), lineComment) != 0)
      break;
    std::size_t eol = text_.find('\n', i + lineComment.size());
    i = eol == std::string_view::npos ? n : eol;
  }
  // Advancing only when something was skipped keeps the hints of an empty skip.
  if (i != pos_) advance(i - pos_);
}

bool Parser::failWith(std::string message) {
  // setError also clears any earlier messages, so this fancy error carries only this message.
  setError(nullptr);
  err_.fancy = true;
  err_.messages.push_back(std::move(message));
  return false;
}

bool Parser::failWith(const ErrorItem* unexpected, std::initializer_list<ErrorItem> expected) {
  setError(unexpected);
  for (const auto& e : expected) err_.expected.insert(e);
  return false;
}

void Parser::absorbHints() {
  // Hints count only for a plain error at the current position; either way they are used up
  // afterwards.
  if (!err_.fancy && err_.offset == pos_) err_.expected.insertAll(hints_);
  hints_.clear();
}

void Parser::addErrorAsHints() {
  // The swallowed error's expected items become hints so that the next failure at this position
  // can still list them.
  if (!err_.fancy && err_.offset == pos_) hints_.insertAll(err_.expected);
}

std::string Parser::errorReport(std::string_view sourceName) const {
  return renderParseError(sourceName, text_, err_);
}

}  // namespace varnu

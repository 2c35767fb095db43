#pragma once
// The parser engine of the theory, ARI and ITS readers: a small
// parser-combinator library over a UTF-8 text, with positions kept as byte
// offsets (line and column are computed only for a report).
//
// A step is any callable `bool()` that reads at the parser's position; values
// leave a step through variables it captures. A step either succeeds (having
// consumed input or not) or fails; a failure leaves the parse error in the
// parser. What counts is whether a failed step consumed input:
//   - a failure without consumption lets `alt`, `optional` and `many` go on
//     with their next alternative at the same position;
//   - a failure after consumption fails every enclosing choice too, unless a
//     surrounding `attempt` puts the position back (the error keeps its own
//     offset).
// Errors of alternatives that fail are merged: the furthest offset wins, at
// equal offsets the expected items are united. A step that stops without
// consuming input (an `optional` that did not match, a run of letters under a
// label) leaves the items it would have accepted as hints, and the next
// failure at that same position lists them as expected too. `label` renames
// what a step expects and `hidden` makes it expect nothing.
//
// The reader's own state is an ordinary object the grammar captures; the
// engine never copies or restores it, so a failed alternative keeps its
// changes. Exceptions (FatalError) pass through every combinator uncaught.
//
// Token and label texts are stored as views: pass literals or strings that
// outlive the parse and the rendering of its error. The text should be valid
// UTF-8 (readTextFile checks it); malformed bytes read as single characters.
//
// Plain C++ sequencing (a && b && c) is the sequence of steps. To go on after
// a failure, use alt, optional or many rather than an if on a step's result:
// they merge the errors and keep the hints that a later report needs.
//
// Example (an ARI-like application "(f a b)"):
//
//   Parser p(text);
//   auto space = [&] { p.skipSpace("(meta-info"); return true; };
//   auto symbol = [&](std::string_view t) { return p.string(t) && space(); };
//   auto name = [&](std::string& out) {
//     std::string_view run;
//     if (!p.takeWhile1([](char32_t c) { return c != U' ' && c != U'(' && c != U')'; }, {}, &run))
//       return false;
//     out.assign(run);
//     return space();
//   };
//   std::vector<std::string> args;
//   std::string head;
//   bool ok = p.run([&] {
//     return symbol("(") && name(head) &&
//            p.many([&] { std::string a; return name(a) && (args.push_back(a), true); }) &&
//            symbol(")") && p.endOfInput();
//   });
//   if (!ok) fatal(p.errorReport("input.ari"));
//
// Alternatives that share a prefix need `attempt` so that a failed one goes
// back to where it began: p.alt([&] { return p.attempt(application); }, bareName).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/parser/unicode.hpp"

namespace varnu {

// One item of an error: a sequence of characters (found in the input, or a
// token that was expected), a label, or the end of the input. Trivial so that
// sets of them can live inline without initialisation.
struct ErrorItem {
  enum Kind : unsigned char { Tokens, Label, EndOfInput };
  const char* data;
  std::uint32_t size;
  Kind kind;

  static ErrorItem tokens(std::string_view t) { return {t.data(), static_cast<std::uint32_t>(t.size()), Tokens}; }
  static ErrorItem label(std::string_view l) { return {l.data(), static_cast<std::uint32_t>(l.size()), Label}; }
  static ErrorItem endOfInput() { return {nullptr, 0, EndOfInput}; }

  std::string_view text() const { return {data, size}; }
};

bool operator==(const ErrorItem& a, const ErrorItem& b);
// Tokens before labels before the end of input, then by text (code points).
bool operator<(const ErrorItem& a, const ErrorItem& b);

// A small set of items; the first few live inline, since an error rarely
// expects more than a handful.
class ItemSet {
 public:
  ItemSet() = default;
  ItemSet(const ItemSet& o);
  ItemSet(ItemSet&& o) noexcept;
  ItemSet& operator=(const ItemSet& o);
  ItemSet& operator=(ItemSet&& o) noexcept;

  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  const ErrorItem& operator[](std::size_t i) const { return i < kInline ? inline_[i] : more_[i - kInline]; }
  bool contains(const ErrorItem& item) const;
  void insert(const ErrorItem& item);
  void insertAll(const ItemSet& o);
  void clear() {
    if (n_ > kInline) more_.clear();
    n_ = 0;
  }

 private:
  static constexpr std::size_t kInline = 8;
  ErrorItem inline_[kInline];
  std::size_t n_ = 0;
  std::vector<ErrorItem> more_;
};

// A parse error: its byte offset, and either what was unexpected and what was
// expected there, or (a "fancy" error) the messages of explicit failures.
struct ParseError {
  std::size_t offset = 0;
  bool fancy = false;
  bool hasUnexpected = false;
  ErrorItem unexpected{nullptr, 0, ErrorItem::EndOfInput};
  ItemSet expected;
  std::vector<std::string> messages;
};

// Merges `other` into `into`: the error further into the text wins; at equal
// offsets a fancy error wins over a plain one, two fancy errors unite their
// messages, and two plain ones unite their expected items and keep the greater
// unexpected item (the longer token sequence; the end of input above all).
void mergeErrors(ParseError& into, const ParseError& other);

class Parser {
 public:
  // The parser keeps a view of the text, which must outlive it.
  explicit Parser(std::string_view text) : text_(text) {}
  explicit Parser(const char* text) : text_(text) {}
  Parser(std::string&&) = delete;  // a temporary would leave the view dangling
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Runs a grammar from the first character. The whole text need not be
  // read; add endOfInput() for that. On failure error() holds the error.
  template <class F>
  bool run(F&& grammar) {
    pos_ = 0;
    hints_.clear();
    if (grammar()) return true;
    absorbHints();
    return false;
  }

  std::string_view text() const { return text_; }
  std::size_t offset() const { return pos_; }
  bool atEnd() const { return pos_ >= text_.size(); }
  std::string_view rest() const { return text_.substr(pos_); }
  // The character at the position; only when !atEnd().
  DecodedChar peekChar() const { return decodeUtf8(text_, pos_); }
  bool lookingAt(std::string_view t) const {
    // Tokens are short: a plain loop beats a call to memcmp here.
    if (text_.size() - pos_ < t.size()) return false;
    const char* at = text_.data() + pos_;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (at[i] != t[i]) return false;
    }
    return true;
  }

  // ---- Primitive steps -------------------------------------------------

  // The exact text `token`. On a mismatch it fails without consuming,
  // expecting the token and naming as unexpected as many characters as the
  // token has (fewer at the end of the input; the end of input if none).
  bool string(std::string_view token);

  // One character accepted by pred (stored in *out). Fails without consuming,
  // naming the character (or the end of input) and expecting nothing.
  template <class Pred>
  bool satisfy(Pred&& pred, char32_t* out = nullptr) {
    if (atEnd()) return failHere(ErrorItem::endOfInput());
    DecodedChar c = peekChar();
    if (!pred(c.code)) return failHere(ErrorItem::tokens(text_.substr(pos_, c.length)));
    if (out) *out = c.code;
    advance(c.length);
    return true;
  }

  // The longest run, possibly empty, of characters accepted by pred. Never
  // fails. With a label, the label is offered as a hint to a failure right
  // after the run.
  template <class Pred>
  std::string_view takeWhile(Pred&& pred, std::string_view label = {}) {
    std::size_t end = scan(pred);
    std::string_view run = text_.substr(pos_, end - pos_);
    if (end != pos_) advance(end - pos_);
    if (!label.empty()) hints_.insert(ErrorItem::label(label));
    return run;
  }

  // As takeWhile, but at least one character. With none it fails without
  // consuming, naming the next character (or the end of input) and
  // expecting the label, if one is given.
  template <class Pred>
  bool takeWhile1(Pred&& pred, std::string_view label, std::string_view* out = nullptr) {
    std::size_t end = scan(pred);
    if (end == pos_) {
      ErrorItem found = atEnd() ? ErrorItem::endOfInput() : ErrorItem::tokens(text_.substr(pos_, peekChar().length));
      failHere(found);
      if (!label.empty()) err_.expected.insert(ErrorItem::label(label));
      return false;
    }
    if (out) *out = text_.substr(pos_, end - pos_);
    advance(end - pos_);
    if (!label.empty()) hints_.insert(ErrorItem::label(label));
    return true;
  }

  // Succeeds only at the end of the input; otherwise names the next
  // character and expects the end of input.
  bool endOfInput();

  // Skips white space and line comments that start with `lineComment` and
  // run up to (not including) the next line feed. Never fails and adds no
  // expected items: the layout between tokens is never named in a report.
  void skipSpace(std::string_view lineComment);

  // Fails at the position with the given message (a "fancy" error); the
  // report lists such messages instead of unexpected and expected items.
  bool failWith(std::string message);

  // Fails at the position with the given items, consuming nothing.
  bool failWith(const ErrorItem* unexpected, std::initializer_list<ErrorItem> expected);

  // ---- Combinators -----------------------------------------------------

  // Runs f; if it fails, the position goes back to where f started, so the
  // failure counts as one without consumption. The error keeps its offset.
  template <class F>
  bool attempt(F&& f) {
    Frame fr = enter();
    if (f()) {
      leaveOk(fr);
      return true;
    }
    absorbHints();
    pos_ = fr.start;
    hints_ = std::move(fr.saved);
    return false;
  }

  // Runs f under a name: if f fails without consuming, the error expects the
  // name alone; if it succeeds without consuming and leaves hints, the hints
  // become the name. An empty name hides f (see hidden).
  template <class F>
  bool label(std::string_view name, F&& f) {
    Frame fr = enter();
    if (f()) {
      if (pos_ == fr.start) {
        bool had = !hints_.empty();
        hints_.clear();
        if (had && !name.empty()) hints_.insert(ErrorItem::label(name));
        hints_.insertAll(fr.saved);
      } else if (name.empty()) {
        hints_.clear();
      }
      return true;
    }
    absorbHints();
    if (pos_ == fr.start) {
      if (!err_.fancy) {
        err_.expected.clear();
        if (!name.empty()) err_.expected.insert(ErrorItem::label(name));
      }
      hints_ = std::move(fr.saved);
    }
    return false;
  }

  // Runs f so that it expects nothing: its failures without consumption name
  // only what was found, and it leaves no hints.
  template <class F>
  bool hidden(F&& f) {
    return label(std::string_view{}, std::forward<F>(f));
  }

  // Ordered choice: the next alternative runs only when the previous one
  // failed without consuming input.
  template <class... F>
  bool alt(F&&... fs) {
    Choice c(*this);
    (c.tryOne(fs) || ...);
    return c.finish();
  }

  // Ordered choice over n alternatives given by index: f(i) for i < n.
  template <class F>
  bool choice(std::size_t n, F&& f) {
    Choice c(*this);
    for (std::size_t i = 0; i < n; ++i) {
      if (c.tryOne([&] { return f(i); })) break;
    }
    return c.finish();
  }

  // f, or nothing: fails only when f fails after consuming input.
  // *matched tells whether f succeeded.
  template <class F>
  bool optional(F&& f, bool* matched = nullptr) {
    Frame fr = enter();
    if (f()) {
      leaveOk(fr);
      if (matched) *matched = true;
      return true;
    }
    absorbHints();
    if (pos_ != fr.start) return false;
    hints_ = std::move(fr.saved);
    addErrorAsHints();
    if (matched) *matched = false;
    return true;
  }

  // f as often as it succeeds; ends at the first failure without
  // consumption, fails at a failure after consumption. A success that
  // consumed nothing also ends the repetition, so it cannot loop forever.
  template <class F>
  bool many(F&& f) {
    for (;;) {
      std::size_t before = pos_;
      bool matched = false;
      if (!optional(f, &matched)) return false;
      if (!matched || pos_ == before) return true;
    }
  }

  // f at least once, then as many.
  template <class F>
  bool some(F&& f) {
    return f() && many(f);
  }

  // ---- The error ---------------------------------------------------------

  const ParseError& error() const { return err_; }
  // The report of error() for this text under the given source name.
  std::string errorReport(std::string_view sourceName) const;

 private:
  struct Frame {
    ItemSet saved;
    std::size_t start;
  };

  // The state of one ordered choice between its alternatives.
  class Choice {
   public:
    explicit Choice(Parser& p) : p_(p), saved_(std::move(p.hints_)), start_(p.pos_) { p.hints_.clear(); }

    // Runs one alternative; true when the choice is decided by it.
    template <class F>
    bool tryOne(F&& f) {
      if (f()) {
        if (p_.pos_ == start_) {
          p_.hints_.insertAll(saved_);
          p_.hints_.insertAll(altHints_);
        }
        result_ = true;
        return decided_ = true;
      }
      p_.absorbHints();
      if (p_.pos_ != start_) {
        if (haveAcc_) mergeErrors(p_.err_, acc_);
        result_ = false;
        return decided_ = true;
      }
      if (!p_.err_.fancy && p_.err_.offset == start_) altHints_.insertAll(p_.err_.expected);
      if (haveAcc_) {
        mergeErrors(acc_, p_.err_);
      } else {
        acc_ = std::move(p_.err_);
        haveAcc_ = true;
      }
      return false;
    }

    bool finish() {
      if (decided_) return result_;
      if (haveAcc_) {
        p_.err_ = std::move(acc_);
      } else {
        p_.setError(nullptr);
      }
      p_.hints_ = std::move(saved_);
      return false;
    }

   private:
    Parser& p_;
    ItemSet saved_;
    std::size_t start_;
    ParseError acc_;
    ItemSet altHints_;
    bool haveAcc_ = false;
    bool decided_ = false;
    bool result_ = false;
  };

  template <class Pred>
  std::size_t scan(Pred& pred) const {
    std::size_t i = pos_;
    while (i < text_.size()) {
      DecodedChar c = decodeUtf8(text_, i);
      if (!pred(c.code)) break;
      i += c.length;
    }
    return i;
  }

  // Consuming input invalidates the hints gathered at the old position.
  void advance(std::size_t bytes) {
    pos_ += bytes;
    hints_.clear();
  }

  Frame enter() {
    Frame fr{std::move(hints_), pos_};
    hints_.clear();
    return fr;
  }
  void leaveOk(Frame& fr) {
    if (pos_ == fr.start) hints_.insertAll(fr.saved);
  }

  // Starts a plain error at the position with the given unexpected item.
  void setError(const ErrorItem* unexpected);
  bool failHere(const ErrorItem& unexpected) {
    setError(&unexpected);
    return false;
  }
  // The hints of the failing frame join the error when they stand at its
  // position; afterwards the frame holds none.
  void absorbHints();
  // A failure without consumption that an optional step swallowed leaves
  // its expected items as hints.
  void addErrorAsHints();

  std::string_view text_;
  std::size_t pos_ = 0;
  ParseError err_;
  ItemSet hints_;
};

}  // namespace varnu

#pragma once
// S-expressions of the solver dialogue: commands are built as values and the
// solver's answers are read into them. Rendering, reading and destruction are
// iterative, so a deeply nested command or answer cannot exhaust the stack.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace varnu {

struct SExpr {
  enum class Kind : unsigned char { Atom, List };

  Kind kind = Kind::Atom;
  std::string atom;          // the text of an Atom
  std::vector<SExpr> items;  // the elements of a List

  static SExpr Atom(std::string text);
  static SExpr List(std::vector<SExpr> items = {});

  bool isAtom() const noexcept { return kind == Kind::Atom; }
  bool isList() const noexcept { return kind == Kind::List; }
  // An Atom whose text is exactly `text`.
  bool isAtom(std::string_view text) const noexcept { return isAtom() && atom == text; }

  SExpr() = default;
  SExpr(const SExpr&) = default;
  SExpr(SExpr&&) noexcept = default;
  SExpr& operator=(const SExpr&) = default;
  SExpr& operator=(SExpr&&) noexcept = default;
  ~SExpr();

  friend bool operator==(const SExpr&, const SExpr&) = default;
};

// Builds a List of atoms, e.g. atoms({"push", "1"}) is (push 1).
SExpr atoms(std::initializer_list<std::string_view> texts);

// "(a b c)", "()" or the atom's text unchanged; no line end anywhere.
void appendSExpr(std::string& out, const SExpr& e);
std::string renderSExpr(const SExpr& e);

// Whitespace of the answer stream: the ASCII blanks \t \n \v \f \r and space,
// and the Unicode space separators (U+00A0 and the rest of category Zs) in
// UTF-8. Returns the byte length of the whitespace character at `pos`, 0 when
// the character there is none, or -1 when the text stops inside a multi-byte
// sequence that may still turn out to be one (only when `atEnd` is false).
int whitespaceAt(std::string_view text, std::size_t pos, bool atEnd);

// One S-expression read from the front of the text received so far.
struct SExprRead {
  enum class Status : unsigned char {
    Done,      // `value` is complete; `consumed` bytes were used
    NeedMore,  // the text may still become an answer once more of it arrives
    Fail,      // the text cannot start with an answer: the stream ends here
  };
  Status status = Status::Fail;
  SExpr value;
  std::size_t consumed = 0;
};

// `atEnd` tells that no more text will follow, which completes an atom that
// runs to the end and turns every NeedMore into Fail.
SExprRead readSExpr(std::string_view text, bool atEnd);

}  // namespace varnu

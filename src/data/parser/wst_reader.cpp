/*
 * Turns WST text into a Problem in three steps: the whole text is cut into tokens ending with one
 * End token, the names of every top-level VAR section are gathered ahead, and then the sections
 * are read in file order. Reading ahead lets readTerm tell variables from symbols wherever VAR
 * stands. Every fault throws a Failure that parseProblem catches and returns inside the variant.
 * Readers stop at End without consuming it, so looking one token ahead of a non-End token stays in
 * bounds.
 */
#include "data/parser/wst_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

namespace varnu::wst {

namespace {

// Arrow, WeakArrow and EqEq are produced only when a whole name run equals them exactly. String
// covers the text from an opening quote to its closing quote.
enum class Tok { LParen, RParen, Comma, Bar, String, Ident, Arrow, WeakArrow, EqEq, End };

struct Token {
  Tok kind;
  // These offsets are half-open byte offsets. line and column are 1-based and give the token's
  // first character.
  std::size_t begin;  // byte offsets into the text
  std::size_t end;
  std::size_t line;
  std::size_t column;
};

// Thrown inside the reader only; parseProblem turns it into a value.
struct Failure {
  ProblemParseError error;
};

// This limit is counted in bytes, not characters.
constexpr std::size_t kTabWidth = 8;
constexpr std::size_t kShownNameLength = 40;

bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool isNameChar(unsigned char c) {
  return !isSpace(c) && c != '(' && c != ')' && c != '"' && c != ',' && c != '|';
}

class Reader {
 public:
  Reader(std::string_view text, const std::string& source) : text_(text), source_(source) {}

  Problem read() {
    tokenize();
    collectVariables();
    std::size_t i = 0;
    while (tokens_[i].kind != Tok::End) {
      if (tokens_[i].kind != Tok::LParen) unexpected(tokens_[i], "\"(\" opening a section");
      const std::size_t open = i++;
      if (tokens_[i].kind != Tok::Ident) unexpected(tokens_[i], "a section name");
      std::string_view head = textOf(tokens_[i++]);
      if (head == "VAR")
        readVar(i, open);
      else if (head == "RULES")
        readRules(i, open);
      else if (head == "STRATEGY")
        readStrategy(i, open);
      else if (head == "THEORY")
        problem_.theory = skipSection(i, open);
      else if (head == "COMMENT")
        problem_.comment = skipSection(i, open);
      else
        skipSection(i, open);
    }
    return std::move(problem_);
  }

 private:
  std::string_view textOf(const Token& t) const { return text_.substr(t.begin, t.end - t.begin); }

  [[noreturn]] void fail(ProblemParseErrorKind kind, const Token& at, const std::string& message) const {
    std::string detail = source_;
    detail += ':';
    detail += std::to_string(at.line);
    detail += ':';
    detail += std::to_string(at.column);
    detail += ": ";
    detail += message;
    throw Failure{ProblemParseError{kind, std::move(detail)}};
  }

  [[noreturn]] void unexpected(const Token& at, const std::string& expecting) const {
    std::string message = "unexpected " + describe(at) + ", expecting " + expecting;
    // "f(x)->g(x)" reads "->g" as one name.
    if (at.kind == Tok::Ident && (textOf(at).starts_with("->") || textOf(at).starts_with("==")))
      message += " (an arrow must be separated from the names around it by white space)";
    fail(ProblemParseErrorKind::SomeParseError, at, message);
  }

  std::string describe(const Token& t) const {
    switch (t.kind) {
      case Tok::LParen: return "\"(\"";
      case Tok::RParen: return "\")\"";
      case Tok::Comma: return "\",\"";
      case Tok::Bar: return "\"|\"";
      case Tok::Arrow: return "\"->\"";
      case Tok::WeakArrow: return "\"->=\"";
      case Tok::EqEq: return "\"==\"";
      case Tok::String: return "a string";
      case Tok::End: return "end of input";
      case Tok::Ident: break;
    }
    return "name " + shownName(textOf(t));
  }

  // A name in double quotes, cut short when it is long (never inside a character).
  static std::string shownName(std::string_view name) {
    if (name.size() <= kShownNameLength) return "\"" + std::string(name) + "\"";
    std::size_t cut = kShownNameLength;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return "\"" + std::string(name.substr(0, cut)) + "...\"";
  }

  // -------------------------------------------------------------------------
  // Tokens

  void tokenize() {
    std::size_t i = 0;
    std::size_t line = 1;
    std::size_t column = 1;
    // Moves over text_[from, to), keeping line and column.
    auto advance = [&](std::size_t to) {
      for (; i < to; ++i) {
        unsigned char c = static_cast<unsigned char>(text_[i]);
        if (c == '\n') {
          ++line;
          column = 1;
        } else if (c == '\t') {
          column = ((column - 1) / kTabWidth + 1) * kTabWidth + 1;
        } else if ((c & 0xC0) != 0x80) {  // UTF-8 continuation bytes belong to the character before
          ++column;
        }
      }
    };
    const std::size_t n = text_.size();
    while (true) {
      while (i < n && isSpace(static_cast<unsigned char>(text_[i]))) advance(i + 1);
      if (i == n) {
        // The End token sits just after the last character, so "end of input" errors point there.
        tokens_.push_back(Token{Tok::End, n, n, line, column});
        return;
      }
      // The End kind is only a placeholder: every branch of the switch sets the real kind.
      Token t{Tok::End, i, i, line, column};
      unsigned char c = static_cast<unsigned char>(text_[i]);
      std::size_t end = i + 1;
      switch (c) {
        case '(': t.kind = Tok::LParen; break;
        case ')': t.kind = Tok::RParen; break;
        case ',': t.kind = Tok::Comma; break;
        case '|': t.kind = Tok::Bar; break;
        case '"': {
          // Strings have no escapes: the next quote closes them. A string may span lines, and
          // advance still counts those lines.
          std::size_t close = text_.find('"', i + 1);
          if (close == std::string_view::npos)
            fail(ProblemParseErrorKind::SomeParseError, t, "unterminated string: no closing '\"' before the end of input");
          t.kind = Tok::String;
          end = close + 1;
          break;
        }
        default: {
          while (end < n && isNameChar(static_cast<unsigned char>(text_[end]))) ++end;
          std::string_view word = text_.substr(i, end - i);
          t.kind = word == "->" ? Tok::Arrow : word == "->=" ? Tok::WeakArrow : word == "==" ? Tok::EqEq : Tok::Ident;
        }
      }
      t.end = end;
      tokens_.push_back(t);
      // advance moves i to end and updates line and column on the way. Without it, the next
      // token's position would be wrong.
      advance(end);
    }
  }

  // -------------------------------------------------------------------------
  // Sections. Each reader starts after the section name and ends after the
  // section's closing parenthesis; `open` is the index of its "(".

  // The names of the top-level VAR sections, read ahead so that a VAR section
  // counts wherever it stands. Lenient: the reading proper reports any fault.
  void collectVariables() {
    // depth counts parentheses. inVar is set only right after a "(" at depth 1 followed by the
    // name VAR. The VAR name itself is skipped so it is not collected.
    std::size_t depth = 0;
    bool inVar = false;
    for (std::size_t i = 0; tokens_[i].kind != Tok::End; ++i) {
      const Token& t = tokens_[i];
      if (t.kind == Tok::LParen) {
        ++depth;
        // A nested "(" inside a VAR section turns collection off for the rest of that section.
        // readVar then rejects that section anyway.
        inVar = depth == 1 && tokens_[i + 1].kind == Tok::Ident && textOf(tokens_[i + 1]) == "VAR";
        if (inVar) ++i;
      } else if (t.kind == Tok::RParen) {
        // A stray top-level ")" keeps depth at 0. The read loop reports it later.
        if (depth > 0) --depth;
        inVar = false;
      } else if (inVar && t.kind == Tok::Ident) {
        variables_.emplace(textOf(t));
      }
    }
  }

  // The error points at the End token but names where the unclosed section's "(" stands.
  [[noreturn]] void notClosed(const Token& at, std::size_t open) const {
    const Token& o = tokens_[open];
    fail(ProblemParseErrorKind::SomeParseError, at,
         "unexpected end of input: the section opened at line " + std::to_string(o.line) + ", column " +
             std::to_string(o.column) + " is not closed");
  }

  // Expects the section's ")" at i.
  void closeSection(std::size_t& i, std::size_t open, const std::string& expecting) {
    const Token& t = tokens_[i];
    // Reaching End is reported as an unclosed section instead of a generic unexpected token.
    if (t.kind == Tok::End) notClosed(t, open);
    if (t.kind != Tok::RParen) unexpected(t, expecting);
    ++i;
  }

  void readVar(std::size_t& i, std::size_t open) {
    // seen starts with the names of earlier VAR sections, so repeats across sections are dropped
    // as well.
    std::set<std::string, std::less<>> seen;
    for (const auto& v : problem_.variables) seen.insert(v);
    while (tokens_[i].kind == Tok::Ident) {
      if (seen.emplace(textOf(tokens_[i])).second) problem_.variables.emplace_back(textOf(tokens_[i]));
      ++i;
    }
    closeSection(i, open, "a variable name or \")\"");
  }

  // Skips a section with balanced parentheses; returns its text, trimmed.
  std::string skipSection(std::size_t& i, std::size_t open) {
    // Content starts right after the section name. For example, "(COMMENT  hi (x) )" yields "hi
    // (x)" once trimmed.
    const std::size_t from = tokens_[i - 1].end;
    // depth starts at 1 for the section's own "(". Parentheses inside a string are part of one
    // String token, so they do not count.
    for (std::size_t depth = 1;; ++i) {
      const Token& t = tokens_[i];
      if (t.kind == Tok::End) notClosed(t, open);
      if (t.kind == Tok::LParen) ++depth;
      if (t.kind == Tok::RParen && --depth == 0) break;
    }
    // The i++ here moves past the closing ")".
    std::string_view content = text_.substr(from, tokens_[i++].begin - from);
    while (!content.empty() && isSpace(static_cast<unsigned char>(content.front()))) content.remove_prefix(1);
    while (!content.empty() && isSpace(static_cast<unsigned char>(content.back()))) content.remove_suffix(1);
    return std::string(content);
  }

  void readStrategy(std::size_t& i, std::size_t open) {
    const Token& t = tokens_[i];
    if (t.kind == Tok::End) notClosed(t, open);
    if (t.kind != Tok::Ident) unexpected(t, "a strategy name");
    std::string_view name = textOf(t);
    Strategy s;
    if (name == "INNERMOST")
      s = Strategy::Innermost;
    else if (name == "OUTERMOST")
      s = Strategy::Outermost;
    else if (name == "FULL")
      s = Strategy::Full;
    else
      fail(ProblemParseErrorKind::UnsupportedStrategy, t,
           "the strategy " + shownName(name) + " is not supported (only INNERMOST, OUTERMOST and FULL are)");
    ++i;
    closeSection(i, open, "\")\" after the strategy name");
    // The strategy is stored only after the section closes. A later STRATEGY section overwrites
    // it.
    problem_.strategy = s;
  }

  // -------------------------------------------------------------------------
  // Rules and terms

  void readRules(std::size_t& i, std::size_t open) {
    // A rule starts with a name. Any other token ends the list, and closeSection judges it.
    while (tokens_[i].kind == Tok::Ident) {
      WstTerm lhs = readTerm(i);
      const Token& arrow = tokens_[i];
      if (arrow.kind != Tok::Arrow && arrow.kind != Tok::WeakArrow) unexpected(arrow, "\"->\" or \"->=\"");
      ++i;
      WstTerm rhs = readTerm(i);
      // Only "|" after the right-hand side is reported as a conditional rule. Other trailing
      // tokens fall to the next rule or to closeSection.
      if (tokens_[i].kind == Tok::Bar)
        fail(ProblemParseErrorKind::UnsupportedDeclaration, tokens_[i],
             "conditional rules are not supported: a rule cannot carry conditions after \"|\"");
      appendFuns(lhs, problem_.symbols);
      appendFuns(rhs, problem_.symbols);
      // The arrow token chooses the list, so strict and weak rules each keep file order.
      auto& list = arrow.kind == Tok::Arrow ? problem_.rules.strictRules : problem_.rules.weakRules;
      list.push_back(WstRule{std::move(lhs), std::move(rhs)});
    }
    closeSection(i, open, "a rule or \")\"");
  }

  // One term from token i on; i ends after it. An explicit stack of open
  // applications keeps the depth of nesting off the call stack. The end token
  // is never consumed, so reading cannot run past the text.
  WstTerm readTerm(std::size_t& i) {
    // An Open is an application whose "(" has been read: its name and the arguments finished so
    // far.
    struct Open {
      std::string name;
      std::vector<WstTerm> args;
    };
    std::vector<Open> open;
    const char* expecting = "a term";
    while (true) {
      const Token& nameTok = tokens_[i];
      if (nameTok.kind != Tok::Ident) unexpected(nameTok, expecting);
      std::string name(textOf(nameTok));
      ++i;
      // The test is by name alone, against the VAR names of the whole file.
      const bool isVariable = variables_.count(name) > 0;
      WstTerm done;
      if (tokens_[i].kind == Tok::LParen) {
        if (isVariable)
          fail(ProblemParseErrorKind::SomeParseError, nameTok,
               "the variable " + shownName(name) + " cannot be applied to arguments");
        ++i;
        // "f()" is handled below and yields the same Fun with no arguments as a bare "f".
        if (tokens_[i].kind != Tok::RParen) {
          open.push_back(Open{std::move(name), {}});
          expecting = "a term or \")\"";
          continue;
        }
        ++i;
        done = WstTerm::Fun(std::move(name));
      } else {
        done = isVariable ? WstTerm::Var(std::move(name)) : WstTerm::Fun(std::move(name));
      }
      // Close every application that the finished term completes.
      while (true) {
        // Trace for "f(x, g(y))": f is opened, and x is finished and added to f. The comma breaks
        // out to read g, which is opened. y is finished and added to g. ")" closes g into g(y),
        // which is added to f. ")" closes f, the stack is empty, and f(x, g(y)) is returned.
        if (open.empty()) return done;
        open.back().args.push_back(std::move(done));
        const Token& t = tokens_[i];
        if (t.kind == Tok::Comma) {
          ++i;
          expecting = "a term";
          break;
        }
        if (t.kind == Tok::RParen) {
          ++i;
          done = WstTerm::Fun(std::move(open.back().name), std::move(open.back().args));
          open.pop_back();
          continue;
        }
        // After an argument, only "," or ")" may follow.
        unexpected(t, "\",\" or \")\"");
      }
    }
  }

  std::string_view text_;
  const std::string& source_;
  std::vector<Token> tokens_;
  std::set<std::string, std::less<>> variables_;
  Problem problem_;
};

}  // namespace

std::string_view errorKindName(ProblemParseErrorKind kind) {
  switch (kind) {
    case ProblemParseErrorKind::UnknownParseError: return "UnknownParseError";
    case ProblemParseErrorKind::UnsupportedStrategy: return "UnsupportedStrategy";
    case ProblemParseErrorKind::FileReadError: return "FileReadError";
    case ProblemParseErrorKind::UnsupportedDeclaration: return "UnsupportedDeclaration";
    case ProblemParseErrorKind::SomeParseError: return "SomeParseError";
  }
  // This fallback covers a value outside the listed enumerators.
  return "UnknownParseError";
}

// This gives, for example, "SomeParseError p.trs:3:7: unexpected ...".
std::string displayError(const ProblemParseError& e) {
  std::string out(errorKindName(e.kind));
  out += ' ';
  out += e.detail;
  return out;
}

ReadResult parseProblem(std::string_view text, const std::string& source) {
  try {
    // The Reader keeps only a view of text and a reference to source, so both need live only
    // during this call. Only Failure is caught; other exceptions propagate.
    return Reader(text, source).read();
  } catch (Failure& f) {
    return std::move(f.error);
  }
}

ReadResult readProblemFile(const std::string& path) {
  auto failure = [&](int err) {
    return ReadResult(ProblemParseError{ProblemParseErrorKind::FileReadError, path + ": " + std::strerror(err)});
  };
  // open is retried while a signal interrupts it. O_CLOEXEC keeps the descriptor out of child
  // processes.
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return failure(errno);
  std::string text;
  // The file is read in 64 KiB blocks on the stack and appended to text.
  char buf[1 << 16];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // An interrupted read is retried rather than reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is saved before close, because close may overwrite it.
      int err = errno;
      ::close(fd);
      return failure(err);
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // The path serves as the source name in error details.
  return parseProblem(text, path);
}

}  // namespace varnu::wst

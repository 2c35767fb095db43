// Speed of the parser engine on ARI-shaped input: a grammar with the ARI
// lexical rules and term alternatives (application under backtracking,
// parenthesised name, bare name) reads a generated file of about 1 MB, or the
// files given on the command line, and the best of several runs is reported.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "data/parser/parser.hpp"
#include "data/parser/text_file.hpp"

namespace {

using varnu::Parser;

// Counts what was read, so that the work cannot be optimised away.
struct Counts {
  long rules = 0;
  long names = 0;
};

// Holds the grammar as member functions that share the parser p_ and the counters c_. Each returns
// false when its input does not match, and every token reader ends with space(), so the next
// reader starts at a token.
class AriShape {
 public:
  AriShape(Parser& p, Counts& c) : p_(p), c_(c) {}

  // Reads the header, then the function declarations, then the rules, then requires the end of
  // input. Each funDecl runs under attempt because a rule also opens with "(": a "(rule" fails
  // inside funDecl, and the rule loop then starts again from that "(".
  bool file() {
    return space() && header() && p_.many([&] { return p_.attempt([&] { return funDecl(); }); }) &&
           p_.many([&] { return rule(); }) && p_.endOfInput();
  }

 private:
  // Passes "(meta-info" to skipSpace as well as skipping blanks, and the generated meta-info line
  // after the header is read at this point. It returns true so that it can sit in an && chain
  // without ever failing it.
  bool space() {
    p_.skipSpace("(meta-info");
    return true;
  }
  bool symbol(std::string_view t) { return p_.string(t) && space(); }
  // A name runs until a blank, a bracket, a comma, colon, semicolon or '?'. So "(f0" splits into
  // "(" and "f0", "x_1)" into "x_1" and ")", and "+", "-" and ">=" are names.
  static bool nameChar(char32_t c) {
    switch (c) {
      case U' ': case U'\t': case U'\n': case U'\r': case U'(': case U')': case U',': case U':':
      case U';': case U'[': case U']': case U'{': case U'}': case U'?':
        return false;
      default:
        return true;
    }
  }
  // Unlike nameChar, this also stops at '.', '^', '*', '<' and '>', but not at '{' or '}'.
  static bool sortChar(char32_t c) {
    switch (c) {
      case U' ': case U'\t': case U'\n': case U'\r': case U'(': case U')': case U',': case U'.': case U':':
      case U';': case U'[': case U']': case U'^': case U'*': case U'<': case U'>': case U'?':
        return false;
      default:
        return true;
    }
  }
  // takeWhile1 needs at least one name character. On success the run is copied into out and
  // counted before the spaces after it are skipped.
  bool name(std::string& out) {
    std::string_view run;
    if (!p_.takeWhile1(nameChar, {}, &run)) return false;
    out.assign(run);
    ++c_.names;
    return space();
  }
  bool sortName() {
    return p_.label("wrong sort identifier", [&] { return p_.takeWhile1(sortChar, {}, nullptr) && space(); });
  }
  // Only digits, e.g. the "3" in "(fun f0 3 ...".
  bool numeral() {
    return p_.label("integer", [&] { return p_.takeWhile1([](char32_t c) { return c >= U'0' && c <= U'9'; }, "digit"); }) &&
           space();
  }
  // Accepts "(format LCTRS)" and "(format LCTRS :logic QF_LIA)" or the same with QF_NIA.
  bool header() {
    return symbol("(") && symbol("format") && p_.label("we only allows LCTRSs", [&] { return symbol("LCTRS"); }) &&
           p_.optional([&] {
             return p_.attempt([&] {
               return symbol(":logic") && p_.alt([&] { return symbol("QF_LIA"); }, [&] { return symbol("QF_NIA"); });
             });
           }) &&
           symbol(")");
  }
  // The name is read and dropped. In "(fun f0 3 :sort (Int Int Int Int))", many reads the four
  // sorts and stops at ")".
  bool funDecl() {
    std::string f;
    return symbol("(") && symbol("fun") && name(f) && numeral() &&
           p_.optional([&] {
             return p_.attempt([&] { return symbol(":sort") && symbol("(") && p_.many([&] { return sortName(); }) && symbol(")"); });
           }) &&
           symbol(")");
  }
  // The first alternative needs at least one argument. For "(x)" it fails at ")" after reading
  // "(x", and the second alternative starts again at "(". A bare "x_1" fails both at "(" and is
  // taken by the third. The value of head is never used.
  bool term() {
    std::string head;
    return p_.alt(
        [&] {
          return p_.attempt([&] {
            return symbol("(") && name(head) && p_.some([&] { return term(); }) && symbol(")");
          });
        },
        [&] { return p_.attempt([&] { return symbol("(") && name(head) && symbol(")"); }); },
        [&] { return name(head); });
  }
  // The comma expression counts a rule only after its closing ")" is read, so a rule that fails
  // partway is not counted.
  bool rule() {
    return symbol("(") && symbol("rule") && term() && term() &&
           p_.optional([&] { return p_.attempt([&] { return symbol(":guard") && term(); }); }) && symbol(")") &&
           (++c_.rules, true);
  }

  Parser& p_;
  Counts& c_;
};

// Writes the header, a meta-info line and 50 declarations, then appends whole rules until the size
// reaches bytes, so the result can go slightly past it. Rule i pairs f(i%50) with f((i+1)%50); for
// example, i=49 uses f49 and f0.
std::string generatedInput(std::size_t bytes) {
  std::string s = "(format LCTRS :logic QF_LIA)\n(meta-info (comment \"generated\"))\n";
  for (int i = 0; i < 50; ++i) s += "(fun f" + std::to_string(i) + " 3 :sort (Int Int Int Int))\n";
  for (long i = 0; s.size() < bytes; ++i) {
    std::string f = "f" + std::to_string(i % 50), g = "f" + std::to_string((i + 1) % 50);
    s += "(rule (" + f + " x_1 (+ y 1) z) (" + g + " (- x_1 y) (* y 2) (" + f + " z z 0)) :guard (and (>= x_1 0) (< y z)))\n";
  }
  return s;
}

// Each of the seven runs builds a fresh Parser and Counts inside the timed stretch. counts ends up
// holding the last run's figures. A failed run prints the error report and returns -1.
double parseMillis(const std::string& text, Counts& counts) {
  double best = 1e9;
  for (int run = 0; run < 7; ++run) {
    Counts c;
    auto t0 = std::chrono::steady_clock::now();
    Parser p(text);
    AriShape g(p, c);
    bool ok = p.run([&] { return g.file(); });
    auto t1 = std::chrono::steady_clock::now();
    if (!ok) {
      std::fputs(p.errorReport("input").c_str(), stderr);
      return -1;
    }
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    counts = c;
  }
  return best;
}

// Throughput is bytes/1e3/ms. For example, 1,048,576 bytes in 10 ms gives 104.9 MB/s. A failed
// parse prints no line.
void report(const char* what, const std::string& text) {
  Counts c;
  double ms = parseMillis(text, c);
  if (ms < 0) return;
  std::printf("%-40s %8.2f MB %8ld rules %9.2f ms %7.1f MB/s\n", what, text.size() / 1e6, c.rules, ms,
              text.size() / 1e3 / ms);
}

}  // namespace

int main(int argc, char** argv) {
  // 1 << 20 is 1,048,576 bytes. Each command-line file is then measured in turn.
  report("generated ARI text", generatedInput(std::size_t{1} << 20));
  for (int i = 1; i < argc; ++i) report(argv[i], varnu::readTextFile(argv[i]));
  return 0;
}

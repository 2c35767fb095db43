#include "args.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "utils/fatal.hpp"

namespace varnu {

namespace {

constexpr std::string_view kHeader = "Checking LCTRSs for confluence.";
constexpr std::string_view kDescription = "Analyzing LCTRSs.";
constexpr std::size_t kPageWidth = 80;
// Usage items follow the program name when they can start at this column or
// earlier; otherwise they go below it, indented by kUsageHang.
constexpr std::size_t kUsageAlignLimit = 35;
constexpr std::size_t kUsageHang = 9;
// Option rows: two blanks, the names padded to this width, a blank, the help.
constexpr std::size_t kNameField = 24;
constexpr std::size_t kHelpColumn = 2 + kNameField + 1;

enum class Kind { Help, Positional, Switch, Int };

// One entry of the parser. The order of the table is the order of the help
// rows, of the usage line and of the suggestions.
struct Entry {
  Kind kind;
  char shortName;             // '\0' when the entry has none
  std::string_view longName;  // empty when the entry has none
  std::string_view metavar;   // value placeholder, or the positional's name
  std::string_view help;
  bool Args::*flag;
  std::optional<std::int64_t> Args::*number;
};

const std::array<Entry, 14> kEntries{{
    {Kind::Help, 'h', "help", "", "Show this help text", nullptr, nullptr},
    {Kind::Positional, '\0', "", "FILEPATH", "Path to the source file", nullptr, nullptr},
    {Kind::Int, 't', "timeout", "TIMEOUT", "Timeout of the analysis", nullptr, &Args::timeoutI},
    {Kind::Switch, 'a', "ARI", "", "Transform a standard WST format TRS into ARI format", &Args::ari,
     nullptr},
    {Kind::Switch, '\0', "cps", "", "Compute the critical pairs", &Args::cps, nullptr},
    {Kind::Switch, 'v', "verb", "", "Get more verbose output", &Args::verbose, nullptr},
    {Kind::Switch, '\0', "debug", "", "Debug mode which shows also internal errors", &Args::debugFlag,
     nullptr},
    {Kind::Switch, '\0', "result", "", "Suppress any output except result and time",
     &Args::minimalOut, nullptr},
    {Kind::Switch, '\0', "z3", "", "Use Z3 as SMT solver (default)", &Args::z3, nullptr},
    {Kind::Switch, '\0', "cvc5", "", "Use CVC5 as SMT solver", &Args::cvc5, nullptr},
    {Kind::Switch, '\0', "yices", "", "Use Yices as SMT solver", &Args::yices, nullptr},
    {Kind::Switch, '\0', "its", "", "Parse an ITS (Note: not everything is supported)", &Args::its,
     nullptr},
    {Kind::Switch, '\0', "seq", "", "Uses sequential mode of varnu without concurrency",
     &Args::sequential, nullptr},
    {Kind::Int, 'm', "method", "INT",
     "Specify method (if not set, all are used): 1 = Orthogonality, 2 = Weak Orhtogonality, "
     "3 = Strongly Closedness, 4 = Parallel Closedness, 5 = Almost Parallel Closedness",
     nullptr, &Args::methodI},
}};
constexpr std::size_t kFilepathEntry = 1;

// Command-line words are UTF-8; widths and edit distances count characters.
// A byte that starts no valid sequence stands for itself.
std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = len != 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (ok) {
      out.push_back(cp);
      i += len;
    } else {
      out.push_back(0xDC00 + b);
      ++i;
    }
  }
  return out;
}

std::size_t textWidth(std::string_view s) { return decodeUtf8(s).size(); }

// Damerau-Levenshtein distance in its restricted form: insertions, deletions,
// substitutions and transpositions of two adjacent characters.
std::size_t editDistance(std::string_view a8, std::string_view b8) {
  std::u32string a = decodeUtf8(a8), b = decodeUtf8(b8);
  std::size_t n = a.size(), m = b.size();
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}

std::string shortForm(const Entry& e) { return std::string("-") + e.shortName; }
std::string longForm(const Entry& e) { return "--" + std::string(e.longName); }

// The names of an option, short first, joined by `sep`, then its metavariable.
std::string namesWithValue(const Entry& e, std::string_view sep) {
  if (e.kind == Kind::Positional) return std::string(e.metavar);
  std::string out;
  if (e.shortName != '\0') out += shortForm(e);
  if (!e.longName.empty()) {
    if (!out.empty()) out += sep;
    out += longForm(e);
  }
  if (!e.metavar.empty()) {
    out += ' ';
    out += e.metavar;
  }
  return out;
}

// Appends `words` to `out`, filling lines up to the page width; `column` is
// where `out` currently ends and continuation lines start at `indent`.
void fillWords(std::string& out, std::size_t column, std::size_t indent,
               const std::vector<std::string>& words) {
  bool lineEmpty = true;
  for (const auto& w : words) {
    std::size_t width = textWidth(w);
    if (!lineEmpty && column + 1 + width > kPageWidth) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out += w;
    column += width;
    lineEmpty = false;
  }
}

std::string usageBlock(std::string_view programName) {
  std::vector<std::string> items;
  for (const auto& e : kEntries) {
    if (e.kind == Kind::Help) continue;
    items.push_back(e.kind == Kind::Positional ? std::string(e.metavar)
                                               : "[" + namesWithValue(e, "|") + "]");
  }
  std::string out = "Usage: ";
  out += programName;
  std::size_t column = 7 + textWidth(programName) + 1;
  if (column <= kUsageAlignLimit) {
    out += ' ';
    fillWords(out, column, column, items);
  } else {
    out += '\n';
    out.append(kUsageHang, ' ');
    fillWords(out, kUsageHang, kUsageHang, items);
  }
  return out;
}

std::string descriptionBlock() { return "  " + std::string(kDescription); }

std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find(' ', i);
    if (j == std::string_view::npos) j = text.size();
    if (j > i) words.emplace_back(text.substr(i, j - i));
    i = j + 1;
  }
  return words;
}

std::string helpText(std::string_view programName) {
  std::string out(kHeader);
  out += "\n\n";
  out += usageBlock(programName);
  out += "\n\n";
  out += descriptionBlock();
  out += "\n\nAvailable options:";
  for (const auto& e : kEntries) {
    std::string key = namesWithValue(e, ",");
    out += "\n  ";
    out += key;
    out.append(kNameField > key.size() ? kNameField - key.size() : 0, ' ');
    out += ' ';
    fillWords(out, kHelpColumn, kHelpColumn, splitWords(e.help));
  }
  out += '\n';
  return out;
}

CommandLineExit errorExit(std::string_view message, const std::vector<std::string>& suggestions,
                          std::string_view programName) {
  std::string out(message);
  out += "\n\n";
  if (!suggestions.empty()) {
    out += suggestions.size() == 1 ? "Did you mean this?" : "Did you mean one of these?";
    for (const auto& s : suggestions) {
      out += "\n    ";
      out += s;
    }
    out += "\n\n";
  }
  out += usageBlock(programName);
  out += "\n\n";
  out += descriptionBlock();
  out += '\n';
  return {out, true, 1};
}

bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

int digitValue(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return 99;
}

}  // namespace

std::optional<std::int64_t> readIntValue(std::string_view text) {
  const std::u32string s = decodeUtf8(text);
  std::size_t i = 0;
  auto skipSpace = [&] {
    while (i < s.size() && isWhiteSpace(s[i])) ++i;
  };
  // Parentheses are counted rather than recursed into: a value may nest them
  // as deeply as the command line allows.
  std::size_t open = 0;
  for (skipSpace(); i < s.size() && s[i] == '('; skipSpace()) {
    ++open;
    ++i;
  }
  bool negative = false;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
    skipSpace();
  }
  unsigned base = 10;
  if (i + 2 < s.size() && s[i] == '0') {
    // "0x" or "0o" count as a prefix only when a digit of that base follows;
    // otherwise the numeral is the plain 0 and the rest is left over.
    char32_t p = s[i + 1];
    unsigned prefixed = (p == 'x' || p == 'X') ? 16 : (p == 'o' || p == 'O') ? 8 : 0;
    if (prefixed != 0 && static_cast<unsigned>(digitValue(s[i + 2])) < prefixed) {
      base = prefixed;
      i += 2;
    }
  }
  std::size_t start = i;
  std::uint64_t value = 0;  // wraps modulo 2^64 by design
  while (i < s.size() && static_cast<unsigned>(digitValue(s[i])) < base) {
    value = value * base + static_cast<unsigned>(digitValue(s[i]));
    ++i;
  }
  if (i == start) return std::nullopt;
  // After the digits only the closing parentheses may come, blanks before
  // each of them; a fraction, an exponent or a trailing blank is rejected.
  for (; open > 0; --open) {
    skipSpace();
    if (i >= s.size() || s[i] != ')') return std::nullopt;
    ++i;
  }
  if (i != s.size()) return std::nullopt;
  if (negative) value = 0 - value;
  return static_cast<std::int64_t>(value);
}

CommandLine parseCommandLine(const std::vector<std::string>& words, std::string_view programName) {
  Args args;
  std::array<bool, kEntries.size()> matched{};
  bool optionsEnded = false;
  std::deque<std::string> pending(words.begin(), words.end());

  auto invalidWord = [&](const std::string& word) {
    std::vector<std::string> close;
    for (std::size_t k = 0; k < kEntries.size(); ++k) {
      const Entry& e = kEntries[k];
      if (matched[k] || e.kind == Kind::Positional) continue;
      if (e.shortName != '\0' && editDistance(word, shortForm(e)) < 3) close.push_back(shortForm(e));
      if (!e.longName.empty() && editDistance(word, longForm(e)) < 3) close.push_back(longForm(e));
    }
    std::string message = word.starts_with('-') ? "Invalid option `" + word + "'"
                                                : "Invalid argument `" + word + "'";
    return errorExit(message, close, programName);
  };

  while (!pending.empty()) {
    std::string word = std::move(pending.front());
    pending.pop_front();

    if (!optionsEnded && word == "--") {
      optionsEnded = true;
      continue;
    }

    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      if (matched[kFilepathEntry]) return invalidWord(word);
      matched[kFilepathEntry] = true;
      args.filepath = word;
      continue;
    }

    // An option word: --name, --name=value, -c or -c followed by more text
    // (a value, or further grouped short switches).
    bool isLong = word[1] == '-';
    std::string name;
    std::optional<std::string> attached;
    if (isLong) {
      std::size_t eq = word.find('=', 2);
      name = word.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      if (eq != std::string::npos) attached = word.substr(eq + 1);
    } else {
      name = word.substr(1, 1);
      if (word.size() > 2) attached = word.substr(2);
    }
    std::size_t k = 0;
    for (; k < kEntries.size(); ++k) {
      const Entry& e = kEntries[k];
      if (matched[k] || e.kind == Kind::Positional) continue;
      if (isLong ? e.longName == name : (e.shortName != '\0' && e.shortName == name[0])) break;
    }
    if (k == kEntries.size()) return invalidWord(word);
    const Entry& e = kEntries[k];
    std::string written = isLong ? "--" + name : "-" + name;

    switch (e.kind) {
      case Kind::Help:
        // Help ends the parsing whatever follows, an attached value included.
        return CommandLineExit{helpText(programName), false, 0};
      case Kind::Switch:
        // A switch takes no value: "--cps=x" is no switch, while "-av" is -a
        // followed by -v.
        if (attached && isLong) return invalidWord(word);
        if (attached) pending.push_front("-" + *attached);
        args.*e.flag = true;
        break;
      case Kind::Int: {
        std::string value;
        if (attached) {
          value = *attached;
        } else if (!pending.empty()) {
          value = std::move(pending.front());
          pending.pop_front();
        } else {
          return errorExit("The option `" + written + "` expects an argument.", {}, programName);
        }
        auto number = readIntValue(value);
        if (!number)
          return errorExit("option " + written + ": cannot parse value `" + value + "'", {},
                           programName);
        args.*e.number = *number;
        break;
      }
      case Kind::Positional:
        break;
    }
    matched[k] = true;
  }

  if (!matched[kFilepathEntry]) return errorExit("Missing: FILEPATH", {}, programName);
  return args;
}

Args parseCommandLineOrExit(int argc, char** argv) {
  if (argc > 0 && argv[0] != nullptr) setProgramName(argv[0]);
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  CommandLine result = parseCommandLine(words, programName());
  if (auto* args = std::get_if<Args>(&result)) return std::move(*args);
  const auto& exit = std::get<CommandLineExit>(result);
  if (exit.toStderr) {
    std::fflush(stdout);
    std::fwrite(exit.text.data(), 1, exit.text.size(), stderr);
    std::fflush(stderr);
  } else {
    writeOut(exit.text);
    std::fflush(stdout);
  }
  std::exit(exit.status);
}

Mode modeOf(const Args& args) {
  if (args.ari) return Mode::Conversion;
  if (args.cps) return Mode::CriticalPairs;
  return Mode::Analysis;
}

std::int64_t timeLimitOf(const Args& args) { return args.timeoutI.value_or(5); }

}  // namespace varnu

#pragma once
// The command line of varnu: the record `Args`, the parser that fills it, and
// the help and error texts shown when the words cannot be accepted.
//
// Parsing is a pure function of the words and the program name, so every
// outcome (the record, the help text, an error text) can be checked without
// leaving the process; `parseCommandLineOrExit` is the thin layer that prints
// and exits.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace varnu {

// The accepted command line. A switch is false unless given; an integer
// option is absent unless given. No defaults live here: the time limit of
// 5 seconds and the default solver are derived by the modes.
struct Args {
  std::string filepath;                  // FILEPATH, required
  std::optional<std::int64_t> timeoutI;  // -t/--timeout
  bool ari = false;                      // -a/--ARI
  bool cps = false;                      // --cps
  bool verbose = false;                  // -v/--verb
  bool debugFlag = false;                // --debug
  bool minimalOut = false;               // --result
  bool z3 = false;                       // --z3
  bool cvc5 = false;                     // --cvc5
  bool yices = false;                    // --yices
  bool its = false;                      // --its
  bool sequential = false;               // --seq
  std::optional<std::int64_t> methodI;   // -m/--method

  bool operator==(const Args&) const = default;
};

// The command line ends the program before any mode runs: the help text on
// standard output with status 0, or an error text on standard error with
// status 1. `text` is complete, final newline included.
struct CommandLineExit {
  std::string text;
  bool toStderr = false;
  int status = 0;

  bool operator==(const CommandLineExit&) const = default;
};

using CommandLine = std::variant<Args, CommandLineExit>;

// Parses the words after the program's own path. `programName` is the name
// shown in the usage line (the last component of that path).
CommandLine parseCommandLine(const std::vector<std::string>& words, std::string_view programName);

// Records the program's name from argv[0], parses argv[1..], and on help or
// error prints the text and exits with its status; otherwise returns the record.
Args parseCommandLineOrExit(int argc, char** argv);

// An integer option value: decimal, 0x/0X hexadecimal or 0o/0O octal, an
// optional minus sign, any number of matching parentheses, white space before
// any of these parts but never at the end. Out-of-range numerals wrap modulo
// 2^64. Absent when the text is not such a value.
std::optional<std::int64_t> readIntValue(std::string_view text);

// Which of the three modes a command line selects; -a wins over --cps.
enum class Mode { Conversion, CriticalPairs, Analysis };
Mode modeOf(const Args& args);

// The time limit T in seconds: the --timeout value, or 5 when it is absent.
std::int64_t timeLimitOf(const Args& args);

}  // namespace varnu

/*
 * Checks the command-line parser, which returns either parsed Args or a CommandLineExit carrying
 * text, target stream and status. The parsed and exited helpers turn the unexpected alternative
 * into a test failure. kUsage, kHelp and errorText rebuild the exact texts the parser prints, so
 * these tests fix wording, wrapping and suggestion order. Later tests cover the
 * parseCommandLineOrExit wrapper through death tests, and the integer syntax of readIntValue on
 * its own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "args.hpp"

namespace varnu {
namespace {

using Words = std::vector<std::string>;

// Expected usage block for the program name "varnu". Items wrap so no line passes column 80, and
// continuation lines are indented 13, which is the width of "Usage: varnu ".
const std::string kUsage =
    "Usage: varnu FILEPATH [-t|--timeout TIMEOUT] [-a|--ARI] [--cps] [-v|--verb]\n"
    "             [--debug] [--result] [--z3] [--cvc5] [--yices] [--its] [--seq]\n"
    "             [-m|--method INT]";

// Help is the description, the usage block, the indented description and then the option table.
// Tests compare the whole text, so any change in the parser's help layout or wording must be made
// here too.
const std::string kHelp =
    "Checking LCTRSs for confluence.\n"
    "\n" +
    kUsage +
    "\n"
    "\n"
    "  Analyzing LCTRSs.\n"
    "\n"
    "Available options:\n"
    "  -h,--help                Show this help text\n"
    "  FILEPATH                 Path to the source file\n"
    "  -t,--timeout TIMEOUT     Timeout of the analysis\n"
    "  -a,--ARI                 Transform a standard WST format TRS into ARI format\n"
    "  --cps                    Compute the critical pairs\n"
    "  -v,--verb                Get more verbose output\n"
    "  --debug                  Debug mode which shows also internal errors\n"
    "  --result                 Suppress any output except result and time\n"
    "  --z3                     Use Z3 as SMT solver (default)\n"
    "  --cvc5                   Use CVC5 as SMT solver\n"
    "  --yices                  Use Yices as SMT solver\n"
    "  --its                    Parse an ITS (Note: not everything is supported)\n"
    "  --seq                    Uses sequential mode of varnu without concurrency\n"
    "  -m,--method INT          Specify method (if not set, all are used): 1 =\n"
    "                           Orthogonality, 2 = Weak Orhtogonality, 3 = Strongly\n"
    "                           Closedness, 4 = Parallel Closedness, 5 = Almost\n"
    "                           Parallel Closedness\n";

// The error text as a whole: message, optional suggestions, usage, description.
std::string errorText(const std::string& message, const std::string& suggestions = "") {
  // With no suggestions the message is followed directly by a blank line and the usage. For
  // example, errorText("Missing: FILEPATH") gives "Missing: FILEPATH\n\nUsage: varnu ...\n\n
  // Analyzing LCTRSs.\n".
  return message + "\n\n" + (suggestions.empty() ? "" : suggestions + "\n\n") + kUsage +
         "\n\n  Analyzing LCTRSs.\n";
}

// On rejection it records a non-fatal failure showing the parser's text and returns a default
// Args. The caller's own comparisons still run and report the mismatch.
Args parsed(const Words& words) {
  CommandLine r = parseCommandLine(words, "varnu");
  if (auto* exit = std::get_if<CommandLineExit>(&r)) {
    ADD_FAILURE() << "command line rejected:\n" << exit->text;
    return {};
  }
  return std::get<Args>(r);
}

// The program name is a parameter so the usage-wrapping tests can vary its length; a default
// CommandLineExit is returned when the words are accepted.
CommandLineExit exited(const Words& words, std::string_view program = "varnu") {
  CommandLine r = parseCommandLine(words, program);
  if (!std::holds_alternative<CommandLineExit>(r)) {
    ADD_FAILURE() << "command line accepted";
    return {};
  }
  return std::get<CommandLineExit>(r);
}

// Help wins wherever -h occurs, even after a file, before an invalid option, before a -t that
// lacks its value, inside a group such as "-ah", with trailing text as in "-hx" or "--help=x", and
// between duplicated switches.
TEST(CommandLine, HelpGoesToStandardOutputWithStatusZero) {
  for (const Words& words : {Words{"-h"}, Words{"--help"}, Words{"f", "-h", "--bogus"},
                             Words{"-h", "-t"}, Words{"-av", "-h"}, Words{"-ah"},
                             Words{"--help=x"}, Words{"-hx"}, Words{"--cps", "--help", "--cps"}}) {
    CommandLineExit e = exited(words);
    EXPECT_EQ(e.text, kHelp) << words[0];
    EXPECT_FALSE(e.toStderr);
    EXPECT_EQ(e.status, 0);
  }
}

// Words are judged in order and the first error or help request stops the scan, so --bogus is
// reported and the later -h is never seen.
TEST(CommandLine, AnErrorBeforeTheHelpOptionWins) {
  CommandLineExit e = exited({"--bogus", "-h"});
  EXPECT_EQ(e.text, errorText("Invalid option `--bogus'"));
  EXPECT_TRUE(e.toStderr);
  EXPECT_EQ(e.status, 1);
  // -h as the value of -t is just a bad integer.
  EXPECT_EQ(exited({"f", "-t", "-h"}).text, errorText("option -t: cannot parse value `-h'"));
}

// Only filepath differs from a default Args, so every switch is off and both values are unset.
// timeLimitOf then falls back to 5.
TEST(CommandLine, DefaultsWithOnlyTheFile) {
  Args a = parsed({"sys.ari"});
  Args expected;
  expected.filepath = "sys.ari";
  EXPECT_EQ(a, expected);
  EXPECT_EQ(modeOf(a), Mode::Analysis);
  EXPECT_EQ(timeLimitOf(a), 5);
}

// A pointer to a bool member lets one loop set the matching field in the expected Args. Putting
// the switch before the file shows that position does not matter.
TEST(CommandLine, EverySwitchSetsItsOwnField) {
  struct Case {
    std::string word;
    bool Args::*field;
  };
  const Case cases[] = {{"-a", &Args::ari},          {"--ARI", &Args::ari},
                        {"--cps", &Args::cps},       {"-v", &Args::verbose},
                        {"--verb", &Args::verbose},  {"--debug", &Args::debugFlag},
                        {"--result", &Args::minimalOut}, {"--z3", &Args::z3},
                        {"--cvc5", &Args::cvc5},     {"--yices", &Args::yices},
                        {"--its", &Args::its},       {"--seq", &Args::sequential}};
  for (const auto& c : cases) {
    Args expected;
    expected.filepath = "f";
    expected.*c.field = true;
    EXPECT_EQ(parsed({c.word, "f"}), expected) << c.word;
  }
}

// Aggregate order is filepath, timeout, the ten switches, then method. Every switch here is given
// once, so all ten are true, and the three solver switches are accepted together.
TEST(CommandLine, AllOptionsTogetherInAnyOrder) {
  Args a = parsed({"--seq", "-m", "3", "--its", "in.its", "--yices", "--cvc5", "--z3", "--result",
                   "--debug", "-v", "--cps", "-a", "--timeout", "12"});
  Args expected{"in.its", 12, true, true, true, true, true, true, true, true, true, true, 3};
  EXPECT_EQ(a, expected);
}

// A value may be the next word, be glued to a short option, or follow "=" on a long one. The next
// word is taken even if it starts with a dash, and no range is checked, so -5 and 0 pass.
TEST(CommandLine, ValuesFollowOrAreAttached) {
  struct Case {
    Words words;
    std::optional<std::int64_t> timeout, method;
  };
  const Case cases[] = {
      {{"f", "-t", "10"}, 10, {}},
      {{"f", "-t10"}, 10, {}},
      {{"f", "--timeout=10"}, 10, {}},
      {{"f", "--timeout", "10"}, 10, {}},
      {{"f", "-t", "-5"}, -5, {}},  // the next word is the value, dash or not
      {{"f", "-m", "9"}, {}, 9},    // method numbers are judged later, not here
      {{"f", "-m", "0"}, {}, 0},
      {{"f", "--method=-1"}, {}, -1},
      {{"-m5", "f", "-t0"}, 0, 5},
  };
  for (const auto& c : cases) {
    Args a = parsed(c.words);
    EXPECT_EQ(a.timeoutI, c.timeout) << c.words[1];
    EXPECT_EQ(a.methodI, c.method) << c.words[1];
    EXPECT_EQ(a.filepath, "f");
  }
}

TEST(CommandLine, GroupedShortSwitches) {
  // In "-vat7" the letters v and a are switches, then t takes the remaining "7" as its value.
  Args a = parsed({"-av", "f"});
  EXPECT_TRUE(a.ari);
  EXPECT_TRUE(a.verbose);
  // The rest of a group may be a short option with its value.
  Args b = parsed({"-vat7", "f"});
  EXPECT_TRUE(b.ari && b.verbose);
  EXPECT_EQ(b.timeoutI, 7);
  // The first unknown letter of a group is reported with the rest of the group,
  // and the switches before it are no longer offered.
  EXPECT_EQ(exited({"-avz", "f"}).text,
            errorText("Invalid option `-z'",
                      "Did you mean one of these?\n    -h\n    -t\n    --z3\n    -m"));
}

// After "--" every word is positional, including "--" itself. A lone "-" and the empty word are
// file names without needing "--".
TEST(CommandLine, DoubleDashEndsTheOptions) {
  EXPECT_EQ(parsed({"--", "-weird"}).filepath, "-weird");
  EXPECT_EQ(parsed({"-v", "--", "--"}).filepath, "--");
  EXPECT_EQ(parsed({"-"}).filepath, "-");  // a lone dash is a file name
  EXPECT_EQ(parsed({""}).filepath, "");
  // After "--" a dashed word is a second file, still named an invalid option.
  EXPECT_EQ(exited({"--", "f", "-v"}).text,
            errorText("Invalid option `-v'",
                      "Did you mean one of these?\n    -h\n    -t\n    -a\n    -v\n    -m"));
  EXPECT_EQ(exited({"--", "f", "second.ari"}).text, errorText("Invalid argument `second.ari'"));
}

// -a selects Conversion whatever the order relative to --cps. timeLimitOf passes zero and negative
// timeouts through unchanged.
TEST(CommandLine, DerivedMode) {
  EXPECT_EQ(modeOf(parsed({"-a", "--cps", "f"})), Mode::Conversion);
  EXPECT_EQ(modeOf(parsed({"--cps", "f"})), Mode::CriticalPairs);
  EXPECT_EQ(modeOf(parsed({"--cps", "-a", "f"})), Mode::Conversion);
  EXPECT_EQ(timeLimitOf(parsed({"-t", "-3", "f"})), -3);
  EXPECT_EQ(timeLimitOf(parsed({"-t", "0", "f"})), 0);
}

// Every case goes to standard error with status 1. A missing value is worded with `...` quoting,
// while an unparsable value uses `...' quoting. A repeated option fails on its second occurrence,
// and that option is left out of the suggestions. Suggestions appear only for names within two
// edits: "--cps" offers "--its" (two substitutions), while "--time" is three deletions from
// "--timeout" and gets none.
TEST(CommandLine, ErrorTexts) {
  struct Case {
    Words words;
    std::string expected;
  };
  const Case cases[] = {
      {{}, errorText("Missing: FILEPATH")},
      {{"-v", "--cps"}, errorText("Missing: FILEPATH")},
      {{"--"}, errorText("Missing: FILEPATH")},
      {{"f", "-t"}, errorText("The option `-t` expects an argument.")},
      {{"f", "--timeout"}, errorText("The option `--timeout` expects an argument.")},
      {{"-m"}, errorText("The option `-m` expects an argument.")},
      {{"f", "--timeout", "abc"}, errorText("option --timeout: cannot parse value `abc'")},
      {{"f", "-tabc"}, errorText("option -t: cannot parse value `abc'")},
      {{"f", "--method=1.5"}, errorText("option --method: cannot parse value `1.5'")},
      {{"f", "--timeout="}, errorText("option --timeout: cannot parse value `'")},
      {{"f", "-t=3"}, errorText("option -t: cannot parse value `=3'")},
      {{"f", "-t", "--"}, errorText("option -t: cannot parse value `--'")},
      {{"f", "--cps", "--cps"}, errorText("Invalid option `--cps'", "Did you mean this?\n    --its")},
      {{"-t", "1", "f", "-t", "2"},
       errorText("Invalid option `-t'", "Did you mean one of these?\n    -h\n    -a\n    -v\n    -m")},
      // Any one-letter word is two edits away from every short option.
      {{"f", "g"}, errorText("Invalid argument `g'",
                             "Did you mean one of these?\n    -h\n    -t\n    -a\n    -v\n    -m")},
      {{"f", "-x"}, errorText("Invalid option `-x'",
                              "Did you mean one of these?\n    -h\n    -t\n    -a\n    -v\n    -m")},
      {{"f", "--time"}, errorText("Invalid option `--time'")},  // no abbreviations
      {{"f", "--cps=1"}, errorText("Invalid option `--cps=1'", "Did you mean this?\n    --cps")},
      {{"--bogus", "-t"}, errorText("Invalid option `--bogus'")},  // the first error wins
  };
  for (const auto& c : cases) {
    CommandLineExit e = exited(c.words);
    EXPECT_EQ(e.text, c.expected) << (c.words.empty() ? "(no words)" : c.words.back());
    EXPECT_TRUE(e.toStderr);
    EXPECT_EQ(e.status, 1);
  }
}

// Candidates are listed in option-table order, one entry per option: the short form when it is
// close enough, otherwise the long form. For example, "--z" is two edits from each short form and
// one edit from "--z3".
TEST(CommandLine, SuggestionsComeFromTheUnmatchedOptionsInTableOrder) {
  struct Case {
    Words words;
    std::string suggestions;
  };
  const Case cases[] = {
      // A misspelt long name; names are compared case-sensitively.
      {{"f", "--verbx"}, "Did you mean this?\n    --verb"},
      {{"f", "--verbose"}, ""},  // three edits are too many
      {{"f", "--Ari"}, "Did you mean this?\n    --ARI"},
      {{"f", "--ari"}, ""},
      {{"f", "--cvc4"}, "Did you mean this?\n    --cvc5"},
      // Swapping two neighbours is one edit.
      {{"f", "--methdo"}, "Did you mean this?\n    --method"},
      {{"f", "--edbgu"}, "Did you mean this?\n    --debug"},
      // Several close names keep table order, short form before long.
      {{"f", "--yics"}, "Did you mean one of these?\n    --yices\n    --its"},
      {{"f", "--z"}, "Did you mean one of these?\n    -h\n    -t\n    -a\n    -v\n    --z3\n    -m"},
      // Options already given are no longer offered.
      {{"-v", "f", "--verbx"}, ""},
      {{"--its", "f", "--seq", "--cps", "--cps"}, ""},
      // A stray positional word close to an option name.
      {{"f", "verb"}, "Did you mean this?\n    --verb"},
      {{"f", "input2"}, ""},
  };
  for (const auto& c : cases) {
    const std::string& word = c.words.back();
    // The last word decides the message kind: a leading dash means an invalid option, anything
    // else an invalid argument. This indexes word[0], so each case's last word must be non-empty.
    std::string message = (word[0] == '-' ? "Invalid option `" : "Invalid argument `") + word + "'";
    EXPECT_EQ(exited(c.words).text, errorText(message, c.suggestions)) << word;
  }
}

TEST(CommandLine, UsageLineFollowsTheProgramNameOrHangsBelowIt) {
  // A name of 27 characters still lets the items follow it, aligned under the first.
  const std::string name27(27, 'p');
  // 35 is "Usage: " (7) plus the 27-character name plus one space, the column where FILEPATH
  // starts.
  const std::string pad(35, ' ');
  EXPECT_EQ(exited({}, name27).text,
            "Missing: FILEPATH\n\nUsage: " + name27 + " FILEPATH [-t|--timeout TIMEOUT] [-a|--ARI]\n" +
                pad + "[--cps] [-v|--verb] [--debug] [--result]\n" + pad +
                "[--z3] [--cvc5] [--yices] [--its] [--seq]\n" + pad +
                "[-m|--method INT]\n\n  Analyzing LCTRSs.\n");
  // One more and they start on the next line, indented by nine.
  const std::string name28(28, 'q');
  // Once the name is 28 characters, the items move below it with a fixed indent of nine, and the
  // lines are refilled to the wider space.
  EXPECT_EQ(exited({}, name28).text,
            "Missing: FILEPATH\n\nUsage: " + name28 +
                "\n         FILEPATH [-t|--timeout TIMEOUT] [-a|--ARI] [--cps] [-v|--verb]\n"
                "         [--debug] [--result] [--z3] [--cvc5] [--yices] [--its] [--seq]\n"
                "         [-m|--method INT]\n\n  Analyzing LCTRSs.\n");
  // A line may reach column 80 exactly; help shows the same usage block.
  CommandLineExit help = exited({"-h"}, "varnu-main");
  // With "varnu-main" the first line ends on "[-v|--verb]" exactly at column 80 (18 + 9 + 23 + 11
  // + 8 + 11). Continuation lines are indented 18.
  EXPECT_NE(help.text.find("\n\nUsage: varnu-main FILEPATH [-t|--timeout TIMEOUT] [-a|--ARI] [--cps] "
                           "[-v|--verb]\n"
                           "                  [--debug] [--result] [--z3]"),
            std::string::npos)
      << help.text;
}

// The wrapper prints where the outcome says and exits with its status.
TEST(CommandLineOrExit, PrintsAndExits) {
  // argv points into the strings of words, which live until the call returns. It ends with a null
  // entry that argc does not count.
  auto run = [](std::vector<std::string> words) {
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return parseCommandLineOrExit(static_cast<int>(words.size()), argv.data());
  };
  // EXPECT_EXIT matches its pattern against standard error, so "^$" shows help writes nothing
  // there. The usage line uses only the last path component of argv[0], "vn".
  EXPECT_EXIT(run({"/opt/tools/vn", "-h"}), testing::ExitedWithCode(0), "^$");
  EXPECT_EXIT(run({"/opt/tools/vn"}), testing::ExitedWithCode(1),
              "^Missing: FILEPATH\n\nUsage: vn FILEPATH \\[-t\\|--timeout TIMEOUT\\]");
  // Accepted words return Args without exiting, so this call runs in the test process itself.
  Args a = run({"./varnu", "-m", "5", "sys.ari"});
  EXPECT_EQ(a.filepath, "sys.ari");
  EXPECT_EQ(a.methodI, 5);
}

TEST(IntValue, Syntax) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> value;
  };
  const std::int64_t min = std::numeric_limits<std::int64_t>::min();
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // Accepted forms are decimals with leading zeros, hex and octal prefixes in either case, nested
  // parentheses with inner spaces, leading white space including U+00A0, and a minus with optional
  // space before a numeral but not before "(". Trailing space, "+", binary, separators and
  // fractions are rejected. Values wrap modulo 2^64, so 2^63 reads as min and 2^64 + 1 reads as 1.
  const Case cases[] = {
      {"7", 7},
      {"007", 7},
      {"0x1F", 31},
      {"0X1f", 31},
      {"0o17", 15},
      {"0O17", 15},
      {"(7)", 7},
      {"((7))", 7},
      {"( ( 7 ) )", 7},
      {" 7", 7},
      {"\t\n7", 7},
      {"\xC2\xA0" "7", 7},  // a no-break space is white space too
      {"-7", -7},
      {"- 7", -7},
      {"(-7)", -7},
      {" ( - 0x10 )", -16},
      {"9223372036854775807", max},
      {"9223372036854775808", min},   // wraps modulo 2^64
      {"18446744073709551617", 1},
      {"-9223372036854775808", min},
      {"0xFFFFFFFFFFFFFFFF", -1},
      {"7 ", {}},
      {"(7) ", {}},
      {"7.0", {}},
      {"7.", {}},
      {"7e2", {}},
      {"+7", {}},
      {"0b101", {}},
      {"0x", {}},
      {"0o8", {}},
      {"0xG", {}},
      {"", {}},
      {" ", {}},
      {"-", {}},
      {"--7", {}},
      {"-(7)", {}},
      {"(7", {}},
      {"7)", {}},
      {"((7)", {}},
      {"1_000", {}},
      {"abc", {}},
      {"\xD9\xA3", {}},  // digits of other scripts are not numerals
  };
  for (const auto& c : cases) EXPECT_EQ(readIntValue(c.text), c.value) << '"' << c.text << '"';
}

TEST(IntValue, DeepParenthesesDoNotExhaustTheStack) {
  // 200000 levels of nesting must parse without running out of stack, and one missing ")" must
  // still be detected at that depth.
  const std::size_t depth = 200000;
  EXPECT_EQ(readIntValue(std::string(depth, '(') + "42" + std::string(depth, ')')), 42);
  EXPECT_EQ(readIntValue(std::string(depth, '(') + "42" + std::string(depth - 1, ')')),
            std::nullopt);
}

}  // namespace
}  // namespace varnu

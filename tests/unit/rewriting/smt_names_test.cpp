/*
 * Checks how names and values are written for the SMT solver. smtSymbol leaves simple symbols bare
 * and wraps every other name in bars. A name that even a barred symbol cannot hold ends the run.
 * smtValue turns a negative numeral into an application of minus.
 */
#include "rewriting/smt_names.hpp"

#include <gtest/gtest.h>

namespace varnu {
namespace {

TEST(SmtSymbol, SimpleSymbolsStayAndOthersAreQuoted) {
  // Each pair is a name and the exact text expected for it: the empty name becomes || and a
  // numeral is barred so it is read as a name, while and, <= and Int stay bare.
  const std::pair<const char*, const char*> cases[] = {
      {"x_0", "x_0"},
      {"?fresh_4", "?fresh_4"},
      {"x_L", "x_L"},
      {"<=", "<="},
      {"and", "and"},
      {"Int", "Int"},
      {"0", "|0|"},          // a numeral read as a variable name
      {"1x", "|1x|"},        // starts with a digit
      {"a\"b", "|a\"b|"},
      {"a#b", "|a#b|"},
      {"x'", "|x'|"},
      {"a b", "|a b|"},
      {"let", "|let|"},      // reserved words
      {"assert", "|assert|"},
      {"\xCE\xB1", "|\xCE\xB1|"},
      {"", "||"},
  };
  for (const auto& [name, sent] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(smtSymbol(name), sent);
  }
}

TEST(SmtSymbol, NamesNoQuotedSymbolCanHoldAreFatal) {
  // In the regexes the bar and the backslash are escaped, so they match the quoted name a|b or a\b
  // literally, and the process must exit with status 1.
  EXPECT_EXIT(smtSymbol("a|b"), testing::ExitedWithCode(1),
              "^varnu: The name \"a\\|b\" cannot be sent to the SMT solver: .*\n$");
  EXPECT_EXIT(smtSymbol("a\\b"), testing::ExitedWithCode(1), "The name \"a\\\\b\" cannot be sent");
  EXPECT_EXIT(smtSymbol("a\nb"), testing::ExitedWithCode(1), "cannot be sent to the SMT solver");
}

TEST(SmtValue, NegativeNumbersBecomeAMinusApplication) {
  // Only a minus followed by a whole numeral or decimal changes; a lone minus, -x and -1. with a
  // trailing dot stay atoms as given.
  const std::pair<const char*, const char*> cases[] = {
      {"-1", "(- 1)"}, {"-12.5", "(- 12.5)"}, {"7", "7"},         {"0.5", "0.5"},
      {"-", "-"},      {"-x", "-x"},          {"true", "true"},   {"-1.", "-1."},
  };
  for (const auto& [value, sent] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(renderSExpr(smtValue(value)), sent);
  }
}

}  // namespace
}  // namespace varnu

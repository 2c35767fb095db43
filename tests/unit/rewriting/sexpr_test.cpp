/*
 * Checks how renderSExpr writes atoms and lists, and how readSExpr parses a buffer piece by piece.
 * Given the text and whether the stream has ended, readSExpr reports Done with the value and the
 * bytes it used, NeedMore when more input could still complete or change the answer, or Fail.
 * Cases cover answers over several lines, comments, quoted symbols, stray and missing parentheses,
 * multibyte whitespace and nesting a million deep.
 */
#include "rewriting/sexpr.hpp"

#include <gtest/gtest.h>

#include <string>

namespace varnu {
namespace {

TEST(SExprRender, AtomsListsAndTheEmptyList) {
  EXPECT_EQ(renderSExpr(SExpr::Atom("success")), "success");
  EXPECT_EQ(renderSExpr(SExpr::List()), "()");
  SExpr decl = SExpr::List({SExpr::Atom("declare-fun"), SExpr::Atom("x_0"), SExpr::List(), SExpr::Atom("Int")});
  EXPECT_EQ(renderSExpr(decl), "(declare-fun x_0 () Int)");
  SExpr nested = SExpr::List({SExpr::Atom("assert"),
                              SExpr::List({SExpr::Atom("and"), atoms({">", "x_0", "0"}), atoms({"<=", "x_0", "y_1"})})});
  EXPECT_EQ(renderSExpr(nested), "(assert (and (> x_0 0) (<= x_0 y_1)))");
  // Atoms are written as they are: no quoting or escaping.
  EXPECT_EQ(renderSExpr(atoms({"|a b|", "\"s\""})), "(|a b| \"s\")");
}

// atEnd tells the reader that no more text will come; rendered and consumed are compared only when
// the expected status is Done.
struct ReadCase {
  const char* name;
  std::string text;
  bool atEnd;
  SExprRead::Status status;
  std::string rendered;   // when Done
  std::size_t consumed;   // when Done
};

TEST(SExprRead, Cases) {
  using S = SExprRead::Status;
  // consumed counts up to the end of the first element and not the whitespace after it:
  // "success\n" gives 7, and the comment case gives 26, 12 for "; a comment\n", 9 for
  // ";another\n", 2 blanks and 3 for sat. In the two-line error, 24 ends at the closing
  // parenthesis, before "\nnext". In the wide-space case, the 2-byte no-break space plus "sat"
  // give 5.
  const ReadCase cases[] = {
      {"atom ended by a line end", "success\n", false, S::Done, "success", 7},
      {"atom not yet ended", "success", false, S::NeedMore, "", 0},
      {"atom ended by the end of the stream", "success", true, S::Done, "success", 7},
      {"two answers on one line", "success sat\n", false, S::Done, "success", 7},
      {"answer over several lines", "(error\n  \"line 1\n  bad\")\nnext", false, S::Done,
       "(error \"line 1 bad\")", 24},
      {"comments before the answer", "; a comment\n;another\n  sat\n", false, S::Done, "sat", 26},
      {"comment not yet ended", "; a comment", false, S::NeedMore, "", 0},
      {"comment up to the end of the stream", "; a comment", true, S::Fail, "", 0},
      {"quoted symbol keeps its bars and blanks", "|a b|c", false, S::Done, "|a b|", 5},
      {"unclosed quoted symbol", "|a b", false, S::NeedMore, "", 0},
      {"unclosed quoted symbol at the end", "|a b", true, S::Fail, "", 0},
      {"empty list", "()\n", false, S::Done, "()", 2},
      {"list ends at its parenthesis", "(a (b c))", false, S::Done, "(a (b c))", 9},
      {"open parenthesis inside an atom", "ab(c d)", false, S::Done, "ab(c", 4},
      {"stray closing parenthesis", ")\n", false, S::Fail, "", 0},
      {"unfinished list", "(a b", false, S::NeedMore, "", 0},
      {"unfinished list at the end", "(a b", true, S::Fail, "", 0},
      {"empty stream", "", true, S::Fail, "", 0},
      {"only whitespace so far", " \n\t", false, S::NeedMore, "", 0},
      // A comment is skipped only where an element starts, so a closing
      // parenthesis after it cannot end the list.
      {"comment before a closing parenthesis", "(a ;c\n)", true, S::Fail, "", 0},
      {"no-break space and ideographic space are whitespace", "\xC2\xA0sat\xE3\x80\x80x", false, S::Done, "sat", 5},
      {"a possible wide space is awaited", "sat\xE2\x80", false, S::NeedMore, "", 0},
      {"other non-ASCII text belongs to the atom", "\xC3\xA9t\xC3\xA9 ", false, S::Done, "\xC3\xA9t\xC3\xA9", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SExprRead r = readSExpr(c.text, c.atEnd);
    EXPECT_EQ(r.status, c.status);
    if (c.status == S::Done) {
      EXPECT_EQ(renderSExpr(r.value), c.rendered);
      EXPECT_EQ(r.consumed, c.consumed);
    }
  }
}

// A parse a million levels deep must finish reading, rendering and destroying `r`; recursion at
// that depth could exhaust the stack. All of the text is consumed and renders back unchanged.
TEST(SExprRead, DeepNestingNeitherOverflowsNorRecursesOnDestruction) {
  const std::size_t depth = 1'000'000;
  std::string text(depth, '(');
  text += "x";
  text += std::string(depth, ')');
  SExprRead r = readSExpr(text, false);
  ASSERT_EQ(r.status, SExprRead::Status::Done);
  EXPECT_EQ(r.consumed, text.size());
  EXPECT_EQ(renderSExpr(r.value), text);
}

}  // namespace
}  // namespace varnu

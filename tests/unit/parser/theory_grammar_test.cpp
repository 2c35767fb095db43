// The theory-file grammar: sections, declarations, their faults and the
// reports of files that do not follow it.
#include <gtest/gtest.h>

#include <string>

#include "data/parser/theory_grammar.hpp"
#include "utils/fatal.hpp"

namespace varnu {
namespace {

// The file name "t.smt2" is fixed here, so every syntax report below starts with "t.smt2:".
TheoryFile parse(const std::string& text) { return parseTheoryFile("t.smt2", text); }

std::string withSections(const std::string& sorts, const std::string& funs) {
  return "(theory T\n :sorts " + sorts + "\n :funs " + funs + "\n)\n";
}

// The message of the FatalError a text raises, or "" when it parses.
std::string failure(const std::string& text) {
  // Only FatalError is caught. Any other exception escapes and fails the test.
  try {
    parse(text);
  } catch (const FatalError& e) {
    return e.message;
  }
  return "";
}

TheoryDeclaration decl(std::string name, std::vector<Sort> args, Sort result, std::optional<Prop> prop = {}) {
  // The arity in the key comes from the argument count, not from the result sort: decl("+", {Int,
  // Int}, Int) is keyed NFun{"+", 2}.
  auto arity = static_cast<std::int64_t>(args.size());
  return {NFun{std::move(name), arity}, {SortSignature{std::move(args), std::move(result)}, prop}};
}

TEST(TheoryGrammar, MainSortFromTheSortsList) {
  const std::pair<const char*, Sort> cases[] = {
      {"()", psort("A")},
      {"(( 0))", psort("A")},
      {"(( 0) (Int 0))", sort("")},
      {"((Int 0) (Bool 0))", sort("Int")},
      {"( (Real 0) )", sort("Real")},
      {"((Int - ; sign and digits apart\n 3))", sort("Int")},
  };
  // These rows pin down how the main sort is chosen. An empty list, or a single entry with an
  // empty name, gives the parametric psort("A"). An empty first name followed by more entries
  // gives sort(""). Otherwise the first entry's name wins. The last row shows that a comment may
  // sit between the sign and the digits of the count.
  for (const auto& [sorts, main] : cases) EXPECT_EQ(parse(withSections(sorts, "()")).mainSort, main) << sorts;
}

TEST(TheoryGrammar, Declarations) {
  const Sort Int = sort("Int"), Bool = sort("Bool"), Real = sort("Real");
  struct Case {
    const char* funs;
    std::vector<TheoryDeclaration> decls;
  };
  const Case cases[] = {
      {"((NUMERAL Int) (+ Int Int Int :left-assoc))", {decl("+", {Int, Int}, Int, Prop::LeftAssoc)}},
      // special constants are dropped only before the first declaration
      {"((f Int) (NUMERAL Int))", {decl("f", {}, Int), decl("NUMERAL", {}, Int)}},
      {"((PI Real) (DECIMAL Real) (f Real))", {decl("f", {}, Real)}},
      {"((par (A) (= A A Bool :chainable)) (foo A A))",
       {decl("=", {psort("A"), psort("A")}, Bool, Prop::Chainable), decl("foo", {sort("A")}, sort("A"))}},
      {"((par (A) (ite Bool A A A)))", {decl("ite", {Bool, psort("A"), psort("A")}, psort("A"))}},
      {"((parity Int Bool))", {decl("parity", {Int}, Bool)}},
      {"((f Int :right-assoc) (f Int) (f Int Int :pairwise))",
       {decl("f", {}, Int, Prop::RightAssoc), decl("f", {}, Int), decl("f", {Int}, Int, Prop::Pairwise)}},
      {"((- Int Int) (=> Bool Bool Bool) (a?b.c Int))",
       {decl("-", {Int}, Int), decl("=>", {Bool, Bool}, Bool), decl("a?b.c", {}, Int)}},
      {"((f) (g Int))", {decl("g", {}, Int)}},
      {"()", {}},
  };
  // Some rows show the rules kept here. A leading (NUMERAL Int) is dropped, but one after f is
  // kept. par binds A only inside its own declaration, so foo after it gets the plain sort A.
  // "parity" is not read as par. Repeated names stay as separate entries, in order. The last sort
  // is always the result, so (f Int) has arity 0.
  for (const auto& c : cases) EXPECT_EQ(parse(withSections("((Int 0))", c.funs)).declarations, c.decls) << c.funs;
}

TEST(TheoryGrammar, TextOutsideTheSectionsIsSkipped) {
  const std::string text =
      "; leading comment with :funs in it\n"
      "(theory Odd :written-by \"someone\" :notes \"(\"\n"
      " :sorts ((Int 0)) :definition \"x\" :funs ((f Int))\n"
      " :values \"anything ASCII ~ } {\") ; trailing comment";
  // Other attributes, quoted strings holding "(", and comments outside the sections are skipped.
  // ":funs" inside the leading comment does not start a section.
  TheoryFile f = parse(text);
  EXPECT_EQ(f.mainSort, sort("Int"));
  EXPECT_EQ(f.declarations.size(), 1u);
}

TEST(TheoryGrammar, FaultsOfDeclarationsEndTheProgram) {
  const std::pair<const char*, const char*> cases[] = {
      {"((par (A B) (f A B)))", "No sort for function symbol par in theory could be parsed."},
      {"((par (A) (f A) x))", "No sort for function symbol par in theory could be parsed."},
      // "(f)" first in the list has the shape of a special constant and is
      // dropped; after a declaration it is one without sorts
      {"((g Int) (f))", "No sort for function symbol f in theory could be parsed."},
      {"((f :chainable))", "No sort for function symbol f in theory could be parsed."},
      // the fault is raised before the rest of the declaration is read
      {"((f :chainable x) junk", "No sort for function symbol f in theory could be parsed."},
      {"((-> Int))", "wrong function identifier in theory file: ->"},
      {"((par (A) (-><- A)))", "wrong function identifier in theory file: -><-"},
  };
  // Every row must exit through FatalError with exactly this message. A par with two variables, or
  // anything after the declaration inside a par, is blamed on the name par. "->" and "-><-" are
  // refused as identifiers even inside par.
  for (const auto& [funs, message] : cases) EXPECT_EQ(failure(withSections("((Int 0))", funs)), message) << funs;
}

TEST(TheoryGrammar, SyntaxErrorReports) {
  const std::pair<std::string, std::string> cases[] = {
      {"",
       "t.smt2:1:1:\n  |\n1 | <empty line>\n  | ^\n"
       "unexpected end of input\nexpecting \":sorts\" or ASCII character\n"},
      {"(theory T :sorts ((Int 0)))\n",
       "t.smt2:2:1:\n  |\n2 | <empty line>\n  | ^\n"
       "unexpected end of input\nexpecting \":funs\" or ASCII character\n"},
      {"(theory \xC3\xA9 :sorts ((Int 0)) :funs ())",
       "t.smt2:1:9:\n  |\n1 | (theory \xC3\xA9 :sorts ((Int 0)) :funs ())\n  |         ^\n"
       "unexpected '\xC3\xA9'\nexpecting \":sorts\" or ASCII character\n"},
      {"(theory T\n :sorts ((Int 0))\n :funs ())\n\xC3\xA9\n",
       "t.smt2:4:1:\n  |\n4 | \xC3\xA9\n  | ^\n"
       "unexpected '\xC3\xA9'\nexpecting ASCII character or end of input\n"},
      {"(theory T\n :sorts ((Int 0))\n :funs ((f Int Int :left-assoc :chainable)))",
       "t.smt2:3:32:\n  |\n3 |  :funs ((f Int Int :left-assoc :chainable)))\n  | " + std::string(31, ' ') +
           "^\nunexpected ':'\nexpecting ')'\n"},
      {"(theory T\n :sorts ((Int 0))\n :funs ((f Int :foo)))",
       "t.smt2:3:16:\n  |\n3 |  :funs ((f Int :foo)))\n  | " + std::string(15, ' ') +
           "^\nunexpected ':'\nexpecting \":chainable\", \":left-assoc\", \":pairwise\", \":right-assoc\", ')', "
           "or wrong sort identifier\n"},
      // a comment after the start is raw text: its ":sorts" ends the skip
      {"(theory T ; the :sorts section\n :sorts ((Int 0)) :funs ())",
       "t.smt2:1:24:\n  |\n1 | (theory T ; the :sorts section\n  | " + std::string(23, ' ') +
           "^\nunexpected 's'\nexpecting '('\n"},
      {"(theory T :sortsX ((Int 0)) :funs ())",
       "t.smt2:1:17:\n  |\n1 | (theory T :sortsX ((Int 0)) :funs ())\n  | " + std::string(16, ' ') +
           "^\nunexpected 'X'\nexpecting '('\n"},
      {"(theory T :sorts ((Int -x)) :funs ())",
       "t.smt2:1:25:\n  |\n1 | (theory T :sorts ((Int -x)) :funs ())\n  | " + std::string(24, ' ') +
           "^\nunexpected 'x'\nexpecting integer\n"},
      {"(theory T :sorts ((Int 0x)) :funs ())",
       "t.smt2:1:25:\n  |\n1 | (theory T :sorts ((Int 0x)) :funs ())\n  | " + std::string(24, ' ') +
           "^\nunexpected 'x'\nexpecting ')' or digit\n"},
      {"(theory T :sorts ((Int 0)) :funs ((f Int)]",
       "t.smt2:1:42:\n  |\n1 | (theory T :sorts ((Int 0)) :funs ((f Int)]\n  | " + std::string(41, ' ') +
           "^\nunexpected ']'\nexpecting '(' or ')'\n"},
  };
  // A text that parses gives "", which would not match any of these reports.
  for (const auto& [text, report] : cases) EXPECT_EQ(failure(text), report) << text;
}

}  // namespace
}  // namespace varnu

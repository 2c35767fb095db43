// Reading input files whole as UTF-8, and the messages of the ways it fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "data/parser/text_file.hpp"
#include "data/parser/unicode.hpp"
#include "parser_test_support.hpp"

namespace varnu {
namespace {

using testing_support::quoteRegex;
using testing_support::TempDir;

TEST(TextFile, ReadsTheExactBytes) {
  TempDir dir;
  // The explicit length 9 keeps the embedded NUL and the 'z' after it, which a plain literal would
  // cut off. CR LF, a tab and a two-byte UTF-8 sequence come first, then 200000 'x' bytes, so the
  // whole read is 200009 bytes long.
  const std::string content = std::string("a\r\nb\t\xC3\xA9\0z", 9) + std::string(200000, 'x');
  dir.write("in.ari", content);
  // Equality with the written bytes shows that CR LF is not turned into LF and that the NUL does
  // not end the text.
  EXPECT_EQ(readTextFile((dir.path() / "in.ari").string()), content);
  // An empty file reads as an empty string, not as a failure.
  dir.write("empty.ari", "");
  EXPECT_EQ(readTextFile((dir.path() / "empty.ari").string()), "");
}

TEST(TextFileDeathTest, MissingFile) {
  // The message has the form "varnu: <path>: openFile: <kind> (<system text>)". The pattern is
  // anchored at both ends, so nothing else may be printed before or after it, and the exit code
  // must be 1.
  EXPECT_EXIT(readTextFile("no/such/file.ari"), testing::ExitedWithCode(1),
              "^varnu: no/such/file\\.ari: openFile: does not exist \\(No such file or directory\\)\n$");
}

TEST(TextFileDeathTest, Directory) {
  TempDir dir;
  const std::string path = dir.path().string();
  // The temp path is passed through quoteRegex because it holds dots and may hold other regex
  // metacharacters.
  EXPECT_EXIT(readTextFile(path), testing::ExitedWithCode(1),
              "^varnu: " + quoteRegex(path) + ": openFile: inappropriate type \\(Is a directory\\)\n$");
}

TEST(TextFileDeathTest, UnreadableFile) {
  // Root is not held back by mode bits, so the chmod to mode 0 below would not make the open fail.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
  TempDir dir;
  dir.write("secret.ari", "x");
  const std::string path = (dir.path() / "secret.ari").string();
  ::chmod(path.c_str(), 0);
  // With mode 0 the open itself fails, so the failure is reported under openFile with the EACCES
  // kind.
  EXPECT_EXIT(readTextFile(path), testing::ExitedWithCode(1),
              "^varnu: " + quoteRegex(path) + ": openFile: permission denied \\(Permission denied\\)\n$");
}

TEST(TextFileDeathTest, TextThatIsNotUtf8) {
  TempDir dir;
  dir.write("latin1.ari", "(format LCTRS)\n; caf\xE9\n");
  const std::string path = (dir.path() / "latin1.ari").string();
  // Offset 20 is worked out as follows: "(format LCTRS)\n" is 15 bytes and "; caf" is 5 more, so
  // the lone 0xE9 byte sits at byte 20. The open succeeds here, so the failure is reported under
  // hGetContents instead of openFile.
  EXPECT_EXIT(readTextFile(path), testing::ExitedWithCode(1),
              "^varnu: " + quoteRegex(path) +
                  ": hGetContents: invalid argument \\(invalid UTF-8 byte sequence at byte offset 20\\)\n$");
}

TEST(TextFile, KindsOfFailures) {
  const std::pair<int, const char*> cases[] = {
      {ENOENT, "does not exist"}, {EACCES, "permission denied"}, {EPERM, "permission denied"},
      {EISDIR, "inappropriate type"}, {EMFILE, "resource exhausted"}, {EIO, "hardware fault"},
  };
  // ioFailureKind maps an errno value to the kind word used in the messages above. EACCES and
  // EPERM share "permission denied". The errnum is streamed so that a failing row can be told
  // apart.
  for (const auto& [errnum, kind] : cases) EXPECT_STREQ(ioFailureKind(errnum), kind) << errnum;
}

TEST(Utf8, MalformedSequences) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"plain", std::string::npos},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E", std::string::npos},  // é € 𝄞
      {"ab\x80", 2},                                                 // stray continuation byte
      {"\xC0\x80", 0},                                               // overlong NUL
      {"x\xE0\x80\x80", 1},                                          // overlong three-byte form
      {"\xED\xA0\x80", 0},                                           // surrogate
      {"\xF4\x90\x80\x80", 0},                                       // above U+10FFFF
      {"ok\xE2\x82", 2},                                             // cut short
      {"\xE2(\xAC", 0},                                              // continuation missing
  };
  // firstInvalidUtf8 returns the offset where the bad sequence starts, not the offset of the byte
  // that breaks it. For "x\xE0\x80\x80" that is 1, the lead byte. For a sequence cut short at the
  // end, as in "ok\xE2\x82", it is 2. Text that is valid throughout gives npos.
  for (const auto& [text, offset] : cases) EXPECT_EQ(firstInvalidUtf8(text), offset) << text;
}

TEST(Utf8, CharacterClasses) {
  // Space means ASCII layout, including \v and \f, plus several non-ASCII spaces such as 0xA0 and
  // 0x3000.
  for (char32_t c : {U' ', U'\t', U'\n', U'\v', U'\f', U'\r', char32_t{0xA0}, char32_t{0x1680}, char32_t{0x2003},
                     char32_t{0x202F}, char32_t{0x3000}})
    EXPECT_TRUE(isUnicodeSpace(c)) << static_cast<unsigned>(c);
  // 0x85, 0x200B, 0x2028 and 0xFEFF are rejected as spaces, so a rule of "any control character or
  // separator" would be wrong here.
  for (char32_t c : {U'x', char32_t{0x85}, char32_t{0x200B}, char32_t{0x2028}, char32_t{0xFEFF}})
    EXPECT_FALSE(isUnicodeSpace(c)) << static_cast<unsigned>(c);

  // Letters include the modifier letter 0x2B0 and the titlecase 0x1C5, not only upper and lower
  // case letters.
  for (char32_t c : {U'a', U'Z', char32_t{0xE9}, char32_t{0x3B1}, char32_t{0x4E00}, char32_t{0x2B0}, char32_t{0x1C5}})
    EXPECT_TRUE(isUnicodeLetter(c)) << static_cast<unsigned>(c);
  // Digits in other scripts (0x660), letter-like numerals (0x2160), '_' and the last code point
  // 0x10FFFF are not letters.
  for (char32_t c : {U'1', U'_', U'-', char32_t{0x660}, char32_t{0x2160}, char32_t{0x10FFFF}})
    EXPECT_FALSE(isUnicodeLetter(c)) << static_cast<unsigned>(c);

  // 0x1C5 counts as upper as well as a letter. 0x1D400 shows that code points beyond 16 bits are
  // classified too.
  for (char32_t c : {U'A', char32_t{0xC9}, char32_t{0x391}, char32_t{0x1C5}, char32_t{0x1D400}})
    EXPECT_TRUE(isUnicodeUpper(c)) << static_cast<unsigned>(c);
  for (char32_t c : {U'a', char32_t{0xE9}, char32_t{0x2B0}, char32_t{0x4E00}, U'1'})
    EXPECT_FALSE(isUnicodeUpper(c)) << static_cast<unsigned>(c);
}

}  // namespace
}  // namespace varnu

// Every ARI file of the shared corpus is read, or rejected with a message,
// by the ARI reader; none may crash or hang it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/parser/ari.hpp"
#include "data/parser/unicode.hpp"
#include "utils/fatal.hpp"

namespace varnu::ari {
namespace {

TEST(AriCorpus, EveryFileIsReadOrRejectedWithAMessage) {
  const std::filesystem::path dir = std::filesystem::path(VARNU_CORPUS_DIR) / "ari";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.is_regular_file() && e.path().extension() == ".ari") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());

  std::size_t read = 0;
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    // The file reader refuses text that is not UTF-8 with a message of its own.
    if (firstInvalidUtf8(text) != std::string::npos) continue;
    try {
      ReadResult r = parseAri(path.string(), text);
      if (r.syntaxError) {
        EXPECT_EQ(r.syntaxError->rfind(path.string() + ":", 0), 0u) << *r.syntaxError;
        continue;
      }
      if (namesAreMixed(r.input)) continue;
      EXPECT_FALSE(r.input.rules.empty()) << path;
      ++read;
    } catch (const FatalError& e) {
      EXPECT_FALSE(e.message.empty()) << path;
    }
  }
  // The corpus holds well-formed systems only.
  EXPECT_EQ(read, files.size());
}

}  // namespace
}  // namespace varnu::ari

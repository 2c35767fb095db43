/*
 * Builds a theory signature from theory files read at run time. readTheoryFile reads and parses
 * one file and turns any FatalError into the end of the program. theorySignatureOf merges the Core
 * file with an optional arithmetic file into the theory sorts, the two name-based value functions
 * and the logicFuns map. pTheory chooses which files to read from the logic.
 */
#include "data/parser/theory_signature.hpp"

#include "data/parser/text_file.hpp"
#include "data/parser/theory_tokens.hpp"
#include "utils/fatal.hpp"

namespace varnu {

TheoryFile readTheoryFile(const std::string& path) {
  std::string text = readTextFile(path);
  try {
    return parseTheoryFile(path, text);
  } catch (const FatalError& e) {
    // Syntax errors and semantic faults both end the program with the message unchanged.
    fatal(e.message);
  }
}

TheorySignature theorySignatureOf(Logic logic, const TheoryFile& core, const TheoryFile* arithmetic) {
  TheorySignature sig;
  const Sort coreSort = core.mainSort;
  if (logic == Logic::Core || arithmetic == nullptr) {
    sig.theorySorts = {coreSort};
    // With Core alone every name maps to the core sort, even though valueCheck accepts only "true"
    // and "false".
    sig.valueSort = [coreSort](const NFun&) { return std::optional<Sort>(coreSort); };
    sig.valueCheck = [](const NFun& f) { return coreValueTest(f.first); };
    // Repeated declarations replace one another, so the last one in the file wins.
    for (const auto& [key, value] : core.declarations) sig.logicFuns.insert_or_assign(key, value);
    return sig;
  }
  const Sort literalSort = arithmetic->mainSort;
  sig.theorySorts = {coreSort, literalSort};
  sig.valueSort = [coreSort, literalSort](const NFun& f) -> std::optional<Sort> {
    // "-3" or "12" maps to the literal sort, "true" to the core sort, and "x" to no sort.
    switch (recogniseValue(f.first)) {
      case ValueKind::Literal: return literalSort;
      case ValueKind::CoreValue: return coreSort;
      case ValueKind::NoValue: break;
    }
    return std::nullopt;
  };
  sig.valueCheck = [](const NFun& f) { return recogniseValue(f.first) != ValueKind::NoValue; };
  // Later entries replace earlier ones, so Core's declarations win.
  for (const auto& [key, value] : arithmetic->declarations) sig.logicFuns.insert_or_assign(key, value);
  for (const auto& [key, value] : core.declarations) sig.logicFuns.insert_or_assign(key, value);
  return sig;
}

TheorySignature pTheory(std::optional<Logic> logic) {
  if (!logic) {
    TheorySignature sig;
    // Without a logic there are no sorts and no functions, and no name is a value.
    sig.valueSort = [](const NFun&) { return std::optional<Sort>(); };
    sig.valueCheck = [](const NFun&) { return false; };
    return sig;
  }
  // The Core file is read completely before the second file is opened, so
  // its faults are the ones reported.
  TheoryFile core = readTheoryFile(kCoreTheoryPath);
  switch (*logic) {
    case Logic::Core:
      return theorySignatureOf(Logic::Core, core, nullptr);
    case Logic::QF_LIA:
    case Logic::QF_NIA: {
      TheoryFile ints = readTheoryFile(kIntsTheoryPath);
      return theorySignatureOf(*logic, core, &ints);
    }
    case Logic::QF_LRA: {
      TheoryFile reals = readTheoryFile(kRealsTheoryPath);
      return theorySignatureOf(*logic, core, &reals);
    }
  }
  // Reached only for a value outside the listed enumerators; the result's function members are
  // empty.
  return {};
}

}  // namespace varnu

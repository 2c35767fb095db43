#pragma once
// The SMT logic of a system and the attribute of a theory declaration. The
// record only stores them; their text is the constructor's name.
#include <string_view>

namespace varnu {

enum class Logic : unsigned char { Core, QF_LIA, QF_NIA, QF_LRA };
enum class Prop : unsigned char { LeftAssoc, RightAssoc, Chainable, Pairwise };

inline std::string_view logicName(Logic l) {
  switch (l) {
    case Logic::Core: return "Core";
    case Logic::QF_LIA: return "QF_LIA";
    case Logic::QF_NIA: return "QF_NIA";
    case Logic::QF_LRA: return "QF_LRA";
  }
  return "";
}

inline std::string_view propName(Prop p) {
  switch (p) {
    case Prop::LeftAssoc: return "LeftAssoc";
    case Prop::RightAssoc: return "RightAssoc";
    case Prop::Chainable: return "Chainable";
    case Prop::Pairwise: return "Pairwise";
  }
  return "";
}

}  // namespace varnu

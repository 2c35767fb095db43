#pragma once
// The vocabulary of confluence results: the criteria, the result of a method
// with its proof text, and the verdict printed by the driver.
#include <string>

namespace varnu {

enum class CRMethod { Orthogonality, WeakOrthogonality, StronglyClosedness, ParallelClosedness, AlmostParallelClosedness };
enum class NCRMethod { TwoDifferentNFs };
enum class Answer { Maybe, No, Yes };

struct CRResult {
  enum Kind { Confluent, NonConfluent, MaybeConfluent } kind = MaybeConfluent;
  CRMethod crMethod = CRMethod::Orthogonality;  // for Confluent
  NCRMethod ncrMethod = NCRMethod::TwoDifferentNFs;  // for NonConfluent
  std::string proof;

  static CRResult confluent(CRMethod m, std::string proof) { return {Confluent, m, NCRMethod::TwoDifferentNFs, std::move(proof)}; }
  static CRResult nonConfluent(NCRMethod m, std::string proof) {
    return {NonConfluent, CRMethod::Orthogonality, m, std::move(proof)};
  }
  static CRResult maybeConfluent() { return {}; }

  friend bool operator==(const CRResult& a, const CRResult& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == Confluent) return a.crMethod == b.crMethod && a.proof == b.proof;
    if (a.kind == NonConfluent) return a.ncrMethod == b.ncrMethod && a.proof == b.proof;
    return true;
  }
};

std::string show(CRMethod m);
std::string show(NCRMethod m);
std::string show(Answer a);
std::string show(const CRResult& r);

Answer crresultToResult(const CRResult& r);
CRResult crBoolToResult(CRMethod m, std::string proof, bool holds);
CRResult ncrBoolToResult(NCRMethod m, std::string proof, bool holds);

}  // namespace varnu

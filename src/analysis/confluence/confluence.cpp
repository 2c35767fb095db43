/*
 * Turns confluence results into text and verdicts. Each criterion and the non-confluence method
 * get a display name, and a CRResult becomes either a proof message or a YES/NO/MAYBE answer. The
 * two bool adapters let a test that yields a truth value and proof text produce a CRResult.
 */
#include "analysis/confluence/confluence.hpp"

namespace varnu {

std::string show(CRMethod m) {
  switch (m) {
    case CRMethod::Orthogonality: return "Orthogonality";
    case CRMethod::WeakOrthogonality: return "Weak Orthogonality";
    case CRMethod::StronglyClosedness: return "Strongly Closedness";
    case CRMethod::ParallelClosedness: return "Parallel Closedness";
    case CRMethod::AlmostParallelClosedness: return "Almost Parallel Closedness";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "";
}

std::string show(NCRMethod) { return "\"2 different NFs found\""; }

std::string show(Answer a) {
  switch (a) {
    case Answer::Maybe: return "MAYBE";
    case Answer::No: return "NO";
    case Answer::Yes: return "YES";
  }
  return "";
}

std::string show(const CRResult& r) {
  switch (r.kind) {
    // The proof follows a newline, so multi-line proofs start on their own line.
    case CRResult::Confluent: return "Confluent by " + show(r.crMethod) + " with proof:\n" + r.proof;
    case CRResult::NonConfluent: return "Not confluent by " + show(r.ncrMethod) + " with proof:\n" + r.proof;
    case CRResult::MaybeConfluent: return "Confluence could not be determined.";
  }
  return "";
}

Answer crresultToResult(const CRResult& r) {
  switch (r.kind) {
    case CRResult::Confluent: return Answer::Yes;
    case CRResult::NonConfluent: return Answer::No;
    case CRResult::MaybeConfluent: return Answer::Maybe;
  }
  // An out-of-range kind falls back to Maybe, which claims nothing.
  return Answer::Maybe;
}

// False yields MaybeConfluent, never NonConfluent, because a criterion that fails proves nothing;
// the proof text is then dropped.
CRResult crBoolToResult(CRMethod m, std::string proof, bool holds) {
  return holds ? CRResult::confluent(m, std::move(proof)) : CRResult::maybeConfluent();
}

// False means no witness was found, so the result is MaybeConfluent and the proof is discarded.
CRResult ncrBoolToResult(NCRMethod m, std::string proof, bool holds) {
  return holds ? CRResult::nonConfluent(m, std::move(proof)) : CRResult::maybeConfluent();
}

}  // namespace varnu

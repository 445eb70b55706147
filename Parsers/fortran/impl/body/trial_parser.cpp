// The trial parser: runs the trial grammar's automaton over the statement's
// tokens as the token layer reads them ahead, without actions, and stops at
// the first syntax error.

#include "fortran_token_layer.h"
#include "fortran_trial_tables.h"
#include "kit/lalr_engine.h"

namespace {

struct TrialTraits {
  using Attribute = ::TokenAttribute;
  using Context = int;
  static int NextToken(Context&) { return ReadAheadToken(); }
  static void TokenAttribute(Context&, Attribute& attr) { attr = LookAheadAttribute(); }
  static void InsertedAttribute(Context&, int, Attribute& attr) { attr = Attribute{}; }
  static SourcePosition Position(Context&) { return SourcePosition{}; }
  static int Reduce(Context& ctx, int production, Attribute* rhs, Attribute& lhs) {
    return fortran_trial_tables::Reduce(production, rhs, lhs, ctx);
  }
  static constexpr bool kStopAtFirstError = true;
};

// Every statement runs a trial parse: its stacks stay from one to the next.
kit::LalrKeptStacks<TokenAttribute> gStacks;

}  // namespace

int ParseTrial() {
  int ctx = 0;
  kit::LalrResult result = kit::LalrParse<TrialTraits>(fortran_trial_tables::kTables, ctx, &gStacks);
  // The accept production, or a file that ends where a statement would
  // begin: nothing to re-scan either way.
  return result.end == kit::kLalrAccepted || result.end == kit::kLalrStopState ? 0 : 1;
}

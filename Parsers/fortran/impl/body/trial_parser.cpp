// The trial parser: runs the trial grammar's automaton over the statement's
// tokens as the token layer reads them ahead, without actions, and stops at
// the first syntax error.

#include "fortran_token_layer.h"
#include "fortran_trial_tables.h"
#include "kit/lalr_engine.h"

namespace {

// The trial grammar's only action is its accept production's, which reads
// no record: the stacks carry a byte a token instead of token attributes.
struct NoRecord {
  char unused;
};

struct TrialTraits {
  using Attribute = NoRecord;
  using Context = int;
  static int NextToken(Context&) { return ReadAheadToken(); }
  static void TokenAttribute(Context&, Attribute&) {}
  static void InsertedAttribute(Context&, int, Attribute&) {}
  static SourcePosition Position(Context&) { return SourcePosition{}; }
  static int Reduce(Context& ctx, int production, Attribute*, Attribute&) {
    ::TokenAttribute unused{};
    return fortran_trial_tables::Reduce(production, &unused, unused, ctx);
  }
  static constexpr bool kStopAtFirstError = true;
};

// Every statement runs a trial parse: its stacks stay from one to the next.
kit::LalrKeptStacks<NoRecord> gStacks;

}  // namespace

int ParseTrial() {
  int ctx = 0;
  kit::LalrResult result = kit::LalrParse<TrialTraits>(fortran_trial_tables::kTables, ctx, &gStacks);
  // The accept production, or a file that ends where a statement would
  // begin: nothing to re-scan either way.
  return result.end == kit::kLalrAccepted || result.end == kit::kLalrStopState ? 0 : 1;
}

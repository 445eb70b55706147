#pragma once

// The lookup of a name by the loose reading of its actuals (LooseActuals,
// names.h), while it runs: what the subprograms it meets answer to the name.

#include <vector>

class LooseActuals;
class ModelSymbol;
class NameRef;

struct LooseSearch {
  LooseActuals* reading;
  NameRef* target;  // the part whose actuals are read loosely
  // The subprograms met that take the actuals so, in the order met; while
  // they are gathered no subprogram matches the target.
  std::vector<ModelSymbol*> takers;
  // Once they are one: the only subprogram that matches the target.
  ModelSymbol* pick = nullptr;
};

// The search in progress; none outside one.
LooseSearch* ActiveLooseSearch();

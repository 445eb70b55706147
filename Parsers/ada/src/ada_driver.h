#pragma once

// The state of quarnada's driver that the parser's actions share: the unit
// and region being built, the scope stack, and the resolution of unit names
// that may lie in other files of the project.

#include <cstdint>

class AdaCompilationUnit;
class ModelSymbol;
class NameRef;
class ProjectRegistry;
class SymbolStack;
class UnitCache;

struct AdaDriver {
  ProjectRegistry* registry = nullptr;
  UnitCache* cache = nullptr;
  SymbolStack* scopes = nullptr;        // per request
  AdaCompilationUnit* unit = nullptr;   // the unit being parsed (the cache owns it)
  ModelSymbol* scope = nullptr;         // where declarations go
  char* file = nullptr;                 // path of the file being parsed (owned)
  int depth = 0;                        // parses in progress
};

extern AdaDriver gAdaDriver;

// The unit, or the declaration in it, that a with clause or a unit name
// denotes, parsing its file (nested) when the cache has no current unit of
// it; none when it stays unresolved.
ModelSymbol* ResolveWithUnit(NameRef* name);

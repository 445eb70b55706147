#pragma once

// The state of quarnada's driver around the parses it runs: the project, the
// cache of parsed units and the file being parsed. The region and scope stack
// the parser's actions build into are theirs (gAdaActions).

class AdaCompilationUnit;
class ModelSymbol;
class NameRef;
class ProjectRegistry;
class UnitCache;

struct AdaDriver {
  ProjectRegistry* registry = nullptr;
  UnitCache* cache = nullptr;
  AdaCompilationUnit* unit = nullptr;   // the unit being parsed (the cache owns it)
  char* file = nullptr;                 // path of the file being parsed (owned)
  int depth = 0;                        // parses in progress
};

extern AdaDriver gAdaDriver;

// The unit, or the declaration in it, that a unit name denotes: visible where
// the name stands, or in the file the project names for it, which is parsed
// (nested) when the cache has no current unit of it; none when unresolved.
// Makes the include record of a withed name, and of a unit name that the
// project finds in a file.
ModelSymbol* ResolveWithUnit(NameRef* name);

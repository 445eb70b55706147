#pragma once

// The model calls that the parser's actions make for each fixture source.

#include <string>

#include "fixture_source.h"

class FSymbolTable;

namespace fmodel {

struct Context {
  Source src;       // the fixture's source, file level 0
  std::string dir;  // the directory of the fixture files
  FSymbolTable* t;

  // An included file of the fixture, file level 1.
  Source Include(const std::string& name) const;
};

using FixtureFunction = void (*)(Context&);

// The fixture of that name (the source's base name without extension), or null.
const FixtureFunction* FindFixture(const std::string& name);

}  // namespace fmodel

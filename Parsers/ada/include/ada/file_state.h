#pragma once

// What the scanners, the parser and the driver share about the file being
// parsed. The driver sets these before it begins a file; a scanner takes the
// Ada 83 bit, the defined names and the unit when the file is begun, so that
// each open file keeps its own while a nested file is scanned.

#include <cstdint>

class ModelSymbol;
class StringList;

// Bits of the file flags word.
enum : uint32_t {
  kAdaFileNoFunctions = 0x01,
  kAdaFileNoGenerics = 0x02,
  kAdaFileNoBase = 0x04,
  kAdaFileBasePlus = 0x08,
  kAdaFileBaseMinus = 0x10,
  kAdaFileAda83 = 0x20,
  kAdaFileRouteMessages = 0x40,
  // Set by the scanner when a word follows WHEN; the parser reads and clears it.
  kAdaFileWordAfterWhen = 0x2000,
};

extern uint32_t gAdaFileFlags;
// The "-D" names of the file; none when the file has no options.
extern StringList* gAdaDefinedNames;
// The compilation unit that receives the file's comments; none drops them.
extern ModelSymbol* gAdaCurrentUnit;

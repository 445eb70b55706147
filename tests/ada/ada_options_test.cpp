// The options texts of a project's files, as quarnada reads them.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ada/file_state.h"
#include "ada/server.h"
#include "langmodel/strings.h"

namespace {

// Collects the names in the list's own order by walking First then Next until null, so duplicates
// such as "-DA -DA" stay as two entries.
std::vector<std::string> Names(StringList* list) {
  std::vector<std::string> out;
  for (const char* s = list->First(); s != nullptr; s = list->Next()) out.push_back(s);
  return out;
}

TEST(AdaOptions, TextsGiveFlagsAndNames) {
  struct Case {
    const char* text;
    uint32_t flags;
    std::vector<std::string> names;
  } cases[] = {
      {"-8 -DDEBUG -DTRACE -E", 0x60, {"DEBUG", "TRACE"}},
      {"-b+ -b-", 0x10, {}},
      {"-b- -b+", 0x08, {}},
      {"x -E", 0, {}},
      {"-q -E", 0x40, {}},
      {"-e -nF -ng", 0x43, {}},
      {"-nf -nG -nx", 0x03, {}},
      {"  \t-DA -DA", 0, {"A", "A"}},
      {"", 0, {}},
      // The last option may end the text anywhere.
      {"-D", 0, {""}},
      {"-b", 0, {}},
      {"-n", 0, {}},
      {"-E -", 0x40, {}},
      {"-DX\t-8", 0, {"X\t-8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case checks the parsed flags and names, and that the stored hash equals the names
    // list's HashSum.
    AdaFileOptions* options = ParseFileOptions(c.text);
    EXPECT_EQ(options->flags, c.flags);
    EXPECT_EQ(Names(options->names), c.names);
    EXPECT_EQ(options->hash, options->names->HashSum());
    FreeFileOptions(options);
  }
}

TEST(AdaOptions, CompareLooksAtHashAndFlags) {
  AdaFileOptions* a = ParseFileOptions("-8 -DX");
  AdaFileOptions* b = ParseFileOptions("-DX -8");
  AdaFileOptions* c = ParseFileOptions("-DX");
  AdaFileOptions* d = ParseFileOptions("-8 -DY");
  // The same options in another order compare equal (0), while dropping "-8" gives 1.
  EXPECT_EQ(CompareFileOptions(a, b), 0);
  EXPECT_EQ(CompareFileOptions(a, c), 1);
  // Different names are seen only through the hash: if the hashes of X and Y happen to collide,
  // the comparison reports 0.
  EXPECT_EQ(CompareFileOptions(a, d), a->hash == d->hash ? 0 : 1);
  for (AdaFileOptions* o : {a, b, c, d}) FreeFileOptions(o);
}

}  // namespace

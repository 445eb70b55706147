#pragma once

// The options adascan and adaparse share: "-8" (Ada 83), "-DNAME" or
// "-D NAME" (a name taken as defined, repeatable) and "--prescan".

#include <cstring>

#include "ada/file_state.h"
#include "langmodel/strings.h"

struct AdaToolOptions {
  bool prescan = false;
  bool any_name = false;
  StringList defined;

  // The defined names for gAdaDefinedNames: null when none was given.
  StringList* DefinedNames() { return any_name ? &defined : nullptr; }
};

enum class AdaOption { kTaken, kOther, kBad };

// Takes argv[*i] when it is one of the shared options (with the name after a
// bare "-D", *i then moves past it). kOther leaves argv[*i] to the tool; kBad
// is a "-D" without a name.
inline AdaOption TakeAdaOption(int argc, char** argv, int* i, AdaToolOptions* options) {
  const char* arg = argv[*i];
  if (std::strcmp(arg, "-8") == 0) {
    gAdaFileFlags |= kAdaFileAda83;
  } else if (std::strncmp(arg, "-D", 2) == 0) {
    const char* name = arg[2] != '\0' ? arg + 2 : (*i + 1 < argc ? argv[++*i] : nullptr);
    if (name == nullptr) return AdaOption::kBad;
    options->defined.Append(name, 0);
    options->any_name = true;
  } else if (std::strcmp(arg, "--prescan") == 0) {
    options->prescan = true;
  } else {
    return AdaOption::kOther;
  }
  return AdaOption::kTaken;
}

#pragma once

// What the Fortran test tools do before they scan a file: messages on
// standard output, line by line, printed rather than routed; the dialect
// from the options; the file as the current one in the given source form.

#include <cstdio>

#include "fortran_scan.h"
#include "kit/messages.h"

inline void SetUpFortranTool(const char* file, bool free_form, const char* options) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  pi_message_stream = stdout;
  ReadDialectOptions(options);
  pi_message_routing = 0;
  gIncludes.current_file = file;
  gFreeForm = free_form;
}

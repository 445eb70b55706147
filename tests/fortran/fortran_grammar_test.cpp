// The statement grammar through the trace tool: one small unit per form, in
// free form and in fixed form with the blanks taken out (glued keywords),
// parses without a message, takes the intended production where two readings
// meet, and drives the scanner at the places inside statements where the
// actions do.

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fortran_forms.h"
#include "fortran_test_util.h"

namespace {

using fortrantest::Form;
using fortrantest::Forms;
using fortrantest::ToFixed;
using fortrantest::ShellQuote;
using fortrantest::TempDir;

std::string Trace(const std::string& form, const std::string& path, bool tokens = false) {
  std::string command = ShellQuote(FORTRAN_TRACE_PATH) + " -" + form + (tokens ? " -tokens " : " ") +
                        ShellQuote(path) + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Lines of the trace that are neither reductions nor tokens: messages, and
// the error count.
std::string Messages(const std::string& trace) {
  std::istringstream in(trace);
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.rfind("reduce ", 0) == 0 || line.rfind("token ", 0) == 0) continue;
    out += line + "\n";
  }
  return out;
}

TEST(FortranGrammar, EveryFormParsesInBothSourceForms) {
  TempDir dir;
  for (const Form& form : Forms()) {
    SCOPED_TRACE(form.what);
    for (const std::string source_form : {"free", "fixed"}) {
      if (form.free_only && source_form == "fixed") continue;
      SCOPED_TRACE(source_form);
      std::string text = source_form == "free" ? form.source : ToFixed(form.source);
      std::string path = dir.Write(source_form == "free" ? "form.f90" : "form.f", text);
      std::string trace = Trace(source_form, path);
      EXPECT_EQ(Messages(trace), "errors 0\n") << text;
      for (std::string production : form.uses) {
        if (production.rfind("free:", 0) == 0) {
          if (source_form != "free") continue;
          production.erase(0, 5);
        }
        EXPECT_NE(trace.find("reduce " + production + "\n"), std::string::npos) << production << "\n" << text;
      }
    }
  }
}

// A unit's first statement "type name ( list )" takes the FUNCTION
// statement's path, where the name without a glued FUNCTION declares an
// array; after it, the same words declare one as a declaration.
TEST(FortranGrammar, TypedNameWithListAtAUnitsStart) {
  TempDir dir;
  std::string path = dir.Write("a.f90", "integer a(n)\ninteger b(n)\nend\n");
  std::string trace = Trace("free", path);
  EXPECT_EQ(Messages(trace), "errors 0\n");
  EXPECT_NE(trace.find("reduce function_statement -> typed_function_statement"), std::string::npos);
  EXPECT_NE(trace.find("reduce entity -> \"name\" \"(\" array_spec \")\""), std::string::npos);
}

// The tokens the parser takes where actions inside a statement drive the
// scanner: the statement after a logical IF, lengths after CHARACTER*, the
// words after each "," of IMPLICIT and attribute lists, THEN of ELSE IF.
TEST(FortranGrammar, ActionsInsideStatementsAsTheScannerSeesThem) {
  struct Case {
    const char* source;  // free form; the fixed form is glued
    std::vector<const char*> tokens;
  };
  const std::vector<Case> cases = {
      {"if (x) call s\nend\n", {"token CALL", "token name S"}},
      // After a blank line as after any other.
      {"x = 1\n\nif (x) stop\nend\n", {"token STOP"}},
      {"if (x) goto 10\n10 end\n", {"token GO", "token TO", "token int_constant 10"}},
      {"character*4 hx\nend\n", {"token *", "token int_constant 4", "token name HX"}},
      {"character*8, a\nend\n", {"token int_constant 8", "token ,", "token name A"}},
      {"character*8, save :: dox\nend\n", {"token SAVE", "token ::", "token name DOX"}},
      {"integer*2 ix\nend\n", {"token int_constant 2", "token name IX"}},
      {"implicit integer (i-n), real (a-h), logical (l)\nend\n", {"token REAL", "token LOGICAL"}},
      {"if (a) then\nelse if (b) then\nend if\nend\n", {"token THEN"}},
      {"real(dp), dimension(:), allocatable :: x\nend\n", {"token DIMENSION", "token ALLOCATABLE"}},
      {"subroutine s(n)\ninteger, intent(in), optional :: n\nend\n", {"token INTENT", "token OPTIONAL"}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    for (const std::string source_form : {"free", "fixed"}) {
      SCOPED_TRACE(source_form);
      std::string text = source_form == "free" ? c.source : ToFixed(c.source);
      std::string trace = Trace(source_form, dir.Write(source_form == "free" ? "a.f90" : "a.f", text), true);
      EXPECT_EQ(Messages(trace), "errors 0\n") << trace;
      size_t at = 0;
      for (const char* token : c.tokens) {
        size_t found = trace.find(std::string(token) + "\n", at);
        EXPECT_NE(found, std::string::npos) << token << "\n" << trace;
        if (found != std::string::npos) at = found;
      }
    }
  }
}

}  // namespace

// quarn_fortran with the scanners alone in place of the parse: every
// statement is scanned in the expression state, as before the token layer
// was built. The request loop is the product's; only the reading of the
// file differs (this definition is linked in place of the library's). For
// timing the token layer in bench/fortran_corpus.sh.

#include "fortran_scan.h"
#include "fortran_server.h"

void ReadSourceFile() {
  if (gFreeForm) {
    Free_EnterExpressionState();
    for (int token; (token = Free_GetToken()) != T_EndOfFile;) {
      if (token == T_Semicolon) Free_EnterExpressionState();
    }
  } else {
    Fixed_EnterExpressionState();
    for (int token; (token = Fixed_GetToken()) != T_EndOfFile;) {
      if (token == T_Semicolon) Fixed_EnterExpressionState();
    }
  }
}

int main(int argc, char** argv) { return RunFortranServer(argc, argv); }

// The stand-in for the parse: the token layer's stream read to the end of
// the file. In a file of its own, so that a benchmark can link the request
// loop with another reading of the file.

#include "fortran_server.h"
#include "fortran_token_layer.h"

void ReadTokensToEndOfFile() {
  BeginTokenLayer();
  while (GetParserToken() != T_EndOfFile) {
  }
}

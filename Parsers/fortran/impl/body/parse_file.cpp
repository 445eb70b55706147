// The reading of one file by the request loop: the parse. In a file of its
// own, so that a benchmark can link the request loop with another reading of
// the file.

#include "fortran_parser.h"
#include "fortran_server.h"

void ReadSourceFile() { ParseFortran(); }

/*
 * Starts the Tcl parse-request server and returns its exit status.
 */
#include "itcl/tcl_parser.h"

// With an empty argv, the name "quarnitcl" stands in for the program path.
int main(int argc, char** argv) { return RunTclServer(argc > 0 ? argv[0] : "quarnitcl"); }

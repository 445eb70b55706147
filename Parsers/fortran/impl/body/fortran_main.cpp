/*
 * Process entry point: hands the arguments to RunFortranServer and returns its status as the exit
 * code.
 */
#include "fortran_server.h"

int main(int argc, char** argv) { return RunFortranServer(argc, argv); }

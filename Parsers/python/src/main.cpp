/*
 * Runs the Python parse server, named from argv[0] or a fixed default when argc is zero.
 */
#include "python/python_parser.h"

int main(int argc, char** argv) { return RunPythonServer(argc > 0 ? argv[0] : "quarnpython"); }

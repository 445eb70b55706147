/*
 * Runs the Ada request server under the program's path, or "quarnada" when no arguments are given.
 */
#include "ada/server.h"

int main(int argc, char** argv) { return RunAdaServer(argc > 0 ? argv[0] : "quarnada"); }

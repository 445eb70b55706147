/*
 * Filters tag lines from standard input to standard output and exits with the filter's status.
 */
#include <unistd.h>

#include "tagfilter/tagfilter.h"

int main() {
  // Uses the default block size; the status is 1 after any read, write or memory error.
  return tagfilter::RunFilter(STDIN_FILENO, STDOUT_FILENO);
}

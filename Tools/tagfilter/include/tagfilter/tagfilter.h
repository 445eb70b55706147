// Tag-line filter of the version-control integration.
//
// A tag line is "<tag name>:<revision>" where the first ':' comes before the
// first blank (' ' only; a tab does not count) and the line has a blank at
// all, and which does not already begin with "QUARN_BRANCH_" or
// "QUARN_CHANGESET_". The revision text is everything after the first ':'.
//
// The filter drops tag lines whose revision has exactly two dots, rewrites
// magic branch tag lines (three or more dots, next-to-last component reading
// as 0) into "QUARN_BRANCH_" lines, and copies every other line unchanged.
//
// Lines are byte strings of any length; NUL and high bytes are ordinary
// characters.
#ifndef QUARN_TAGFILTER_TAGFILTER_H
#define QUARN_TAGFILTER_TAGFILTER_H

#include <cstddef>
#include <string>
#include <string_view>

namespace tagfilter {

// Revision with exactly two '.' characters.
bool IsBranchRevision(std::string_view revision);

// Revision with at least two '.' characters whose component between the
// next-to-last and the last '.' reads as 0 the way atoi reads it: leading
// white space skipped, an optional sign, then digits; no digits reads as 0.
bool IsMagicBranchRevision(std::string_view revision);

// A tag line whose revision text is a three-part revision.
bool IsBranchLine(std::string_view line);

// A tag line whose revision text is a magic branch revision.
bool IsMagicBranchLine(std::string_view line);

// Appends the branch tag for a magic branch line (without line end):
// "QUARN_BRANCH_" + line with its next-to-last component removed (its dot
// kept) + ".1". "REL_1: 1.2.0.4" becomes "QUARN_BRANCH_REL_1: 1.2.4.1".
// The line must hold at least two '.' characters.
void PrintBranchTag(std::string_view line, std::string& out);

// The action for dropped lines: nothing.
void DropLine();

// Filters in_fd into out_fd until the end of the input. Every line printed
// ends with a line end, a last line that had none included. Returns the exit
// status: 0, or 1 after a read or write error or a line too long for memory
// (each reported in one line on standard error; the lines before it are
// written). block_size is the read size; the default suits normal use.
int RunFilter(int in_fd, int out_fd, std::size_t block_size = 1 << 20);

}  // namespace tagfilter

#endif

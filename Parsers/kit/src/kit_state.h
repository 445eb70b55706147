#pragma once

// Module state of the request cycle, shared by the server, the record writers
// and the cross-reference file. One instance per process.

#include <cstdio>
#include <vector>

#include "kit/reftable.h"

namespace kit {

extern FILE* g_out;                   // write stream of the open request, or none
extern int g_no_request_open;         // 1 = no request open
extern unsigned char g_member_ref;    // a member reference was made in this request
extern unsigned char g_comment_reporting;
extern unsigned char g_xref_switch;   // cross-reference file written while on
extern int g_class_depth;
extern RefEntry* g_pending;           // pending function record
// Extent of one reported comment; a file may hold millions of them, so only
// the two offsets are kept until the request's end.
struct CommentSpan {
  int begin;
  int end;
};
extern std::vector<CommentSpan> g_comments;  // comments of the open request
extern RefTable* g_ref_table;
extern int* g_id_counter;

// Copies of a text the kit owns (nullptr stays nullptr).
char* CopyText(const char* text);

}  // namespace kit

namespace kit {

// The socket file this process bound, recorded at bind ("" before).
const char* BoundSocketPath();
// Removes the bound socket file when it is still the one this process bound
// (same device and inode). Async-signal-safe.
void RemoveBoundSocket();
// Whether the process at the other end of a connected Unix-domain socket runs
// as this process's real user.
bool PeerIsThisUser(int fd);

}  // namespace kit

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
// Comment positions, begin and end of each complete one; made on first use.
extern std::vector<int>* g_comments;
extern RefTable* g_ref_table;
extern int* g_id_counter;
extern bool g_conn_lost;              // a write to the open request's peer failed

// Copies of a text the kit owns (nullptr stays nullptr).
char* CopyText(const char* text);

}  // namespace kit

namespace kit {

// The socket file this process bound, recorded at bind ("" before).
const char* BoundSocketPath();
// Removes the bound socket file when it is still the one this process bound
// (same device and inode). Async-signal-safe.
void RemoveBoundSocket();
// Puts /dev/null in the place of every open source file, so that the parse
// of a request whose peer is gone reads the end of its input next.
void EndSources();
// Whether the process at the other end of a connected Unix-domain socket runs
// as this process's real user.
bool PeerIsThisUser(int fd);

}  // namespace kit

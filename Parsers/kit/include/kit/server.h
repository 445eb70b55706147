#pragma once

// Server side of the parser protocol: one parse request per connection.

struct ParseRequest {
  char* file_name;            // 100
  unsigned char include_flag; // 57
  char* option_text;          // 58
  char* include_option_text;  // 59
  char* file_dir_text;        // 60
  char* ignore_string;        // 37, $NAME-expanded
  char* generate_dir;         // 46, $NAME-expanded; "invalid_generate_dir" when absent
  unsigned char generation_disabled;  // 64
  unsigned char lexer_dump;           // 54
};

// 0 on success; 1 on failure, after one line on standard error that says why.
// From then on memory that runs out unhandled ends the process with status 1
// (EndOnUnhandledOutOfMemory, kit/memory.h).
int pi_start_server(int tcp, const char* program_base_name);
// The next request, or none on the stop code, a failed accept or a request still open.
// While a give-back of memory is pending (kit/memory.h), it waits for a
// client for a second at first, and gives the memory back when none came.
ParseRequest* pi_begin_request();
// 0 when the environment acknowledged with 111.
int pi_end_request(ParseRequest* request);
// Ends the server's intake: the next client starts a new server, while
// pi_begin_request still returns the requests already queued and then none.
void pi_stop_listening();
// Removes the socket file; 1 when no server was started.
int pi_shutdown();
// Project-description query; the reply text (caller frees, at most 64 MiB) or
// none. A reply not complete within the peer timeout gives none and loses the
// peer (pi_connection_lost).
char* pi_query(int flag);
// 1 once the open request's peer is gone or stopped reading: its output is
// dropped from then on and the parse may end early.
int pi_connection_lost();

// Expands $NAME references of the text in place or into a new text: the
// result (which the caller then owns), or none when nothing was expanded, in
// which case the text itself may have been cut before an unset variable.
char* ExpandEnvVars(char* text);
// Frees the request's texts and clears its flags.
void pi_clear_request(ParseRequest* request);
// The clean exit the programs install for SIGHUP, SIGQUIT, SIGPIPE, SIGINT and
// SIGTERM: removes the socket file and ends the process with status 0. Safe to
// run from a signal handler.
void pi_clean_exit_handler(int sig);
// Path of the socket bound by pi_start_server ("" before).
const char* pi_socket_path();

#pragma once

#include <cstdio>
#include <sys/types.h>
#include <sys/un.h>

struct sockaddr_in;

// Socket module. Every failure keeps its code for sock_ErrorText: the system
// error number, or -10 (no service for the protocol), -11 (no such host),
// -12 (host is no internet host), -13 (a live server holds the socket path).
enum { kSockNoService = -10, kSockNoHost = -11, kSockNotInet = -12, kSockServerAnswers = -13 };

int sock_Init();
int sock_Cleanup();
// Keeps the server directory, creating it (mode 1777) when missing. An
// existing one must be a real directory owned by root or this user, and sticky
// when others may write it. 0 or -1.
int sock_SetDirectory(const char* path);
const char* sock_GetDirectory();
// "<dir>/<name>_<user>" into the address; -1 when it does not fit.
int sock_SocketPath(struct sockaddr_un* address, const char* name);
// Login name of the real user, or "<uid>d" without a password entry.
const char* sock_UserName();
int sock_ListenUnix(const char* name);
int sock_Accept(int fd);
int sock_Close(int fd);
int sock_ErrorCode();
const char* sock_ErrorText();
void sock_SetError(int code);

// Listening socket of the server.
int ServerListenUnix(const char* name);
int ServerListenTcp(const char* service);
// Takes no new connections: the socket file goes, and from then on
// ServerAccept returns the connections already queued and then -1 at once.
// 0 or -1.
int ServerStopListening();
// Accepts the next connection of a peer running as this process's real user;
// connections of other users are closed unread, and so is a connection that
// arrives when no descriptor is left. -1 when accept fails for good.
int ServerAccept();
// Waits at most `ms` milliseconds for a connection to arrive. False when none
// came; true when one waits, and when accept would not wait anyway (the
// intake has ended) or the wait failed: ServerAccept then says what follows.
bool ServerAwaitConnection(int ms);
// Bound on each wait of a connection, and the deadline of each exchange with
// its peer: the request block, the reply to a query and the acknowledgement
// must each be complete within it, and the waits for the peer to read the
// answer may take one such bound and a tenth of it (at most one second) per
// MiB of the answer in all.
// A peer that stalls or trickles past it is dropped. Zero or less restores
// the default; QUaRN_PARSER_PEER_TIMEOUT_MS in the environment sets it when
// the server starts.
enum { kDefaultPeerTimeoutMs = 10000 };
void pi_set_peer_timeout(int milliseconds);
int pi_peer_timeout();
int ServerListenDescriptor();

// Client side and TCP.
int ConnectUnix(const char* program_command, const char* server_name);
int ConnectTcp(const char* host, const char* service);
int ConnectParser(const char* host, const char* program_command, const char* server_name);
int StopParser(const char* host, const char* server_name);
int sock_ConnectUnix(const char* name);
int ConnectUnixName(const char* name);
int sock_ListenTcp(const char* service, int port);
int sock_ConnectTcp(const char* host, const char* service, int port);
int sock_InetSocket(const char* service, const char* host, struct sockaddr_in* address);
int sock_SetOption(int fd, int option, int value);
FILE* sock_OpenStream(int fd);
ssize_t sock_Read(int fd, void* buffer, size_t size);
ssize_t sock_Write(int fd, const void* bytes, size_t size);

#pragma once

// Client side of the socket module, beyond the declarations in kit/sockets.h.
#include "kit/sockets.h"

// sock_ListenTcp binds the loopback address only, unless `on` is non-zero:
// then it listens on every interface. Nothing authenticates a TCP peer.
void sock_SetTcpListenAny(int on);

// Runs "startquarnparser HOST" in the background, without a shell, as
// ConnectTcp does after its first failed attempt. The host must be a plain
// host name (letters, digits, '.', '-', '_'; no leading '-' or '.'); another
// text is reported as an Error and nothing is started. 0 when started, else -1.
int sock_StartRemoteParser(const char* host);

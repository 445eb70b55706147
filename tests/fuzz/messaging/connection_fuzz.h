#pragma once

// Bytes from a peer fed into a stream connection in pieces: headers, bodies,
// dispatch to a registered service and its replies. Aborts when the
// connection holds more for a body than the bytes that came allow.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Stream.h"
#include "StreamConnection.h"

namespace connection_fuzz {

// Reads a text and a number and answers both.
class Answering : public Service {
public:
    Answering() : Service("fuzz") {}
    void Dispatch(int, const char* request, IStream& in, OStream& out) override {
        char* text = nullptr;
        int length = 0;
        int number = 0;
        in.GetString(&text, &length);
        in >> number;
        out << request << ' ' << number;
        if (text) {
            out.PutString(text, length);
            ZeroFilledFree(text);
        }
    }
};

inline void Discard(int fd) {
    char buffer[4096];
    while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {}
}

inline void Run(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 65536) return;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
    auto* connection = new ET_StreamConnection(fds[0]);
    auto* service = new Answering;
    std::size_t piece = data[0] % 61 + 1;
    std::size_t received = 0;
    for (std::size_t at = 1; at < size && !connection->IsDisconnected(); at += piece) {
        std::size_t n = size - at < piece ? size - at : piece;
        if (::send(fds[1], data + at, n, MSG_DONTWAIT) != ssize_t(n)) break;
        received += n;
        connection->Notify(cSysEvtRead, fds[0]);
        // The body buffer grows with the bytes, one block ahead at most.
        if (std::size_t(connection->IncomingCapacity()) > received + 4096) std::abort();
        while (connection->PendingInput() > 0 && !connection->IsDisconnected()) connection->Notify(cSysEvtPoll, 0);
        connection->Notify(cSysEvtWrite, fds[0]);
        Discard(fds[1]);
    }
    delete service;
    delete connection;
    ::close(fds[1]);
}

}  // namespace connection_fuzz

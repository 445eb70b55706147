// Request/reply round trips per second between two processes through the
// test broker (the test's peer program answering "echo:echo"), against a
// direct socket-pair echo of the same bytes (header and body each way) in
// the same run. Usage: messaging_bench [round trips, default 20000]
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "StreamConnection.h"
#include "messaging_util.h"

namespace {

constexpr char kPayload[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool Exactly(int fd, char* buffer, size_t n, bool reading) {
    size_t done = 0;
    while (done < n) {
        ssize_t k = reading ? ::read(fd, buffer + done, n - done) : ::write(fd, buffer + done, n - done);
        if (k <= 0) return false;
        done += size_t(k);
    }
    return true;
}

// Round trips per second of the message bytes echoed by a child over a socket pair.
double DirectEcho(int rounds) {
    std::string body = std::string("echo:echo ") + kPayload;
    body.push_back('\0');
    std::string message(kMessageHeaderSize, '\0');
    std::snprintf(&message[0], kMessageHeaderSize, "%d %d %d %d", 3, 0, int(body.size()), 100);
    message += body;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string buffer(message.size(), '\0');
        while (Exactly(fds[1], &buffer[0], buffer.size(), true) && Exactly(fds[1], &buffer[0], buffer.size(), false)) {}
        _exit(0);
    }
    ::close(fds[1]);
    std::string reply(message.size(), '\0');
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; i++)
        if (!Exactly(fds[0], &message[0], message.size(), false) || !Exactly(fds[0], &reply[0], reply.size(), true))
            break;
    double rate = rounds / Seconds(start);
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    return rate;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 20000;
    if (rounds <= 0) rounds = 20000;
    double direct = DirectEcho(rounds);

    msgtest::Session session;
    if (!session.ready) {
        std::fprintf(stderr, "messaging_bench: the broker did not start\n");
        return 1;
    }
    auto* connection = new ET_StreamConnection(gSystem->ConnectTevLink("quarntevlink"));
    msgtest::Program peer(QUARN_MSG_PEER, {"-s", session.id});
    std::string line = peer.Line();
    int port = line.compare(0, 6, "ready ") == 0 ? std::atoi(line.c_str() + 6) : -1;
    if (connection->IsDisconnected() || port < 2) {
        std::fprintf(stderr, "messaging_bench: no peer\n");
        return 1;
    }
    int answered = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; i++) {
        char* reply = nullptr;
        connection->Request(port, "echo:echo", kPayload, -1, &reply, nullptr);
        if (reply && std::strcmp(reply, kPayload) == 0) answered++;
        std::free(reply);
    }
    double brokered = rounds / Seconds(start);
    delete connection;
    std::printf("round trips: %d (%d answered)\n", rounds, answered);
    std::printf("direct socket-pair echo: %.0f per second\n", direct);
    std::printf("through the test broker: %.0f per second (%.2f of direct)\n", brokered, brokered / direct);
    return answered == rounds ? 0 : 1;
}

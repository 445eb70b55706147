// Request/reply round trips per second between two processes through the
// test broker (the test's peer program answering "echo:echo"), against a
// direct socket-pair echo of the same bytes (header and body each way) in
// the same run. Usage: messaging_bench [round trips, default 20000]
// [direct|broker: only that kind, for timing the processes from outside]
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

// The 64-character body of each round trip: the direct echo sends it after "echo:echo ", the
// broker request sends it as the data, and a broker reply counts as answered only if it equals
// this text.
constexpr char kPayload[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Loops because one read or write may move fewer than n bytes; returns false on an error or at end
// of stream (k of 0), which is how the echo child notices that the parent has closed its end.
bool Exactly(int fd, char* buffer, size_t n, bool reading) {
    size_t done = 0;
    while (done < n) {
        ssize_t k = reading ? ::read(fd, buffer + done, n - done) : ::write(fd, buffer + done, n - done);
        if (k <= 0) return false;
        done += size_t(k);
    }
    return true;
}

// A child that echoes the message bytes over a socket pair.
struct DirectEcho {
    // The message is a header of kMessageHeaderSize bytes, zero-padded after the four formatted
    // numbers, then the body "echo:echo " plus payload plus a NUL (10 + 64 + 1 = 75 bytes). The
    // reply buffer has the same size because the child sends back exactly what it reads.
    DirectEcho() {
        std::string body = std::string("echo:echo ") + kPayload;
        body.push_back('\0');
        message.assign(kMessageHeaderSize, '\0');
        std::snprintf(&message[0], kMessageHeaderSize, "%d %d %d %d", 3, 0, int(body.size()), 100);
        message += body;
        reply.assign(message.size(), '\0');
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
        // The child closes the parent's end and echoes one whole message at a time until a read or
        // write fails, then leaves with _exit.
        child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            std::string buffer(message.size(), '\0');
            while (Exactly(fds[1], &buffer[0], buffer.size(), true) &&
                   Exactly(fds[1], &buffer[0], buffer.size(), false)) {}
            _exit(0);
        }
        ::close(fds[1]);
        fd = fds[0];
    }
    ~DirectEcho() {
        ::close(fd);
        ::waitpid(child, nullptr, 0);
    }
    // One round trip: write the whole message, then block until the same number of bytes has come
    // back.
    bool Trip() { return Exactly(fd, &message[0], message.size(), false) && Exactly(fd, &reply[0], reply.size(), true); }

    std::string message, reply;
    int fd = -1;
    pid_t child = -1;
};

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for a non-number, so such an argument also falls back to 20000.
    int rounds = argc > 1 ? std::atoi(argv[1]) : 20000;
    if (rounds <= 0) rounds = 20000;
    std::string only = argc > 2 ? argv[2] : "";
    DirectEcho direct;
    // Runs only socket-pair trips and never starts the broker; a failed trip ends with status 1.
    if (only == "direct") {
        for (int i = 0; i < rounds; i++)
            if (!direct.Trip()) return 1;
        return 0;
    }

    msgtest::Session session;
    if (!session.ready) {
        std::fprintf(stderr, "messaging_bench: the broker did not start\n");
        return 1;
    }
    auto* connection = new ET_StreamConnection(gSystem->ConnectTevLink("quarntevlink"));
    msgtest::Program peer(QUARN_MSG_PEER, {"-s", session.id});
    std::string line = peer.Line();
    // The peer announces itself with a line "ready <port>"; any other line gives -1 and fails the
    // check below.
    int port = line.compare(0, 6, "ready ") == 0 ? std::atoi(line.c_str() + 6) : -1;
    if (connection->IsDisconnected() || port < 2) {
        std::fprintf(stderr, "messaging_bench: no peer\n");
        return 1;
    }
    // Blocks of both kinds in turn, so that both meet the same load.
    constexpr int kBlocks = 10;
    // Round trips are split into 10 blocks of at least one, so the total can differ from the
    // request: 25 gives blocks of 2 and a total of 20, and 5 gives blocks of 1 and a total of 10.
    int block = rounds / kBlocks > 0 ? rounds / kBlocks : 1;
    int answered = 0;
    double directTime = 0, brokerTime = 0, bestDirect = 0, bestBroker = 0;
    for (int b = 0; b < kBlocks; b++) {
        auto start = std::chrono::steady_clock::now();
        // With "broker" the direct block is skipped, so the direct figures only time empty blocks.
        if (only.empty())
            for (int i = 0; i < block; i++) direct.Trip();
        double t = Seconds(start);
        directTime += t;
        if (block / t > bestDirect) bestDirect = block / t;
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < block; i++) {
            char* reply = nullptr;
            connection->Request(port, "echo:echo", kPayload, -1, &reply, nullptr);
            if (reply && std::strcmp(reply, kPayload) == 0) answered++;
            std::free(reply);
        }
        t = Seconds(start);
        brokerTime += t;
        if (block / t > bestBroker) bestBroker = block / t;
    }
    delete connection;
    int total = block * kBlocks;
    std::printf("round trips: %d of each kind in %d alternating blocks (%d answered)\n", total, kBlocks, answered);
    std::printf("direct socket-pair echo: %.0f per second (best block %.0f)\n", total / directTime, bestDirect);
    std::printf("through the test broker: %.0f per second (best block %.0f)\n", total / brokerTime, bestBroker);
    // Both ratios put the direct rate over the broker rate: 0.1 s direct against 0.5 s through the
    // broker prints 0.20.
    std::printf("ratio: %.2f overall, %.2f of the best blocks\n", directTime / brokerTime, bestBroker / bestDirect);
    // Exits with 0 only if every broker request was answered with the payload.
    return answered == total ? 0 : 1;
}

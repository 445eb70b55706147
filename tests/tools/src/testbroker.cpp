// A small message broker for the tests of the class library's stream
// connections. Started as "quarn_testbroker -s <session id>", it listens on
// the session's broker socket (mode 0600, peers of this user only), gives each
// connection a port from 2 on and relays messages by their receiver port.
// Port 1 is the broker itself: "myport" answers the asker's port, "register
// <name>" (no reply) records a service name of the connection, "start <name>
// ..." answers the port of a connection that registered that name ("error"
// when none did); it never starts programs. The sender of every message is
// stamped with the port of the connection it came from. A message that cannot
// be read closes that connection only. Prints "ready" once it listens; ends on
// SIGTERM or SIGINT and removes its socket.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "System.h"
#include "UnixSystem.h"

namespace {

constexpr int kHeader = 45;
constexpr long kBodyMax = 16L * 1024 * 1024;
// A peer that reads nothing while this much waits for it is cut off.
constexpr size_t kOutputMax = 64UL * 1024 * 1024;

volatile sig_atomic_t gStop = 0;
void OnStop(int) { gStop = 1; }

struct Peer {
    int fd = -1;
    int port = 0;
    std::string in;
    std::string out;
    size_t outDone = 0;
    std::set<std::string> names;
    bool closing = false;
};

std::map<int, std::unique_ptr<Peer>> gPeers;   // by port

std::string Header(int receiver, int sender, long length, int serial) {
    char header[kHeader + 1] = {};
    std::snprintf(header, sizeof header, "%d %d %ld %d", receiver, sender, length, serial);
    return std::string(header, kHeader);
}

// Writes what the peer takes without waiting.
void Flush(Peer& peer) {
    while (!peer.closing && peer.out.size() > peer.outDone) {
        ssize_t put = ::write(peer.fd, peer.out.data() + peer.outDone, peer.out.size() - peer.outDone);
        if (put > 0) {
            peer.outDone += size_t(put);
        } else {
            if (put < 0 && errno == EINTR) continue;
            if (put == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) peer.closing = true;
            break;
        }
    }
    if (peer.outDone == peer.out.size()) {
        peer.out.clear();
        peer.outDone = 0;
    }
}

void Deliver(Peer& to, int sender, int serial, const std::string& body) {
    if (to.closing) return;
    to.out += Header(to.port, sender, long(body.size()), serial);
    to.out += body;
    Flush(to);
    if (to.out.size() - to.outDone > kOutputMax) to.closing = true;
}

void Answer(Peer& asker, int serial, const std::string& text) {
    std::string body = text;
    body.push_back('\0');
    Deliver(asker, 1, -serial, body);
}

void ToBroker(Peer& from, int serial, const std::string& selector, const std::string& args) {
    if (serial < 0) return;   // a reply to the broker: nothing waits for it
    if (selector == "myport") {
        Answer(from, serial, std::to_string(from.port));
    } else if (selector == "register") {
        if (!args.empty()) from.names.insert(args);
    } else if (selector == "start") {
        std::string name = args.substr(0, args.find(' '));
        for (auto& p : gPeers)
            if (!p.second->closing && p.second->names.count(name)) {
                Answer(from, serial, std::to_string(p.first));
                return;
            }
        Answer(from, serial, "error");
    } else {
        Answer(from, serial, "error");
    }
}

// Takes the complete messages out of the peer's input; false when one cannot
// be read.
bool Relay(Peer& from) {
    size_t at = 0;
    bool ok = true;
    while (from.in.size() - at >= size_t(kHeader)) {
        char header[kHeader + 1];
        std::memcpy(header, from.in.data() + at, kHeader);
        header[kHeader] = '\0';
        int receiver = 0, sender = 0, serial = 0;
        long length = 0;
        if (std::sscanf(header, "%d %d %ld %d", &receiver, &sender, &length, &serial) != 4 || length <= 0 ||
            length > kBodyMax) {
            ok = false;
            break;
        }
        if (from.in.size() - at - kHeader < size_t(length)) break;
        std::string body = from.in.substr(at + kHeader, size_t(length));
        at += kHeader + size_t(length);
        if (receiver == 1) {
            std::string text(body.c_str());   // up to the first NUL
            size_t space = text.find(' ');
            ToBroker(from, serial, text.substr(0, space), space == std::string::npos ? "" : text.substr(space + 1));
            continue;
        }
        auto to = gPeers.find(receiver);
        if (to != gPeers.end()) Deliver(*to->second, from.port, serial, body);
    }
    from.in.erase(0, at);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const char* session = nullptr;
    for (int i = 1; i + 1 < argc; i++)
        if (std::strcmp(argv[i], "-s") == 0) session = argv[i + 1];
    if (session == nullptr || !IsPlainSessionId(session)) {
        std::fprintf(stderr, "usage: %s -s <session id>\n", argv[0]);
        return 2;
    }
    ETInit(argc, argv);
    std::string entry = std::string("quarntevlink_") + session;
    int listener = gSystem->ListenUnixSocket(entry.c_str());
    if (listener < 0) {
        std::fprintf(stderr, "%s: cannot listen on %s\n", argv[0], entry.c_str());
        return 1;
    }
    std::string path = std::string(gSystem->ServerDirectory()) + "/" + entry + "_" + gSystem->LoginName(nullptr);

    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::printf("ready\n");
    std::fflush(stdout);

    int nextPort = 2;
    std::vector<char> buffer(65536);
    while (!gStop) {
        std::vector<pollfd> fds{{listener, POLLIN, 0}};
        std::vector<Peer*> owners{nullptr};
        for (auto& p : gPeers) {
            Peer& peer = *p.second;
            short events = POLLIN;
            if (peer.out.size() > peer.outDone) events |= POLLOUT;
            fds.push_back({peer.fd, events, 0});
            owners.push_back(&peer);
        }
        int n = ppoll(fds.data(), fds.size(), nullptr, &waitMask);
        if (n < 0) continue;
        if (fds[0].revents & POLLIN) {
            int fd = gSystem->AcceptConnection(listener);
            if (fd >= 0) {
                auto peer = std::make_unique<Peer>();
                peer->fd = fd;
                peer->port = nextPort++;
                gPeers[peer->port] = std::move(peer);
            }
        }
        for (size_t i = 1; i < fds.size(); i++) {
            Peer& peer = *owners[i];
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t got = ::read(peer.fd, buffer.data(), buffer.size());
                if (got > 0) {
                    peer.in.append(buffer.data(), size_t(got));
                    if (!Relay(peer)) peer.closing = true;
                } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                    peer.closing = true;
                }
            }
            if (fds[i].revents & POLLOUT) Flush(peer);
        }
        for (auto it = gPeers.begin(); it != gPeers.end();) {
            if (it->second->closing) {
                ::close(it->second->fd);
                it = gPeers.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& p : gPeers) ::close(p.second->fd);
    ::close(listener);
    ::unlink(path.c_str());
    return 0;
}

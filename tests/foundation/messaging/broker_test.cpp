// Two processes, each with its own event loop, talking through the test
// broker: ports, requests and replies, services by name and by number,
// remote objects and their ends.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Stream.h"
#include "StreamBuf.h"
#include "StreamConnection.h"
#include "messaging_util.h"

namespace {

// The test process and the peer program, both connected to the broker.
struct Peers {
    Peers() {
        if (!session.ready) return;
        connection = new ET_StreamConnection(gSystem->ConnectTevLink("quarntevlink"));
        SetBrokerConnection(connection);
        ForgetMyPort();
        SetReplyTimeout(msgtest::kPeerWaitMs);
        peer = new msgtest::Program(QUARN_MSG_PEER, {"-s", session.id});
        std::string line = peer->Line();
        if (line.compare(0, 6, "ready ") == 0) peerPort = std::atoi(line.c_str() + 6);
    }
    ~Peers() {
        delete peer;
        SetBrokerConnection(nullptr);
        ForgetMyPort();
        delete connection;
    }
    // The reply text of a request to the peer ("(none)" without a reply).
    std::string Ask(const char* selector, const char* args = nullptr) {
        char* reply = nullptr;
        int length = 0;
        EXPECT_EQ(connection->Request(peerPort, selector, args, -1, &reply, &length), 1) << selector;
        std::string text = reply ? reply : "(none)";
        std::free(reply);
        return text;
    }

    msgtest::Session session;
    ET_StreamConnection* connection = nullptr;
    msgtest::Program* peer = nullptr;
    int peerPort = -1;
};

TEST(MessagingBroker, RequestsAndReplies) {
    Peers p;
    ASSERT_TRUE(p.session.ready);
    ASSERT_GE(p.peerPort, 2);
    int mine = GetMyPort();
    EXPECT_GE(mine, 2);
    EXPECT_NE(mine, p.peerPort);

    EXPECT_EQ(p.Ask("echo:echo", "hello there"), "hello there");
    EXPECT_EQ(p.Ask("echo:sum", "3 4"), "7");
    // The broker stamps the true sender.
    EXPECT_EQ(p.Ask("echo:sender"), std::to_string(mine));
    // By number: the second service of the peer is number 1.
    EXPECT_EQ(p.Ask("1:who", "x"), "second");
    EXPECT_EQ(p.Ask("second:who", "y"), "second");
    // A number the peer's registry does not hold is unhandled.
    EXPECT_EQ(p.Ask("7:who"), "unhandled 7:who");
    EXPECT_EQ(p.Ask("nobody:who"), "unhandled nobody:who");

    // SendNoReply: nothing comes back, the request is handled in order.
    int serial = p.connection->NextSerial();
    EXPECT_EQ(p.connection->SendNoReply(p.peerPort, "echo:note", "noted", -1), 1);
    EXPECT_EQ(p.connection->NextSerial(), serial + 1);
    EXPECT_EQ(p.Ask("echo:lastnote"), "5 \"noted\"");

    // A reply of another serial: dropped, and the request has none.
    EXPECT_EQ(p.Ask("echo:lostsync"), "(none)");
    EXPECT_EQ(p.Ask("echo:echo", "again"), "again");

    // No reply within the timeout: the request still answers 1.
    SetReplyTimeout(100);
    EXPECT_EQ(p.Ask("echo:silent"), "(none)");
    SetReplyTimeout(msgtest::kPeerWaitMs);
    EXPECT_EQ(p.Ask("echo:echo", "after"), "after");

    // Stopping the peer's loop ends it.
    EXPECT_EQ(p.connection->SendNoReply(p.peerPort, "echo:stop", nullptr, 0), 1);
    EXPECT_EQ(p.connection->DrainOutput(1000), 0);
    EXPECT_EQ(p.peer->Stop(false), 0);
}

TEST(MessagingBroker, SendToService) {
    Peers p;
    ASSERT_GE(p.peerPort, 2);
    EXPECT_EQ(p.connection->SendToService("second", "who %d-%s", 42, "x"), 1);
    EXPECT_EQ(p.Ask("second:last"), "4 \"42-x\"");
    // No such service: the broker answers "error", nothing is sent.
    EXPECT_EQ(p.connection->SendToService("absent", "who"), 0);
    // A text longer than the request buffer is reported and not sent.
    std::string longText(2100, 'z');
    testing::internal::CaptureStderr();
    EXPECT_EQ(p.connection->SendToService("second", "who %s", longText.c_str()), 0);
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("not sent"), std::string::npos) << report;
    EXPECT_EQ(p.Ask("second:last"), "4 \"42-x\"");
}

// An object proxy that counts the changes its observers heard.
class ThingProxy : public ObjectProxy {};

class Watcher : public Object {
public:
    void DoObserve(int id, int part, void*, Object*) override {
        if (id == -1 && part == 38) changes++;
    }
    int changes = 0;
};

TEST(MessagingBroker, RemoteObjects) {
    Peers p;
    ASSERT_GE(p.peerPort, 2);
    auto* link = new ServiceConnectionProxy(0, 0);
    std::string answer = p.Ask("objects:connect", std::to_string(link->GetServiceNumber()).c_str());
    {
        MemoryBuf buffer(64);
        buffer.PutBytes(answer.data(), long(answer.size()));
        buffer.Rewind();
        IStream is(&buffer);
        link->ReadFrom(is);
    }
    EXPECT_EQ(link->PeerPort(), p.peerPort);
    EXPECT_EQ(p.Ask("objects:count"), "1 0");

    // Shares an object of the peer: its proxy here takes the same number.
    auto share = [&](int* index) {
        link->ProxyRequest(p.peerPort, "share");
        int number = -1;
        *link->Input() >> number >> *index;
        ConnectionStack::Push(link);
        auto* proxy = new ThingProxy;
        proxy->InitNew();
        ConnectionStack::Pop();
        EXPECT_EQ(proxy->GetServiceNumber(), number);
        return proxy;
    };
    int first = -1, second = -1;
    ThingProxy* proxy = share(&first);
    ThingProxy* other = share(&second);
    EXPECT_EQ(p.Ask("objects:count"), "1 2");
    EXPECT_EQ(link->FindObject(proxy->GetServiceNumber()), proxy);

    // A change of the served object reaches the proxy's observers.
    Watcher watcher;
    proxy->AddObserver(&watcher);
    *link->Output() << first;
    link->ProxyRequest(p.peerPort, "touch");
    EXPECT_TRUE(msgtest::TurnUntil([&] { return watcher.changes == 1; }));

    // Requests for an object number that is not attached answer "error".
    link->ProxyRequest(p.peerPort, "77:poke");
    char* text = nullptr;
    int length = 0;
    link->Input()->GetString(&text, &length);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "error");
    ZeroFilledFree(text);

    // Deleting the proxy deletes its object service in the peer.
    proxy->RemoveObserver(&watcher);
    delete proxy;
    EXPECT_EQ(p.Ask("objects:count"), "1 1");

    // Deleting the served object deletes the proxy here.
    int number = other->GetServiceNumber();
    *link->Output() << second;
    link->ProxyRequest(p.peerPort, "drop");
    EXPECT_TRUE(msgtest::TurnUntil([&] { return link->FindObject(number) == nullptr; }));
    EXPECT_EQ(p.Ask("objects:count"), "1 0");

    // Deleting the connection's proxy deletes the peer's half after its loop
    // turn, with the objects it still served; the proxies here go with it, and
    // nothing more comes from the peer about them.
    int third = -1;
    share(&third);
    EXPECT_EQ(p.Ask("objects:count"), "1 1");
    delete link;
    EXPECT_EQ(p.Ask("objects:count"), "0 0");
    EXPECT_EQ(p.connection->PendingInput(), 0);
}

TEST(MessagingBroker, MalformedMessageClosesThatConnectionOnly) {
    Peers p;
    ASSERT_GE(p.peerPort, 2);
    auto* bad = new ET_StreamConnection(gSystem->ConnectTevLink("quarntevlink"));
    ASSERT_FALSE(bad->IsDisconnected());
    // A header the broker cannot read.
    std::string header = "x y z";
    header.resize(kMessageHeaderSize, '\0');
    ASSERT_EQ(::write(bad->GetNumber(), header.data(), header.size()), ssize_t(header.size()));
    while (!bad->IsDisconnected()) ASSERT_EQ(bad->WaitReadable(msgtest::kPeerWaitMs), 0);
    delete bad;
    EXPECT_EQ(p.Ask("echo:echo", "still"), "still");
}

}  // namespace

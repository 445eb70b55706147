// Stream connections over socket pairs: the bytes of headers and bodies,
// received messages, unreadable headers, peers that go away, replies and
// their serials, dispatch to the registered services.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "OrdColl.h"
#include "PrefAccess.h"
#include "Stream.h"
#include "StreamBuf.h"
#include "StreamConnection.h"
#include "messaging_util.h"

namespace {

msgtest::Session& Started() {
    static msgtest::Session session;
    return session;
}

// A connection on one end of a socket pair; the test holds the other end.
struct Pair {
    Pair() {
        Started();
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            connection = new Recorder(fds[0]);
            peer = fds[1];
        }
    }
    ~Pair() {
        delete connection;
        if (peer >= 0) ::close(peer);
    }
    // Reads exactly n bytes from the peer end.
    std::string Take(size_t n) {
        std::string bytes;
        char buffer[4096];
        while (bytes.size() < n) {
            if (gSystem->CanRead(peer, 2000)) break;
            ssize_t got = ::read(peer, buffer, std::min(sizeof buffer, n - bytes.size()));
            if (got <= 0) break;
            bytes.append(buffer, size_t(got));
        }
        return bytes;
    }
    void Put(const std::string& bytes) { ASSERT_EQ(::write(peer, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    // Keeps what Dispatch2 was given.
    struct Recorder : ET_StreamConnection {
        explicit Recorder(int fd) : ET_StreamConnection(fd) {}
        bool Dispatch2(Message* m) override {
            selectors.push_back(m->body.text);
            senders.push_back(m->sender);
            return ET_StreamConnection::Dispatch2(m);
        }
        std::vector<std::string> selectors;
        std::vector<int> senders;
    };
    Recorder* connection = nullptr;
    int peer = -1;
};

std::string Header(const std::string& text) {
    std::string h = text;
    h.resize(kMessageHeaderSize, '\0');
    return h;
}

TEST(MessageWire, HeadersAndBodies) {
    struct Case {
        const char* selector;
        const char* args;
        int length;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"abc", nullptr, 0, std::string("abc\0", 4)},
        {"abc", "xy", -1, std::string("abc xy\0", 7)},
        {"abc", "", -1, std::string("abc\0", 4)},
        {nullptr, "Ok\n", -1, std::string("Ok\n\0", 4)},
        {"", "xy", 2, std::string("xy\0", 3)},
        // Arguments go in as text: they end at their first NUL.
        {"abc", "x\0yz", 4, std::string("abc x\0", 6)},
    };
    for (const Case& c : cases) {
        Pair pair;
        ASSERT_EQ(pair.connection->SendMessage(5, 101, c.selector, c.args, c.length), 1);
        ASSERT_EQ(pair.connection->DrainOutput(1000), 0);
        std::string header = Header("5 0 " + std::to_string(c.body.size()) + " 101");
        EXPECT_EQ(pair.Take(kMessageHeaderSize + c.body.size()), header + c.body) << c.body;
    }

    // Requests count their serials from 100 on; receiver 0 waits for nothing.
    Pair pair;
    EXPECT_EQ(pair.connection->SendNoReply(3, "one", nullptr, 0), 1);
    EXPECT_EQ(pair.connection->Request(0, "two", nullptr, 0, nullptr, nullptr), 1);
    pair.connection->DrainOutput(1000);
    EXPECT_EQ(pair.Take(2 * (kMessageHeaderSize + 4)),
              Header("3 0 4 100") + std::string("one\0", 4) + Header("0 0 4 101") + std::string("two\0", 4));
}

TEST(MessageWire, ReceivedMessages) {
    Pair pair;
    pair.connection->SetDefaultSender(9);
    // A body without its NUL is terminated before it is read as text; a
    // sender of 0 becomes the default sender.
    pair.Put(Header("1 0 3 12") + "abc" + Header("1 4 7 13") + std::string("de fg\0\0", 7));
    while (pair.connection->PendingInput() < 2) ASSERT_EQ(pair.connection->WaitReadable(2000), 0);
    pair.connection->Notify(cSysEvtPoll, 0);
    pair.connection->Notify(cSysEvtPoll, 0);
    EXPECT_EQ(pair.connection->selectors, (std::vector<std::string>{"abc", "de fg"}));
    EXPECT_EQ(pair.connection->senders, (std::vector<int>{9, 4}));
    // A header that leaves its 45 bytes without NUL, in two pieces.
    std::string full = "2 5 4 77";
    full.resize(kMessageHeaderSize, ' ');
    pair.Put(full.substr(0, 20));
    ASSERT_EQ(pair.connection->WaitReadable(2000), 0);
    EXPECT_EQ(pair.connection->PendingInput(), 0);
    pair.Put(full.substr(20) + std::string("xyz\0", 4));
    ASSERT_EQ(pair.connection->WaitReadable(2000), 0);
    EXPECT_EQ(pair.connection->PendingInput(), 1);
    EXPECT_FALSE(pair.connection->IsDisconnected());
}

TEST(MessageWire, UnreadableHeadersDisconnect) {
    std::string digits(kMessageHeaderSize, '7');
    const std::vector<std::string> headers = {
        digits,                                            // one number filling all 45 bytes
        Header("1 2 3"),                                   // three numbers
        Header("1 2 0 5"),                                 // an empty body
        Header("1 2 -4 5"),                                // a negative length
        Header("1 2 " + std::to_string(kMessageBodyMax + 1) + " 5"),   // over the bound
        Header("one two"),
    };
    for (const std::string& header : headers) {
        Pair pair;
        pair.Put(header);
        pair.connection->WaitReadable(2000);
        EXPECT_TRUE(pair.connection->IsDisconnected()) << header;
        EXPECT_EQ(pair.connection->PendingInput(), 0);
        EXPECT_EQ(pair.connection->SendNoReply(1, "abc", nullptr, 0), 0);
        EXPECT_EQ(pair.connection->Request(1, "abc", nullptr, 0, nullptr, nullptr), -1);
        EXPECT_FALSE(pair.connection->IsActive(cSysEvtRead));
    }
}

TEST(MessageWire, PeerClosingMidMessage) {
    const std::vector<std::string> pieces = {"", "5 0 4", Header("5 0 4 100") + "ab"};
    for (const std::string& piece : pieces) {
        Pair pair, other;
        if (!piece.empty()) pair.Put(piece);
        ::close(pair.peer);
        pair.peer = -1;
        while (!pair.connection->IsDisconnected()) ASSERT_EQ(pair.connection->WaitReadable(2000), 0);
        EXPECT_EQ(pair.connection->PendingInput(), 0);
        EXPECT_EQ(pair.connection->SendMessage(1, 1, "abc", nullptr, 0), 0);
        // The other connections carry on.
        EXPECT_EQ(other.connection->SendNoReply(2, "abc", nullptr, 0), 1);
        EXPECT_EQ(other.connection->DrainOutput(1000), 0);
        EXPECT_EQ(other.Take(kMessageHeaderSize + 4), Header("2 0 4 100") + std::string("abc\0", 4));
    }
    // Writing to a closed peer disconnects too.
    Pair pair;
    ::close(pair.peer);
    pair.peer = -1;
    pair.connection->SendNoReply(2, "abc", nullptr, 0);
    EXPECT_EQ(pair.connection->DrainOutput(1000), -1);
    EXPECT_TRUE(pair.connection->IsDisconnected());
}

TEST(MessageWire, BodiesGrowWithTheBytes) {
    Pair pair;
    std::string body(300000, 'q');
    body[0] = 'b';
    body[1] = ' ';
    body.push_back('\0');
    std::string bytes = Header("1 2 " + std::to_string(body.size()) + " 8") + body;
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t put = ::send(pair.peer, bytes.data() + sent, std::min<size_t>(8192, bytes.size() - sent), MSG_DONTWAIT);
        if (put > 0) sent += size_t(put);
        ASSERT_EQ(pair.connection->WaitReadable(2000), 0);
    }
    while (pair.connection->PendingInput() == 0) ASSERT_EQ(pair.connection->WaitReadable(2000), 0);
    pair.connection->Notify(cSysEvtPoll, 0);
    ASSERT_EQ(pair.connection->selectors.size(), 1u);
    EXPECT_EQ(pair.connection->selectors[0], body.substr(0, body.size() - 1));
}

TEST(MessageWire, RepliesBySerial) {
    Pair pair;
    // The awaited serial is 100; a reply to 99 is dropped ("lost sync").
    pair.Put(Header("1 2 6 -99") + std::string("stale\0", 6) + Header("1 2 3 -100") + std::string("Ok\0", 3));
    char* reply = nullptr;
    int length = 0;
    EXPECT_EQ(pair.connection->Request(2, "abc", nullptr, 0, &reply, &length), 1);
    EXPECT_EQ(reply, nullptr);
    // The reply that came late is not handed to the next request (serial 101).
    SetReplyTimeout(50);
    EXPECT_EQ(pair.connection->Request(2, "abc", nullptr, 0, &reply, &length), 1);
    EXPECT_EQ(reply, nullptr);
    pair.Put(Header("1 2 3 -102") + std::string("Ok\0", 3));
    SetReplyTimeout(60000);
    EXPECT_EQ(pair.connection->Request(2, "abc", nullptr, 0, &reply, &length), 1);
    ASSERT_NE(reply, nullptr);
    EXPECT_STREQ(reply, "Ok");
    EXPECT_EQ(length, 3);
    std::free(reply);
    // A reply that nobody waits for is dropped by the dispatch.
    EXPECT_EQ(pair.Take(3 * (kMessageHeaderSize + 4)).size(), 3u * (kMessageHeaderSize + 4));
    Message late(0, 2, -7, const_cast<char*>("x"), -1, true);
    EXPECT_TRUE(pair.connection->Dispatch2(&late));
    EXPECT_EQ(pair.connection->DrainOutput(1000), 0);
    EXPECT_TRUE(gSystem->CanRead(pair.peer, 0));
}

// A service that answers with its name and what it was asked.
class Named : public Service {
public:
    explicit Named(const char* name) : Service(name) {}
    void Dispatch(int, const char* request, IStream& in, OStream& out) override {
        char* text = nullptr;
        int length = 0;
        in.GetString(&text, &length);
        out << GetName() << ':' << request << ':' << (text ? text : "-");
        if (text) ZeroFilledFree(text);
    }
};

// A text as the object streams write it.
std::string Streamed(const char* text) {
    MemoryBuf buffer(64);
    OStream os(&buffer);
    os.PutString(text);
    os.Flush();
    buffer.Rewind();
    return std::string(buffer.Start(), size_t(buffer.Size()));
}

TEST(MessageWire, DispatchToServices) {
    Pair pair;
    auto dispatch = [&](const char* body) {
        auto* m = new Message(0, 4, 10, const_cast<char*>(body), -1, true);
        EXPECT_TRUE(pair.connection->Dispatch2(m));
        delete m;
        std::string got;
        // A reply is written before the dispatch returns, or queued.
        EXPECT_EQ(pair.connection->DrainOutput(1000), 0);
        if (!gSystem->CanRead(pair.peer, 0)) {
            std::string header = pair.Take(kMessageHeaderSize);
            int receiver = 0, sender = 0, size = 0, serial = 0;
            std::sscanf(header.c_str(), "%d %d %d %d", &receiver, &sender, &size, &serial);
            EXPECT_EQ(receiver, 4);
            EXPECT_EQ(serial, -10);
            got = pair.Take(size_t(size)).c_str();
        }
        return got;
    };
    // Without services every request is unhandled: no reply.
    EXPECT_EQ(dispatch("a:b"), "");
    {
        Named first("first"), second("second");
        EXPECT_EQ(first.GetServiceNumber(), 0);
        EXPECT_EQ(second.GetServiceNumber(), 1);
        EXPECT_EQ(dispatch(("second:ask " + Streamed("hi")).c_str()), "second:ask:hi");
        EXPECT_EQ(dispatch("1:ask"), "second:ask:-");
        EXPECT_EQ(dispatch("0:ask"), "first:ask:-");
        // A number the registry does not hold, an unknown name: unhandled.
        EXPECT_EQ(dispatch("2:ask"), "");
        EXPECT_EQ(dispatch("-1:ask"), "");
        EXPECT_EQ(dispatch("third:ask"), "");
    }
    EXPECT_EQ(ServiceRegistry(), nullptr);
    Named again("again");
    EXPECT_EQ(again.GetServiceNumber(), 0);
}

TEST(MessageWire, ConnectionStackAndReferences) {
    Started();
    testing::internal::CaptureStderr();
    ConnectionStack::Pop();
    EXPECT_EQ(ConnectionStack::Top(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ConnectionStack::Pop call with empty stack\nConnectionStack::Top call with empty stack\n");
    // Outside a request a reference maps to nothing.
    MemoryBuf buffer(64);
    OStream os(&buffer);
    os << 3;
    os.Flush();
    buffer.Rewind();
    IStream is(&buffer);
    EXPECT_EQ(SharedProxyReference()->ReadAndMap(is), nullptr);
}

TEST(MessageWire, MyPortWithoutAnswer) {
    Pair pair;
    SetBrokerConnection(pair.connection);
    ForgetMyPort();
    SetReplyTimeout(50);
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetMyPort(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot obtzin my own port number from tevlink.");
    SetReplyTimeout(60000);
    pair.Take(kMessageHeaderSize + 7);
    // Asked again next time.
    pair.Put(Header("0 1 3 -101") + std::string("17\0", 3));
    EXPECT_EQ(GetMyPort(), 17);
    EXPECT_EQ(GetMyPort(), 17);
    SetBrokerConnection(nullptr);
    ForgetMyPort();
}

}  // namespace

namespace {

// With IAC.Debug on, each connection made traces what it writes, receives and
// why it disconnects.
TEST(MessageWire, DebugTraces) {
    Started();
    SetPrefAssignment("IAC.Debug=1");
    Pair pair;
    SetPrefAssignment("IAC.Debug=0");
    std::string longBody(70, 'L');
    testing::internal::CaptureStderr();
    pair.connection->SendNoReply(5, "abc", nullptr, 0);
    pair.connection->SendNoReply(6, longBody.c_str(), nullptr, 0);
    pair.connection->DrainOutput(1000);
    pair.Put(Header("1 4 3 -9") + std::string("Ok\0", 3));
    pair.connection->WaitReadable(2000);
    ::close(pair.peer);
    pair.peer = -1;
    while (!pair.connection->IsDisconnected()) pair.connection->WaitReadable(2000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Write fr:0 to:5 ser:100 l:4 <abc>\n"
              "Write fr:0 to:6 ser:101 l:71 <" + longBody.substr(0, 60) + "...>\n"
              "Received fr:4 to:1 ser:-9 l:3 <Ok>\n"
              "StreamConnection::Error: disconnecting from server; reason: 2\n");
}

}  // namespace

// Messages and stream connections to the broker; services and remote objects.
#include "StreamConnection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CLib.h"
#include "Error.h"
#include "OrdColl.h"
#include "PrefAccess.h"
#include "Set.h"
#include "Stream.h"
#include "StreamBuf.h"
#include "Strings.h"
#include "UnixSystem.h"

ET_DEFINE_CLASS(Message, Object, "Libs/Foundation/impl/body/StreamConnection",
                "Libs/Foundation/impl/public/StreamConnection", 85, 41, false)
ET_DEFINE_CLASS(ET_StreamConnection, ET_SysEvtHandler, "Libs/Foundation/impl/body/StreamConnection",
                "Libs/Foundation/impl/public/StreamConnection", 204, 72, false)

namespace {

// Milliseconds that Request waits for a reply through CanRead.
int gReplyTimeout = 60000;
int gIacDebug = 0;
// The connection that proxy requests, SendToService's callers and GetMyPort go through. It is
// cleared when that connection is destroyed.
ET_StreamConnection* gBroker = nullptr;
// A cached answer of GetMyPort; -1 means not asked yet.
int gMyPort = -1;
// Services in registration order. A service's index here is the number that "N:request" selectors
// dispatch by.
ET_OrdCollection* gServices = nullptr;

// The longest selector that Dispatch2 looks at.
constexpr int kSelectorMax = 199;
// The largest request text of SendToService.
constexpr int kServiceTextMax = 2000;

// True when the descriptor did not get ready for the events within the time
// (in ms; a negative time waits for nothing): through the system object, or
// with poll where there is none, so that replies time out either way.
bool TimedOut(int fd, short events, int timeoutMs) {
    // Poll answering with an error other than EINTR also counts as ready, so the caller goes on
    // and meets the error itself.
    if (gSystem) return events == POLLIN ? gSystem->CanRead(fd, timeoutMs) : gSystem->CanWrite(fd, timeoutMs);
    if (timeoutMs < 0) return false;
    for (;;) {
        struct pollfd p {fd, events, 0};
        int n = ::poll(&p, 1, timeoutMs);
        if (n != 0) {
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        return true;
    }
}

}  // namespace

void SetReplyTimeout(int ms) { gReplyTimeout = ms; }
int ReplyTimeout() { return gReplyTimeout; }
void SetBrokerConnection(ET_StreamConnection* connection) { gBroker = connection; }
ET_StreamConnection* BrokerConnection() { return gBroker; }
void ForgetMyPort() { gMyPort = -1; }
ET_OrdCollection* ServiceRegistry() { return gServices; }

//---- Message --------------------------------------------------------------------------------------------------------

Message::Message() { header.size = kMessageHeaderSize; }

Message::Message(int receiver, int sender, int serial, char* text, int length, bool copy)
    : sender(sender), receiver(receiver), serial(serial) {
    header.size = kMessageHeaderSize;
    // A negative length takes the text with its NUL; for example, "ab" gives 3.
    if (length < 0) length = text ? int(std::strlen(text)) + 1 : 0;
    body.size = length;
    // A copy gets one byte more that always holds a NUL. Without copy the message takes over text
    // and frees it with free.
    if (copy && text) {
        body.text = static_cast<char*>(std::malloc(size_t(length) + 1));
        if (body.text) {
            std::memcpy(body.text, text, size_t(length));
            body.text[length] = '\0';
        }
    } else {
        body.text = text;
    }
}

Message::~Message() {
    std::free(header.text);
    std::free(body.text);
}

// Writes the ids and then both texts, in the order ReadFrom expects them.
OStream& Message::PrintOn(OStream& os) {
    os << sender << ' ' << receiver << ' ' << serial << ' ';
    os.PutString(header.text ? header.text : "");
    os.PutString(body.text ? body.text : "");
    return os;
}

IStream& Message::ReadFrom(IStream& is) {
    is >> sender >> receiver >> serial;
    std::fprintf(stderr, "from %d to %d serial %d\n", sender, receiver, serial);
    char* text = nullptr;
    int length = 0;
    is.GetString(&text, &length);
    std::free(header.text);
    header.text = text ? StrSave(text) : nullptr;
    header.size = text ? int(std::strlen(text)) : 0;
    std::fprintf(stderr, "data[0].buf %s\n", header.text ? header.text : "");
    // The string from GetString is released with ZeroFilledFree once it has been copied with
    // StrSave.
    if (text) ZeroFilledFree(text);
    text = nullptr;
    is.GetString(&text, &length);
    std::free(body.text);
    body.text = text ? StrSave(text) : nullptr;
    body.size = text ? int(std::strlen(text)) : 0;
    std::fprintf(stderr, "data[1].buf %s\n", body.text ? body.text : "");
    if (text) ZeroFilledFree(text);
    return is;
}

// Header text is receiver, sender, body size and serial in decimal. It is padded with NULs to
// exactly kMessageHeaderSize bytes, so a reader always takes a header of fixed length. The fields
// are in the order ParseHeader reads them.
void Message::FormatHeader() {
    if (header.text == nullptr) header.text = static_cast<char*>(std::malloc(kMessageHeaderSize + 1));
    if (header.text == nullptr) return;
    std::memset(header.text, 0, kMessageHeaderSize + 1);
    std::snprintf(header.text, kMessageHeaderSize, "%d %d %d %d", receiver, sender, body.size, serial);
    header.size = kMessageHeaderSize;
    header.done = 0;
}

bool Message::ParseHeader() {
    // A peer may fill all 45 bytes: read from a terminated copy.
    char copy[kMessageHeaderSize + 1];
    std::memcpy(copy, header.text, kMessageHeaderSize);
    copy[kMessageHeaderSize] = '\0';
    int length = 0;
    if (std::sscanf(copy, "%d %d %d %d", &receiver, &sender, &length, &serial) != 4) return false;
    // A body of zero or more than kMessageBodyMax bytes ends the connection in ReadSome, so every
    // accepted message has a body of at least one byte.
    if (length <= 0 || length > kMessageBodyMax) return false;
    body.size = length;
    body.done = 0;
    return true;
}

void Message::TerminateBody() {
    // This writes at body.size, so the body needs one spare byte after its size, as ReadSome and
    // the copying constructor allocate.
    if (body.text && body.size > 0 && body.text[body.size - 1] != '\0') body.text[body.size] = '\0';
}

//---- ET_StreamConnection --------------------------------------------------------------------------------------------

ET_StreamConnection::ET_StreamConnection(int fd) : ET_SysEvtHandler(fd) {
    // The debug preference is read again for each connection and applies to all of them.
    gIacDebug = GetPrefInt("IAC.Debug", 0);
    Attach(fd);
    if (gSystem) gSystem->AddPollHandler(this);
}

bool ET_StreamConnection::Attach(int fd) {
    if (fd < 0) {
        // A negative descriptor leaves the connection marked disconnected, and every later call
        // gives up at once.
        disconnected = 1;
        return false;
    }
    SetNumber(fd);
    // Reads and writes stop where they would block and go on at the next turn.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (gSystem) {
        gSystem->AddReadHandler(this);
        gSystem->AddWriteHandler(this);
    }
    disconnected = 0;
    return true;
}

ET_StreamConnection::~ET_StreamConnection() {
    disconnected = 1;
    // The prototype holds no descriptor.
    if (!IsPrototype() && GetNumber() >= 0) ::close(GetNumber());
    std::free(name);
    name = nullptr;
    delete incoming;
    std::free(stage);
    if (output) output->FreeAll();
    delete output;
    if (input) input->FreeAll();
    delete input;
    // Destroying the broker connection also forgets the cached port, so GetMyPort asks again
    // through a new broker.
    if (gBroker == this) {
        gBroker = nullptr;
        gMyPort = -1;
    }
}

void ET_StreamConnection::SetName(const char* text) {
    std::free(name);
    name = StrSave(text);
}

int ET_StreamConnection::PendingInput() const { return input ? input->Size() : 0; }

// Bodies of 60 bytes or more are cut to their first 60 characters.
void ET_StreamConnection::Trace(const char* word, Message* m) {
    if (!gIacDebug) return;
    std::fprintf(stderr, "%s fr:%d to:%d ser:%d l:%d <", word, m->sender, m->receiver, m->serial, m->body.size);
    const char* text = m->body.text ? m->body.text : "";
    if (m->body.size < 60)
        std::fprintf(stderr, "%s>\n", text);
    else
        std::fprintf(stderr, "%.60s...>\n", text);
}

// Any error disconnects for good; callers in this file pass 2 for reading, 4 for sending and 5 for
// a queue out of order.
int ET_StreamConnection::Error(int reason) {
    disconnected = 1;
    if (gIacDebug) std::fprintf(stderr, "StreamConnection::Error: disconnecting from server; reason: %d\n", reason);
    return 0;
}

bool ET_StreamConnection::IsActive(int kind) {
    if (disconnected || !ET_SysEvtHandler::IsActive(kind)) return false;
    // Asking for writability only while messages wait keeps the event loop from waking on an
    // always-writable socket.
    if (kind == cSysEvtWrite) return output != nullptr && output->Size() > 0;
    return true;
}

void ET_StreamConnection::Notify(int kind, int) {
    if (disconnected) return;
    switch (kind) {
    case cSysEvtRead:
        ReadSome();
        break;
    case cSysEvtWrite:
        WriteSome();
        break;
    case cSysEvtPoll:
        // Each poll turn dispatches at most one queued request. Replies stay in the queue for
        // CanRead to pick up.
        if (input && input->Size() > 0) {
            auto* m = static_cast<Message*>(input->RemoveFirst());
            if (Dispatch2(m)) delete m;
        }
        break;
    default:
        break;
    }
}

// Moves the message being received through two stages: first exactly kMessageHeaderSize header
// bytes, then body.size body bytes. A partial message survives between calls in incoming. A fetch
// that would block (-2) returns to wait for the next readability, while any failure or closed peer
// disconnects.
void ET_StreamConnection::ReadSome() {
    int fd = GetNumber();
    for (;;) {
        if (disconnected) return;
        if (incoming == nullptr) incoming = new Message;
        Message* m = incoming;
        if (m->header.done < kMessageHeaderSize) {
            if (m->header.text == nullptr)
                m->header.text = static_cast<char*>(std::calloc(1, kMessageHeaderSize + 1));
            long n = Fetch(fd, m->header.text + m->header.done, kMessageHeaderSize - m->header.done);
            if (n == -2) return;
            if (n <= 0) {
                Error(2);
                return;
            }
            m->header.done += int(n);
            // The header is parsed only once all its bytes have arrived, since a half header would
            // scan as wrong numbers.
            if (m->header.done == kMessageHeaderSize && !m->ParseHeader()) {
                Error(2);
                return;
            }
            continue;
        }
        if (m->body.done < m->body.size) {
            // The buffer grows with the bytes that arrive, never ahead of them
            // by more than one block; one byte more holds a terminating NUL.
            int want = m->body.size - m->body.done;
            int room = bodyCapacity - m->body.done;
            if (m->body.text == nullptr || room == 0) {
                // For example, a 10000-byte body grows to 4096, then 8192, then 10000, capped at
                // body.size.
                int grown = bodyCapacity == 0 ? 4096 : bodyCapacity * 2;
                if (grown > m->body.size) grown = m->body.size;
                char* text = static_cast<char*>(std::realloc(m->body.text, size_t(grown) + 1));
                if (text == nullptr) {
                    Error(2);
                    return;
                }
                m->body.text = text;
                bodyCapacity = grown;
                room = bodyCapacity - m->body.done;
            }
            if (want > room) want = room;
            long n = Fetch(fd, m->body.text + m->body.done, want);
            if (n == -2) return;
            if (n <= 0) {
                Error(2);
                return;
            }
            m->body.done += int(n);
            if (m->body.done < m->body.size) continue;
        }
        // ParseHeader guarantees at least one body byte, so body.text is allocated here and has
        // its spare byte for the NUL.
        m->body.text[m->body.size] = '\0';
        bodyCapacity = 0;
        if (input == nullptr) input = new ET_OrdCollection(1);
        // A sender of 0 in the header is replaced by the connection's default sender.
        if (m->sender == 0) m->sender = defaultSender;
        Trace("Received", m);
        input->Add(m);
        incoming = nullptr;
        // Messages already fetched are taken now; the next read waits for
        // the next readability rather than find nothing.
        if (stageAt == stageEnd) return;
    }
}

// Serves reads from the stage buffer until it is used up. Only then does it read the descriptor
// again, so bytes of the next message read early are not lost. The return value is passed on from
// CLib::Read, including -2 and 0.
long ET_StreamConnection::Fetch(int fd, char* to, long n) {
    if (stageAt == stageEnd) {
        // Large pieces go straight to their place; small ones through the
        // stage, which takes a header and a short body in one read.
        if (n >= kStageSize) return CLib::Read(fd, to, n);
        if (stage == nullptr) stage = static_cast<char*>(std::malloc(kStageSize));
        if (stage == nullptr) return -1;
        long got = CLib::Read(fd, stage, kStageSize);
        if (got <= 0) return got;
        stageAt = 0;
        stageEnd = int(got);
    }
    long k = stageEnd - stageAt < n ? stageEnd - stageAt : n;
    std::memcpy(to, stage + stageAt, size_t(k));
    stageAt += int(k);
    return k;
}

// Sends the queued messages in order, the header first and then the body. Each finished message is
// deleted. The queue itself is deleted once empty, and IsActive and QueueMessage check for that.
void ET_StreamConnection::WriteSome() {
    int fd = GetNumber();
    while (!disconnected && output && output->Size() > 0) {
        auto* m = static_cast<Message*>(output->First());
        MessageBuffer* part = m->header.done < m->header.size ? &m->header : &m->body;
        if (part->done < part->size) {
            long n = ::send(fd, part->text + part->done, size_t(part->size - part->done), MSG_NOSIGNAL);
            // A descriptor that is not a socket, such as a pipe, falls back to a plain write.
            if (n < 0 && errno == ENOTSOCK) n = CLib::Write(fd, part->text + part->done, part->size - part->done);
            else if (n < 0 && errno == EINTR) continue;
            else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) n = -2;
            if (n == -2) return;
            if (n <= 0) {
                Error(4);
                return;
            }
            part->done += int(n);
            continue;
        }
        if (m->body.done < m->body.size) continue;
        Trace("Write", m);
        if (output->RemoveFirst() != m) {
            Error(5);
            return;
        }
        delete m;
        if (output->Size() == 0) {
            delete output;
            output = nullptr;
        }
    }
}

// Builds the body as the selector, a space and the arguments, ended by a NUL that counts in the
// size. For example, "start" with "x -s y" gives 5 + 1 + 6 + 1 = 13 bytes. Returns 0 without
// queueing when disconnected, too long or out of memory.
int ET_StreamConnection::SendMessage(int receiver, int serial, const char* selector, const char* args, int length) {
    if (disconnected) return 0;
    if (selector == nullptr) selector = "";
    if (args == nullptr) length = 0;
    else if (length < 0) length = int(std::strlen(args));
    // The arguments go in as text: they end at their first NUL.
    if (args) length = int(strnlen(args, size_t(length)));
    int selectorLength = int(std::strlen(selector));
    bool space = selectorLength > 0 && length > 0;
    int size = selectorLength + length + 1 + (space ? 1 : 0);
    if (size > kMessageBodyMax) {
        ReportError("StreamConnection::SendMessage", "message of %d bytes is too long", size);
        return 0;
    }
    char* body = static_cast<char*>(std::malloc(size_t(size) + 1));
    if (body == nullptr) return 0;
    std::memcpy(body, selector, size_t(selectorLength));
    int at = selectorLength;
    if (space) body[at++] = ' ';
    if (length > 0) std::memcpy(body + at, args, size_t(length));
    at += length;
    body[at] = '\0';
    // The message owns body from here on and frees it when destroyed after sending.
    QueueMessage(new Message(receiver, 0, serial, body, size, false));
    return 1;
}

void ET_StreamConnection::QueueMessage(Message* message) {
    message->FormatHeader();
    bool idle = output == nullptr || output->Size() == 0;
    if (output == nullptr) output = new ET_OrdCollection(1);
    output->Add(message);
    // A socket that takes the bytes now saves a turn of the loop; what it
    // does not take is written when it becomes writable.
    if (idle && !disconnected) WriteSome();
}

int ET_StreamConnection::SendNoReply(int receiver, const char* selector, const char* args, int length) {
    // A fresh serial is taken even though no reply is awaited, so serials stay distinct.
    return SendMessage(receiver, nextSerial++, selector, args, length);
}

// Returns -1 when disconnected, 0 when nothing could be sent, and otherwise 1, even when no reply
// came in time and *reply was left untouched. A reply's text passes to the caller, who frees it
// with free. Receiver 0 gets no wait.
int ET_StreamConnection::Request(int receiver, const char* selector, const char* args, int length, char** reply,
                                 int* replyLength) {
    if (disconnected) return -1;
    int serial = nextSerial++;
    if (!SendMessage(receiver, serial, selector, args, length)) return 0;
    if (receiver == 0) return 1;
    Message* answer = CanRead(serial, gReplyTimeout);
    if (answer) {
        if (reply) {
            *reply = answer->body.text;
            answer->body.text = nullptr;
        }
        if (replyLength) *replyLength = answer->body.size;
        delete answer;
    }
    return 1;
}

int ET_StreamConnection::Reply(Message* request, char* reply, int length, bool freeIt) {
    if (request == nullptr) return 0;
    if (reply == nullptr) return 1;
    // A reply carries the negated serial of its request; this is how CanRead tells replies from
    // requests and matches them.
    int rc = SendMessage(request->sender, -request->serial, nullptr, reply, length);
    if (freeIt) std::free(reply);
    return rc;
}

int ET_StreamConnection::DrainOutput(int timeoutMs) {
    // Returns 0 once the queue is empty and -1 on timeout or disconnection.
    while (!disconnected && output) {
        if (TimedOut(GetNumber(), POLLOUT, timeoutMs)) {
            if (gIacDebug) std::fprintf(stderr, "DrainOutput: timeout\n");
            return -1;
        }
        WriteSome();
    }
    return disconnected ? -1 : 0;
}

int ET_StreamConnection::WaitReadable(int timeoutMs) {
    if (disconnected) return -1;
    if (TimedOut(GetNumber(), POLLIN, timeoutMs)) return -1;
    ReadSome();
    return 0;
}

// Takes the first reply in the input queue and leaves requests queued for Notify. A reply with
// another serial is dropped and ends the wait with null. While nothing has arrived, it flushes
// pending output and then waits up to timeoutMs for more input.
Message* ET_StreamConnection::CanRead(int serial, int timeoutMs) {
    for (;;) {
        if (input) {
            for (int i = 0; i < input->Size(); i++) {
                auto* m = static_cast<Message*>(input->At(i));
                if (m->serial >= 0) continue;
                input->RemoveAt(i);
                if (m->serial != -serial) {
                    delete m;
                    if (gIacDebug) std::fprintf(stderr, "lost sync\n");
                    return nullptr;
                }
                return m;
            }
        }
        if (disconnected) return nullptr;
        // Pending output, possibly the request itself, must go out before a reply can come.
        DrainOutput(4000);
        if (WaitReadable(timeoutMs) < 0) {
            if (gIacDebug) std::fprintf(stderr, "CanRead: timeout\n");
            return nullptr;
        }
    }
}

// Asks the broker (receiver 1) to start the service for this session, and reads the service's port
// from the reply. It then sends "service:" followed by the formatted text to that port and throws
// its answer away. Returns 1 only when that second request was sent.
int ET_StreamConnection::SendToService(const char* service, const char* fmt, ...) {
    if (service == nullptr || fmt == nullptr) return 0;
    char start[512];
    int n = std::snprintf(start, sizeof start, "%s -s %s", service, SessionId() ? SessionId() : "");
    if (n < 0 || n >= int(sizeof start)) {
        ReportError("StreamConnection::SendToService", "service name too long");
        return 0;
    }
    char* reply = nullptr;
    int replyLength = 0;
    Request(1, "start", start, -1, &reply, &replyLength);
    if (reply == nullptr) return 0;
    int port = 0;
    int rc = 0;
    if (std::sscanf(reply, "%d", &port) == 1) {
        char text[kServiceTextMax];
        int used = std::snprintf(text, sizeof text, "%s:", service);
        va_list ap;
        va_start(ap, fmt);
        int more = used >= 0 && used < int(sizeof text) ? std::vsnprintf(text + used, sizeof text - size_t(used), fmt, ap)
                                                        : -1;
        va_end(ap);
        if (more < 0 || used + more >= int(sizeof text)) {
            // Never cut a request short: a cut text would mean something else.
            ReportError("StreamConnection::SendToService", "request to %s longer than %d bytes not sent", service,
                        kServiceTextMax - 1);
        } else {
            if (gIacDebug) std::fprintf(stderr, "[%s]\n", text);
            char* answer = nullptr;
            Request(port, text, nullptr, 0, &answer, nullptr);
            std::free(answer);
            rc = 1;
        }
    }
    std::free(reply);
    return rc;
}

void ET_StreamConnection::UnhandledRequest(int, const char*, const char*, int, char**, int*) {}

// Splits the body into a selector of at most kSelectorMax characters, ended by a space or NUL, and
// the arguments after one space. "N:request" with a leading number goes to registry entry N, and
// "name:request" goes to each service with that name. A selector without a colon goes whole to
// every service. For example, "3:enroll x" gives service 3 the request "enroll" with argument "x".
// Always returns true, so the caller deletes the message.
bool ET_StreamConnection::Dispatch2(Message* message) {
    if (message->serial < 0) {
        if (gIacDebug) std::fprintf(stderr, "StreamConnection::Dispatch2: oops: got a reply!!\n");
        return true;
    }
    const char* body = message->body.text ? message->body.text : "";
    int bodyLength = message->body.text ? message->body.size : 0;
    char selector[kSelectorMax + 1];
    int s = 0;
    while (s < kSelectorMax && s < bodyLength && body[s] != '\0' && body[s] != ' ') {
        selector[s] = body[s];
        s++;
    }
    selector[s] = '\0';
    int consumed = s;
    // A longer selector is skipped up to its end.
    while (consumed < bodyLength && body[consumed] != '\0' && body[consumed] != ' ') consumed++;
    if (consumed < bodyLength && body[consumed] == ' ') consumed++;
    const char* args = body + consumed;
    int argLength = bodyLength - consumed;

    bool handled = false;
    if (gServices) {
        char name[kSelectorMax + 1];
        std::memcpy(name, selector, size_t(s) + 1);
        char* colon = std::strchr(name, ':');
        const char* request = "";
        if (colon) {
            *colon = '\0';
            request = colon + 1;
        }
        int number = 0;
        // Only the text before the first colon is scanned, so "4:7:ProxyDeleted" goes to service 4
        // with request "7:ProxyDeleted".
        if (colon && std::sscanf(name, "%d", &number) == 1) {
            if (gIacDebug) std::fprintf(stderr, "StreamConnection::Dispatch2: dispatching by service number %d\n", number);
            // A number the registry does not hold is an unhandled request.
            if (number >= 0 && number < gServices->Size()) {
                static_cast<Service*>(gServices->At(number))->ExtCommand(message, this, request, args, argLength);
                handled = true;
            }
        } else {
            // The registry may change while requests are handled: walk by index.
            for (int i = 0; gServices && i < gServices->Size(); i++) {
                auto* service = static_cast<Service*>(gServices->At(i));
                if (colon) {
                    const char* serviceName = service->GetName();
                    if (serviceName && std::strcmp(serviceName, name) == 0) {
                        service->ExtCommand(message, this, request, args, argLength);
                        handled = true;
                    }
                } else {
                    service->ExtCommand(message, this, selector, args, argLength);
                    handled = true;
                }
            }
        }
    }
    // UnhandledRequest leaves reply null by default, and Reply then sends nothing.
    if (!handled) {
        char* reply = nullptr;
        int replyLength = -1;
        UnhandledRequest(message->sender, selector, args, argLength, &reply, &replyLength);
        Reply(message, reply, replyLength, true);
    }
    return true;
}

int GetMyPort() {
    // The broker is asked once. A failed reply leaves the cache at -1, so the next call asks
    // again.
    if (gMyPort >= 0) return gMyPort;
    char* reply = nullptr;
    if (gBroker) gBroker->Request(1, "myport", nullptr, 0, &reply, nullptr);
    if (reply == nullptr) {
        std::fprintf(stderr, "Cannot obtzin my own port number from tevlink.");
        return -1;
    }
    int port = -1;
    if (std::sscanf(reply, "%d", &port) == 1) gMyPort = port;
    std::free(reply);
    return gMyPort;
}

//---- services -------------------------------------------------------------------------------------------------------

ET_DEFINE_CLASS(Service, Dispatchable, "Libs/Foundation/impl/body/StreamConnection",
                "Libs/Foundation/impl/public/StreamConnection", 601, 135, true)
ET_DEFINE_CLASS(KeyValueAssoc, Object, "Libs/Foundation/impl/body/StreamConnection",
                "Libs/Foundation/impl/body/StreamConnection", 685, 672, false)
ET_DEFINE_CLASS(ServiceConnection, Service, "Libs/Foundation/impl/body/StreamConnection",
                "Libs/Foundation/impl/public/StreamConnection", 693, 161, true)
ET_DEFINE_CLASS(ServiceConnectionSvc, ServiceConnection, "Libs/Foundation/impl/body/StreamConnection",
                "Libs/Foundation/impl/public/StreamConnection", 835, 198, false)
ET_DEFINE_CLASS(ServiceConnectionProxy, ServiceConnection, "Libs/Foundation/impl/body/StreamConnection",
                "Libs/Foundation/impl/public/StreamConnection", 863, 209, false)
ET_DEFINE_CLASS(ProxyReference, Proxy, "Libs/Foundation/impl/body/StreamConnection",
                "Libs/Foundation/impl/public/StreamConnection", 886, 255, false)
ET_DEFINE_CLASS(Dispatchable, ET_SysEvtHandler, "Libs/Foundation/impl/body/StreamConnection",
                "Libs/Foundation/impl/public/StreamConnection", 920, 108, false)
ET_DEFINE_CLASS(Proxy, Dispatchable, "Libs/Foundation/impl/body/StreamConnection",
                "Libs/Foundation/impl/public/StreamConnection", 1030, 218, true)
ET_DEFINE_CLASS(ObjectProxy, Proxy, "Libs/Foundation/impl/body/StreamConnection",
                "Libs/Foundation/impl/public/StreamConnection", 1105, 269, true)
ET_DEFINE_CLASS(ObjectSvc, Proxy, "Libs/Foundation/impl/body/StreamConnection",
                "Libs/Foundation/impl/public/StreamConnection", 1151, 284, true)

namespace {

// Connections whose requests are being served or sent. The top one is where proxy numbers read
// from a stream are mapped and new object proxies join.
ET_OrdCollection* gStack = nullptr;

// The request bytes a service reads: the arguments without their final NUL.
void FillInput(MemoryBuf& buffer, const char* args, int length) {
    // Only the bytes before the first NUL reach the service.
    if (args && length > 0) buffer.PutBytes(args, long(strnlen(args, size_t(length))));
    buffer.Rewind();
}

}  // namespace

void ConnectionStack::Push(ServiceConnection* connection) {
    if (gStack == nullptr) gStack = new ET_OrdCollection(1);
    gStack->Add(connection);
}

// An empty stack is reported and left unchanged.
void ConnectionStack::Pop() {
    if (gStack == nullptr || gStack->Size() == 0) {
        std::fprintf(stderr, "ConnectionStack::Pop call with empty stack\n");
        return;
    }
    gStack->RemoveLast();
}

ServiceConnection* ConnectionStack::Top() {
    if (gStack == nullptr || gStack->Size() == 0) {
        std::fprintf(stderr, "ConnectionStack::Top call with empty stack\n");
        return nullptr;
    }
    return static_cast<ServiceConnection*>(gStack->Last());
}

int ConnectionStack::Depth() { return gStack ? gStack->Size() : 0; }

// One instance is reused for every reference, so each ReferenceFor overwrites what the previous
// one returned.
ProxyReference* SharedProxyReference() {
    static ProxyReference* shared = new ProxyReference;
    return shared;
}

//---- Dispatchable -----------------------------------------------------------------------------------------------------

Dispatchable::Dispatchable() : ET_SysEvtHandler(0) {}

Dispatchable::~Dispatchable() {
    delete out;
    delete outBuf;
    delete in;
    delete inBuf;
}

OStream& Dispatchable::PrintOn(OStream& os) { return os << serviceNumber; }
IStream& Dispatchable::ReadFrom(IStream& is) { return is >> serviceNumber; }

const char* Dispatchable::GetName() {
    AbstractMethod("GetName");
    return nullptr;
}

void Dispatchable::Dispatch(int, const char*, IStream&, OStream&) { AbstractMethod("Dispatch"); }

// Replaces the output stream and its buffer together. The stream refers to the buffer, so neither
// may outlive the other.
void Dispatchable::MakeOutput(int size) {
    delete out;
    delete outBuf;
    outBuf = new MemoryBuf(size);
    out = new OStream(outBuf);
}

OStream* Dispatchable::Output() {
    if (out == nullptr) MakeOutput(4096);
    return out;
}

IStream* Dispatchable::Input() {
    if (in == nullptr) {
        inBuf = new MemoryBuf(4096);
        inBuf->Rewind();
        in = new IStream(inBuf);
    }
    return in;
}

namespace {

// The selector of a request to a peer: the own name, ':' and the request.
bool ProxySelector(Dispatchable* d, const char* selector, char* text, size_t size) {
    // Fails when "name:selector" doesn't fit, and the callers then send nothing.
    const char* name = d->GetName();
    int n = std::snprintf(text, size, "%s:%s", name ? name : "", selector ? selector : "");
    return n >= 0 && size_t(n) < size;
}

}  // namespace

// Sends what was written to the output stream as the arguments of a request to receiver and waits
// for the reply. Whatever happens, it leaves a fresh output and an input that holds the reply text
// up to its first NUL, or nothing. Always returns 0.
int Dispatchable::ProxyRequest(int receiver, const char* selector) {
    Output()->Flush();
    outBuf->Rewind();
    char text[kSelectorMax + 1];
    char* reply = nullptr;
    int replyLength = 0;
    if (ProxySelector(this, selector, text, sizeof text) && gBroker)
        gBroker->Request(receiver, text, outBuf->Start(), outBuf->Size(), &reply, &replyLength);
    MakeOutput(10000);
    delete in;
    delete inBuf;
    inBuf = new MemoryBuf(4096);
    if (reply) {
        inBuf->PutBytes(reply, long(strnlen(reply, size_t(replyLength > 0 ? replyLength : 0))));
        std::free(reply);
    }
    inBuf->Rewind();
    in = new IStream(inBuf);
    return 0;
}

// Sends the written output one way and starts a fresh output. The input is left as it was.
int Dispatchable::ProxySend(int receiver, const char* selector) {
    Output()->Flush();
    outBuf->Rewind();
    char text[kSelectorMax + 1];
    if (ProxySelector(this, selector, text, sizeof text) && gBroker)
        gBroker->SendNoReply(receiver, text, outBuf->Start(), outBuf->Size());
    MakeOutput(4096);
    return 0;
}

//---- Service ------------------------------------------------------------------------------------------------------------

Service::Service(const char* text) {
    name = StrSave(text ? text : "");
    if (gServices == nullptr) gServices = new ET_OrdCollection(1);
    // The number is the registry index at the time of registration, which is what Dispatch2 looks
    // up by number.
    serviceNumber = gServices->Size();
    gServices->Add(this);
}

Service::~Service() {
    std::free(name);
    name = nullptr;
    delete attached;
    attached = nullptr;
    if (gServices) {
        gServices->RemovePtr(this);
        // The registry is deleted with its last service and made again by the next one.
        if (gServices->Size() == 0) {
            delete gServices;
            gServices = nullptr;
        }
    }
}

const char* Service::GetName() { return name; }

void Service::Dispatch(int, const char* request, IStream&, OStream&) {
    // "enroll" and "remove" are accepted and do nothing.
    if (std::strcmp(request, "enroll") == 0 || std::strcmp(request, "remove") == 0) return;
    std::fprintf(stderr, "Service::Dispatch unknown request %s\n", request);
}

void Service::Answer(Message* m, ET_StreamConnection* c, MemoryBuf& outBuffer, OStream& os) {
    os.Flush();
    outBuffer.Rewind();
    // A request answered with no output gets no reply message, so a Request waiting for one
    // returns only at its timeout.
    if (outBuffer.Size() > 0) c->Reply(m, outBuffer.Start(), outBuffer.Size());
}

// Runs Dispatch with the arguments as input and an empty output, then sends back whatever was
// written. Both buffers live only for this call.
void Service::ExtCommand(Message* m, ET_StreamConnection* c, const char* request, const char* args, int length) {
    MemoryBuf outBuffer(4096);
    OStream os(&outBuffer);
    MemoryBuf inBuffer(4096);
    FillInput(inBuffer, args, length);
    IStream is(&inBuffer);
    Dispatch(m->sender, request, is, os);
    Answer(m, c, outBuffer, os);
}

void Service::AddObject(Object* object) {
    if (object == nullptr) return;
    if (attached == nullptr) attached = new ET_Set(16);
    attached->Add(object);
}

void Service::RemoveObject(Object* object) {
    if (attached && object) attached->RemovePtr(object);
}

//---- KeyValueAssoc ------------------------------------------------------------------------------------------------------

unsigned KeyValueAssoc::Hash() const { return key ? key->Hash() : 0; }
// An entry counts as equal to its key object itself, so a set of entries can be searched with the
// served object.
bool KeyValueAssoc::IsEqual(const Object* other) const { return other == key; }

//---- ServiceConnection -------------------------------------------------------------------------------------------------

ServiceConnection::ServiceConnection(int peerPort, int peerService)
    : Service(""), peerPort(peerPort), peerService(peerService) {}

ServiceConnection::~ServiceConnection() {
    // Marking the connection deleted first makes the destructors of its proxies skip telling the
    // peer and skip removing themselves.
    deleted = 1;
    if (attached) {
        // The halves go with the connection; none tells the peer.
        while (attached->Count() > 0) {
            // Each object is taken out of the set before it is deleted, so the loop ends once the
            // set is empty.
            Object* object = attached->FirstElement();
            RemoveObject(object);
            delete object;
        }
    }
    if (servicesByObject) servicesByObject->FreeAll();
    delete servicesByObject;
    servicesByObject = nullptr;
}

// Writes what ReadFrom on the other side reads as peerPort and peerService: this process's port
// and this service's number.
OStream& ServiceConnection::PrintOn(OStream& os) { return os << GetMyPort() << ' ' << serviceNumber << '\n'; }
IStream& ServiceConnection::ReadFrom(IStream& is) { return is >> peerPort >> peerService; }

const char* ServiceConnection::GetName() {
    std::snprintf(nameText, sizeof nameText, "%d", peerService);
    return nameText;
}

void ServiceConnection::AddObject(Object* object) {
    if (object == nullptr) return;
    if (attached == nullptr) attached = new ET_Set(16);
    if (servicesByObject == nullptr) servicesByObject = new ET_Set(16);
    attached->Add(object);
    // An ObjectSvc with a served object is also indexed by that object, so FindSvcFor finds it.
    if (object->IsA()->InheritsFrom(ObjectSvc::ClassRecord())) {
        auto* svc = static_cast<ObjectSvc*>(object);
        if (svc->Served()) servicesByObject->Add(new KeyValueAssoc(svc->Served(), svc));
    }
}

void ServiceConnection::RemoveObject(Object* object) {
    if (object == nullptr || attached == nullptr) return;
    attached->RemovePtr(object);
    if (servicesByObject && object->IsA()->InheritsFrom(ObjectSvc::ClassRecord())) {
        Object* served = static_cast<ObjectSvc*>(object)->Served();
        if (served) delete servicesByObject->Remove(served);
    }
}

ObjectSvc* ServiceConnection::FindSvcFor(Object* object) {
    if (servicesByObject == nullptr || object == nullptr) return nullptr;
    auto* assoc = static_cast<KeyValueAssoc*>(servicesByObject->Find(object));
    return assoc ? static_cast<ObjectSvc*>(assoc->Value()) : nullptr;
}

ProxyReference* ServiceConnection::ReferenceFor(Object* object) {
    ObjectSvc* svc = FindSvcFor(object);
    if (svc == nullptr) return nullptr;
    ProxyReference* shared = SharedProxyReference();
    shared->referenced = svc->GetServiceNumber();
    return shared;
}

// The probe's number is its only content: Proxy equality and hashing use just serviceNumber, so
// any attached proxy with that number matches.
Proxy* ServiceConnection::FindObject(int number) {
    if (attached == nullptr) return nullptr;
    ProxyReference key;
    key.SetServiceNumber(number);
    return static_cast<Proxy*>(attached->Find(&key));
}

// A request "N:rest" goes to attached proxy N, or gets "error" when there is none; any other
// request goes to the connection's own Dispatch. For example, "7:ProxyDeleted" reaches the proxy
// numbered 7 with "ProxyDeleted".
void ServiceConnection::ExtCommand(Message* m, ET_StreamConnection* c, const char* request, const char* args,
                                   int length) {
    MemoryBuf outBuffer(4096);
    OStream os(&outBuffer);
    MemoryBuf inBuffer(4096);
    FillInput(inBuffer, args, length);
    IStream is(&inBuffer);
    int number = 0;
    const char* colon = std::strchr(request, ':');
    if (colon && std::sscanf(request, "%d:", &number) == 1) {
        if (gIacDebug) std::fprintf(stderr, "Service::ExtCommand: dispatching by service number %d\n", number);
        if (Proxy* object = FindObject(number))
            object->Dispatch(m->sender, colon + 1, is, os);
        else
            os << "error";
    } else {
        Dispatch(m->sender, request, is, os);
    }
    Answer(m, c, outBuffer, os);
}

void ServiceConnectionSvc::Dispatch(int sender, const char* request, IStream& is, OStream& os) {
    if (std::strcmp(request, "ProxyDeleted") == 0) {
        // Deleted after the current loop turn: the request is still being answered.
        if (!deleted) {
            deleted = 1;
            if (gSystem) gSystem->DeferDelete(this);
        }
        os << "Ok\n";
        return;
    }
    Service::Dispatch(sender, request, is, os);
}

ServiceConnectionProxy::~ServiceConnectionProxy() {
    deleted = 1;
    // Output is made first so that ProxyRequest has a buffer to send.
    Output();
    // Pushing itself makes this connection the current one while the request is made and its
    // answer read.
    ConnectionStack::Push(this);
    // The selector is GetName's peerService, so "N:ProxyDeleted" reaches the peer's service N.
    // There, ServiceConnectionSvc::Dispatch answers and deletes that service.
    ProxyRequest(peerPort, "ProxyDeleted");
    char* answer = nullptr;
    int length = 0;
    Input()->GetString(&answer, &length);
    if (answer) ZeroFilledFree(answer);
    ConnectionStack::Pop();
}

//---- proxies ---------------------------------------------------------------------------------------------------------

Proxy::Proxy(int number, ServiceConnection* connection) : connection(connection) { serviceNumber = number; }

unsigned Proxy::Hash() const { return unsigned(serviceNumber); }

bool Proxy::IsEqual(const Object* other) const {
    if (other == this) return true;
    if (other == nullptr || !other->IsA()->InheritsFrom(Proxy::ClassRecord())) return false;
    return static_cast<const Proxy*>(other)->serviceNumber == serviceNumber;
}

OStream& Proxy::PrintOn(OStream& os) { return os; }
IStream& Proxy::ReadFrom(IStream& is) { return is; }

const char* Proxy::GetName() {
    // Gives "peerService:number", so a request named "4:7:x" reaches service 4 on the peer and
    // then its object 7 with "x".
    std::snprintf(nameText, sizeof nameText, "%d:%d", connection ? connection->PeerService() : -1, serviceNumber);
    return nameText;
}

OStream& ProxyReference::PrintOn(OStream& os) { return os << referenced << '\n'; }
IStream& ProxyReference::ReadFrom(IStream& is) { return is >> referenced; }

// Reads a number and gives the proxy with that number in the current connection, or null.
Object* ProxyReference::ReadAndMap(IStream& is) {
    int number = -1;
    is >> number;
    // Outside a request there is no connection to map the number in.
    if (ConnectionStack::Depth() == 0) return nullptr;
    ServiceConnection* top = ConnectionStack::Top();
    return top ? top->FindObject(number) : nullptr;
}

void ObjectProxy::InitNew() {
    Proxy::InitNew();
    // A proxy made outside any request has no connection and no number.
    connection = ConnectionStack::Depth() > 0 ? ConnectionStack::Top() : nullptr;
    if (connection) {
        serviceNumber = connection->NextObjectNumber();
        connection->AddObject(this);
    }
}

ObjectProxy::~ObjectProxy() {
    // Nothing is sent when the connection is going, since it has told its peer already.
    if (connection == nullptr || connection->IsDeleted()) return;
    connection->RemoveObject(this);
    // A proxy whose peer asked for its deletion doesn't send the deletion back.
    if (peerGone) return;
    Output();
    ConnectionStack::Push(connection);
    ProxySend(connection->PeerPort(), "ProxyDeleted");
    ConnectionStack::Pop();
}

void ObjectProxy::Dispatch(int, const char* request, IStream&, OStream& os) {
    if (std::strcmp(request, "ProxyDeleted") == 0) {
        // Set before deleting itself, so the destructor sends nothing to the peer.
        peerGone = true;
        if (connection) connection->RemoveObject(this);
        delete this;
        return;
    }
    if (std::strcmp(request, "ProxyChanged") == 0) {
        ProxyChanged();
        Send(-1, 38, nullptr);
        return;
    }
    std::fprintf(stderr, "ObjectProxy::Dispatch %s", request);
    os << "error";
}

// Observes the served object, so changes and its death reach DoObserve.
ObjectSvc::ObjectSvc(int number, ServiceConnection* connection, Object* object) : Proxy(number, connection) {
    served = object;
    if (served) served->AddObserver(this);
}

ObjectSvc::~ObjectSvc() {
    if (served) served->RemoveObserver(this);
    served = nullptr;
}

// Forwards changes of the served object to the peer as "ProxyChanged". When the object dies, it
// sends "ProxyDeleted" and deletes this service; nothing is sent while the connection is being
// deleted.
void ObjectSvc::DoObserve(int id, int part, void*, Object* sender) {
    if (sender != served || served == nullptr) return;
    int peer = connection ? connection->PeerPort() : 0;
    // A connection that is going has told its peer already.
    bool tell = connection && !connection->IsDeleted();
    if (id == -1 && part == cPartSenderDied) {
        if (tell) ProxySend(peer, "ProxyDeleted");
        if (connection) connection->RemoveObject(this);
        // The served object is going: no observer to take off it.
        served = nullptr;
        delete this;
        return;
    }
    if (tell) ProxySend(peer, "ProxyChanged");
}

void ObjectSvc::Dispatch(int, const char* request, IStream&, OStream& os) {
    if (std::strcmp(request, "ProxyDeleted") == 0) {
        if (connection) connection->RemoveObject(this);
        // Deleting also takes this service off the served object's observers.
        delete this;
        return;
    }
    std::fprintf(stderr, "ObjectSvc::Dispatch %s", request);
    os << "error";
}

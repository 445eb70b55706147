#pragma once

// Messages between processes of the environment through the message broker:
// a connection carries 45-byte headers ("%d %d %d %d" of receiver, sender,
// body length and serial, NUL-filled) and bodies (selector, a space and the
// arguments, a NUL) over one stream descriptor without blocking the event
// loop. Services answer requests by name or number; proxies stand for objects
// of another process and hear of their changes and their end.

#include "Object.h"
#include "System.h"

class ET_OrdCollection;
class ET_Set;
class MemoryBuf;
class OStream;
class IStream;
class ET_StreamConnection;
class ServiceConnection;

// Size of every message header.
constexpr int kMessageHeaderSize = 45;
// The largest body a connection accepts from a peer.
constexpr int kMessageBodyMax = 16 * 1024 * 1024;

struct MessageBuffer {
    int size = 0;
    int done = 0;
    char* text = nullptr;
};

class Message : public Object {
    ET_DECLARE_CLASS(Message)
public:
    explicit Message(ProtoTag p) : Object(p) {}
    Message();
    // A negative length takes the text's length and its NUL; with copy the
    // first length bytes are copied, otherwise the text is taken over.
    Message(int receiver, int sender, int serial, char* text, int length, bool copy);
    ~Message() override;
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    OStream& PrintOn(OStream& os) override;
    IStream& ReadFrom(IStream& is) override;

    // Writes the header text into the zero-filled header buffer.
    void FormatHeader();
    // Reads the four numbers of a complete header (taken from a terminated
    // copy) and makes the body buffer; false for a header that cannot be
    // read or a body length outside 1 .. kMessageBodyMax.
    bool ParseHeader();
    // Terminates a received body that does not end in NUL.
    void TerminateBody();

    int sender = 0;
    int receiver = 0;
    int serial = 0;
    MessageBuffer header;
    MessageBuffer body;
};

class ET_StreamConnection : public ET_SysEvtHandler {
    ET_DECLARE_CLASS(ET_StreamConnection)
public:
    explicit ET_StreamConnection(ProtoTag p) : ET_SysEvtHandler(p) {}
    explicit ET_StreamConnection(int fd);
    ~ET_StreamConnection() override;

    void Notify(int kind, int number) override;     // 26
    bool IsActive(int kind) override;               // 27
    int Error(int reason) override;                 // 28
    virtual void UnhandledRequest(int sender, const char* selector, const char* args, int length, char** reply,
                                  int* replyLength);   // 29
    virtual bool Dispatch2(Message* message);       // 30

    bool Attach(int fd);
    void SetName(const char* name);
    const char* GetName() const { return name; }
    bool IsDisconnected() const { return disconnected != 0; }
    void SetDefaultSender(int sender) { defaultSender = sender; }

    int SendMessage(int receiver, int serial, const char* selector, const char* args, int length);
    void QueueMessage(Message* message);
    int SendNoReply(int receiver, const char* selector, const char* args, int length);
    // -1 disconnected, 0 not sent, 1 sent (the outs are set only when a
    // reply came; the reply text is the caller's, from malloc).
    int Request(int receiver, const char* selector, const char* args, int length, char** reply, int* replyLength);
    int Reply(Message* request, char* reply, int length, bool freeIt = false);
    int DrainOutput(int timeoutMs);
    int WaitReadable(int timeoutMs);
    Message* CanRead(int serial, int timeoutMs);
    // Asks the broker to start the service and sends the formatted request to
    // it; 1 when sent, 0 when not (no reply, a text too long).
    int SendToService(const char* service, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

    // Messages received and not yet dispatched or collected.
    int PendingInput() const;
    int NextSerial() const { return nextSerial; }
    // Bytes held for the body being read (it grows with the bytes that arrive).
    int IncomingCapacity() const { return incoming ? bodyCapacity : 0; }

private:
    void ReadSome();
    // Reads through a small stage: like CLib::Read.
    long Fetch(int fd, char* to, long n);
    static constexpr int kStageSize = 8192;
    void WriteSome();
    void Trace(const char* word, Message* m);

    Message* incoming = nullptr;
    int bodyCapacity = 0;
    char* stage = nullptr;
    int stageAt = 0;
    int stageEnd = 0;
    ET_OrdCollection* output = nullptr;
    ET_OrdCollection* input = nullptr;
    unsigned char disconnected = 0;
    int nextSerial = 100;
    int defaultSender = 0;
    char* name = nullptr;
};

void SetReplyTimeout(int ms);
int ReplyTimeout();

// The connection to the broker that proxies and GetMyPort use.
void SetBrokerConnection(ET_StreamConnection* connection);
ET_StreamConnection* BrokerConnection();
// The own port number, asked of the broker once; -1 without an answer.
int GetMyPort();
// Forgets the own port number (a new broker connection).
void ForgetMyPort();

// The service registry: the index of a service is its number.
ET_OrdCollection* ServiceRegistry();

class Dispatchable : public ET_SysEvtHandler {
    ET_DECLARE_CLASS(Dispatchable)
public:
    explicit Dispatchable(ProtoTag p) : ET_SysEvtHandler(p) {}
    Dispatchable();
    ~Dispatchable() override;

    OStream& PrintOn(OStream& os) override;
    IStream& ReadFrom(IStream& is) override;
    virtual const char* GetName();                                              // 29
    virtual void Dispatch(int sender, const char* request, IStream& in, OStream& out);   // 30

    // The output stream of requests to the peer (made on demand).
    OStream* Output();
    // The reply of the last ProxyRequest.
    IStream* Input();
    int ProxyRequest(int receiver, const char* selector);
    int ProxySend(int receiver, const char* selector);
    int GetServiceNumber() const { return serviceNumber; }
    void SetServiceNumber(int n) { serviceNumber = n; }

protected:
    void MakeOutput(int size);
    MemoryBuf* outBuf = nullptr;
    MemoryBuf* inBuf = nullptr;
    OStream* out = nullptr;
    IStream* in = nullptr;
    int serviceNumber = 0;
};

class Service : public Dispatchable {
    ET_DECLARE_CLASS(Service)
public:
    explicit Service(ProtoTag p) : Dispatchable(p) {}
    explicit Service(const char* name);
    ~Service() override;

    const char* GetName() override;                                                    // 29
    void Dispatch(int sender, const char* request, IStream& in, OStream& out) override;   // 30
    virtual void ExtCommand(Message* m, ET_StreamConnection* c, const char* request, const char* args,
                            int length);   // 31

    virtual void AddObject(Object* object);
    virtual void RemoveObject(Object* object);
    ET_Set* AttachedObjects() const { return attached; }
    bool IsDeleted() const { return deleted != 0; }

protected:
    // The argument stream and the reply after the request was handled.
    void Answer(Message* m, ET_StreamConnection* c, MemoryBuf& outBuf, OStream& out);

    char* name = nullptr;
    ET_Set* attached = nullptr;
    unsigned char deleted = 0;
};

class KeyValueAssoc : public Object {
    ET_DECLARE_CLASS(KeyValueAssoc)
public:
    explicit KeyValueAssoc(ProtoTag p) : Object(p) {}
    KeyValueAssoc(Object* key, Object* value) : key(key), value(value) {}
    unsigned Hash() const override;
    bool IsEqual(const Object* other) const override;
    Object* Key() const { return key; }
    Object* Value() const { return value; }

private:
    Object* key = nullptr;
    Object* value = nullptr;
};

class ObjectSvc;

class ServiceConnection : public Service {
    ET_DECLARE_CLASS(ServiceConnection)
public:
    explicit ServiceConnection(ProtoTag p) : Service(p) {}
    ServiceConnection(int peerPort, int peerService);
    ~ServiceConnection() override;

    OStream& PrintOn(OStream& os) override;
    IStream& ReadFrom(IStream& is) override;
    const char* GetName() override;   // 29
    void ExtCommand(Message* m, ET_StreamConnection* c, const char* request, const char* args,
                    int length) override;   // 31

    void AddObject(Object* object) override;
    void RemoveObject(Object* object) override;
    int NextObjectNumber() { return nextObject++; }
    ObjectSvc* FindSvcFor(Object* object);
    class ProxyReference* ReferenceFor(Object* object);
    // The attached proxy with that number, or null.
    class Proxy* FindObject(int number);
    int PeerPort() const { return peerPort; }
    int PeerService() const { return peerService; }

protected:
    int peerPort = 0;
    int peerService = 0;
    int nextObject = 0;
    ET_Set* servicesByObject = nullptr;
    char nameText[16] = {};
};

class ServiceConnectionSvc : public ServiceConnection {
    ET_DECLARE_CLASS(ServiceConnectionSvc)
public:
    explicit ServiceConnectionSvc(ProtoTag p) : ServiceConnection(p) {}
    ServiceConnectionSvc(int peerPort, int peerService) : ServiceConnection(peerPort, peerService) {}
    void Dispatch(int sender, const char* request, IStream& in, OStream& out) override;   // 30
};

class ServiceConnectionProxy : public ServiceConnection {
    ET_DECLARE_CLASS(ServiceConnectionProxy)
public:
    explicit ServiceConnectionProxy(ProtoTag p) : ServiceConnection(p) {}
    ServiceConnectionProxy(int peerPort, int peerService) : ServiceConnection(peerPort, peerService) {}
    ~ServiceConnectionProxy() override;
};

class Proxy : public Dispatchable {
    ET_DECLARE_CLASS(Proxy)
public:
    explicit Proxy(ProtoTag p) : Dispatchable(p) {}
    Proxy() = default;
    Proxy(int number, ServiceConnection* connection);
    unsigned Hash() const override;
    bool IsEqual(const Object* other) const override;
    OStream& PrintOn(OStream& os) override;
    IStream& ReadFrom(IStream& is) override;
    const char* GetName() override;   // 29
    ServiceConnection* Connection() const { return connection; }

protected:
    ServiceConnection* connection = nullptr;
    char nameText[32] = {};
};

class ProxyReference : public Proxy {
    ET_DECLARE_CLASS(ProxyReference)
public:
    explicit ProxyReference(ProtoTag p) : Proxy(p) {}
    ProxyReference() : Proxy(-1, nullptr) {}
    OStream& PrintOn(OStream& os) override;
    IStream& ReadFrom(IStream& is) override;
    Object* ReadAndMap(IStream& is) override;
    int referenced = -1;
};
// The shared reference of ServiceConnection::ReferenceFor.
ProxyReference* SharedProxyReference();

class ObjectProxy : public Proxy {
    ET_DECLARE_CLASS(ObjectProxy)
public:
    explicit ObjectProxy(ProtoTag p) : Proxy(p) {}
    ObjectProxy() = default;
    ~ObjectProxy() override;
    // Binds the proxy to the top connection of the stack.
    void InitNew() override;
    void Dispatch(int sender, const char* request, IStream& in, OStream& out) override;   // 30
    virtual void ProxyChanged() {}   // 31

private:
    // The owner already dropped its half: nothing to tell it.
    bool peerGone = false;
};

class ObjectSvc : public Proxy {
    ET_DECLARE_CLASS(ObjectSvc)
public:
    explicit ObjectSvc(ProtoTag p) : Proxy(p) {}
    ObjectSvc(int number, ServiceConnection* connection, Object* served);
    ~ObjectSvc() override;
    void DoObserve(int id, int part, void* arg, Object* sender) override;
    void Dispatch(int sender, const char* request, IStream& in, OStream& out) override;   // 30
    Object* Served() const { return served; }

private:
    Object* served = nullptr;
};

// The service connections whose requests are being handled, innermost last.
namespace ConnectionStack {
void Push(ServiceConnection* connection);
void Pop();
ServiceConnection* Top();
int Depth();
}  // namespace ConnectionStack

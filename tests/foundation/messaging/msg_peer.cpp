// The other process of the messaging tests: it connects to the session's
// broker, registers its services and serves them in its event loop until it
// is told "stop" or the broker goes. Prints "ready <port>" once registered.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Set.h"
#include "Stream.h"
#include "StreamBuf.h"
#include "StreamConnection.h"
#include "System.h"

namespace {

// Answers requests that no service took with "unhandled <selector>".
class PeerConnection : public ET_StreamConnection {
public:
    explicit PeerConnection(int fd) : ET_StreamConnection(fd) {}
    // The reply text is copied with strdup into heap storage, so it outlives the local string
    // built here; a request for selector "x" is answered "unhandled x".
    void UnhandledRequest(int, const char* selector, const char*, int, char** reply, int* length) override {
        std::string text = std::string("unhandled ") + selector;
        *reply = strdup(text.c_str());
        *length = -1;
    }
};

// Shared by every connection and request: "note" overwrites it without writing a reply, and
// "lastnote" sends it back as a string. It stays empty until the first note arrives.
std::string gNote;   // the arguments of the last "note"

// Raw bytes of the rest of a stream.
std::string Rest(IStream& in) {
    std::string text;
    char buffer[4096];
    long n;
    while ((n = in.Read(buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    return text;
}

class EchoService : public Service {
public:
    EchoService() : Service("echo") {}
    // Intercepts "lostsync" before the base ExtCommand sees it; every other request goes on to the
    // base.
    void ExtCommand(Message* m, ET_StreamConnection* c, const char* request, const char* args, int length) override {
        // A reply of another serial only: the asker must drop it.
        if (std::strcmp(request, "lostsync") == 0) {
            // Replies carry the negated serial of their request, as the wire tests show, so
            // shifting it by 1000 makes it answer no pending request: a request with serial 100
            // gets a reply marked -1100.
            c->SendMessage(m->sender, -(m->serial + 1000), nullptr, "stale", -1);
            return;
        }
        Service::ExtCommand(m, c, request, args, length);
    }
    // Requests are told apart by name. "echo" returns the body's raw bytes. "sum" reads two
    // integers, and any that is missing stays 0, so "3 4" gives 7. "sender" returns the asker's
    // port. "note" and "silent" write nothing.
    void Dispatch(int sender, const char* request, IStream& in, OStream& out) override {
        if (std::strcmp(request, "echo") == 0) {
            std::string text = Rest(in);
            out.Write(text.data(), long(text.size()));
        } else if (std::strcmp(request, "sum") == 0) {
            int a = 0, b = 0;
            in >> a >> b;
            out << a + b;
        } else if (std::strcmp(request, "sender") == 0) {
            out << sender;
        } else if (std::strcmp(request, "note") == 0) {
            gNote = Rest(in);
        } else if (std::strcmp(request, "lastnote") == 0) {
            out.PutString(gNote.c_str(), int(gNote.size()));
        } else if (std::strcmp(request, "silent") == 0) {
        } else if (std::strcmp(request, "stop") == 0) {
            // This makes gSystem->Run() in main return, after which the services are deleted and
            // the process exits with 0.
            gSystem->StopRun();
        } else {
            Service::Dispatch(sender, request, in, out);
        }
    }
};

class SecondService : public Service {
public:
    SecondService() : Service("second") {}
    // "who" stores its raw body in last and answers "second". "last" sends that stored body back
    // as a string.
    void Dispatch(int sender, const char* request, IStream& in, OStream& out) override {
        if (std::strcmp(request, "who") == 0) {
            last = Rest(in);
            out << "second";
        } else if (std::strcmp(request, "last") == 0) {
            out.PutString(last.c_str(), int(last.size()));
        } else {
            Service::Dispatch(sender, request, in, out);
        }
    }
    std::string last;
};

// A served object.
class Thing : public Object {};

// Holds every ThingConnection that is still alive. The constructor and destructor keep it current,
// and "count" reads it.
std::set<ServiceConnection*> gConnections;

// The owner's half of a service connection: shares things.
class ThingConnection : public ServiceConnectionSvc {
public:
    ThingConnection(int peerPort, int peerService) : ServiceConnectionSvc(peerPort, peerService) {
        gConnections.insert(this);
    }
    ~ThingConnection() override {
        gConnections.erase(this);
        for (Thing* t : things) delete t;
    }
    // "share" creates a Thing and wraps it in an ObjectSvc under the next object number. It
    // answers "<service number> <index>", and the first share on a connection gets index 0.
    void Dispatch(int sender, const char* request, IStream& in, OStream& out) override {
        int index = -1;
        if (std::strcmp(request, "share") == 0) {
            auto* thing = new Thing;
            things.push_back(thing);
            auto* svc = new ObjectSvc(NextObjectNumber(), this, thing);
            AddObject(svc);
            out << svc->GetServiceNumber() << ' ' << int(things.size() - 1);
        } else if (std::strcmp(request, "touch") == 0 && (in >> index, index >= 0) && index < int(things.size())) {
            if (things[size_t(index)]) things[size_t(index)]->Changed();
            out << "Ok";
        } else if (std::strcmp(request, "drop") == 0 && (in >> index, index >= 0) && index < int(things.size())) {
            // The slot is set to nullptr instead of being erased, so the indices of the other
            // things stay valid.
            delete things[size_t(index)];
            things[size_t(index)] = nullptr;
            out << "Ok";
        } else {
            ServiceConnectionSvc::Dispatch(sender, request, in, out);
        }
    }
    std::vector<Thing*> things;
};

class ObjectsService : public Service {
public:
    ObjectsService() : Service("objects") {}
    void Dispatch(int sender, const char* request, IStream& in, OStream& out) override {
        // The requester's port becomes the peer, and the peer service number is read from the body
        // (-1 if absent). The new connection is not deleted here and stays listed in gConnections.
        if (std::strcmp(request, "connect") == 0) {
            int peerService = -1;
            in >> peerService;
            auto* connection = new ThingConnection(sender, peerService);
            connection->PrintOn(out);
        } else if (std::strcmp(request, "count") == 0) {
            // Live connections and the object services they hold.
            int objects = 0;
            // AttachedObjects may be null; such a connection adds no objects. Two connections
            // holding three object services in all give "2 3".
            for (ServiceConnection* c : gConnections)
                if (c->AttachedObjects()) objects += c->AttachedObjects()->Count();
            out << int(gConnections.size()) << ' ' << objects;
        } else {
            Service::Dispatch(sender, request, in, out);
        }
    }
};

// Ends the loop when the broker connection is gone.
class Watch : public ET_SysEvtHandler {
public:
    explicit Watch(ET_StreamConnection* c) : c(c) {}
    // Called on each poll, so the loop stops at the first poll after the broker connection drops.
    void Notify(int, int) override {
        if (c->IsDisconnected()) gSystem->StopRun();
    }
    ET_StreamConnection* c;
};

}  // namespace

// The process exits with 1 when no broker answers. Only "echo" and "second" are registered by
// name, without waiting for a reply. The ready line is flushed because stdout is a pipe, so the
// test's Line() can read it. The connection and the watch are not deleted.
int main(int argc, char** argv) {
    ETInit(argc, argv);
    auto* connection = new PeerConnection(gSystem->ConnectTevLink("quarntevlink"));
    if (connection->IsDisconnected()) {
        std::fprintf(stderr, "msg_peer: no broker\n");
        return 1;
    }
    SetBrokerConnection(connection);
    auto* echo = new EchoService;
    auto* second = new SecondService;
    auto* objects = new ObjectsService;
    connection->SendNoReply(1, "register", "echo", -1);
    connection->SendNoReply(1, "register", "second", -1);
    int port = GetMyPort();
    std::printf("ready %d\n", port);
    std::fflush(stdout);
    auto* watch = new Watch(connection);
    gSystem->AddPollHandler(watch);
    gSystem->Run();
    delete objects;
    delete second;
    delete echo;
    return 0;
}

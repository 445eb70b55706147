// Observers of objects and delayed change notification.
//
// The observer collections and the queues of delayed changes belong in two
// process-wide ET_IdDictionary instances holding ET_OrdCollections, with an
// ET_ObjInt as nesting counter. Until those containers exist, both live in the
// stand-in stores below; the observer-collection slots (MakeObserverColl,
// GetObservers, DestroyObserverColl, SetObservers) answer null and do nothing,
// and the observable behaviour (who is notified, in which order, how delayed
// changes nest and flush) is what the containers will keep.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "ChangeMessage.h"
#include "Error.h"
#include "SnapshotIterator.h"
#include "SystemSeam.h"

ET_DEFINE_CLASS(ChangeMessage, Object, "Libs/Foundation/impl/body/Object", "Libs/Foundation/impl/body/Object",
                42, 38, false)

namespace {

struct DelayedQueue {
    int counter = 0;                         // nesting depth beyond the first DelayChanges
    std::vector<ChangeMessage*> messages;    // in the order the changes were sent
};

// Stand-in for the observer dictionary: object -> observers in insertion order.
std::unordered_map<const Object*, std::vector<Object*>>& ObserverStandIn() {
    static auto* store = new std::unordered_map<const Object*, std::vector<Object*>>;
    return *store;
}

// Stand-in for the delayed-changes dictionary.
std::unordered_map<const Object*, DelayedQueue>& DelayedStandIn() {
    static auto* store = new std::unordered_map<const Object*, DelayedQueue>;
    return *store;
}

}  // namespace

ET_OrdCollection* Object::MakeObserverColl() { return nullptr; }
ET_OrdCollection* Object::GetObservers() { return nullptr; }
void Object::DestroyObserverColl() {}
void Object::SetObservers(ET_OrdCollection*) {}

int Object::ObserverCount() const {
    if (!HasObservers())
        return 0;
    auto& store = ObserverStandIn();
    auto it = store.find(this);
    return it == store.end() ? 0 : int(it->second.size());
}

Iterator* Object::ObserverIterator() {
    std::vector<Object*> observers;
    if (HasObservers()) {
        auto& store = ObserverStandIn();
        auto it = store.find(this);
        if (it != store.end())
            observers = it->second;
    }
    return MakeSnapshotIterator(std::move(observers));
}

void Object::AddObserver(Object* observer) {
    if (observer == nullptr)
        return;
    auto& list = ObserverStandIn()[this];
    if (HasObservers() && std::find(list.begin(), list.end(), observer) != list.end()) {
        if (SystemDebugMode())
            Warning("AddObserver", "duplicate in observers");
        return;
    }
    flags |= cObjHasObservers;
    list.push_back(observer);
}

Object* Object::RemoveObserver(Object* observer) {
    if (!HasObservers())
        return nullptr;
    auto& store = ObserverStandIn();
    auto it = store.find(this);
    if (it == store.end())
        return nullptr;
    auto& list = it->second;
    auto pos = std::find(list.begin(), list.end(), observer);
    if (pos == list.end())
        return nullptr;
    list.erase(pos);
    if (list.empty()) {
        flags &= ~unsigned(cObjHasObservers);
        store.erase(it);
    }
    return observer;
}

void Object::Send(int id, int part, void* arg) {
    if (!HasObservers())
        return;
    if (flags & cObjChangesDelayed) {
        auto& queues = DelayedStandIn();
        auto q = queues.find(this);
        if (q == queues.end()) {
            if (SystemDebugMode())
                Warning("Send", "No collection for change messages, %s", ClassName() ? ClassName() : "?");
            q = queues.emplace(this, DelayedQueue()).first;
        }
        q->second.messages.push_back(new ChangeMessage(arg, part, id));
        return;
    }
    auto& store = ObserverStandIn();
    auto it = store.find(this);
    if (it == store.end())
        return;
    // Observers may add or remove observers while being notified: walk a copy.
    std::vector<Object*> observers = it->second;
    for (Object* o : observers)
        o->DoObserve(id, part, arg, this);
}

void Object::DelayChanges() {
    flags |= cObjChangesDelayed;
    auto& queues = DelayedStandIn();
    auto q = queues.find(this);
    if (q != queues.end())
        q->second.counter++;
    else
        queues.emplace(this, DelayedQueue());
}

void Object::FlushChanges() {
    auto& queues = DelayedStandIn();
    auto q = queues.find(this);
    if (q == queues.end())
        return;
    if (q->second.counter > 0) {
        q->second.counter--;
        return;
    }
    flags &= ~unsigned(cObjChangesDelayed);
    std::vector<ChangeMessage*> messages = std::move(q->second.messages);
    queues.erase(q);
    for (ChangeMessage* m : messages)
        Send(m->Id(), m->Part(), m->Arg());
    for (ChangeMessage* m : messages)
        delete m;
}

Object::~Object() {
    if (flags & cObjHasObservers) {
        flags &= ~unsigned(cObjHasObservers);
        auto& store = ObserverStandIn();
        auto it = store.find(this);
        if (it != store.end()) {
            std::vector<Object*> observers = std::move(it->second);
            store.erase(it);
            for (Object* o : observers)
                o->DoObserve(-1, cPartSenderDied, nullptr, this);
        }
    }
    // A queue left behind would be found by the next object at this address.
    auto& queues = DelayedStandIn();
    auto q = queues.find(this);
    if (q != queues.end()) {
        std::vector<ChangeMessage*> messages = std::move(q->second.messages);
        queues.erase(q);
        for (ChangeMessage* m : messages)
            delete m;
    }
}

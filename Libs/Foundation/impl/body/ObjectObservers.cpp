// Observers of objects and delayed change notification.
//
// Two process-wide identity dictionaries, made on first use and never
// deleted: object -> its observers (an ET_OrdCollection), and object -> its
// queue of delayed changes (an ET_OrdCollection whose first element is an
// ET_ObjInt nesting counter, followed by ChangeMessages in the order the
// changes were sent).
#include "ChangeMessage.h"
#include "Dictionary.h"
#include "Error.h"
#include "ObjInt.h"
#include "OrdColl.h"
#include "Members.h"
#include "SystemSeam.h"

ET_DEFINE_CLASS(ChangeMessage, Object, "Libs/Foundation/impl/body/Object", "Libs/Foundation/impl/body/Object",
                42, 38, false)

namespace {

// Plain pointers, constant-initialised: safe to test at any time, also while
// the static initialisers of other files run.
ET_IdDictionary* gObservers = nullptr;
ET_IdDictionary* gDelayed = nullptr;

const char* NameOf(const Object* o) {
    const char* name = o->ClassName();
    return name ? name : "?";
}

// The object's observer collection, without the debug-mode complaints of
// GetObservers: for the questions that expect "none" as an ordinary answer.
ET_OrdCollection* ObserversOf(const Object* o) {
    if (gObservers == nullptr)
        return nullptr;
    return static_cast<ET_OrdCollection*>(gObservers->AtKey(const_cast<Object*>(o)));
}

ET_OrdCollection* QueueOf(const Object* o) {
    if (gDelayed == nullptr)
        return nullptr;
    return static_cast<ET_OrdCollection*>(gDelayed->AtKey(const_cast<Object*>(o)));
}

// Every queue starts with its counter, also one that Send has to make, so
// that FlushChanges never takes a queued change for the counter.
ET_OrdCollection* NewQueue() {
    auto* queue = new ET_OrdCollection(1);
    queue->Add(new ET_ObjInt(0));
    return queue;
}

ET_ObjInt* CounterOf(ET_OrdCollection* queue) { return static_cast<ET_ObjInt*>(queue->First()); }

// Takes the object's queue out of the dictionary and hands it over.
ET_OrdCollection* TakeQueue(Object* o) {
    Object* queue = nullptr;
    if (gDelayed && gDelayed->RemoveKey(o, &queue))
        return static_cast<ET_OrdCollection*>(queue);
    return nullptr;
}

void DeleteQueue(ET_OrdCollection* queue) {
    queue->FreeAll();   // the counter and the messages
    delete queue;
}

}  // namespace

ET_Collection* const* ObserverDictionaryPlace() { return reinterpret_cast<ET_Collection* const*>(&gObservers); }
ET_Collection* const* DelayedChangesDictionaryPlace() { return reinterpret_cast<ET_Collection* const*>(&gDelayed); }

ET_OrdCollection* Object::MakeObserverColl() {
    if (gObservers == nullptr)
        gObservers = new ET_IdDictionary(70);
    if (ET_OrdCollection* existing = ObserversOf(this)) {
        if (SystemDebugMode())
            Warning("MakeObserverColl", "there are already Observers for %s", NameOf(this));
        return existing;
    }
    auto* observers = new ET_OrdCollection(1);
    gObservers->PutAtKey(observers, this);
    return observers;
}

ET_OrdCollection* Object::GetObservers() {
    if (gObservers == nullptr) {
        if (SystemDebugMode())
            Warning("GetObservers", "without SetObserver");
        return nullptr;
    }
    ET_OrdCollection* observers = ObserversOf(this);
    if (observers == nullptr && SystemDebugMode())
        Warning("GetObservers", "observers == 0 in GetObservers for %s", NameOf(this));
    return observers;
}

void Object::DestroyObserverColl() {
    if (gObservers == nullptr) {
        if (SystemDebugMode())
            Warning("DestroyObserverColl", "Observer == 0");
        return;
    }
    Object* observers = nullptr;
    gObservers->RemoveKey(this, &observers);
    if (observers == nullptr) {
        if (SystemDebugMode())
            Warning("DestroyObserverColl", "0 in DestroyObserverColl() for %s", NameOf(this));
        return;
    }
    delete observers;
}

void Object::SetObservers(ET_OrdCollection* observers) {
    DestroyObserverColl();
    if (observers == nullptr)
        return;
    if (gObservers == nullptr)
        gObservers = new ET_IdDictionary(70);
    gObservers->PutAtKey(observers, this);
    // An entry lives exactly as long as the mark: the destructor removes only
    // marked objects' entries, and an unmarked one would outlive its object.
    flags |= cObjHasObservers;
}

int Object::ObserverCount() const {
    ET_OrdCollection* observers = HasObservers() ? ObserversOf(this) : nullptr;
    return observers ? observers->Count() : 0;
}

Iterator* Object::ObserverIterator() {
    ET_OrdCollection* observers = HasObservers() ? ObserversOf(this) : nullptr;
    if (observers == nullptr)
        return new EmptyIterator;
    return observers->MakeIterator(true);
}

void Object::AddObserver(Object* observer) {
    if (observer == nullptr)
        return;
    ET_OrdCollection* observers = HasObservers() ? GetObservers() : nullptr;
    if (observers) {
        if (observers->FastIndexOfPtr(observer) >= 0) {
            if (SystemDebugMode())
                Warning("AddObserver", "duplicate in observers");
            return;
        }
        observers->Add(observer);
        return;
    }
    flags |= cObjHasObservers;
    MakeObserverColl()->Add(observer);
}

Object* Object::RemoveObserver(Object* observer) {
    if (!HasObservers() || observer == nullptr)
        return nullptr;
    ET_OrdCollection* observers = GetObservers();
    if (observers == nullptr)
        return nullptr;
    Object* removed = observers->RemovePtr(observer);
    if (observers->IsEmpty()) {
        flags &= ~unsigned(cObjHasObservers);
        DestroyObserverColl();
    }
    return removed;
}

void Object::Send(int id, int part, void* arg) {
    if (!HasObservers())
        return;
    if (flags & cObjChangesDelayed) {
        if (gDelayed == nullptr) {
            if (SystemDebugMode())
                Error("Send", "DelayedChanges still 0");
            return;
        }
        ET_OrdCollection* queue = QueueOf(this);
        if (queue == nullptr) {
            if (SystemDebugMode())
                Warning("Send", "No collection for change messages, %s", NameOf(this));
            queue = NewQueue();
            gDelayed->PutAtKey(queue, this);
        }
        queue->Add(new ChangeMessage(arg, part, id));
        return;
    }
    ET_OrdCollection* observers = GetObservers();
    if (observers == nullptr)
        return;
    // The collection's own iterator follows observers added or removed while
    // they are told, and answers null once the collection is gone.
    Iter next(observers->MakeIterator(true));
    while (Object* observer = next())
        observer->DoObserve(id, part, arg, this);
}

void Object::DelayChanges() {
    flags |= cObjChangesDelayed;
    if (gDelayed == nullptr)
        gDelayed = new ET_IdDictionary(16);
    if (ET_OrdCollection* queue = QueueOf(this))
        CounterOf(queue)->Increment();
    else
        gDelayed->PutAtKey(NewQueue(), this);
}

void Object::FlushChanges() {
    ET_OrdCollection* queue = QueueOf(this);
    if (queue == nullptr)
        return;
    ET_ObjInt* counter = CounterOf(queue);
    if (counter->Value() > 0) {
        counter->Decrement();
        return;
    }
    flags &= ~unsigned(cObjChangesDelayed);
    // Out of the dictionary before the delivery: an observer that delays this
    // object's changes again gets a queue of its own.
    TakeQueue(this);
    for (int i = 1; i < queue->Count(); i++) {
        auto* change = static_cast<ChangeMessage*>(queue->At(i));
        Send(change->Id(), change->Part(), change->Arg());
    }
    DeleteQueue(queue);
}

Object::~Object() {
    if (flags & cObjHasObservers) {
        flags &= ~unsigned(cObjHasObservers);
        if (ET_OrdCollection* observers = GetObservers()) {
            {
                Iter next(observers->MakeIterator(true));
                while (Object* observer = next())
                    observer->DoObserve(-1, cPartSenderDied, nullptr, this);
            }
            DestroyObserverColl();
        }
    }
    // A queue left behind would be delivered to the next object made at this
    // address. Only a marked object has one: the mark is set before a queue is
    // made and cleared only once the queue is out of the dictionary.
    if (flags & cObjChangesDelayed)
        if (ET_OrdCollection* queue = TakeQueue(this))
            DeleteQueue(queue);
}

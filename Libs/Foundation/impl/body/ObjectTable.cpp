// The table of live objects. No program makes one; while none exists every
// lookup reports the object as present and iterations end at once.
#include "ObjectTable.h"

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "CLib.h"
#include "ClassManager.h"
#include "MathUtils.h"

ET_DEFINE_CLASS(ET_ObjectTable, Object, "Libs/Foundation/impl/body/ObjectTable",
                "Libs/Foundation/impl/public/ObjectTable", 26, 38, false)

namespace {

// Open-addressed array of live objects with linear probing; a null slot is empty, and a null
// gTable means no table exists, which every member below checks first.
Object** gTable = nullptr;
int gCapacity = 0;
int gCount = 0;
// Number of ObjectTableIterators alive at once; the deferred lists are drained only when it falls
// back to zero.
int gIterationDepth = 0;
bool gNoTable = false;
ET_ObjectTable* gInstance = nullptr;
std::vector<Object*>* gDeferredAdds = nullptr;
std::vector<Object*>* gDeferredRemoves = nullptr;

// Home slot is the address divided by 4, modulo the capacity: with capacity 7, address 4096 gives
// 1024 % 7 = 2.
int HomeSlot(const void* address) {
    return int((reinterpret_cast<std::uintptr_t>(address) / 4) % std::uintptr_t(gCapacity));
}

}  // namespace

ET_ObjectTable::ET_ObjectTable() : Object(0) {
    // Any value of NO_OBJECT_TABLE, even an empty one, sets gNoTable, and this happens on every
    // construction.
    gNoTable = CLib::Getenv("NO_OBJECT_TABLE") != nullptr;
    if (gInstance) {
        // A second table would replace the first one's slots under its feet.
        Error("ObjectTable", "only one instance of ObjectTable");
        return;
    }
    gInstance = this;
    // Only the first table allocates; CAlloc zero-fills, so each slot starts empty and gCount
    // starts at 0.
    if (gTable == nullptr) {
        gCapacity = NextPrime(10000);
        gTable = static_cast<Object**>(CLib::CAlloc(gCapacity, long(sizeof(Object*))));
        gCount = 0;
    }
}

ET_ObjectTable::~ET_ObjectTable() {
    delete gDeferredAdds;
    gDeferredAdds = nullptr;
    delete gDeferredRemoves;
    gDeferredRemoves = nullptr;
    if (gInstance == this)
        gInstance = nullptr;
}

bool ET_ObjectTable::Exists() { return gTable != nullptr; }
int ET_ObjectTable::Count() { return gCount; }
int ET_ObjectTable::Capacity() { return gCapacity; }

// Probes forward from the home slot, wrapping at the end, and stops at the object's own slot or
// the first empty one, so the answer is where the object is or would go; after a full lap with
// neither, it returns the home slot.
int ET_ObjectTable::Index(const void* address) {
    if (gTable == nullptr)
        return 0;
    int i = HomeSlot(address);
    for (int steps = 0; steps < gCapacity; steps++) {
        if (gTable[i] == nullptr || gTable[i] == address)
            return i;
        i = (i + 1) % gCapacity;
    }
    return i;
}

// With no table every address counts as present, but a null address never does.
bool ET_ObjectTable::Contains(const void* address) {
    if (gTable == nullptr)
        return true;
    return gTable[Index(address)] == address && address != nullptr;
}

// Integer division: capacity 13 gives 39 / 4 = 9, so nine entries count as three quarters full.
bool ET_ObjectTable::ThreeQuartersFull() { return gCount >= (gCapacity * 3) / 4; }

// Answers false for null, for an object already present, and when the probe ends on an occupied
// slot, which happens only in a full table.
bool ET_ObjectTable::Insert(Object* object) {
    if (gTable == nullptr || object == nullptr)
        return false;
    int i = Index(object);
    if (gTable[i] == object)
        return false;
    if (gTable[i] != nullptr)
        return false;   // full
    gTable[i] = object;
    gCount++;
    return true;
}

bool ET_ObjectTable::Remove(Object* object) {
    if (gTable == nullptr || object == nullptr)
        return false;
    int i = Index(object);
    if (gTable[i] != object)
        return false;
    // An empty slot in the middle would cut the probe run of later entries, so each entry after
    // the hole is lifted out and put back at its probe position, possibly the hole, until an empty
    // slot ends the run.
    gTable[i] = nullptr;
    gCount--;
    // Move every entry of the run behind the hole that is not at its place.
    for (int j = (i + 1) % gCapacity; gTable[j] != nullptr; j = (j + 1) % gCapacity) {
        Object* o = gTable[j];
        gTable[j] = nullptr;
        gTable[Index(o)] = o;
    }
    return true;
}

void ET_ObjectTable::AddHook(Object*) {}
void ET_ObjectTable::RemoveHook(Object*) {}

// NextPrime sets the new capacity from n; the new array is zero-filled and gCount restarts at 0,
// and each old entry is handed to AddHook before the old array is freed.
void ET_ObjectTable::Resize(int n) {
    if (gTable == nullptr)
        return;
    Object** old = gTable;
    int oldCapacity = gCapacity;
    gCapacity = NextPrime(n);
    gTable = static_cast<Object**>(CLib::CAlloc(gCapacity, long(sizeof(Object*))));
    gCount = 0;
    for (int i = 0; i < oldCapacity; i++)
        if (old[i])
            AddHook(old[i]);
    CLib::Free(old);
}

// Every class the manager lists restarts at zero, then each occupied slot adds one to its object's
// class; markedOnly skips objects whose IsInstance is false.
void ET_ObjectTable::CountInstances(bool markedOnly) {
    if (gTable == nullptr)
        return;
    ET_OrdCollection* list = ET_ClassManager::Instance()->Classes();
    for (int i = 0; list && i < list->Count(); i++)
        static_cast<ET_Class*>(list->At(i))->ClearInstanceCount();
    for (int i = 0; i < gCapacity; i++) {
        Object* o = gTable[i];
        if (o == nullptr || (markedOnly && !o->IsInstance()))
            continue;
        if (ET_Class* cl = o->IsA())
            cl->IncrInstanceCount();
    }
}

void ET_ObjectTable::PrintClassName(const Object* object) {
    if (object == nullptr)
        return;
    if (Contains(object))
        std::fprintf(stderr, "%s\n", object->ClassName() ? object->ClassName() : "?");
}

ObjectTableIterator::ObjectTableIterator(ET_Class* cl, bool exact) : cl(cl), exact(exact) { gIterationDepth++; }

// When the outermost iterator ends, deferred additions go to AddHook before deferred removals go
// to RemoveHook, and both lists are freed.
ObjectTableIterator::~ObjectTableIterator() {
    if (--gIterationDepth == 0) {
        if (gDeferredAdds) {
            for (Object* o : *gDeferredAdds) ET_ObjectTable::AddHook(o);
            delete gDeferredAdds;
            gDeferredAdds = nullptr;
        }
        if (gDeferredRemoves) {
            for (Object* o : *gDeferredRemoves) ET_ObjectTable::RemoveHook(o);
            delete gDeferredRemoves;
            gDeferredRemoves = nullptr;
        }
    }
}

// Resumes at pos; a null cl matches every object, exact demands that very class, and otherwise
// subclasses match too. Answers null once past the last slot.
Object* ObjectTableIterator::operator()() {
    if (gTable == nullptr)
        return nullptr;
    while (pos < gCapacity) {
        Object* o = gTable[pos++];
        if (o == nullptr)
            continue;
        if (cl == nullptr)
            return o;
        ET_Class* oc = o->IsA();
        if (exact ? oc == cl : (oc && oc->InheritsFrom(cl)))
            return o;
    }
    return nullptr;
}

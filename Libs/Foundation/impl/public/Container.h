#pragma once

#include <cstddef>
#include <vector>

#include "Class.h"
#include "ObjectMemory.h"

class ET_Container;
class ET_Collection;

// ---------------------------------------------------------------------------
// Iterators
//
// A container hands out iterators through MakeIterator. Tracked iterators sit
// on one process-wide ring while they walk, and their container carries the
// active-iterator mark (bit 0 of its flags); a container that changes walks
// the ring and tells its own iterators, so a walk in progress neither repeats
// nor skips an element and never reads freed storage.
// ---------------------------------------------------------------------------

class IteratorBase {
public:
    virtual ~IteratorBase();
    // The next element, null at the end.
    virtual Object* operator()();
    virtual void Reset();
};

class Iterator : public IteratorBase {
public:
    static void* operator new(std::size_t size) { return ZeroFilledAlloc(size); }
    static void operator delete(void* block) { ZeroFilledFree(block); }

    Iterator() = default;
    Iterator(const Iterator&) = delete;
    Iterator& operator=(const Iterator&) = delete;
    ~Iterator() override;

    // Terminates the walk; the next call starts a new one.
    void Reset() override;
    // Gives the iterator back: deletes it, or puts it into its class's pool.
    virtual void Recycle();
    virtual ET_Container* GetContainer();
    // The container is going away: the iterator answers null from now on.
    virtual void Detach();
    // Notifications of the index-based collections (nothing for the others).
    virtual void Rewind() {}
    virtual void InsertedAt(int index) {}
    virtual void RemovedAt(int index) {}

    // Starts a walk: joins the ring through the container. Answers whether
    // the iterator may go on (false when it has no container).
    bool Activate();
    // Ends a walk: leaves the ring through the container.
    void Terminate();
    bool IsActive() const { return active && !terminated; }
    bool IsTerminated() const { return terminated != 0; }
    bool HasStarted() const { return active != 0; }

    // Ring links (the pool links through next).
    Iterator* NextOnRing() const { return next; }

    // The sentinel that heads the ring of active iterators.
    static Iterator* Ring();
    static void ChainIn(Iterator* it, Iterator* sentinel);
    static void ChainOut(Iterator* it);

protected:
    friend class IteratorPool;
    unsigned char active = 0;
    unsigned char terminated = 0;
    Iterator* next = nullptr;
    Iterator* prev = nullptr;
};

// Keeps released iterators of one class for reuse (max 0 = no limit).
class IteratorPool : public ZeroFilled {
public:
    explicit IteratorPool(int max = 0) : max(max) {}
    ~IteratorPool() { Clear(); }
    IteratorPool(const IteratorPool&) = delete;
    IteratorPool& operator=(const IteratorPool&) = delete;

    // The most recently pooled iterator with fresh marks and links, or null.
    Iterator* Get();
    // Pools the iterator, or deletes it when the pool is full.
    void Put(Iterator* it);
    void Clear();
    int Count() const { return count; }

private:
    Iterator* first = nullptr;
    int count = 0;
    int max = 0;
};

// Yields nothing; for code that must hand out an iterator over nothing.
class EmptyIterator : public Iterator {
public:
    EmptyIterator() = default;
    Object* operator()() override { return nullptr; }
    void Reset() override {}
};

// Scoped handle of an iterator: recycles it when it goes.
class Iter {
public:
    explicit Iter(ET_Container* container, bool forward = true);
    explicit Iter(Iterator* it) : it(it) {}
    ~Iter();
    Iter(const Iter&) = delete;
    Iter& operator=(const Iter&) = delete;

    Object* operator()();
    void Reset();
    // Aims the handle at another container (the old iterator is recycled).
    void Aim(ET_Container* container, bool forward = true);
    Iterator* Get() const { return it; }

private:
    Iterator* it = nullptr;
};

// Walks the ring of active iterators and answers those of one container.
class ActiveIteratorWalker {
public:
    explicit ActiveIteratorWalker(ET_Container* container);
    Iterator* operator()();

private:
    Iterator* pos;
    ET_Container* container;
};

// ---------------------------------------------------------------------------
// Element adaptors handed to hashed and sorted containers.
// ---------------------------------------------------------------------------

using EqualFunc = bool (*)(const Object* stored, const Object* key);
using HashFunc = unsigned (*)(const Object* key);
// qsort-style: pointers to two slots holding Object pointers.
using SlotCompareFunc = int (*)(const void* a, const void* b);

bool ObjEqual(const Object* stored, const Object* key);
unsigned ObjHash(const Object* key);
int ObjCompare(const Object* a, const Object* b);
bool PtrEqual(const Object* stored, const Object* key);
unsigned PtrHash(const Object* key);
// Compares two slots by Object::Compare. A null slot sorts after every
// element and equal to another null, so the order stays a consistent one.
int ObjPtrCompare(const void* a, const void* b);

// Counts the container walks of Hash and IsEqual in progress: a container
// that holds itself, directly or deeper, would otherwise recurse without end.
// Past kMaxNesting nested walks Hash answers 0 and IsEqual false.
class ContainerWalk {
public:
    static constexpr int kMaxNesting = 200;
    ContainerWalk();
    ~ContainerWalk();
    ContainerWalk(const ContainerWalk&) = delete;
    ContainerWalk& operator=(const ContainerWalk&) = delete;
    bool TooDeep() const;
};

// ---------------------------------------------------------------------------
// ET_Container: abstract root of the containers. Holds references to Objects
// it never owns; only FreeAll deletes elements.
// ---------------------------------------------------------------------------

// Bit 0 of a container's flags: at least one of its iterators is on the ring.
constexpr unsigned cContainerActiveIterators = cObjFlagBit0;

class ET_Container : public Object {
    ET_DECLARE_CLASS(ET_Container)
public:
    ET_Container() = default;
    explicit ET_Container(ProtoTag p) : Object(p) {}
    ET_Container(const ET_Container&) = delete;
    ET_Container& operator=(const ET_Container&) = delete;
    ~ET_Container() override;

    unsigned Hash() const override;
    bool IsEqual(const Object* other) const override;
    // The Object part, the count and a blank.
    OStream& PrintOn(OStream& os) override;
    IStream& ReadFrom(IStream& is) override;
    void InitNew() override;
    void InspectorString(char* buffer, int length) const override;
    int ItemCount() const override;

    virtual int Size() const;                              // 26
    virtual Iterator* MakeIterator(bool forward = true);   // 27
    virtual Object* FirstElement();                        // 28
    virtual Object* Find(Object* x);                       // 29
    virtual Object* FindPtr(Object* x);                    // 30
    virtual int OccurrencesOf(Object* x);                  // 31
    virtual int OccurrencesOfPtr(Object* x);               // 32

    // Called by a tracked iterator when it starts and ends a walk.
    void IteratorActivates(Iterator* it);
    void IteratorTerminates(Iterator* it);

    bool IsEmpty() const { return count <= 0; }
    bool Contains(Object* x) { return Find(x) != nullptr; }
    bool ContainsPtr(Object* x) { return FindPtr(x) != nullptr; }
    Iterator* MakeReversedIterator() { return MakeIterator(false); }
    int Count() const { return count; }

    // Warning "argument is a null pointer" at method when x is null.
    bool CheckNullArgument(const char* method, const Object* x) const;
    bool HasActiveIterators() const { return TestBit0(); }
    // Warning "there are active iterators" at method when there are.
    bool CheckActiveIterators(const char* method) const;
    // True (the check failed) when cl is null or some element is not of cl.
    bool assertclass(ET_Class* cl);

protected:
    // Calls f(it) for every iterator of this container on the ring. They are
    // gathered first: f may take other iterators off the ring (an iterator
    // that drops one of its own over another container), and an iterator
    // taken off is pooled, its link then leading into the pool.
    template <class F>
    void ForEachActiveIterator(F f) {
        if (!HasActiveIterators()) return;
        std::vector<Iterator*> mine;
        Iterator* sentinel = Iterator::Ring();
        for (Iterator* it = sentinel->NextOnRing(); it && it != sentinel; it = it->NextOnRing())
            if (it->GetContainer() == this) mine.push_back(it);
        for (Iterator* it : mine) f(it);
    }
    // A new empty container of this container's class (the prototype's
    // plain clone plus InitNew, so it has storage of its own).
    ET_Container* NewOfMyClass() const;
    void SetActiveIteratorMark(bool on) { SetFlagTo(cContainerActiveIterators, on); }
    // Sends the container-changed notification when someone observes us.
    void NotifyChanged() {
        if (HasObservers()) Send(-1, cPartChanged, nullptr);
    }

    int count = 0;
};

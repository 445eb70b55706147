#pragma once

#include "SeqColl.h"

// One link of an ET_ObjList: the element between its neighbours. The sentinel
// of a list is a link without value.
class ET_ObjLink : public Object {
    ET_DECLARE_CLASS(ET_ObjLink)
public:
    // A sentinel linked to itself.
    ET_ObjLink() : next(this), prev(this) {}
    // A link holding value, linked in just before the given link.
    ET_ObjLink(Object* value, ET_ObjLink* before);
    explicit ET_ObjLink(ProtoTag p) : Object(p), next(this), prev(this) {}
    ~ET_ObjLink() override;

    // The value's FreeAll and deletion; the value becomes null.
    void FreeAll() override;
    void FreeValue() { FreeAll(); }

    Object* Value() const { return value; }
    void SetValue(Object* v) { value = v; }
    ET_ObjLink* Next() const { return next; }
    ET_ObjLink* Prev() const { return prev; }

private:
    friend class ET_ObjList;
    ET_ObjLink* next = nullptr;
    ET_ObjLink* prev = nullptr;
    Object* value = nullptr;
};

// The linked-list sequence: links on a circular doubly linked list with a
// sentinel. Insertion and removal at a link move nothing else; iterators
// hold links, and a removed link's iterators step off it first.
class ET_ObjList : public ET_SeqCollection {
    ET_DECLARE_CLASS(ET_ObjList)
public:
    ET_ObjList();
    explicit ET_ObjList(ProtoTag p);
    ~ET_ObjList() override;

    void FreeAll() override;
    void InitNew() override;
    Iterator* MakeIterator(bool forward = true) override;
    void Empty(int capacity) override;
    Object* primAddAt(Object* x, int i) override;
    Object* primRemoveAt(int i) override;
    Object* primPutAt(Object* x, int i) override;
    Object* primAt(int i) override;
    Object* primIndexOf(Object* x, int offset, int* position) override;
    Object* primIndexOfPtr(Object* x, int offset, int* position) override;
    Object* AddRelative(Object* x, bool byEquality, int after, Object* ref) override;
    Object* RemoveRelative(Object* x, bool byEquality, int delta) override;
    virtual ET_ObjLink* MakeLink(Object* value, ET_ObjLink* before);   // 76
    virtual void DeleteLink(ET_ObjLink* link);                          // 77

    // The link at position i (the sentinel for i = count).
    ET_ObjLink* LinkAt(int i) const;
    // The first link whose value equals x (is x), with its position; null when none.
    ET_ObjLink* FindLink(Object* x, int* position) const;
    ET_ObjLink* FindLinkPtr(Object* x, int* position) const;
    // The link n steps after (before, for n < 0) link.
    static ET_ObjLink* LinkFrom(ET_ObjLink* link, int n);
    void InsertLink(Object* x, ET_ObjLink* before);
    void RemoveLink(ET_ObjLink* link);
    bool HasSentinel() const { return head != nullptr; }
    // The sentinel (a prototype gets its own on first use).
    ET_ObjLink* Head() const {
        if (!head) head = new ET_ObjLink();
        return head;
    }

private:
    void DeleteAllLinks(bool freeValues);
    mutable ET_ObjLink* head = nullptr;
};

// The list iterators: current is the link delivered last (the sentinel at
// the start of a walk). Not pooled.
class ObjListIterBase : public Iterator {
public:
    ~ObjListIterBase() override;
    Object* operator()() override;
    void Reset() override;
    ET_Container* GetContainer() override { return list; }
    void Detach() override;

    // The list removes (or empties) links under walking iterators.
    void LinkRemoved(ET_ObjLink* link);
    void ListEmptied(ET_ObjLink* sentinel) { current = sentinel; }

protected:
    ObjListIterBase(ET_ObjList* list, bool forward) : list(list), forward(forward) {}
    ET_ObjList* list = nullptr;
    ET_ObjLink* current = nullptr;
    bool forward;
};

class ObjListIter : public ObjListIterBase {
public:
    explicit ObjListIter(ET_ObjList* list) : ObjListIterBase(list, true) {}
};

class RevObjListIter : public ObjListIterBase {
public:
    explicit RevObjListIter(ET_ObjList* list) : ObjListIterBase(list, false) {}
};

// ET_ObjLink, ET_ObjList and the list iterators.
#include "ObjList.h"

#include <vector>

#include "Error.h"
#include "ObjectMemory.h"

ET_DEFINE_CLASS(ET_ObjLink, Object, "Libs/Foundation/impl/body/CONTAINER/ObjList",
                "Libs/Foundation/impl/public/ObjList", __LINE__, 7, false)
ET_DEFINE_CLASS(ET_ObjList, ET_SeqCollection, "Libs/Foundation/impl/body/CONTAINER/ObjList",
                "Libs/Foundation/impl/public/ObjList", __LINE__, 36, false)

namespace {

// The value offset places from link (found at position p, null when none),
// its position into *position; null (and -1) when there is no link or that
// place lies outside the count elements.
Object* ValueRelativeTo(ET_ObjLink* link, int p, int offset, int count, int* position) {
    // With p 2, offset -1 and count 5, the value at position 1 is returned.
    if (link && p + offset >= 0 && p + offset < count) {
        if (position) *position = p + offset;
        return ET_ObjList::LinkFrom(link, offset)->Value();
    }
    if (position) *position = -1;
    return nullptr;
}

}  // namespace

// ---- ET_ObjLink -------------------------------------------------------------

ET_ObjLink::ET_ObjLink(Object* v, ET_ObjLink* before) : value(v) {
    // The new link splices itself in just before `before`, which must already be in a ring with a
    // valid prev.
    next = before;
    prev = before->prev;
    prev->next = this;
    before->prev = this;
}

ET_ObjLink::~ET_ObjLink() = default;

void ET_ObjLink::FreeAll() {
    Object* v = value;
    // The value is cleared before it is freed, so a re-entrant call on this link finds nothing to
    // free.
    value = nullptr;
    if (v) {
        v->FreeAll();
        delete v;
    }
}

// ---- ET_ObjList -------------------------------------------------------------

ET_ObjList::ET_ObjList() : head(new ET_ObjLink()) {}

// A prototype's storage is given back without its destructor: it holds no link.
ET_ObjList::ET_ObjList(ProtoTag p) : ET_SeqCollection(p) {}

ET_ObjList::~ET_ObjList() {
    // Only the links go; the values are not freed.
    DeleteAllLinks(false);
    delete head;
    head = nullptr;
}

void ET_ObjList::InitNew() {
    ET_SeqCollection::InitNew();
    // A clone is made fresh from the factory: any sentinel here is its own.
    DeleteAllLinks(false);
    Head();
}

Iterator* ET_ObjList::MakeIterator(bool forward) {
    // The reverse iterator is also built from this list.
    if (forward) return new ObjListIter(this);
    return new RevObjListIter(this);
}

ET_ObjLink* ET_ObjList::MakeLink(Object* value, ET_ObjLink* before) { return new ET_ObjLink(value, before); }

void ET_ObjList::DeleteLink(ET_ObjLink* link) { delete link; }

// Positions are counted from the first link; the walk starts from the nearer
// end of the list, and i >= count is the sentinel.
ET_ObjLink* ET_ObjList::LinkAt(int i) const {
    ET_ObjLink* const head = Head();
    // Any i outside 0..count-1 yields the sentinel, which primAddAt uses to append when i equals
    // count.
    if (i >= count || i < 0) return head;
    ET_ObjLink* link;
    if (i <= count / 2) {
        link = head->next;
        while (i-- > 0) link = link->next;
    } else {
        link = head->prev;
        // With count 10 and i 7, the walk starts from the last link (index 9) and steps back
        // twice.
        for (int k = count - 1; k > i; k--) link = link->prev;
    }
    return link;
}

ET_ObjLink* ET_ObjList::FindLink(Object* x, int* position) const {
    if (position) *position = -1;
    if (!head) return nullptr;   // a prototype: nothing to find
    int p = 0;
    for (ET_ObjLink* link = head->next; link != head; link = link->next, p++)
        if (link->value && link->value->IsEqual(x)) {
            if (position) *position = p;
            return link;
        }
    if (position) *position = -1;
    return nullptr;
}

ET_ObjLink* ET_ObjList::FindLinkPtr(Object* x, int* position) const {
    if (position) *position = -1;
    if (!head) return nullptr;
    int p = 0;
    for (ET_ObjLink* link = head->next; link != head; link = link->next, p++)
        if (link->value == x) {
            if (position) *position = p;
            return link;
        }
    if (position) *position = -1;
    return nullptr;
}

ET_ObjLink* ET_ObjList::LinkFrom(ET_ObjLink* link, int n) {
    // There is no range check: a large n passes through the sentinel and around the ring.
    for (; n > 0; n--) link = link->next;
    for (; n < 0; n++) link = link->prev;
    return link;
}

void ET_ObjList::InsertLink(Object* x, ET_ObjLink* before) {
    MakeLink(x, before);
    // count rises here, but RemoveLink does not lower it, so every remover decrements count
    // itself.
    count++;
    NotifyChanged();
}

void ET_ObjList::RemoveLink(ET_ObjLink* link) {
    ET_ObjLink* const head = Head();
    if (link == nullptr || link == head) return;
    // Iterators are told before the unlink, while the link's neighbors are still reachable through
    // it.
    ForEachActiveIterator([link](Iterator* it) { static_cast<ObjListIterBase*>(it)->LinkRemoved(link); });
    link->prev->next = link->next;
    link->next->prev = link->prev;
    DeleteLink(link);
}

Object* ET_ObjList::primAddAt(Object* x, int i) {
    // An out-of-range i returns x to show it was not added; i equal to count appends.
    if (i < 0 || i > count) return x;
    InsertLink(x, LinkAt(i));
    return nullptr;
}

Object* ET_ObjList::primRemoveAt(int i) {
    if (i < 0 || i >= count) return nullptr;
    ET_ObjLink* link = LinkAt(i);
    Object* e = link->value;
    RemoveLink(link);
    count--;
    NotifyChanged();
    return e;
}

Object* ET_ObjList::primPutAt(Object* x, int i) {
    // Out of range hands x back; otherwise it returns the replaced value.
    if (i < 0 || i >= count) return x;
    ET_ObjLink* link = LinkAt(i);
    Object* old = link->value;
    link->value = x;
    NotifyChanged();
    return old;
}

Object* ET_ObjList::primAt(int i) { return i >= 0 && i < count ? LinkAt(i)->value : nullptr; }

Object* ET_ObjList::primIndexOf(Object* x, int offset, int* position) {
    int p;
    ET_ObjLink* link = FindLink(x, &p);
    return ValueRelativeTo(link, p, offset, count, position);
}

Object* ET_ObjList::primIndexOfPtr(Object* x, int offset, int* position) {
    int p;
    ET_ObjLink* link = FindLinkPtr(x, &p);
    return ValueRelativeTo(link, p, offset, count, position);
}

Object* ET_ObjList::AddRelative(Object* x, bool byEquality, int after, Object* ref) {
    int p;
    ET_ObjLink* link = byEquality ? FindLink(ref, &p) : FindLinkPtr(ref, &p);
    // after 0 inserts before ref and 1 right after it. With ref at position 4 of 5, after 1
    // reaches the sentinel and appends. An unknown ref returns x.
    if (!link || p + after < 0 || p + after > count) return x;
    InsertLink(x, LinkFrom(link, after));
    return nullptr;
}

Object* ET_ObjList::RemoveRelative(Object* x, bool byEquality, int delta) {
    int p;
    ET_ObjLink* link = byEquality ? FindLink(x, &p) : FindLinkPtr(x, &p);
    // delta 0 removes the matched link itself, and delta 1 removes the one after it.
    if (!link || p + delta < 0 || p + delta >= count) return nullptr;
    ET_ObjLink* target = LinkFrom(link, delta);
    Object* e = target->value;
    RemoveLink(target);
    count--;
    NotifyChanged();
    return e;
}

// The links are unhooked from the list before anything is deleted, so that
// a value's FreeAll that reaches back into this list finds it empty.
void ET_ObjList::DeleteAllLinks(bool freeValues) {
    if (head == nullptr) return;
    ET_ObjLink* const sentinel = head;
    ET_ObjLink* link = sentinel->next;
    sentinel->next = sentinel->prev = sentinel;
    count = 0;
    // Iterators learn the list is empty before any link is deleted.
    ForEachActiveIterator([sentinel](Iterator* it) { static_cast<ObjListIterBase*>(it)->ListEmptied(sentinel); });
    while (link != sentinel) {
        ET_ObjLink* next = link->next;
        // FreeValue frees the link's value.
        if (freeValues) link->FreeValue();
        DeleteLink(link);
        link = next;
    }
}

// The capacity hint is ignored; a list has none.
void ET_ObjList::Empty(int) { DeleteAllLinks(false); }

void ET_ObjList::FreeAll() { DeleteAllLinks(true); }

// ---- iterators ----------------------------------------------------------------

ObjListIterBase::~ObjListIterBase() { Terminate(); }

// The first call starts at the sentinel; each call moves one link. The walk ends at the first link
// whose value is null.
Object* ObjListIterBase::operator()() {
    if (!active) {
        if (!Activate()) return nullptr;
        // A list that never had a sentinel (a prototype) has nothing to walk.
        current = list && list->HasSentinel() ? list->Head() : nullptr;
        if (!current) {
            Terminate();
            return nullptr;
        }
    }
    if (terminated || !list || !current) return nullptr;
    current = forward ? current->Next() : current->Prev();
    if (current->Value()) return current->Value();
    Terminate();
    return nullptr;
}

void ObjListIterBase::Reset() {
    Iterator::Reset();
    current = nullptr;
}

void ObjListIterBase::Detach() {
    // Dropping the list and position makes any later call return null.
    list = nullptr;
    current = nullptr;
    Iterator::Detach();
}

void ObjListIterBase::LinkRemoved(ET_ObjLink* link) {
    // The iterator backs up to the neighbor it has already passed, so its next step lands on what
    // followed the removed link.
    if (current == link) current = forward ? link->Prev() : link->Next();
}

// Iterators, the ring of active iterators and the iterator pools.

#include "Container.h"
#include "Error.h"

IteratorBase::~IteratorBase() = default;

Object* IteratorBase::operator()()
{
    ReportAbstractMethod("IteratorBase::operator()");
    return nullptr;
}

void IteratorBase::Reset()
{
    ReportAbstractMethod("IteratorBase::Reset");
}

Iterator* Iterator::Ring()
{
    // Made on first use, so it exists before any iterator joins the ring,
    // whatever order the static initialisers run in. Never destroyed: an
    // iterator may still leave the ring during static destruction.
    static Iterator* sentinel = [] {
        // The sentinel links to itself, so an empty ring is one whose next and prev point back at
        // the sentinel.
        Iterator* s = new EmptyIterator;
        s->next = s;
        s->prev = s;
        return s;
    }();
    return sentinel;
}

Iterator::~Iterator()
{
    // An iterator still active when destroyed reports an error, so Terminate must come first.
    if (IsActive())
        ReportError("Iterator::~Iterator", "is active");
}

void Iterator::Reset()
{
    // Terminate takes the iterator off its container's books; clearing both flags then lets the
    // next call activate it afresh.
    Terminate();
    active = 0;
    terminated = 0;
}

void Iterator::Recycle()
{
    delete this;
}

ET_Container* Iterator::GetContainer()
{
    ReportAbstractMethod("Iterator::GetContainer");
    return nullptr;
}

void Iterator::Detach()
{
    // Marks the iterator finished without calling its container, so a later Activate returns
    // false.
    active = 1;
    terminated = 1;
}

bool Iterator::Activate()
{
    // Only the first call registers with the container; without a container the iterator ends at
    // once with a warning. The result says whether iteration may go on.
    if (!active) {
        active = 1;
        ET_Container* c = GetContainer();
        if (c) {
            c->IteratorActivates(this);
        } else {
            terminated = 1;
            ReportWarning("Iterator::Activate", "GetContainer is 0");
        }
    }
    return !terminated;
}

void Iterator::Terminate()
{
    // Only an active iterator is reported to its container; both flags are set either way.
    if (IsActive()) {
        ET_Container* c = GetContainer();
        if (c) c->IteratorTerminates(this);
    }
    active = 1;
    terminated = 1;
}

void Iterator::ChainIn(Iterator* it, Iterator* sentinel)
{
    // An iterator that is already linked is refused; otherwise it is appended just before the
    // sentinel, at the ring's end.
    if (it->prev || it->next) {
        ReportError("Iterator::ChainIn", "prev or next != NULL");
        return;
    }
    Iterator* last = sentinel->prev;
    it->next = sentinel;
    it->prev = last;
    last->next = it;
    sentinel->prev = it;
}

void Iterator::ChainOut(Iterator* it)
{
    if (!it->prev || !it->next) {
        ReportError("Iterator::ChainOut", "next or prev inconsistent");
        return;
    }
    it->prev->next = it->next;
    it->next->prev = it->prev;
    // The links are nulled so ChainIn will accept the iterator again.
    it->next = nullptr;
    it->prev = nullptr;
}

// ---- IteratorPool ---------------------------------------------------------

Iterator* IteratorPool::Get()
{
    // The pool is a singly linked list through next; a taken iterator comes back with flags and
    // links cleared, ready to activate.
    Iterator* it = first;
    if (!it) return nullptr;
    first = it->next;
    count--;
    it->active = 0;
    it->terminated = 0;
    it->next = nullptr;
    it->prev = nullptr;
    return it;
}

void IteratorPool::Put(Iterator* it)
{
    if (!it) return;
    // max 0 means no limit; past the limit the iterator is deleted instead of kept.
    if (max != 0 && count >= max) {
        delete it;
        return;
    }
    it->next = first;
    it->prev = nullptr;
    first = it;
    count++;
}

void IteratorPool::Clear()
{
    while (first) {
        Iterator* it = first;
        first = it->next;
        it->next = nullptr;
        delete it;
    }
    count = 0;
}

// ---- Iter -----------------------------------------------------------------

Iter::Iter(ET_Container* container, bool forward)
    : it(container ? container->MakeIterator(forward) : nullptr)
{
}

Iter::~Iter()
{
    // Iter owns its iterator and hands it back through Recycle, both here and in Aim.
    if (it) it->Recycle();
}

Object* Iter::operator()()
{
    return it ? (*it)() : nullptr;
}

void Iter::Reset()
{
    if (it) it->Reset();
}

void Iter::Aim(ET_Container* container, bool forward)
{
    if (it) it->Recycle();
    it = container ? container->MakeIterator(forward) : nullptr;
}

// ---- ActiveIteratorWalker -------------------------------------------------

ActiveIteratorWalker::ActiveIteratorWalker(ET_Container* container)
    : pos(Iterator::Ring()), container(container)
{
}

Iterator* ActiveIteratorWalker::operator()()
{
    Iterator* sentinel = Iterator::Ring();
    // Each call resumes from the last position and returns the next ring member on this container;
    // at the sentinel or a null link it stops at the sentinel, so the next call starts a fresh
    // pass.
    for (;;) {
        pos = pos->NextOnRing();
        if (!pos || pos == sentinel) {
            pos = sentinel;
            return nullptr;
        }
        if (pos->GetContainer() == container) return pos;
    }
}

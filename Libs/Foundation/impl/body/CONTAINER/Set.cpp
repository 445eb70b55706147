// ET_Set, ET_IdSet and the pooled set iterator.

#include <vector>

#include "Error.h"
#include "Set.h"

ET_DEFINE_CLASS(ET_Set, ET_Collection, "Libs/Foundation/impl/body/CONTAINER/Set",
                "Libs/Foundation/impl/public/Set", __LINE__, 11, false)
ET_DEFINE_CLASS(ET_IdSet, ET_Set, "Libs/Foundation/impl/body/CONTAINER/Set",
                "Libs/Foundation/impl/public/Set", __LINE__, 52, false)

// ---- ET_Set ---------------------------------------------------------------

ET_Set::ET_Set(int capacity)
{
    // The table gets this set, ObjEqual and ObjHash, and a pointer to count, which the set and
    // table share.
    InitTable(capacity);
}

ET_Set::~ET_Set()
{
    delete table;
    table = nullptr;
}

void ET_Set::InitTable(int capacity)
{
    // Any previous table is deleted before the new one takes its place.
    delete table;
    table = new ET_RobustHashTable(this, capacity, ObjEqual, ObjHash, &count);
}

void ET_Set::InitNew()
{
    ET_Collection::InitNew();
    // count is zeroed before a new table of 16 gets a pointer to it.
    count = 0;
    InitTable(16);
}

int ET_Set::Size() const
{
    // Reports the table's capacity, not the number of elements held.
    return table ? table->Capacity() : 0;
}

Iterator* ET_Set::MakeIterator(bool)
{
    // The forward flag is ignored; a set is walked in its table's order.
    return MakeSetIter(this);
}

SetIter* ET_Set::MakeSetIter(ET_Set* set)
{
    return SetIter::Make(set);
}

Object* ET_Set::Find(Object* x)
{
    if (CheckNullArgument("Find", x)) return nullptr;
    return table->Find(x, true);
}

Object* ET_Set::FindPtr(Object* x)
{
    if (CheckNullArgument("FindPtr", x)) return nullptr;
    return table->Find(x, false);
}

int ET_Set::OccurrencesOf(Object* x)
{
    // Gives at most 1, since Find reports a single match.
    return Find(x) ? 1 : 0;
}

int ET_Set::OccurrencesOfPtr(Object* x)
{
    return FindPtr(x) ? 1 : 0;
}

Object* ET_Set::Add(Object* x)
{
    if (CheckNullArgument("Add", x)) return nullptr;
    Object* r = table->Add(x);
    // NotifyChanged runs only when the table's Add returns null.
    if (!r) NotifyChanged();
    return r;
}

Object* ET_Set::Remove(Object* x)
{
    if (CheckNullArgument("Remove", x)) return nullptr;
    Object* r = table->Remove(x, true);
    if (r) NotifyChanged();
    return r;
}

Object* ET_Set::RemovePtr(Object* x)
{
    if (CheckNullArgument("RemovePtr", x)) return nullptr;
    Object* r = table->Remove(x, false);
    if (r) NotifyChanged();
    return r;
}

void ET_Set::Empty(int capacity)
{
    // Active iterators save their place before the table empties, then reposition; with the table
    // now empty, ResetPosition sends each to the start.
    bool walking = HasActiveIterators();
    if (walking) SavePositions(-1);
    table->Empty(capacity);
    if (walking) ResetPositions();
}

void ET_Set::FreeAll()
{
    bool walking = HasActiveIterators();
    if (walking) SavePositions(-1);
    // Take the elements out of the table before deleting any of them, so a
    // destructor that reaches back into this set (a Remove by equality
    // compares with the elements stored) meets no element already deleted.
    std::vector<Object*> elements;
    elements.reserve(size_t(count > 0 ? count : 0));
    int pos = table->StartIndex();
    while (Object* e = table->NextIndex(&pos)) elements.push_back(e);
    table->Empty(16);
    if (walking) ResetPositions();
    for (Object* e : elements) {
        // Each element frees its own contents before it is deleted.
        e->FreeAll();
        delete e;
    }
}

void ET_Set::SavePositions(int index)
{
    // The cast assumes every active iterator of this set is a SetIter.
    ForEachActiveIterator([index](Iterator* it) { static_cast<SetIter*>(it)->SavePosition(index); });
}

void ET_Set::ResetPositions()
{
    ForEachActiveIterator([](Iterator* it) { static_cast<SetIter*>(it)->ResetPosition(); });
}

// ---- ET_IdSet -------------------------------------------------------------

ET_IdSet::ET_IdSet(int capacity) : ET_Set(NoTable{})
{
    // The NoTable base constructor builds no table, so only the identity table made here exists.
    InitTable(capacity);
}

ET_IdSet::~ET_IdSet() = default;

void ET_IdSet::InitTable(int capacity)
{
    delete table;
    table = new ET_RobustHashTable(this, capacity, PtrEqual, PtrHash, &count);
}

void ET_IdSet::InitNew()
{
    // Calls ET_Collection::InitNew rather than ET_Set::InitNew, so a single table with PtrEqual
    // and PtrHash is built.
    ET_Collection::InitNew();
    count = 0;
    InitTable(16);
}

// ---- SetIter --------------------------------------------------------------

IteratorPool* SetIter::Pool()
{
    // Created on first use and kept for the life of the program.
    static IteratorPool* pool = new IteratorPool(32);
    return pool;
}

SetIter* SetIter::Make(ET_Set* set)
{
    // A pooled iterator is reused, pointed at set with its table, position and saved key cleared;
    // an empty pool means a new SetIter.
    SetIter* it = static_cast<SetIter*>(Pool()->Get());
    if (!it) return new SetIter(set);
    it->set = set;
    it->table = nullptr;
    it->position = 0;
    it->saved = nullptr;
    return it;
}

SetIter::~SetIter()
{
    Terminate();
}

void SetIter::Recycle()
{
    // Terminated before it goes back to the pool.
    Terminate();
    Pool()->Put(this);
}

void SetIter::Reset()
{
    // The next call activates again and fetches the set's current table.
    Terminate();
    active = 0;
    terminated = 0;
    position = 0;
    saved = nullptr;
}

void SetIter::Detach()
{
    set = nullptr;
    table = nullptr;
    Iterator::Detach();
}

Object* SetIter::operator()()
{
    if (!active) {
        // The first call activates and fetches the table, starting at its start index.
        if (!Activate()) return nullptr;
        table = set->Table();
        position = table ? table->StartIndex() : 0;
    }
    if (terminated) return nullptr;
    if (!table) {
        Terminate();
        return nullptr;
    }
    Object* e = table->NextIndex(&position);
    // Running off the end terminates the walk, so later calls return null at once.
    if (!e) Terminate();
    return e;
}

void SetIter::SavePosition(int index)
{
    if (!IsActive() || !table) {
        ReportError("SetIter::SavePosition", "this is not active");
        return;
    }
    // When the iterator sits on the given index it saves the key before it through PrevIndex;
    // otherwise the key at its position.
    if (position == index)
        saved = table->PrevIndex(&position);
    else
        saved = table->KeyAt(position);
}

void SetIter::ResetPosition()
{
    if (!IsActive() || !table) {
        ReportError("SetIter::ResetPosition", "this is not active");
        saved = nullptr;
        return;
    }
    // After the set was emptied the saved element is gone (and may already be
    // deleted): go back to the list head instead of looking it up, so the
    // position never falls outside the link array.
    int p = -1;
    // The lookup is by identity, so the walk resumes at the same object.
    if (saved && table->Count() > 0) p = table->IndexOf(saved, false);
    position = p >= 0 ? p : table->StartIndex();
    saved = nullptr;
}

// MultiSet, its groups, its table and its iterators.
#include "MultiSet.h"

#include <vector>

#include "Error.h"

ET_DEFINE_CLASS(EqualsOrdColl, FastOrdCollection, "Libs/Foundation/impl/body/CONTAINER/MultiSet",
                "Libs/Foundation/impl/public/MultiSet", __LINE__, 11, false)
ET_DEFINE_CLASS(DirectAccHashTable, ET_RobustHashTable, "Libs/Foundation/impl/body/CONTAINER/MultiSet",
                "Libs/Foundation/impl/public/MultiSet", __LINE__, 22, false)
ET_DEFINE_CLASS(MultiSet, ET_Set, "Libs/Foundation/impl/body/CONTAINER/MultiSet",
                "Libs/Foundation/impl/public/MultiSet", __LINE__, 40, false)

// ---- EqualsOrdColl, DirectAccHashTable ----------------------------------------

EqualsOrdColl::~EqualsOrdColl() = default;

unsigned EqualsOrdColl::Hash() const {
    // A group hashes and compares as its first element, so it sits in the slot its elements hash
    // to and matches any of them; an empty group hashes to 0 and equals nothing.
    Object* first = Count() > 0 ? Items()[0] : nullptr;
    return first ? first->Hash() : 0;
}

bool EqualsOrdColl::IsEqual(const Object* x) const {
    Object* first = Count() > 0 ? Items()[0] : nullptr;
    return first && first->IsEqual(x);
}

DirectAccHashTable::~DirectAccHashTable() = default;

void DirectAccHashTable::RemoveAtAndNotify(int index) {
    RemoveAt(index);
    NotifyChanged();
}

// ---- MultiSet -------------------------------------------------------------------

MultiSet::MultiSet(int capacity) : ET_Set(NoTable{}) { InitTable(capacity); }

MultiSet::~MultiSet() {
    for (Object* g : groups) delete g;
    groups.clear();
}

void MultiSet::InitTable(int capacity) {
    delete table;
    // The table counts its slots; the bag counts the elements itself.
    table = new DirectAccHashTable(this, capacity, ObjEqual, ObjHash, nullptr);
    count = 0;
}

Iterator* MultiSet::MakeIterator(bool) { return new MultiSetIter(this); }

Object* MultiSet::Add(Object* x) {
    if (CheckNullArgument("Add", x)) return nullptr;
    // Each table slot holds either one element or an EqualsOrdColl group of equal elements.
    int i = table->IndexOf(x, true);
    if (i < 0) {
        table->Add(x);
    } else {
        Object* o = table->KeyAt(i);
        if (IsGroup(o)) {
            EqualsOrdColl* group = static_cast<EqualsOrdColl*>(o);
            // A pointer already in the bag is refused and returned; nullptr means x was added.
            if (group->FindPtr(x)) return x;
            group->Add(x);
        } else {
            if (o == x) return x;
            // A second equal element turns the slot into a group holding the old element first, so
            // the group keeps the slot's hash; the group replaces the element in slot i and is
            // recorded in groups as owned by the bag.
            EqualsOrdColl* group = new EqualsOrdColl();
            group->Add(o);
            group->Add(x);
            BagTable()->PutDirect(group, i);
            groups.insert(group);
            groupsMade++;
        }
    }
    // count is the number of elements, not of slots.
    count++;
    adds++;
    NotifyChanged();
    return nullptr;
}

Object* MultiSet::Remove(Object* x) {
    if (CheckNullArgument("Remove", x)) return nullptr;
    int i = table->IndexOf(x, true);
    if (i < 0) return nullptr;
    Object* o = table->KeyAt(i);
    Object* e;
    if (!IsGroup(o)) {
        BagTable()->RemoveAtAndNotify(i);
        e = o;
    } else {
        EqualsOrdColl* group = static_cast<EqualsOrdColl*>(o);
        // If a group's only element is removed, the group leaves the table and is deleted;
        // otherwise the most recently added element is taken, so a group can be left holding one
        // element.
        e = group->Count() == 1 ? DissolveGroup(group, i) : group->RemoveLast();
    }
    return Removed(e);
}

Object* MultiSet::RemovePtr(Object* x) {
    if (CheckNullArgument("RemovePtr", x)) return nullptr;
    int i = table->IndexOf(x, true);
    if (i < 0) return nullptr;
    Object* o = table->KeyAt(i);
    Object* e;
    if (!IsGroup(o)) {
        // Only the identical object is removed; an equal one at another address is left.
        if (o != x) return nullptr;
        BagTable()->RemoveAtAndNotify(i);
        e = o;
    } else {
        EqualsOrdColl* group = static_cast<EqualsOrdColl*>(o);
        if (group->Count() == 1) {
            if (group->At(0) != x) return nullptr;
            e = DissolveGroup(group, i);
        } else {
            // A null result means x is not in the group, and the bag is left unchanged.
            e = group->RemovePtr(x);
            if (!e) return nullptr;
        }
    }
    return Removed(e);
}

Object* MultiSet::DissolveGroup(EqualsOrdColl* group, int i) {
    // The slot is cleared before the group is deleted, so the table never holds a deleted group.
    BagTable()->RemoveAtAndNotify(i);
    Object* e = group->RemoveLast();
    groups.erase(group);
    delete group;
    groupsDissolved++;
    return e;
}

Object* MultiSet::Removed(Object* e) {
    count--;
    removes++;
    NotifyChanged();
    return e;
}

Object* MultiSet::Find(Object* x) {
    if (CheckNullArgument("Find", x)) return nullptr;
    Object* o = table->Find(x, true);
    // For a group, the most recently added equal element is returned.
    return IsGroup(o) ? static_cast<EqualsOrdColl*>(o)->Last() : o;
}

Object* MultiSet::FindPtr(Object* x) {
    if (CheckNullArgument("FindPtr", x)) return nullptr;
    Object* o = table->Find(x, true);
    // The slot is found by equality, then the identical pointer is searched for inside the group.
    if (IsGroup(o)) return static_cast<EqualsOrdColl*>(o)->FindPtr(x);
    return o == x ? o : nullptr;
}

int MultiSet::OccurrencesOf(Object* x) {
    if (CheckNullArgument("Find", x)) return 0;
    Object* o = table->Find(x, true);
    if (!o) return 0;
    // The occurrence count is the group size, or 1 for a single element.
    return IsGroup(o) ? static_cast<EqualsOrdColl*>(o)->Count() : 1;
}

// Since Add refuses a pointer already present, this is 0 or 1.
int MultiSet::OccurrencesOfPtr(Object* x) { return FindPtr(x) ? 1 : 0; }

bool MultiSet::RemoveAllEquals(Object* x, ET_Collection* into) {
    if (CheckNullArgument("RemoveAllEquals", x)) return false;
    // The whole slot leaves the table at once; its elements are optionally copied into into, and a
    // group is deleted.
    Object* o = table->Remove(x, true);
    if (!o) return false;
    if (IsGroup(o)) {
        EqualsOrdColl* group = static_cast<EqualsOrdColl*>(o);
        if (into) into->AddAll(group);
        count -= group->Count();
        groups.erase(group);
        delete group;
    } else {
        if (into) into->Add(o);
        count--;
    }
    NotifyChanged();
    return true;
}

Iterator* MultiSet::MakeAllEqualsIterator(Object* x) {
    if (CheckNullArgument("MakeAllEqualsIterator", x)) return nullptr;
    Object* o = table->Find(x, true);
    // There are three outcomes: an empty iterator, the group's own iterator, or one that yields
    // the single element once.
    if (!o) return new EmptyIterator();
    if (IsGroup(o)) return static_cast<EqualsOrdColl*>(o)->MakeIterator(true);
    return new AllEqualsIterator(o);
}

EqualsOrdColl* MultiSet::GetAllEquals(Object* x, Object** first) {
    if (CheckNullArgument("GetAllEquals", x)) return nullptr;
    Object* o = table->Find(x, true);
    if (!o) return nullptr;
    if (IsGroup(o)) {
        EqualsOrdColl* group = static_cast<EqualsOrdColl*>(o);
        if (first) *first = group->First();
        return group;
    }
    // Without a group only first is set and nullptr returned, so a null result alone does not mean
    // x is absent.
    if (first) *first = o;
    return nullptr;
}

bool MultiSet::FindAllEquals(Object* x, ET_Collection* into) {
    if (CheckNullArgument("FindAllEquals", x)) return false;
    Object* o = table->Find(x, true);
    if (!o) return false;
    // into may be null to test presence only.
    if (into) {
        if (IsGroup(o))
            into->AddAll(static_cast<EqualsOrdColl*>(o));
        else
            into->Add(o);
    }
    return true;
}

// The slot objects leave the table (and walking iterators are moved off
// them) before the caller deletes any: nothing reads a deleted group.
std::vector<Object*> MultiSet::TakeAll(int capacity) {
    bool walking = HasActiveIterators();
    // Iterators record where they are before the table is emptied; afterwards ResetPosition finds
    // the table at count 0 and sends each back to the start.
    if (walking) SavePositions(-1);
    std::vector<Object*> taken;
    int pos = table->StartIndex();
    while (Object* o = table->NextIndex(&pos)) taken.push_back(o);
    table->Empty(capacity);
    count = 0;
    if (walking) ResetPositions();
    return taken;
}

void MultiSet::Empty(int capacity) {
    TakeAll(capacity);
    // Groups are deleted only after TakeAll has emptied the table and moved iterators off them.
    for (Object* g : groups) delete g;
    groups.clear();
}

void MultiSet::FreeAll() {
    std::vector<Object*> taken = TakeAll(16);
    // The groups are among the taken objects and are deleted by the loop, so the set is only
    // cleared.
    groups.clear();
    for (Object* o : taken) {
        // Each slot object, element or group, gets FreeAll before it is deleted.
        o->FreeAll();
        delete o;
    }
}

void MultiSet::SavePositions(int index) {
    ForEachActiveIterator([index](Iterator* it) { static_cast<MultiSetIter*>(it)->SavePosition(index); });
}

void MultiSet::ResetPositions() {
    ForEachActiveIterator([](Iterator* it) { static_cast<MultiSetIter*>(it)->ResetPosition(); });
}

void MultiSet::ResetStatistics() { adds = removes = groupsMade = groupsDissolved = 0; }

int MultiSet::GetStatistics(int* a, int* r, int* made, int* dissolved) const {
    if (a) *a = adds;
    if (r) *r = removes;
    if (made) *made = groupsMade;
    if (dissolved) *dissolved = groupsDissolved;
    // The out pointers may be null; the return value is the number of dissolved groups.
    return groupsDissolved;
}

// ---- iterators ------------------------------------------------------------------

MultiSetIter::~MultiSetIter() {
    Terminate();
    DropGroupIterator();
}

void MultiSetIter::DropGroupIterator() {
    if (group) group->Recycle();
    group = nullptr;
}

Object* MultiSetIter::operator()() {
    if (!active) {
        if (!Activate()) return nullptr;
        // Activation is lazy: the first call binds the bag's table and starts before slot 0.
        table = bag ? bag->BagTable() : nullptr;
        position = table ? table->StartIndex() : 0;
        group = nullptr;
    }
    if (terminated) return nullptr;
    if (!table) {
        Terminate();
        return nullptr;
    }
    // Inside a group, its iterator supplies elements until it runs out; then the walk moves on to
    // the next slot.
    if (group) {
        if (Object* e = (*group)()) return e;
        DropGroupIterator();
    }
    Object* o = table->NextIndex(&position);
    if (!o) {
        Terminate();
        return nullptr;
    }
    if (!MultiSet::IsGroup(o)) return o;
    // A group slot starts a nested iterator on that group and yields its first element.
    group = static_cast<EqualsOrdColl*>(o)->MakeIterator(true);
    return (*group)();
}

void MultiSetIter::Reset() {
    Terminate();
    active = 0;
    terminated = 0;
    // position is set again from StartIndex on the next activation.
    position = 0;
    saved = nullptr;
    DropGroupIterator();
    savedGroup = nullptr;
}

void MultiSetIter::Detach() {
    // Dropping bag and table makes the next call terminate.
    bag = nullptr;
    table = nullptr;
    Iterator::Detach();
}

void MultiSetIter::SavePosition(int index) {
    if (!IsActive() || !table) {
        ReportError("MultiSetIter::SavePosition", "this is not active");
        return;
    }
    // If the iterator sits on the slot being changed, it backs up to the previous occupied slot
    // and forgets its group; otherwise it remembers its slot object and group iterator.
    if (position == index) {
        saved = table->PrevIndex(&position);
        savedGroup = nullptr;
    } else {
        saved = table->KeyAt(position);
        savedGroup = group;
    }
}

// After the bag was emptied the saved slot object is gone (and may be
// deleted): the walk goes back to the list head instead of looking it up.
void MultiSetIter::ResetPosition() {
    if (!IsActive() || !table) {
        ReportError("MultiSetIter::ResetPosition", "this is not active");
        saved = nullptr;
        savedGroup = nullptr;
        return;
    }
    int p = -1;
    // The saved object is looked up again only while the table still has entries; otherwise, or if
    // it is not found, the walk restarts from the beginning.
    if (saved && table->Count() > 0) p = table->IndexOf(saved, false);
    if (p >= 0) {
        position = p;
        // A current group iterator other than the saved one is recycled before the saved one is
        // restored.
        if (group != savedGroup) DropGroupIterator();
        group = savedGroup;
    } else {
        position = table->StartIndex();
        DropGroupIterator();
    }
    saved = nullptr;
    savedGroup = nullptr;
}

Object* AllEqualsIterator::operator()() {
    // Yields its element once, then null.
    if (done) return nullptr;
    done = 1;
    return element;
}

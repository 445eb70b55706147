// ET_SimpleOrdCollection and its untracked iterators.
#include "SimpleOrdColl.h"

#include <climits>
#include <cstring>
#include <vector>

#include "CLib.h"
#include "Error.h"
#include "ObjectMemory.h"
#include "SlotHelpers.h"

ET_DEFINE_CLASS(ET_SimpleOrdCollection, ET_Collection, "Libs/Foundation/impl/body/CONTAINER/SimpleOrdColl",
                "Libs/Foundation/impl/public/SimpleOrdColl", __LINE__, 10, false)

namespace {

// Slot count of the array made when a second element joins an inline one.
constexpr int kFirstArray = 16;

// Zero-filled, so unused slots read as null.
Object** NewItems(int n) { return static_cast<Object**>(ZeroFilledAlloc(sizeof(Object*) * std::size_t(n))); }

}  // namespace

// With capacity 0 the collection keeps at most one element inline in single; otherwise elements
// live in items. A negative capacity counts as 0.
ET_SimpleOrdCollection::ET_SimpleOrdCollection(int cap) : single(nullptr) {
    if (cap < 0) cap = 0;
    capacity = cap;
    if (cap > 0) items = NewItems(cap);
}

ET_SimpleOrdCollection::~ET_SimpleOrdCollection() {
    // Only an array is freed; no element is deleted.
    if (capacity > 0) ZeroFilledFree(items);
    single = nullptr;
    capacity = 0;
}

void ET_SimpleOrdCollection::InitNew() {
    ET_Collection::InitNew();
    // A clone is made fresh from the factory: any array here is its own.
    if (capacity > 0) ZeroFilledFree(items);
    single = nullptr;
    capacity = 0;
    count = 0;
}

Iterator* ET_SimpleOrdCollection::MakeIterator(bool forward) {
    if (forward) return new SimpleOrdCollIter(this);
    return new RevSimpleOrdCollIter(this);
}

void ET_SimpleOrdCollection::SetCapacity(int n) {
    // Never fewer slots than elements; an inline element moves into the array.
    if (n < count) n = count;
    // Only an empty collection reaches here, since n was raised to count; its array is freed.
    if (n <= 0) {
        if (capacity > 0) {
            ZeroFilledFree(items);
            single = nullptr;
            capacity = 0;
        }
        return;
    }
    if (capacity == 0) {
        // The inline element, if any, is read before items is assigned, then placed in slot 0.
        Object* e = count == 1 ? single : nullptr;
        items = NewItems(n);
        items[0] = e;
        capacity = n;
        return;
    }
    // Growing zeroes the new slots; shrinking keeps the first n, which hold every element since n
    // >= count.
    Object** grown = static_cast<Object**>(ZeroFilledRealloc(items, sizeof(Object*) * std::size_t(n)));
    if (n > capacity) std::memset(grown + capacity, 0, sizeof(Object*) * std::size_t(n - capacity));
    items = grown;
    capacity = n;
}

int ET_SimpleOrdCollection::GrowBy(int delta) {
    return GrownCount(this, count, capacity, delta);
}

Object* ET_SimpleOrdCollection::Add(Object* x) {
    if (CheckNullArgument("Add", x)) return nullptr;
    // A full array grows by the larger of count and 8; Add returns null whenever x is non-null.
    if (capacity > 0 && count >= capacity) SetCapacity(GrowBy(count > 8 ? count : 8));
    InsertAt(x, count);
    return nullptr;
}

void ET_SimpleOrdCollection::InsertAt(Object* x, int i) {
    // An index outside 0 .. count is ignored without an error.
    if (i < 0 || i > count) return;
    if (capacity > 0) {
        // A full array grows first rather than writing past its end.
        if (count >= capacity) SetCapacity(GrowBy(count > 8 ? count : 8));
        // Moves elements i .. count - 1 up one slot to free slot i.
        std::memmove(items + i + 1, items + i, sizeof(Object*) * std::size_t(count - i));
        items[i] = x;
    } else if (count == 1) {
        // A second element moves both into a new array of kFirstArray slots, ordered by i: i == 0
        // puts x ahead of the inline element.
        Object* e = single;
        items = NewItems(kFirstArray);
        capacity = kFirstArray;
        items[0] = i == 0 ? x : e;
        items[1] = i == 0 ? e : x;
    } else {
        // Empty and without an array: x becomes the inline element.
        single = x;
    }
    count++;
    NotifyChanged();
}

Object* ET_SimpleOrdCollection::RemoveAt(int i) {
    if (i < 0 || i >= count) return nullptr;
    // count drops first, so count - i is the number of elements after i to move down.
    count--;
    Object* e;
    if (capacity > 0) {
        e = items[i];
        std::memmove(items + i, items + i + 1, sizeof(Object*) * std::size_t(count - i));
        // Clears the slot vacated at the end.
        items[count] = nullptr;
        // With one element left the array is freed and that element goes back inline.
        if (count == 1) {
            Object* last = items[0];
            ZeroFilledFree(items);
            single = last;
            capacity = 0;
        }
    } else {
        e = single;
        single = nullptr;
    }
    ShrinkWhenSparse(count, capacity, [this](int n) { SetCapacity(n); });
    NotifyChanged();
    return e;
}

int ET_SimpleOrdCollection::IndexOf(Object* x) {
    if (CheckNullArgument("IndexOf", x)) return -1;
    for (int i = 0; i < count; i++) {
        Object* e = ElementAt(i);
        // Matches by identity or IsEqual and stops at the first match, so Remove takes out only
        // the first equal element.
        if (e == x || (e && e->IsEqual(x))) return i;
    }
    return -1;
}

int ET_SimpleOrdCollection::IndexOfPtr(Object* x) {
    if (CheckNullArgument("IndexOfPtr", x)) return -1;
    for (int i = 0; i < count; i++)
        if (ElementAt(i) == x) return i;
    return -1;
}

Object* ET_SimpleOrdCollection::Remove(Object* x) {
    int i = IndexOf(x);
    return i < 0 ? nullptr : RemoveAt(i);
}

Object* ET_SimpleOrdCollection::RemovePtr(Object* x) {
    int i = IndexOfPtr(x);
    return i < 0 ? nullptr : RemoveAt(i);
}

Object* ET_SimpleOrdCollection::Find(Object* x) {
    if (CheckNullArgument("Find", x)) return nullptr;
    for (int i = 0; i < count; i++)
        if (ElementAt(i) && ElementAt(i)->IsEqual(x)) return ElementAt(i);
    return nullptr;
}

Object* ET_SimpleOrdCollection::FindPtr(Object* x) {
    if (CheckNullArgument("FindPtr", x)) return nullptr;
    for (int i = 0; i < count; i++)
        if (ElementAt(i) == x) return x;
    return nullptr;
}

int ET_SimpleOrdCollection::OccurrencesOf(Object* x) {
    if (CheckNullArgument("OccurrencesOf", x)) return 0;
    int n = 0;
    for (int i = 0; i < count; i++)
        if (ElementAt(i) && ElementAt(i)->IsEqual(x)) n++;
    return n;
}

int ET_SimpleOrdCollection::OccurrencesOfPtr(Object* x) {
    if (CheckNullArgument("OccurrencesOfPtr", x)) return 0;
    int n = 0;
    for (int i = 0; i < count; i++)
        if (ElementAt(i) == x) n++;
    return n;
}

// Another simple collection is read in place; any other container through an
// iterator (its storage is not this class's).
void ET_SimpleOrdCollection::AddAll(ET_Container* other) {
    if (CheckNullArgument("AddAll", other)) return;
    if (other->IsA()->InheritsFrom(ClassRecord())) {
        ET_SimpleOrdCollection* o = static_cast<ET_SimpleOrdCollection*>(other);
        // Taking a snapshot first lets other be this collection: each original element is added
        // once, and no read follows the array across a reallocation by Add.
        std::vector<Object*> elements;
        for (int i = 0; i < o->count; i++) elements.push_back(o->ElementAt(i));
        for (Object* e : elements) Add(e);
        return;
    }
    ET_Collection::AddAll(other);
}

ET_Collection* ET_SimpleOrdCollection::Mapped(MapFunc f, void* data) {
    // The result starts with no array and grows as values are added; each value is added as f
    // returns it.
    ET_SimpleOrdCollection* result = new ET_SimpleOrdCollection(0);
    if (!f) return result;
    for (int i = 0; i < count; i++) result->Add(f(this, ElementAt(i), data));
    return result;
}

ET_Collection* ET_SimpleOrdCollection::Selected(SelectFunc f, void* data) {
    ET_SimpleOrdCollection* result = new ET_SimpleOrdCollection(0);
    if (!f) return result;
    for (int i = 0; i < count; i++)
        if (f(this, ElementAt(i), data)) result->Add(ElementAt(i));
    return result;
}

Object* ET_SimpleOrdCollection::FirstMatching(SelectFunc f, void* data) {
    if (!f) return nullptr;
    for (int i = 0; i < count; i++)
        if (f(this, ElementAt(i), data)) return ElementAt(i);
    return nullptr;
}

void ET_SimpleOrdCollection::Empty(int cap) {
    if (cap < 0) {
        // A negative capacity is warned about and treated as 0.
        Warning("Empty", "newCapacity (%d) < 0", cap);
        cap = 0;
    }
    // The elements are dropped without being deleted, and no change is notified.
    if (capacity > 0) ZeroFilledFree(items);
    single = nullptr;
    capacity = cap;
    if (cap > 0) items = NewItems(cap);
    count = 0;
}

void ET_SimpleOrdCollection::FreeAll() {
    FreeElementsTakenOut(count, [this](int i) { return ElementAt(i); }, [this] { Empty(0); });
}

void ET_SimpleOrdCollection::Sort(SlotCompareFunc cmp) {
    // Without a comparator the slots are sorted with ObjPtrCompare; an inline element needs no
    // sorting.
    if (!cmp) cmp = ObjPtrCompare;
    if (capacity > 0) CLib::QSort(items, std::size_t(count), sizeof(Object*), cmp);
    NotifyChanged();
}

int ET_SimpleOrdCollection::BinarySearch(Object* key) {
    return BinarySearchSlots(key, count, [this](int i) { return ElementAt(i); });
}

// ---- iterators ------------------------------------------------------------

Object* SimpleOrdCollIter::operator()() {
    // Count() is read on each call, so elements removed during the walk shorten it and elements
    // added beyond the position are reached.
    if (position < 0 || position >= coll->Count()) return nullptr;
    return coll->ElementAt(position++);
}

// Removals during a walk may leave the position past the last element: the
// walk goes on from the element that is now last.
Object* RevSimpleOrdCollIter::operator()() {
    // E.g. three elements with position 5 resume at 2; an empty collection makes position -1 and
    // ends the walk.
    if (position >= coll->Count()) position = coll->Count() - 1;
    if (position < 0) return nullptr;
    return coll->ElementAt(position--);
}

// Iterators over a copy of a list of objects.
#include "SnapshotIterator.h"

Object* SnapshotIterator::operator()() {
    if (pos >= items.size())
        return nullptr;
    return items[pos++];
}

void SnapshotIterator::Reset() { pos = 0; }

Iterator* MakeSnapshotIterator(std::vector<Object*> items) {
    if (items.empty())
        return new EmptyIterator;
    return new SnapshotIterator(std::move(items));
}

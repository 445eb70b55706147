#pragma once

#include <vector>

#include "Container.h"

// Walks a copy of a list of objects taken when it was made, so the list may
// change (observers added or removed, classes registered) while the walk goes
// on. It belongs to no container and joins no ring of active iterators.
// Answers the objects in list order and then null; Reset starts again.
class SnapshotIterator : public Iterator {
public:
    explicit SnapshotIterator(std::vector<Object*> items) : items(std::move(items)) {}

    Object* operator()() override;
    void Reset() override;
    ET_Container* GetContainer() override { return nullptr; }

private:
    std::vector<Object*> items;
    std::size_t pos = 0;
};

// A SnapshotIterator over the items, or an EmptyIterator when there are none.
Iterator* MakeSnapshotIterator(std::vector<Object*> items);

#pragma once

// Small element and observer classes the container tests share.

#include <string>
#include <vector>

#include "Class.h"
#include "OrdColl.h"
#include "report_capture.h"

namespace containers_test {

// An element with a key: equal, hashed and ordered by the key, so two
// distinct Items with one key tell identity from equality apart. Counts its
// destructions.
class Item : public Object {
public:
    explicit Item(int key = 0) : key(key) {}
    ~Item() override { Destroyed()++; }

    unsigned Hash() const override { return unsigned(key) * 2654435761u; }
    bool IsEqual(const Object* other) const override {
        const Item* o = dynamic_cast<const Item*>(other);
        return o && o->key == key;
    }
    int Compare(const Object* other) const override {
        const Item* o = static_cast<const Item*>(other);
        return key < o->key ? -1 : (key > o->key ? 1 : 0);
    }

    static int& Destroyed() {
        static int n = 0;
        return n;
    }

    int key;
};

// Hashes every key to one value: forces long probe clusters.
class Colliding : public Item {
public:
    explicit Colliding(int key, unsigned hash) : Item(key), hash(hash) {}
    unsigned Hash() const override { return hash; }
    unsigned hash;
};

// Counts the change notifications it receives.
class Watcher : public Object {
public:
    void DoObserve(int id, int part, void*, Object* sender) override {
        if (part == cPartChanged && id == -1) changes++;
        lastSender = sender;
    }
    int changes = 0;
    Object* lastSender = nullptr;
};

// Owns a set of Items for a test and deletes them at the end.
class ItemPool {
public:
    ~ItemPool() {
        for (Item* i : items) delete i;
    }
    Item* Make(int key) {
        items.push_back(new Item(key));
        return items.back();
    }
    std::vector<Item*> Make(std::initializer_list<int> keys) {
        std::vector<Item*> out;
        for (int k : keys) out.push_back(Make(k));
        return out;
    }

private:
    std::vector<Item*> items;
};

inline int KeyOf(Object* o) { return o ? static_cast<Item*>(o)->key : -1; }

// Keys of a whole walk in the container's order.
inline std::vector<int> Keys(ET_Container* c, bool forward = true) {
    std::vector<int> out;
    Iter next(c, forward);
    while (Object* e = next()) out.push_back(KeyOf(e));
    return out;
}

}  // namespace containers_test

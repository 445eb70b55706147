// Hash tables: prime capacities and load marks, growth and shrink points,
// deletion without markers (also across the wrap from the last slot to slot
// 0), insertion order of the robust table, slot order of the dictionary table.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DictionaryHashTable.h"
#include "RobustHashTable.h"
#include "container_fixtures.h"

using namespace containers_test;

namespace {

std::unique_ptr<ET_RobustHashTable> Robust(int capacity) {
    return std::make_unique<ET_RobustHashTable>(nullptr, capacity, ObjEqual, ObjHash);
}

std::vector<int> ListOrder(ET_HashTable& t) {
    std::vector<int> keys;
    int pos = t.StartIndex();
    while (Object* e = t.NextIndex(&pos)) keys.push_back(KeyOf(e));
    return keys;
}

TEST(HashTable, CapacitiesArePrimesOfAtLeastSeventeen) {
    struct Case {
        int asked, capacity, low, high;
    };
    for (Case c : std::vector<Case>{{0, 17, 17, 12}, {5, 17, 17, 12}, {16, 17, 17, 12}, {18, 19, 17, 14},
                                    {79, 79, 19, 59}, {100, 101, 25, 75}}) {
        auto t = Robust(c.asked);
        EXPECT_EQ(t->Capacity(), c.capacity) << c.asked;
        EXPECT_EQ(t->LowWater(), c.low) << c.asked;
        EXPECT_EQ(t->HighWater(), c.high) << c.asked;
        EXPECT_EQ(t->Count(), 0);
    }
}

TEST(HashTable, GrowsAtThreeQuartersAndShrinksAtTheLowWaterMark) {
    ItemPool pool;
    for (bool dictionary : {false, true}) {
        std::unique_ptr<ET_HashTable> t;
        ET_DictionaryHashTable* d = nullptr;
        if (dictionary) {
            d = new ET_DictionaryHashTable(16, ObjEqual, ObjHash);
            t.reset(d);
        } else {
            t = Robust(16);
        }
        std::vector<Item*> items;
        std::vector<std::pair<int, int>> changes;   // count after the operation -> new capacity
        int cap = t->Capacity();
        auto note = [&] {
            if (t->Capacity() != cap) {
                cap = t->Capacity();
                changes.push_back({t->Count(), cap});
            }
        };
        for (int i = 0; i < 30; i++) {
            items.push_back(pool.Make(i));
            if (d)
                d->AddAtKey(items.back(), items.back(), false);
            else
                t->Add(items.back());
            note();
        }
        for (int i = 0; i < 30; i++) {
            EXPECT_EQ(t->Remove(items[i], true), items[i]);
            note();
        }
        EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{12, 37}, {27, 79}, {19, 41}})) << dictionary;
        EXPECT_EQ(t->Count(), 0);
    }
}

TEST(HashTable, AddingAnEqualElementKeepsTheStoredOne) {
    ItemPool pool;
    auto t = Robust(16);
    Item* a = pool.Make(4);
    Item* b = pool.Make(4);
    EXPECT_EQ(t->Add(a), nullptr);
    EXPECT_EQ(t->Add(b), b);
    EXPECT_EQ(t->Add(a), a);
    EXPECT_EQ(t->Count(), 1);
    EXPECT_EQ(t->Find(b, true), a);
    EXPECT_EQ(t->Find(b, false), nullptr);
    EXPECT_EQ(t->Remove(b, false), nullptr);
    EXPECT_EQ(t->Count(), 1);
    EXPECT_EQ(t->Remove(b, true), a);
    EXPECT_EQ(t->Count(), 0);
}

// Elements with chosen home slots in a 17-slot table.
struct Placed {
    int key;
    unsigned home;
};

TEST(HashTable, RemovalKeepsEveryClusterMemberFindable) {
    // Each layout is built in order, then each element is removed from a
    // fresh copy; the others must stay findable and the cluster must close up.
    const std::vector<std::vector<Placed>> layouts = {
        {{1, 16}, {2, 16}, {3, 16}, {4, 16}},          // one home at the last slot, wrapping to 0, 1, 2
        {{1, 15}, {2, 16}, {3, 15}, {4, 0}},           // mixed homes across the wrap
        {{1, 3}, {2, 4}, {3, 3}, {4, 5}, {5, 3}},      // mixed homes in the middle
        {{1, 16}, {2, 0}, {3, 16}, {4, 1}, {5, 0}},
        {{1, 0x7FFFFFFF}, {2, 0xFFFFFFFF}, {3, 0xFFFFFFF0}},   // top bits set
    };
    for (size_t l = 0; l < layouts.size(); l++) {
        for (size_t gone = 0; gone < layouts[l].size(); gone++) {
            std::vector<std::unique_ptr<Colliding>> items;
            auto t = Robust(17);
            for (const Placed& p : layouts[l]) {
                items.push_back(std::make_unique<Colliding>(p.key, p.home));
                ASSERT_EQ(t->Add(items.back().get()), nullptr);
            }
            for (auto& i : items) {
                int idx = t->IndexOf(i.get(), false);
                EXPECT_GE(idx, 0);
                EXPECT_LT(idx, 17);
            }
            EXPECT_EQ(t->Remove(items[gone].get(), false), items[gone].get());
            int probeSum = 0;
            for (size_t i = 0; i < items.size(); i++) {
                if (i == gone) {
                    EXPECT_EQ(t->Find(items[i].get(), true), nullptr);
                    continue;
                }
                EXPECT_EQ(t->Find(items[i].get(), false), items[i].get()) << "layout " << l << " removed " << gone;
                probeSum += t->ProbeLength(items[i].get());
            }
            // Rebuilding the table from scratch gives the same total probe length:
            // the removal left no hole inside a cluster.
            auto fresh = Robust(17);
            for (size_t i = 0; i < items.size(); i++)
                if (i != gone) fresh->Add(items[i].get());
            int freshSum = 0;
            for (size_t i = 0; i < items.size(); i++)
                if (i != gone) freshSum += fresh->ProbeLength(items[i].get());
            EXPECT_EQ(probeSum, freshSum) << "layout " << l << " removed " << gone;
        }
    }
}

// A removal stops looking for elements to move into the hole once it is past
// the farthest any element stands from its home. Runs of neighbouring homes
// (numbered names) and heaps of one home (collisions), built through adds,
// growth and shrinking, in both slot stores: after every removal each element
// left is found and none removed is.
TEST(HashTable, RemovalsAmongRunsAndCollisionsKeepEveryElementFindable) {
    for (bool dictionary : {false, true}) {
        for (unsigned seed = 1; seed <= 3; seed++) {
            SCOPED_TRACE(std::string(dictionary ? "dictionary" : "robust") + " seed " + std::to_string(seed));
            std::unique_ptr<ET_HashTable> owned;
            ET_DictionaryHashTable* dict = nullptr;
            if (dictionary) {
                owned.reset(dict = new ET_DictionaryHashTable(16, ObjEqual, ObjHash));
            } else {
                owned = Robust(16);
            }
            ET_HashTable& t = *owned;
            std::vector<std::unique_ptr<Colliding>> items;
            for (int k = 0; k < 150; k++) {
                // Even keys: a run of homes in a row; odd keys: five homes only.
                unsigned home = k % 2 == 0 ? unsigned(1000 + k) : unsigned(7 * (k % 5));
                items.push_back(std::make_unique<Colliding>(k, home));
            }
            std::vector<bool> in(items.size(), false);
            std::mt19937 rng(seed);
            for (int step = 0; step < 2000; step++) {
                // Fill up in the first third, empty out in the last, mixed between.
                int phase = step * 3 / 2000;
                bool add = phase == 0 ? rng() % 4 != 0 : phase == 2 ? rng() % 4 == 0 : rng() % 2 == 0;
                size_t k = rng() % items.size();
                Colliding* x = items[k].get();
                if (add && !in[k]) {
                    if (dict) {
                        ASSERT_EQ(dict->AddAtKey(x, x, false), nullptr);
                    } else {
                        ASSERT_EQ(t.Add(x), nullptr);
                    }
                    in[k] = true;
                } else if (!add && in[k]) {
                    ASSERT_EQ(t.Remove(x, false), x);
                    in[k] = false;
                    for (size_t i = 0; i < items.size(); i++) {
                        ASSERT_EQ(t.Find(items[i].get(), false), in[i] ? items[i].get() : nullptr)
                            << "step " << step << ", element " << i;
                    }
                }
            }
        }
    }
}

TEST(HashTable, ProbeLengths) {
    std::vector<std::unique_ptr<Colliding>> items;
    auto t = Robust(17);
    for (int k = 0; k < 3; k++) {
        items.push_back(std::make_unique<Colliding>(k, 16));
        t->Add(items.back().get());
    }
    EXPECT_EQ(t->ProbeLength(items[0].get()), 1);
    EXPECT_EQ(t->ProbeLength(items[1].get()), 2);   // wrapped to slot 0
    EXPECT_EQ(t->ProbeLength(items[2].get()), 3);
    Colliding absent(99, 16);
    EXPECT_EQ(t->ProbeLength(&absent), 0);
    EXPECT_DOUBLE_EQ(t->AverageProbeLength(), 2.0);
    EXPECT_DOUBLE_EQ(Robust(17)->AverageProbeLength(), 0.0);
}

TEST(HashTable, SlotOperationsOutsideTheTableChangeNothing) {
    ItemPool pool;
    auto robust = Robust(16);
    ET_DictionaryHashTable dict(16, ObjEqual, ObjHash);
    Item* a = pool.Make(1);
    Item* b = pool.Make(2);
    robust->Add(a);
    robust->Add(b);
    dict.AddAtKey(b, a, false);
    for (ET_HashTable* t : std::vector<ET_HashTable*>{robust.get(), &dict}) {
        for (int bad : {-1, 17, 1000}) {
            t->SetKeyAt(b, bad);
            t->NullAt(bad);
            t->Swap(bad, 0);
            t->RemoveAt(bad);
            EXPECT_EQ(t->KeyAt(bad), nullptr);
        }
        // Removing at an empty slot removes nothing either.
        int empty = 0;
        while (t->KeyAt(empty)) empty++;
        t->RemoveAt(empty);
        EXPECT_EQ(t->Find(a, false), a);
    }
    EXPECT_EQ(robust->Count(), 2);
    EXPECT_EQ(ListOrder(*robust), (std::vector<int>{1, 2}));
    EXPECT_EQ(dict.Count(), 1);
    EXPECT_EQ(dict.AtKey(a, true), b);
    int pos = 99;
    EXPECT_EQ(robust->NextIndex(&pos), nullptr);
    EXPECT_EQ(dict.ValueAt(-1), nullptr);
}

TEST(RobustHashTable, WalksInInsertionOrder) {
    ItemPool pool;
    auto t = Robust(16);
    std::vector<Item*> items;
    for (int k : {50, 10, 40, 20, 30}) {
        items.push_back(pool.Make(k));
        t->Add(items.back());
    }
    EXPECT_EQ(ListOrder(*t), (std::vector<int>{50, 10, 40, 20, 30}));
    t->Remove(items[1], true);
    t->Remove(items[3], true);
    EXPECT_EQ(ListOrder(*t), (std::vector<int>{50, 40, 30}));
    for (int k = 100; k < 140; k++) t->Add(pool.Make(k));   // grows twice
    EXPECT_GT(t->Capacity(), 37);
    std::vector<int> expect = {50, 40, 30};
    for (int k = 100; k < 140; k++) expect.push_back(k);
    EXPECT_EQ(ListOrder(*t), expect);

    // Backwards the list gives the reverse order.
    std::vector<int> back;
    int pos = t->StartIndex();
    while (Object* e = t->PrevIndex(&pos)) back.push_back(KeyOf(e));
    std::reverse(expect.begin(), expect.end());
    EXPECT_EQ(back, expect);
}

TEST(RobustHashTable, AnElementMovedByARemovalKeepsItsPlaceInTheOrder) {
    Colliding a(1, 5), b(2, 5), c(3, 5), d(4, 9);
    auto t = Robust(17);
    for (Object* o : std::vector<Object*>{&c, &a, &d, &b}) t->Add(o);
    // Slots 5, 6, 7 hold c, a, b; removing c moves a and b down.
    EXPECT_EQ(t->IndexOf(&b, false), 7);
    t->Remove(&c, false);
    EXPECT_EQ(t->IndexOf(&a, false), 5);
    EXPECT_EQ(t->IndexOf(&b, false), 6);
    EXPECT_EQ(ListOrder(*t), (std::vector<int>{1, 4, 2}));
    // Emptying restarts the list.
    t->Empty(40);
    EXPECT_EQ(t->Capacity(), 41);
    EXPECT_EQ(t->Count(), 0);
    EXPECT_EQ(ListOrder(*t), std::vector<int>{});
    t->Add(&d);
    EXPECT_EQ(ListOrder(*t), std::vector<int>{4});
}

TEST(DictionaryHashTable, SlotOrderPairsAndIdentity) {
    ItemPool pool;
    Colliding k1(1, 7), k2(2, 3), k3(3, 12), k4(4, 3);
    ET_DictionaryHashTable t(16, ObjEqual, ObjHash);
    Item* v1 = pool.Make(10);
    Item* v2 = pool.Make(20);
    EXPECT_EQ(t.AddAtKey(v1, &k1, false), nullptr);
    EXPECT_EQ(t.AddAtKey(v2, &k2, false), nullptr);
    EXPECT_EQ(t.AddAtKey(v1, &k3, false), nullptr);
    EXPECT_EQ(t.AddAtKey(v2, &k4, false), nullptr);
    EXPECT_EQ(ListOrder(t), (std::vector<int>{2, 4, 1, 3}));   // slots 3, 4, 7, 12

    Colliding k1copy(1, 7);
    Item* v9 = pool.Make(90);
    EXPECT_EQ(t.AddAtKey(v9, &k1copy, false), v9);   // present: nothing changes
    EXPECT_EQ(t.AtKey(&k1, true), v1);
    EXPECT_EQ(t.AddAtKey(v9, &k1copy, true), v1);    // replaced: the old value back
    EXPECT_EQ(t.AtKey(&k1, true), v9);
    Object* value = nullptr;
    EXPECT_EQ(t.AssocAt(&k1copy, &value, true), &k1);   // the stored key object stays
    EXPECT_EQ(value, v9);
    EXPECT_EQ(t.AssocAt(&k1copy, &value, false), nullptr);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(t.AtKey(&k1copy, false), nullptr);

    EXPECT_EQ(t.RemoveKey(&k2, &value, true), &k2);
    EXPECT_EQ(value, v2);
    EXPECT_EQ(t.AtKey(&k4, true), v2);   // moved into the freed slot, value with it
    EXPECT_EQ(ListOrder(t), (std::vector<int>{4, 1, 3}));
    EXPECT_EQ(t.Count(), 3);
}

}  // namespace

// The bag: groups of equal elements, removal order, walks, statistics, and
// emptying during a walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "MultiSet.h"
#include "OrdColl.h"
#include "container_fixtures.h"

using namespace containers_test;

namespace {

// Collects what an Iter yields until its first null, so a whole walk can be compared against a
// vector in one assertion.
std::vector<Object*> Walk(ET_Container& c) {
    std::vector<Object*> out;
    Iter next(&c);
    while (Object* e = next()) out.push_back(e);
    return out;
}

// Holds the four counters GetStatistics reports, in that call's argument order; the equality lets
// a whole snapshot be checked at once.
struct Stats {
    int adds, removes, made, dissolved;
    bool operator==(const Stats& o) const {
        return adds == o.adds && removes == o.removes && made == o.made && dissolved == o.dissolved;
    }
};

// s starts uninitialized, so the result is meaningful only because GetStatistics writes all four
// fields.
Stats StatsOf(const MultiSet& bag) {
    Stats s;
    bag.GetStatistics(&s.adds, &s.removes, &s.made, &s.dissolved);
    return s;
}

// a, b and c share key 1, so they are equal but distinct objects; the test separates the equality
// lookups (Find, Remove, OccurrencesOf) from the identity ones ending in Ptr.
TEST(MultiSet, GroupsOfEqualElements) {
    ItemPool pool;
    Item* a = pool.Make(1);
    Item* b = pool.Make(1);
    Item* c = pool.Make(1);
    MultiSet bag;
    EXPECT_EQ(bag.Add(a), nullptr);
    EXPECT_EQ(bag.Add(b), nullptr);
    // A non-null return means the add was refused; the count stays at 2 after three calls.
    EXPECT_EQ(bag.Add(a), a);   // the same object once only
    EXPECT_EQ(bag.ItemCount(), 2);
    EXPECT_EQ(bag.OccurrencesOf(a), 2);
    // Two equal elements make one table entry, one group; Stats{2, 0, 1, 0} counts two adds and
    // one group made.
    EXPECT_EQ(bag.BagTable()->Count(), 1);
    EXPECT_EQ(StatsOf(bag), (Stats{2, 0, 1, 0}));
    // Find by equality yields b, the latest member of the group, not a.
    EXPECT_EQ(bag.Find(a), b);
    Object* first = nullptr;
    // c was never added, yet as an equal probe it reaches the group; first receives a, the element
    // the group began with.
    EqualsOrdColl* group = bag.GetAllEquals(c, &first);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(first, a);
    EXPECT_EQ(group->Count(), 2);
    // FindPtr goes by identity, so the never-added c is not found, while b is.
    EXPECT_EQ(bag.FindPtr(c), nullptr);
    EXPECT_EQ(bag.FindPtr(b), b);
    EXPECT_EQ(bag.OccurrencesOfPtr(a), 1);

    EXPECT_EQ(bag.RemovePtr(c), nullptr);   // equal, but never added
    // A RemovePtr that finds nothing leaves the counters as they were.
    EXPECT_EQ(StatsOf(bag), (Stats{2, 0, 1, 0}));
    // Removal by equality takes the group's latest member first: b, then a.
    EXPECT_EQ(bag.Remove(a), b);
    EXPECT_EQ(bag.ItemCount(), 1);
    EXPECT_EQ(bag.Remove(a), a);
    EXPECT_EQ(bag.ItemCount(), 0);
    // Stats{2, 2, 1, 1}: two removes, and one group dissolved when its last element went.
    EXPECT_EQ(bag.Remove(a), nullptr);
    EXPECT_EQ(StatsOf(bag), (Stats{2, 2, 1, 1}));
    bag.ResetStatistics();
    EXPECT_EQ(StatsOf(bag), (Stats{0, 0, 0, 0}));

    // With c alone under key 1, GetAllEquals returns no group collection but still reports c
    // through single.
    Object* single = nullptr;
    bag.Add(c);
    EXPECT_EQ(bag.GetAllEquals(a, &single), nullptr);
    EXPECT_EQ(single, c);
    // a equals c but is a different object, so RemovePtr fails and only c itself removes c.
    EXPECT_EQ(bag.RemovePtr(a), nullptr);
    EXPECT_EQ(bag.RemovePtr(c), c);
}

// Keys 10, 1, 20, 1 walk as x, a, b, y: b is walked right after a, with its group, not in its own
// insertion place.
TEST(MultiSet, WalksInTheOrderOfFirstElements) {
    ItemPool pool;
    Item* x = pool.Make(10);
    Item* a = pool.Make(1);
    Item* y = pool.Make(20);
    Item* b = pool.Make(1);
    MultiSet bag;
    for (Item* e : {x, a, y, b}) bag.Add(e);
    EXPECT_EQ(Walk(bag), (std::vector<Object*>{x, a, b, y}));

    // A fresh equal probe yields the group in insertion order, a then b; each iterator is handed
    // back with Recycle.
    Iterator* all = bag.MakeAllEqualsIterator(pool.Make(1));
    EXPECT_EQ((*all)(), a);
    EXPECT_EQ((*all)(), b);
    EXPECT_EQ((*all)(), nullptr);
    all->Recycle();
    Iterator* one = bag.MakeAllEqualsIterator(pool.Make(10));
    EXPECT_EQ((*one)(), x);
    EXPECT_EQ((*one)(), nullptr);
    // Reset starts the same iterator over, so x comes again.
    one->Reset();
    EXPECT_EQ((*one)(), x);
    one->Recycle();
    Iterator* none = bag.MakeAllEqualsIterator(pool.Make(99));
    EXPECT_EQ((*none)(), nullptr);
    none->Recycle();

    // FindAllEquals copies the group into found and leaves the bag's count at 4.
    ET_OrdCollection found;
    EXPECT_TRUE(bag.FindAllEquals(pool.Make(1), &found));
    EXPECT_EQ(found.Count(), 2);
    EXPECT_EQ(bag.ItemCount(), 4);
    ET_OrdCollection moved;
    // Moving a group out with RemoveAllEquals leaves the statistics as they were before, unlike
    // Remove.
    Stats before = StatsOf(bag);
    EXPECT_TRUE(bag.RemoveAllEquals(pool.Make(1), &moved));
    EXPECT_EQ(moved.Count(), 2);
    EXPECT_EQ(bag.ItemCount(), 2);
    EXPECT_EQ(StatsOf(bag), before);
    // The group is gone, so a second call reports false.
    EXPECT_FALSE(bag.RemoveAllEquals(pool.Make(1), &moved));
    EXPECT_EQ(Walk(bag), (std::vector<Object*>{x, y}));
}

// Removals, additions and emptying while a walk is in a group.
TEST(MultiSet, ChangesDuringAWalk) {
    ItemPool pool;
    Item* a1 = pool.Make(1);
    Item* a2 = pool.Make(1);
    Item* a3 = pool.Make(1);
    Item* z = pool.Make(5);
    MultiSet bag;
    for (Item* e : {a1, a2, z}) bag.Add(e);
    {
        // The walk stands inside the key-1 group; a3 joins that group and is walked before z.
        Iter walk(&bag);
        EXPECT_EQ(walk(), a1);
        bag.Add(a3);                        // joins the group being walked
        EXPECT_EQ(walk(), a2);
        EXPECT_EQ(walk(), a3);
        EXPECT_EQ(walk(), z);
        EXPECT_EQ(walk(), nullptr);
    }
    {
        Iter walk(&bag);
        EXPECT_EQ(walk(), a1);
        bag.Remove(a1);                     // a3 goes
        bag.Remove(a1);                     // a2 goes
        bag.Remove(a1);                     // a1 goes, the group dissolves
        // The group the walk stood in has dissolved, yet the walk goes on to z.
        EXPECT_EQ(walk(), z);
        EXPECT_EQ(walk(), nullptr);
    }
    // z's group now comes first, so the re-added key-1 group is walked after it.
    for (Item* e : {a1, a2}) bag.Add(e);
    {
        Iter walk(&bag);
        EXPECT_EQ(walk(), z);
        EXPECT_EQ(walk(), a1);
        // Emptying mid-walk ends the walk: the next call returns null.
        bag.Empty(0);
        EXPECT_EQ(walk(), nullptr);
        EXPECT_EQ(bag.ItemCount(), 0);
    }
    // Item::Destroyed is a shared running count, so only the difference from this baseline is
    // checked.
    int destroyed = Item::Destroyed();
    MultiSet owning;
    // Heap items with keys 1, 1, 2, 1: three in one group and one alone, all four deleted by
    // FreeAll.
    for (int k : {1, 1, 2, 1}) owning.Add(new Item(k));
    Iter walk(&owning);
    EXPECT_EQ(KeyOf(walk()), 1);
    owning.FreeAll();
    EXPECT_EQ(Item::Destroyed(), destroyed + 4);
    EXPECT_EQ(owning.ItemCount(), 0);
    EXPECT_EQ(walk(), nullptr);
    // The bag emptied by FreeAll still takes new elements and walks them.
    owning.Add(pool.Make(3));
    EXPECT_EQ(Walk(owning).size(), 1u);
}

// Random adds and removals against a model of groups in first-insertion order.
TEST(MultiSet, RandomRunAgainstAModel) {
    // A fixed seed makes every run take the same steps.
    std::mt19937 rng(99);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    ItemPool pool;
    MultiSet bag(4);
    std::vector<std::vector<Item*>> groups;   // in the order of their first elements
    for (int step = 0; step < 3000; step++) {
        int key = pick(30);
        auto g = std::find_if(groups.begin(), groups.end(), [&](auto& v) { return v[0]->key == key; });
        // pick(3) > 0 holds for two of its three values, so about two steps in three are adds.
        if (pick(3) > 0) {
            Item* x = pool.Make(key);
            // Each add is a fresh object, so the bag accepts each one.
            ASSERT_EQ(bag.Add(x), nullptr);
            if (g == groups.end())
                groups.push_back({x});
            else
                g->push_back(x);
        } else {
            // The stack probe is only equal, never stored; removal by equality must take the
            // group's latest element, the model's back().
            Item probe(key);
            Object* r = bag.Remove(&probe);
            if (g == groups.end()) {
                ASSERT_EQ(r, nullptr);
            } else {
                ASSERT_EQ(r, g->back());
                g->pop_back();
                // An emptied group leaves the order, so its key starts a new group at the end if
                // it comes back.
                if (g->empty()) groups.erase(g);
            }
        }
        std::vector<Object*> expected;
        for (auto& v : groups) expected.insert(expected.end(), v.begin(), v.end());
        ASSERT_EQ(bag.ItemCount(), int(expected.size()));
        // The count is checked on each step, the whole walk order on steps 0, 50, 100 and so on.
        if (step % 50 == 0) { ASSERT_EQ(Walk(bag), expected) << step; }
    }
}

}  // namespace

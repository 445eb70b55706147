// The inline-or-array ordered collection: mode changes, lookups, untracked
// walks, misuse reports, and a random run against a vector.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "OrdColl.h"
#include "SimpleOrdColl.h"
#include "container_fixtures.h"

using namespace containers_test;

namespace {

std::vector<int> Keys(ET_SimpleOrdCollection& c) {
    std::vector<int> keys;
    for (int i = 0; i < c.Count(); i++) keys.push_back(KeyOf(c.ElementAt(i)));
    return keys;
}

// The collection switches between modes as its size changes. A capacity-0 collection starts
// inline, and three Adds move it to array mode. After one removal it still holds two elements and
// stays in array mode. After the second removal it holds one element and returns to inline mode.
TEST(SimpleOrdCollection, InlineAndArrayModes) {
    ItemPool pool;
    auto v = pool.Make({1, 2, 3});
    ET_SimpleOrdCollection c(0);
    EXPECT_TRUE(c.IsInline());
    for (Item* e : v) c.Add(e);
    EXPECT_EQ(Keys(c), (std::vector<int>{1, 2, 3}));
    // Growing out of inline mode on the second Add gives this array capacity of 16.
    EXPECT_EQ(c.Capacity(), 16);
    EXPECT_EQ(c.RemovePtr(v[1]), v[1]);
    EXPECT_FALSE(c.IsInline());
    EXPECT_EQ(c.RemovePtr(v[2]), v[2]);
    EXPECT_TRUE(c.IsInline());
    EXPECT_EQ(Keys(c), (std::vector<int>{1}));

    Item* x = pool.Make(0);
    c.InsertAt(x, 0);
    EXPECT_EQ(Keys(c), (std::vector<int>{0, 1}));
    // Remove matches by key, not by address: a fresh key-7 item matches nothing, so the call
    // returns nullptr and the order is unchanged.
    EXPECT_EQ(c.Remove(pool.Make(7)), nullptr);   // absent: nothing changes
    EXPECT_EQ(Keys(c), (std::vector<int>{0, 1}));
    c.Add(v[0]);
    // The elements are now key 0, v[0], v[0]. OccurrencesOfPtr counts identical pointers (2),
    // while OccurrencesOf counts key-equal elements, so a fresh key-1 item also gives 2. Find
    // returns the first equal element, v[0]. FindPtr compares addresses, so the fresh item is not
    // found. IndexOf gives 1 because index 0 holds key 0.
    EXPECT_EQ(c.OccurrencesOfPtr(v[0]), 2);
    EXPECT_EQ(c.OccurrencesOf(pool.Make(1)), 2);
    EXPECT_EQ(c.Find(pool.Make(1)), v[0]);
    EXPECT_EQ(c.FindPtr(pool.Make(1)), nullptr);
    EXPECT_EQ(c.IndexOf(pool.Make(1)), 1);

    // A default-constructed collection keeps a single element inline. RemoveAt on an empty
    // collection returns nullptr rather than failing.
    ET_SimpleOrdCollection one;
    one.Add(v[2]);
    EXPECT_TRUE(one.IsInline());
    EXPECT_EQ(one.OccurrencesOfPtr(v[2]), 1);
    EXPECT_EQ(one.OccurrencesOfPtr(v[1]), 0);
    EXPECT_EQ(one.RemoveAt(0), v[2]);
    EXPECT_EQ(one.Count(), 0);
    EXPECT_EQ(one.RemoveAt(0), nullptr);

    // A constructor capacity starts in array mode; a full array grows.
    ET_SimpleOrdCollection sized(2);
    // Inserting each new item at index 0 reverses the order, so keys 0..4 read back as 4,3,2,1,0.
    // Five elements exceed the starting capacity of 2, so the array must have grown.
    for (int k = 0; k < 5; k++) sized.InsertAt(pool.Make(k), 0);
    EXPECT_EQ(Keys(sized), (std::vector<int>{4, 3, 2, 1, 0}));
    EXPECT_GE(sized.Capacity(), 5);
}

// MakeIterator(false) walks from the last element to the first and returns nullptr at the end.
// Reset restarts the walk at the current last element.
TEST(SimpleOrdCollection, UntrackedWalks) {
    ItemPool pool;
    auto v = pool.Make({1, 2, 3});
    ET_SimpleOrdCollection c;
    for (Item* e : v) c.Add(e);
    Iterator* rev = c.MakeIterator(false);
    EXPECT_EQ((*rev)(), v[2]);
    EXPECT_EQ((*rev)(), v[1]);
    EXPECT_EQ((*rev)(), v[0]);
    EXPECT_EQ((*rev)(), nullptr);
    rev->Reset();
    EXPECT_EQ((*rev)(), v[2]);
    // Removals behind the reverse walk's position: it goes on from the last.
    c.RemoveAt(2);
    c.RemoveAt(1);
    // Only v[0] is left at index 0, below the walk's position, so the walk still yields it and
    // then ends.
    EXPECT_EQ((*rev)(), v[0]);
    EXPECT_EQ((*rev)(), nullptr);
    rev->Recycle();

    Iterator* fwd = c.MakeIterator(true);
    EXPECT_EQ((*fwd)(), v[0]);
    EXPECT_EQ((*fwd)(), nullptr);
    // The walks are not counted as active iterators even while one is unfinished and not yet
    // recycled.
    EXPECT_FALSE(c.HasActiveIterators());
    fwd->Recycle();
}

// Each misuse case must add exactly one report with the given origin and message. The EXPECTs
// inside the lambdas check the value each call falls back to.
TEST(SimpleOrdCollection, MisuseAndBulkOperations) {
    ItemPool pool;
    ET_SimpleOrdCollection c;
    ReportCapture capture;
    struct Case {
        std::function<void()> call;
        const char* origin;
        const char* message;
    };
    const std::vector<Case> cases = {
        {[&] { EXPECT_EQ(c.Add(nullptr), nullptr); }, "SimpleOrdCollection::Add", "argument is a null pointer"},
        {[&] { EXPECT_EQ(c.IndexOf(nullptr), -1); }, "SimpleOrdCollection::IndexOf", "argument is a null pointer"},
        {[&] { EXPECT_EQ(c.OccurrencesOfPtr(nullptr), 0); }, "SimpleOrdCollection::OccurrencesOfPtr",
         "argument is a null pointer"},
        {[&] { c.Empty(-2); }, "SimpleOrdCollection::Empty", "newCapacity (-2) < 0"},
        {[&] { EXPECT_EQ(c.GrowBy(-1), 2); }, "SimpleOrdCollection::GrowBy", "capDelta < 0"},
    };
    for (const Case& k : cases) {
        size_t before = capture.size();
        k.call();
        // ASSERT stops the loop when no report arrived, so last() is never read from a capture
        // that did not grow.
        ASSERT_EQ(capture.size(), before + 1) << k.message;
        EXPECT_EQ(capture.last().origin, k.origin);
        EXPECT_EQ(capture.last().message, k.message);
    }
    // None of the rejected calls changed the collection's mode.
    EXPECT_TRUE(c.IsInline());

    for (int k : {5, 3, 9, 1}) c.Add(pool.Make(k));
    // Sort orders the elements by key. BinarySearch then finds key 5 at index 2 of {1,3,5,9} and
    // returns -1 for the absent key 4.
    c.Sort();
    EXPECT_EQ(Keys(c), (std::vector<int>{1, 3, 5, 9}));
    EXPECT_EQ(c.BinarySearch(pool.Make(5)), 2);
    EXPECT_EQ(c.BinarySearch(pool.Make(4)), -1);

    ET_OrdCollection ord;
    ord.Add(pool.Make(20));
    ord.Add(pool.Make(21));
    c.AddAll(&ord);           // another class: walked, not read as this one
    ET_SimpleOrdCollection inlineOne;
    inlineOne.Add(pool.Make(30));
    c.AddAll(&inlineOne);
    EXPECT_EQ(Keys(c), (std::vector<int>{1, 3, 5, 9, 20, 21, 30}));
    c.AddAll(&c);             // itself: each element once more
    // The count goes from 7 to 14, so the walk over itself does not pick up the elements it
    // appends.
    EXPECT_EQ(c.Count(), 14);

    // Keys above 8 are 9, 20, 21 and 30, each present twice, which gives 8. The result has the
    // source's class and is owned by the caller, which deletes it.
    ET_Collection* big = c.Selected([](ET_Collection*, Object* e, void*) { return KeyOf(e) > 8; }, nullptr);
    EXPECT_EQ(big->Count(), 8);
    EXPECT_EQ(big->IsA(), ET_SimpleOrdCollection::ClassRecord());
    delete big;
    // FirstMatching returns the first match in collection order, which is key 9 at index 3.
    EXPECT_EQ(KeyOf(c.FirstMatching([](ET_Collection*, Object* e, void*) { return KeyOf(e) > 8; }, nullptr)), 9);

    int destroyed = Item::Destroyed();
    ET_SimpleOrdCollection owning;
    for (int i = 0; i < 3; i++) owning.Add(new Item(i));
    // FreeAll deletes every element, which raises Item's destroyed counter by 3, and leaves the
    // collection empty and inline.
    owning.FreeAll();
    EXPECT_EQ(Item::Destroyed(), destroyed + 3);
    EXPECT_TRUE(owning.IsInline());
}

// Six seeds run 3000 random steps each. The step weights are: Add 2 in 7, InsertAt 1 in 7,
// RemoveAt 2 in 7, Remove by key 1 in 7, and Empty about 1 in 210. The starting capacity is 0 or
// 3, so runs start in both inline and array mode.
TEST(SimpleOrdCollection, RandomEditsAgainstAVector) {
    for (unsigned seed = 1; seed <= 6; seed++) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        ItemPool pool;
        ET_SimpleOrdCollection c(pick(2) * 3);
        std::vector<Item*> model;
        for (int step = 0; step < 3000; step++) {
            int n = int(model.size());
            switch (pick(7)) {
            case 0:
            case 1: {
                Item* x = pool.Make(pick(20));
                c.Add(x);
                model.push_back(x);
                break;
            }
            case 2: {
                Item* x = pool.Make(pick(20));
                int i = pick(n + 1);
                c.InsertAt(x, i);
                model.insert(model.begin() + i, x);
                break;
            }
            case 3:
            case 4: {
                // RemoveAt needs an existing index, so an empty model skips this step.
                if (n == 0) break;
                int i = pick(n);
                ASSERT_EQ(c.RemoveAt(i), model[std::size_t(i)]);
                model.erase(model.begin() + i);
                break;
            }
            case 5: {
                Item probe(pick(20));
                // find_if takes the first key match, which is the element Remove is expected to
                // take out and return.
                auto it = std::find_if(model.begin(), model.end(), [&](Item* e) { return e->key == probe.key; });
                Object* r = c.Remove(&probe);
                ASSERT_EQ(r, it == model.end() ? nullptr : *it);
                if (it != model.end()) model.erase(it);
                break;
            }
            case 6:
                if (pick(30) == 0) {
                    // Empty resets the collection with a new capacity of 0, 1 or 2.
                    c.Empty(pick(3));
                    model.clear();
                }
                break;
            }
            ASSERT_EQ(c.Count(), int(model.size()));
            for (int i = 0; i < c.Count(); i++) ASSERT_EQ(c.ElementAt(i), model[std::size_t(i)]) << step;
            // In inline mode the collection holds at most one element, and in array mode it never
            // holds more than its capacity.
            if (c.IsInline()) { ASSERT_LE(c.Count(), 1); }
            if (!c.IsInline()) { ASSERT_LE(c.Count(), c.Capacity()); }
        }
    }
}

}  // namespace

// Gap-buffer and linked-list sequences: where the gap goes and what moves,
// walks over every gap position, link iterators under removal and emptying,
// and the sorted list's order and refusals.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GapOrdColl.h"
#include "MultiSet.h"
#include "SimpleOrdColl.h"
#include "ObjInt.h"
#include "SortedOList.h"
#include "container_fixtures.h"
#include "streams/stream_test_util.h"

using namespace containers_test;

namespace {

// Walks forward over any sequence taken by reference, next to the fixture's pointer-taking Keys.
std::vector<int> Keys(ET_SeqCollection& c) {
    std::vector<int> keys;
    Iter next(&c);
    while (Object* e = next()) keys.push_back(KeyOf(e));
    return keys;
}

TEST(GapOrdCollection, EditsAtTheGapMoveNothing) {
    ItemPool pool;
    GapOrdCollection gap(4);
    // Every append lands at the gap, which sits at the end, so growing from capacity 4 counts no
    // moved slots.
    for (int i = 0; i < 40; i++) gap.AddAt(pool.Make(i), i);
    EXPECT_EQ(gap.MovedSlots(), 0);   // growth moves the gap to the end, where it is
    EXPECT_EQ(gap.GapStart(), 40);
    // Inserting at 0 moves the gap from 40 to 0, shifting all 40 elements once. The gap then
    // starts at 1, so the insertion at 1 moves nothing.
    gap.AddAt(pool.Make(-1), 0);
    EXPECT_EQ(gap.MovedSlots(), 40);  // once
    gap.AddAt(pool.Make(-2), 1);
    EXPECT_EQ(gap.MovedSlots(), 40);
    long before = gap.MovedSlots();
    // After both inserts the gap starts at 2. Index 1 first holds -2, before the gap, then key 0,
    // after the gap. Size is 42 - 2 = 40.
    gap.RemoveAt(1);                  // just before the gap
    gap.RemoveAt(1);                  // just after it
    EXPECT_EQ(gap.MovedSlots(), before);
    EXPECT_EQ(KeyOf(gap.At(0)), -1);
    EXPECT_EQ(KeyOf(gap.At(1)), 1);
    EXPECT_EQ(gap.Size(), 40);
    EXPECT_EQ(gap.GapSize(), gap.Capacity() - gap.Size());
}

// Whatever the gap's position, positions, walks and searches agree.
TEST(GapOrdCollection, EveryGapPosition) {
    ItemPool pool;
    const int n = 12;
    // g runs from 0 to n inclusive, so the gap is also tried at the very end. The capacity n + 3
    // leaves room for the gap.
    for (int g = 0; g <= n; g++) {
        GapOrdCollection gap(n + 3);
        for (int i = 0; i < n; i++) gap.Add(pool.Make(i));
        gap.MoveGap(g);
        ASSERT_EQ(gap.GapStart(), g);
        std::vector<int> expected;
        for (int i = 0; i < n; i++) {
            expected.push_back(i);
            EXPECT_EQ(KeyOf(gap.At(i)), i) << "gap " << g;
            EXPECT_EQ(gap.LogicalIndex(gap.PhysicalIndex(i)), i);
        }
        EXPECT_EQ(Keys(gap), expected) << "gap " << g;
        std::vector<int> reversed;
        Iter prev(&gap, false);
        while (Object* e = prev()) reversed.push_back(KeyOf(e));
        EXPECT_EQ(reversed, std::vector<int>(expected.rbegin(), expected.rend()));
        // Pool items compare by key, so a fresh Item with key 7 finds the stored one.
        EXPECT_EQ(gap.IndexOf(pool.Make(7)), 7);
        EXPECT_EQ(KeyOf(gap.After(pool.Make(3))), 4);
        // Index n does not exist, so a gap at the end uses index 0. PutAt returns the element it
        // replaced, whose key equals its index, and RemoveAt then returns the 99 put there.
        EXPECT_EQ(KeyOf(gap.PutAt(pool.Make(99), g < n ? g : 0)), g < n ? g : 0);
        EXPECT_EQ(KeyOf(gap.RemoveAt(g < n ? g : 0)), 99);
        EXPECT_EQ(gap.Size(), n - 1);
    }
}

TEST(GapOrdCollection, SortSearchEmptyAndFreeAll) {
    ItemPool pool;
    GapOrdCollection gap;
    // AddFirst builds 7, 1, 9, 3, 5, and the gap sits inside the range while sorting.
    for (int k : {5, 3, 9, 1, 7}) gap.AddFirst(pool.Make(k));
    gap.MoveGap(2);
    gap.Sort();
    EXPECT_EQ(Keys(gap), (std::vector<int>{1, 3, 5, 7, 9}));
    gap.MoveGap(1);
    for (int k : {1, 3, 5, 7, 9}) EXPECT_EQ(KeyOf(gap.At(gap.BinarySearch(pool.Make(k)))), k);
    EXPECT_EQ(gap.BinarySearch(pool.Make(4)), -1);
    EXPECT_EQ(gap.BinarySearch(nullptr), -1);

    ReportCapture capture;
    // A negative capacity is reported once, and the collection ends up empty with capacity 1.
    gap.Empty(-3);
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.last().message, "newCapacity (-3) < 0");
    EXPECT_EQ(gap.Size(), 0);
    EXPECT_EQ(gap.Capacity(), 1);

    GapOrdCollection owning;
    // Item::Destroyed is shared by all tests, so the test compares it against a count taken first.
    // FreeAll runs with the gap in the middle.
    int destroyed = Item::Destroyed();
    for (int i = 0; i < 5; i++) owning.Add(new Item(i));
    owning.MoveGap(2);
    owning.FreeAll();
    EXPECT_EQ(Item::Destroyed(), destroyed + 5);
    EXPECT_EQ(owning.Size(), 0);
}

TEST(ObjList, LinksAndPositions) {
    ItemPool pool;
    ET_ObjList list;
    Item* a = pool.Make(1);
    list.AddFirst(a);
    // With one element, the head's next and prev are the same link.
    EXPECT_EQ(list.Head()->Next(), list.Head()->Prev());
    EXPECT_EQ(list.Head()->Next()->Value(), a);
    list.AddAt(pool.Make(3), 1);
    list.AddLast(pool.Make(4));
    // The position is found through an equal Item with key 3, not the stored pointer.
    list.AddBefore(pool.Make(2), pool.Make(3));
    EXPECT_EQ(Keys(list), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(KeyOf(list.At(3)), 4);
    // Index 4 in a 4-element list is one past the end and yields the head link.
    EXPECT_EQ(list.LinkAt(4), list.Head());
    EXPECT_EQ(KeyOf(list.RemoveAfter(pool.Make(2))), 3);
    EXPECT_EQ(list.RemoveAfter(pool.Make(4)), nullptr);   // nothing after the last
    EXPECT_EQ(KeyOf(list.RemoveBefore(pool.Make(2))), 1);
    EXPECT_EQ(Keys(list), (std::vector<int>{2, 4}));

    Watcher watcher;
    list.AddObserver(&watcher);
    Item* b = pool.Make(8);
    // PutAt returns the replaced element (key 4) and sends one change notification.
    EXPECT_EQ(KeyOf(list.PutAt(b, 1)), 4);
    EXPECT_EQ(watcher.changes, 1);
    list.RemoveObserver(&watcher);
}

TEST(ObjList, WalksUnderRemovalInsertionAndEmptying) {
    ItemPool pool;
    auto v = pool.Make({0, 1, 2, 3, 4});
    ET_ObjList list;
    for (Item* e : v) list.Add(e);

    Iter fwd(&list);
    EXPECT_EQ(fwd(), v[0]);
    EXPECT_EQ(fwd(), v[1]);
    // Removing the link under the walk does not stop it: the next call still yields v[2].
    list.RemovePtr(v[1]);             // the link the walk stands on
    EXPECT_EQ(fwd(), v[2]);
    // An element added before the walk's place is never delivered, but one added right after the
    // current element is.
    list.AddFirst(pool.Make(9));      // behind the walk: never delivered
    list.AddAfterPtr(pool.Make(7), v[2]);
    EXPECT_EQ(KeyOf(fwd()), 7);
    EXPECT_EQ(fwd(), v[3]);

    Iter rev(&list, false);
    EXPECT_EQ(rev(), v[4]);
    EXPECT_EQ(rev(), v[3]);
    // Both walks stand on v[3]: the reverse one goes on to 7, the forward one to v[4].
    list.RemovePtr(v[3]);
    EXPECT_EQ(KeyOf(rev()), 7);
    EXPECT_EQ(fwd(), v[4]);           // the forward walk stood on v[3]

    Iter late(&list);
    EXPECT_EQ(KeyOf(late()), 9);
    // Empty ends every walk in progress, and the list stays usable afterwards.
    list.Empty(0);
    EXPECT_EQ(late(), nullptr);
    EXPECT_EQ(rev(), nullptr);
    EXPECT_EQ(list.Size(), 0);
    list.Add(v[0]);
    EXPECT_EQ(Keys(list), (std::vector<int>{0}));
}

TEST(ObjList, FreeAllDeletesTheValues) {
    int destroyed = Item::Destroyed();
    ET_ObjList list;
    for (int i = 0; i < 4; i++) list.Add(new Item(i));
    Iter walk(&list);
    walk();
    // FreeAll deletes all four values even while a walk is in progress, and the walk then yields
    // nothing.
    list.FreeAll();
    EXPECT_EQ(Item::Destroyed(), destroyed + 4);
    EXPECT_EQ(walk(), nullptr);
    EXPECT_EQ(list.Size(), 0);
}

TEST(SortedObjList, OrderAndRefusedPositions) {
    std::vector<ET_ObjInt*> boxes;
    auto box = [&](int v) {
        boxes.push_back(new ET_ObjInt(v));
        return boxes.back();
    };
    // The same boxes go into both lists, so neither list may free them. They are deleted at the
    // end of the test after Empty(0).
    ET_SortedObjList up(true), down(false);
    EXPECT_TRUE(up.IsAscending());
    EXPECT_FALSE(down.IsAscending());
    ET_ObjInt* firstThree = nullptr;
    for (int k : {5, 3, 7, 3}) {
        ET_ObjInt* b = box(k);
        if (k == 3 && !firstThree) firstThree = b;
        up.Add(b);
        down.Add(b);
    }
    auto values = [](ET_SeqCollection& c) {
        std::vector<int> out;
        Iter next(&c);
        while (Object* e = next()) out.push_back(static_cast<ET_ObjInt*>(e)->Value());
        return out;
    };
    EXPECT_EQ(values(up), (std::vector<int>{3, 3, 5, 7}));
    // Equal values keep the order they were added in: the first 3 comes first.
    EXPECT_EQ(up.At(0), firstThree);
    EXPECT_EQ(values(down), (std::vector<int>{7, 5, 3, 3}));

    ReportCapture capture;
    up.AddFirst(box(6));
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.last().origin, "SortedObjList::AddFirst");
    EXPECT_EQ(capture.last().message, "not allowed to use this method");
    up.PutAt(box(1), 3);
    EXPECT_EQ(capture.last().origin, "SortedObjList::PutAt");
    EXPECT_EQ(values(up), (std::vector<int>{1, 3, 3, 5, 6, 7}));
    up.AddAt(box(0), 6);   // inherited: at the position, order or not
    EXPECT_EQ(values(up).back(), 0);
    up.Empty(0);
    for (ET_ObjInt* b : boxes) delete b;
}

}  // namespace

namespace {

// Each new collection written to an object stream and read back holds the
// same values in the same order.
TEST(NewCollections, StreamRoundTrips) {
    // Each list type walks in its own order after adding 5, 3, 5, 1. MultiSet delivers the two 5s
    // next to each other.
    struct Case {
        const char* name;
        std::function<ET_Collection*()> make;
        std::vector<int> expected;   // the walk order after adding 5, 3, 5, 1
    };
    const std::vector<Case> cases = {
        {"SimpleOrdCollection", [] { return new ET_SimpleOrdCollection(); }, {5, 3, 5, 1}},
        {"GapOrdCollection", [] { return new GapOrdCollection(); }, {5, 3, 5, 1}},
        {"ObjList", [] { return new ET_ObjList(); }, {5, 3, 5, 1}},
        {"SortedObjList", [] { return new ET_SortedObjList(true); }, {1, 3, 5, 5}},
        {"MultiSet", [] { return new MultiSet(); }, {5, 5, 3, 1}},
    };
    auto values = [](ET_Collection* c) {
        std::vector<int> out;
        Iter next(c);
        while (Object* e = next()) out.push_back(static_cast<ET_ObjInt*>(e)->Value());
        return out;
    };
    for (const Case& c : cases) {
        std::unique_ptr<ET_Collection> coll(c.make());
        std::vector<std::unique_ptr<ET_ObjInt>> boxes;
        for (int v : {5, 3, 5, 1}) {
            boxes.emplace_back(new ET_ObjInt(v));
            coll->Add(boxes.back().get());
        }
        ASSERT_EQ(values(coll.get()), c.expected) << c.name;
        // The collection is written as an Object* and read back through the ET_Collection class
        // record. The result must be of the same class and walk in the same order.
        std::string text = streams_test::Written([&](OStream& os) { os << static_cast<Object*>(coll.get()); });
        streams_test::TextInput in(text);
        Object* back = nullptr;
        Object::LoadPtr(*in, &back, ET_Collection::ClassRecord());
        ASSERT_NE(back, nullptr) << c.name << ": " << text;
        EXPECT_EQ(back->IsA(), coll->IsA()) << c.name;
        ET_Collection* read = static_cast<ET_Collection*>(back);
        EXPECT_EQ(values(read), c.expected) << c.name << ": " << text;
        // The elements read back belong to read, so FreeAll deletes them before the collection is
        // deleted. The originals stay owned by boxes.
        read->FreeAll();
        delete read;
    }
}

}  // namespace

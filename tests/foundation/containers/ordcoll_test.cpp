// Ordered collections: growth and shrink numbers, the positional protocol and
// its misuse reports, identity against equality, sorting, the container
// defaults (hash, equality, inspector text, GrowBy) and change notification.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ObjInt.h"
#include "Set.h"
#include "container_fixtures.h"

using namespace containers_test;

namespace {

TEST(OrdCollection, GrowsByTheLargerOfCountAndEight) {
    ItemPool pool;
    struct Case {
        int initial;
        std::vector<std::pair<int, int>> afterAdds;   // (number of elements, capacity)
    };
    // With initial 0 the capacity is 1; the second add grows it by the larger of count and 8: 1 +
    // 8 = 9, then 9 + 9 = 18, 18 + 18 = 36 and 36 + 36 = 72. Initial -3 behaves like 0, and 20
    // grows to 40 at the 21st element.
    const std::vector<Case> cases = {
        {0, {{1, 1}, {2, 9}, {9, 9}, {10, 18}, {18, 18}, {19, 36}, {37, 72}}},
        {-3, {{1, 1}, {2, 9}}},
        {1, {{1, 1}, {2, 9}, {10, 18}}},
        {20, {{20, 20}, {21, 40}}},
    };
    for (const Case& c : cases) {
        ET_OrdCollection coll(c.initial);
        int added = 0;
        for (auto [n, cap] : c.afterAdds) {
            while (added < n) {
                // A null from Add means the element was taken.
                EXPECT_EQ(coll.Add(pool.Make(added)), nullptr);
                added++;
            }
            EXPECT_EQ(coll.Capacity(), cap) << "initial " << c.initial << ", " << n << " elements";
            EXPECT_EQ(coll.Size(), n);
        }
    }
}

TEST(OrdCollection, ShrinksByHalvesOnlyWithMoreThanSixteenLeft) {
    ItemPool pool;
    // The 40 elements fit within 144 slots, so only removals change the capacity in the loop
    // below.
    ET_OrdCollection coll(144);
    for (int i = 0; i < 40; i++) coll.Add(pool.Make(i));
    ASSERT_EQ(coll.Capacity(), 144);
    std::vector<std::pair<int, int>> seen;   // count -> capacity at each change of capacity
    int cap = coll.Capacity();
    while (coll.Size() > 0) {
        coll.RemoveLast();
        if (coll.Capacity() != cap) {
            cap = coll.Capacity();
            seen.push_back({coll.Size(), cap});
        }
    }
    // Each shrink halves, and comes when the count falls just below a quarter of the capacity: 35
    // < 144 / 4, then 17 < 72 / 4. At 16 and below none follows, leaving 36.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{35, 72}, {17, 36}}));
    EXPECT_EQ(coll.Capacity(), 36);
}

TEST(OrdCollection, PositionalOperations) {
    ItemPool pool;
    // v[0..2] are stored in each case; v[3] (key 3) is never stored and serves as an absent
    // reference; x has key 9.
    auto v = pool.Make({0, 1, 2, 3});
    Item* x = pool.Make(9);
    struct Case {
        const char* name;
        std::function<Object*(ET_OrdCollection&)> op;
        std::vector<int> expectKeys;
        int expectResult;   // key of the result, -1 for null
    };
    // A result of 9 means the op refused x and returned it. AddAt accepts the count as an index
    // and appends, PutAt returns the element it replaced, and the Ptr variants miss an equal copy
    // that was never stored.
    const std::vector<Case> cases = {
        {"AddFirst", [&](ET_OrdCollection& c) { return c.AddFirst(x); }, {9, 0, 1, 2}, -1},
        {"AddLast", [&](ET_OrdCollection& c) { return c.AddLast(x); }, {0, 1, 2, 9}, -1},
        {"AddAt middle", [&](ET_OrdCollection& c) { return c.AddAt(x, 1); }, {0, 9, 1, 2}, -1},
        {"AddAt count appends", [&](ET_OrdCollection& c) { return c.AddAt(x, 3); }, {0, 1, 2, 9}, -1},
        {"AddAt beyond", [&](ET_OrdCollection& c) { return c.AddAt(x, 4); }, {0, 1, 2}, 9},
        {"AddBefore", [&](ET_OrdCollection& c) { return c.AddBefore(x, v[1]); }, {0, 9, 1, 2}, -1},
        {"AddAfter last appends", [&](ET_OrdCollection& c) { return c.AddAfter(x, v[2]); }, {0, 1, 2, 9}, -1},
        {"AddAfter absent ref", [&](ET_OrdCollection& c) { return c.AddAfter(x, v[3]); }, {0, 1, 2}, 9},
        {"AddAfterPtr equal copy is absent", [&](ET_OrdCollection& c) { return c.AddAfterPtr(x, pool.Make(1)); }, {0, 1, 2}, 9},
        {"AddBeforePtr", [&](ET_OrdCollection& c) { return c.AddBeforePtr(x, v[0]); }, {9, 0, 1, 2}, -1},
        {"PutAt returns replaced", [&](ET_OrdCollection& c) { return c.PutAt(x, 1); }, {0, 9, 2}, 1},
        {"PutAt beyond", [&](ET_OrdCollection& c) { return c.PutAt(x, 3); }, {0, 1, 2}, 9},
        {"RemoveFirst", [&](ET_OrdCollection& c) { return c.RemoveFirst(); }, {1, 2}, 0},
        {"RemoveLast", [&](ET_OrdCollection& c) { return c.RemoveLast(); }, {0, 1}, 2},
        {"RemoveAt", [&](ET_OrdCollection& c) { return c.RemoveAt(1); }, {0, 2}, 1},
        {"RemoveAt beyond", [&](ET_OrdCollection& c) { return c.RemoveAt(3); }, {0, 1, 2}, -1},
        {"RemoveBefore", [&](ET_OrdCollection& c) { return c.RemoveBefore(v[2]); }, {0, 2}, 1},
        {"RemoveBefore first", [&](ET_OrdCollection& c) { return c.RemoveBefore(v[0]); }, {0, 1, 2}, -1},
        {"RemoveAfter last", [&](ET_OrdCollection& c) { return c.RemoveAfter(v[2]); }, {0, 1, 2}, -1},
        {"RemoveAfterPtr", [&](ET_OrdCollection& c) { return c.RemoveAfterPtr(v[0]); }, {0, 2}, 1},
        {"Remove by equality", [&](ET_OrdCollection& c) { return c.Remove(pool.Make(1)); }, {0, 2}, 1},
        {"RemovePtr of an equal copy", [&](ET_OrdCollection& c) { return c.RemovePtr(pool.Make(1)); }, {0, 1, 2}, -1},
        {"Before", [&](ET_OrdCollection& c) { return c.Before(pool.Make(1)); }, {0, 1, 2}, 0},
        {"After last", [&](ET_OrdCollection& c) { return c.After(v[2]); }, {0, 1, 2}, -1},
        {"AfterPtr", [&](ET_OrdCollection& c) { return c.AfterPtr(v[1]); }, {0, 1, 2}, 2},
        {"At", [&](ET_OrdCollection& c) { return c.At(2); }, {0, 1, 2}, 2},
        {"At beyond", [&](ET_OrdCollection& c) { return c.At(3); }, {0, 1, 2}, -1},
        {"Find by equality", [&](ET_OrdCollection& c) { return c.Find(pool.Make(2)); }, {0, 1, 2}, 2},
        {"FindPtr of an equal copy", [&](ET_OrdCollection& c) { return c.FindPtr(pool.Make(2)); }, {0, 1, 2}, -1},
        {"Add null", [&](ET_OrdCollection& c) { return c.Add(nullptr); }, {0, 1, 2}, -1},
        {"AddBefore null ref", [&](ET_OrdCollection& c) { return c.AddBefore(x, nullptr); }, {0, 1, 2}, 9},
    };
    for (const Case& c : cases) {
        // Capacity 1 makes the three adds grow the array, so spare slots exist for the null check
        // after the op.
        ET_OrdCollection coll(1);
        for (int i = 0; i < 3; i++) coll.Add(v[i]);
        // Refused cases report misuse; the capture keeps those reports out of the log.
        ReportCapture capture;
        Object* r = c.op(coll);
        EXPECT_EQ(Keys(&coll), c.expectKeys) << c.name;
        EXPECT_EQ(KeyOf(r), c.expectResult) << c.name;
        EXPECT_EQ(coll.Size(), int(c.expectKeys.size())) << c.name;
        // Slots past the count stay null.
        for (int i = coll.Size(); i < coll.Capacity(); i++) EXPECT_EQ(coll.Items()[i], nullptr) << c.name;
    }
}

// The messages show the index ranges: AddAt allows up to Size(), while At, RemoveAt and PutAt
// allow up to Size() - 1.
TEST(OrdCollection, MisuseIsReportedAtTheClassAndMethod) {
    ItemPool pool;
    ET_OrdCollection coll(1);
    for (int i = 0; i < 3; i++) coll.Add(pool.Make(i));
    struct Case {
        std::function<void()> op;
        int level;
        const char* origin;
        const char* message;
    };
    const std::vector<Case> cases = {
        {[&] { coll.AddAt(pool.Make(7), 4); }, cError, "OrdCollection::AddAt", "index error (= 4) < 0 or > Size() (= 3)"},
        {[&] { coll.AddAt(pool.Make(7), -1); }, cError, "OrdCollection::AddAt", "index error (= -1) < 0 or > Size() (= 3)"},
        {[&] { coll.At(3); }, cError, "OrdCollection::At", "index error (= 3) < 0 or > Size() (= 3) - 1"},
        {[&] { coll.RemoveAt(-2); }, cError, "OrdCollection::RemoveAt", "index error (= -2) < 0 or > Size() (= 3) - 1"},
        {[&] { coll.PutAt(pool.Make(7), 3); }, cError, "OrdCollection::PutAt", "index error (= 3) < 0 or > Size() (= 3) - 1"},
        {[&] { coll.Add(nullptr); }, cWarning, "OrdCollection::Add", "argument is a null pointer"},
        {[&] { coll.AddAfter(nullptr, pool.Make(1)); }, cWarning, "OrdCollection::AddAfter - op", "argument is a null pointer"},
        {[&] { coll.AddAfter(pool.Make(1), nullptr); }, cWarning, "OrdCollection::AddAfter - before", "argument is a null pointer"},
        {[&] { coll.AddBeforePtr(pool.Make(1), nullptr); }, cWarning, "OrdCollection::AddBeforePtr - after", "argument is a null pointer"},
        {[&] { coll.OccurrencesOf(nullptr); }, cWarning, "OrdCollection::OccurrencesOf", "argument is a null pointer"},
        {[&] { coll.RemoveDeleted(); }, cError, "OrdCollection::RemoveDeleted", "should not be called"},
        {[&] { coll.GrowBy(-1); }, cError, "OrdCollection::GrowBy", "capDelta < 0"},
        {[&] { coll.Empty(-5); }, cWarning, "OrdCollection::Empty", "newCapacity (-5) < 0"},
    };
    // Each misuse must produce exactly one report, with this level, origin and text.
    for (const Case& c : cases) {
        ReportCapture capture;
        c.op();
        ASSERT_EQ(capture.size(), 1u) << c.origin;
        EXPECT_EQ(capture.last().level, c.level) << c.origin;
        EXPECT_EQ(capture.last().origin, c.origin);
        EXPECT_EQ(capture.last().message, c.message);
    }
    EXPECT_EQ(coll.Size(), 0);   // the Empty(-5) above
    // Empty(-5) warns, yet still empties, and the capacity falls to 1.
    EXPECT_EQ(coll.Capacity(), 1);
}

// The prim operations run outside the checked ones: out of range, they return null for reads and
// removals or the offered x for adds and puts, and change no element.
TEST(OrdCollection, PrimitivesOutsideTheArrayChangeNothing) {
    ItemPool pool;
    Item* x = pool.Make(9);
    struct Case {
        const char* name;
        std::function<Object*(ET_OrdCollection&)> op;
        int expectResult;
    };
    const std::vector<Case> cases = {
        {"primAt count", [](ET_OrdCollection& c) { return c.primAt(3); }, -1},
        {"primAt -1", [](ET_OrdCollection& c) { return c.primAt(-1); }, -1},
        {"primAddAt beyond", [&](ET_OrdCollection& c) { return c.primAddAt(x, 4); }, 9},
        {"primAddAt -1", [&](ET_OrdCollection& c) { return c.primAddAt(x, -1); }, 9},
        {"primRemoveAt count", [](ET_OrdCollection& c) { return c.primRemoveAt(3); }, -1},
        {"primPutAt -1", [&](ET_OrdCollection& c) { return c.primPutAt(x, -1); }, 9},
    };
    for (const Case& c : cases) {
        // Capacity 3 with three elements leaves no spare slot.
        ET_OrdCollection coll(3);
        for (int k : {0, 1, 2}) coll.Add(pool.Make(k));
        EXPECT_EQ(KeyOf(c.op(coll)), c.expectResult) << c.name;
        EXPECT_EQ(Keys(&coll), (std::vector<int>{0, 1, 2})) << c.name;
    }
}

TEST(OrdCollection, EmptyAndFreeAll) {
    ItemPool pool;
    ET_OrdCollection coll(4);
    for (int i = 0; i < 3; i++) coll.Add(pool.Make(i));
    Object** array = coll.Items();
    coll.Empty(4);   // same capacity: the array stays, cleared
    EXPECT_EQ(coll.Items(), array);
    EXPECT_EQ(coll.Size(), 0);
    for (int i = 0; i < 4; i++) EXPECT_EQ(array[i], nullptr);
    // Even Empty(0) leaves one slot.
    coll.Empty(0);
    EXPECT_EQ(coll.Capacity(), 1);

    // The counter is reset so that only deletions done by FreeAll are counted.
    Item::Destroyed() = 0;
    for (int i = 0; i < 5; i++) coll.Add(new Item(i));
    // FreeAll deletes all five elements and shrinks back to one slot.
    coll.FreeAll();
    EXPECT_EQ(Item::Destroyed(), 5);
    EXPECT_EQ(coll.Size(), 0);
    EXPECT_EQ(coll.Capacity(), 1);

    // Fewer slots than elements would cut elements off: the capacity stops at the count.
    for (int i = 0; i < 5; i++) coll.Add(pool.Make(i));
    coll.SetCapacity(2);
    EXPECT_EQ(coll.Capacity(), 5);
    EXPECT_EQ(Keys(&coll), (std::vector<int>{0, 1, 2, 3, 4}));
    coll.Add(pool.Make(5));
    EXPECT_EQ(coll.Size(), 6);
    // Back to one slot before the next round of 20.
    coll.Empty(1);

    Item::Destroyed() = 0;
    for (int i = 0; i < 20; i++) coll.Add(new Item(i));
    int cap = coll.Capacity();
    // Unlike FreeAll, FreeAllAndEmpty deletes the elements but keeps the capacity grown for 20.
    coll.FreeAllAndEmpty();
    EXPECT_EQ(Item::Destroyed(), 20);
    EXPECT_EQ(coll.Size(), 0);
    EXPECT_EQ(coll.Capacity(), cap);
}

// Elements that all hash alike, so that a lookup compares with every element
// stored, and that know which of them are alive: comparing with one already
// deleted is noted.
class Tracked : public Colliding {
public:
    // Joins the live set on construction and leaves it on destruction, so IsEqual can tell whether
    // an object is still alive.
    explicit Tracked(int key) : Colliding(key, 7) { Alive().insert(this); }
    ~Tracked() override { Alive().erase(this); }
    // A comparison with a dead object on either side sets the flag and counts as unequal, so the
    // test can see it afterwards.
    bool IsEqual(const Object* other) const override {
        if (!Alive().count(this) || !Alive().count(other)) {
            SawDeleted() = true;
            return false;
        }
        return Colliding::IsEqual(other);
    }
    // Function-local statics shared by all Tracked objects across cases; the flag is reset before
    // each case.
    static std::set<const Object*>& Alive() {
        static std::set<const Object*> alive;
        return alive;
    }
    static bool& SawDeleted() {
        static bool saw = false;
        return saw;
    }
};

// Takes itself out of its container by equality when it goes.
class Leaving : public Tracked {
public:
    // owner must outlive this object, since the destructor calls owner->Remove, which looks up by
    // equality.
    Leaving(int key, ET_Collection* owner) : Tracked(key), owner(owner) {}
    ~Leaving() override { owner->Remove(this); }
    ET_Collection* owner;
};

// FreeAll takes the elements out before it deletes any: an element that
// removes itself by equality compares only with elements still alive, and
// no element is skipped.
TEST(OrdCollection, FreeAllTakesTheElementsOutFirst) {
    struct Case {
        const char* name;
        std::function<ET_Collection*()> make;
    };
    const std::vector<Case> cases = {
        {"OrdCollection", [] { return new ET_OrdCollection(4); }},
        {"Set", [] { return new ET_Set(4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the flag a previous case may have set.
        Tracked::SawDeleted() = false;
        ET_Collection* coll = c.make();
        // Deleted in this order: the plain ones go first and stay stored.
        for (int k = 0; k < 3; k++) coll->Add(new Tracked(k));
        // These three are stored after the plain ones; their destructors call Remove, which
        // compares with stored elements. Any deleted Tracked still stored would then set
        // SawDeleted.
        for (int k = 3; k < 6; k++) coll->Add(new Leaving(k, coll));
        int before = Item::Destroyed();
        coll->FreeAll();
        // All six deletions are counted, none skipped, and the empty live set below shows each
        // destructor ran.
        EXPECT_EQ(Item::Destroyed() - before, 6);
        EXPECT_EQ(coll->Count(), 0);
        EXPECT_FALSE(Tracked::SawDeleted());
        EXPECT_TRUE(Tracked::Alive().empty());
        delete coll;
    }
}

TEST(OrdCollection, SortAndBinarySearch) {
    ItemPool pool;
    ET_OrdCollection coll(1);
    for (int k : {5, 3, 9, 1, 7, 3}) coll.Add(pool.Make(k));
    // Ascending by key, with the duplicate 3 kept.
    coll.Sort();
    EXPECT_EQ(Keys(&coll), (std::vector<int>{1, 3, 3, 5, 7, 9}));
    // BinarySearch returns an index, fed to At to check that the key at it matches.
    for (int k : {1, 5, 9, 7}) EXPECT_EQ(KeyOf(coll.At(coll.BinarySearch(pool.Make(k)))), k);
    // An absent key, a null probe and an empty collection each yield -1.
    EXPECT_EQ(coll.BinarySearch(pool.Make(4)), -1);
    EXPECT_EQ(coll.BinarySearch(nullptr), -1);
    ET_OrdCollection empty(1);
    EXPECT_EQ(empty.BinarySearch(pool.Make(4)), -1);
}

TEST(OrdCollection, SlotComparatorOrdersNullsConsistently) {
    ItemPool pool;
    Object* a = pool.Make(1);
    Object* b = pool.Make(2);
    Object* none = nullptr;
    struct Case {
        Object* x;
        Object* y;
        int sign;
    };
    const std::vector<Case> cases = {
        {a, b, -1}, {b, a, 1}, {a, a, 0}, {none, a, 1}, {a, none, -1}, {none, none, 0},
    };
    for (const Case& c : cases) {
        // Takes pointers to slots, as qsort passes; a null slot orders after any element, and two
        // nulls compare equal.
        int r = ObjPtrCompare(&c.x, &c.y);
        // Reduces the result to -1, 0 or 1 so that only its sign is checked.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << KeyOf(c.x) << " vs " << KeyOf(c.y);
    }
    // A sort of slots holding nulls ends with the nulls, the rest ascending.
    std::vector<Object*> slots = {b, nullptr, a, nullptr, pool.Make(0)};
    std::qsort(slots.data(), slots.size(), sizeof(Object*), ObjPtrCompare);
    std::vector<int> keys;
    for (Object* o : slots) keys.push_back(KeyOf(o));
    // KeyOf gives -1 for null, so the two trailing -1 are the nulls after keys 0, 1, 2.
    EXPECT_EQ(keys, (std::vector<int>{0, 1, 2, -1, -1}));
}

TEST(OrdCollection, IdentityAgainstEquality) {
    ItemPool pool;
    Item* a1 = pool.Make(1);
    Item* a2 = pool.Make(1);
    ET_OrdCollection coll(1);
    // a1 is stored at 0 and 2 with key 2 between; a2 is an equal copy that is never stored.
    coll.Add(a1);
    coll.Add(pool.Make(2));
    coll.Add(a1);
    EXPECT_EQ(coll.Find(a2), a1);
    EXPECT_EQ(coll.FindPtr(a2), nullptr);
    EXPECT_EQ(coll.IndexOf(a2), 0);
    EXPECT_EQ(coll.IndexOfPtr(a2), -1);
    // Equality counts a1 twice for the probe a2; identity counts a2 zero times and a1 twice.
    EXPECT_EQ(coll.OccurrencesOf(a2), 2);
    EXPECT_EQ(coll.OccurrencesOfPtr(a2), 0);
    EXPECT_EQ(coll.OccurrencesOfPtr(a1), 2);
    EXPECT_TRUE(coll.Contains(a2));
    EXPECT_FALSE(coll.ContainsPtr(a2));
    EXPECT_EQ(coll.FastIndexOfPtr(a1), 0);
}

TEST(OrdCollection, ContainerDefaults) {
    ItemPool pool;
    ET_OrdCollection a(1), b(1);
    FastOrdCollection fast(1);
    // An empty collection hashes to 0 and equals another empty one.
    EXPECT_EQ(a.Hash(), 0u);
    EXPECT_TRUE(a.IsEqual(&b));
    for (int k : {1, 2, 3}) {
        a.Add(pool.Make(k));
        b.Add(pool.Make(k));
        fast.Add(pool.Make(k));
    }
    EXPECT_TRUE(a.IsEqual(&b));
    EXPECT_EQ(a.Hash(), b.Hash());
    EXPECT_FALSE(a.IsEqual(&fast));   // other class record
    b.Add(pool.Make(4));
    // An extra element makes them unequal in both directions.
    EXPECT_FALSE(a.IsEqual(&b));
    EXPECT_FALSE(b.IsEqual(&a));

    ET_OrdCollection ints(1);
    ET_ObjInt i1(1), i2(2), i3(3);
    // The argument list ends at the null pointer.
    ints.AddMany(&i1, &i2, &i3, nullptr);
    char buffer[64];
    // The text is the count in brackets, then the class of the elements.
    ints.InspectorString(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "[3] <ObjInt>");
    // The text is cut to fit the buffer.
    ints.InspectorString(buffer, 8);
    EXPECT_STREQ(buffer, "[3] <O");
    ints.InspectorString(buffer, 1);   // no room for any character
    EXPECT_STREQ(buffer, "");
    // Empty, only the count is shown.
    ET_OrdCollection().InspectorString(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "[0]");
    EXPECT_EQ(ints.ItemCount(), 3);

    ReportCapture capture;   // the Error of a negative delta stays out of the log
    struct GrowCase {
        int size;
        int delta;
        int expect;
    };
    // Triples are count, delta, result: 3 + 5 gives 8; a delta of -1 on 10 gives 20; an empty
    // collection gets 2 with delta 0 or 1; 10 + 2147483647 stops at 2147483647.
    for (GrowCase g : std::vector<GrowCase>{{10, -1, 20}, {0, 0, 2}, {0, 1, 2}, {10, 2147483647, 2147483647}, {3, 5, 8}}) {
        ET_OrdCollection c(16);
        for (int i = 0; i < g.size; i++) c.Add(pool.Make(i));
        EXPECT_EQ(c.GrowBy(g.delta), g.expect) << g.size << " " << g.delta;
    }
}

TEST(OrdCollection, CloneMappedSelectedAndClassChecks) {
    ItemPool pool;
    ET_OrdCollection coll(1);
    for (int k : {1, 2, 3, 4}) coll.Add(pool.Make(k));
    auto* copy = static_cast<ET_OrdCollection*>(coll.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->IsA(), coll.IsA());
    // The copy has its own array but the same element pointers, so removing from it leaves the
    // original with 4.
    EXPECT_NE(copy->Items(), coll.Items());
    EXPECT_EQ(copy->At(2), coll.At(2));   // shares the elements, not the storage
    copy->RemoveFirst();
    EXPECT_EQ(coll.Size(), 4);
    delete copy;

    // New makes an empty collection that takes elements.
    auto* made = static_cast<ET_OrdCollection*>(coll.New());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Size(), 0);
    made->Add(pool.Make(8));
    EXPECT_EQ(KeyOf(made->First()), 8);
    delete made;

    // Keeps elements for which the predicate holds: keys 2 and 4.
    ET_Collection* even = coll.Selected([](ET_Collection*, Object* e, void*) { return KeyOf(e) % 2 == 0; }, nullptr);
    EXPECT_EQ(Keys(even), (std::vector<int>{2, 4}));
    delete even;
    // A mapping that yields null for some elements: the new collection lacks them.
    ET_Collection* mapped = coll.Mapped([](ET_Collection*, Object* e, void*) { return KeyOf(e) == 3 ? nullptr : e; }, nullptr);
    EXPECT_EQ(Keys(mapped), (std::vector<int>{1, 2, 4}));
    delete mapped;
    // Returns the first match in order: 3, not 4.
    EXPECT_EQ(KeyOf(coll.FirstMatching([](ET_Collection*, Object* e, void*) { return KeyOf(e) > 2; }, nullptr)), 3);

    ReportCapture capture;
    ET_OrdCollection ints(1);
    ET_ObjInt i1(1);
    ints.Add(&i1);
    // assertclass returns false when all elements belong to the class or derive from it.
    EXPECT_FALSE(ints.assertclass(ET_ObjInt::ClassRecord()));
    EXPECT_FALSE(ints.assertclass(Object::ClassRecord()));
    // coll is no ObjInt, so the check now fails, and the report names its index 1.
    ints.Add(&coll);
    EXPECT_TRUE(ints.assertclass(ET_ObjInt::ClassRecord()));
    EXPECT_EQ(capture.last().message, "element 1 is not instance of class ObjInt (OrdCollection)");
    // A null class fails too, with its own report.
    EXPECT_TRUE(ints.assertclass(nullptr));
    EXPECT_EQ(capture.last().message, "class == 0");
}

TEST(OrdCollection, ObserversHearEveryChange) {
    ItemPool pool;
    struct Case {
        const char* name;
        std::function<void(ET_OrdCollection&)> op;
        int notifications;
    };
    const std::vector<Case> cases = {
        {"Add", [&](ET_OrdCollection& c) { c.Add(pool.Make(5)); }, 1},
        {"AddAt", [&](ET_OrdCollection& c) { c.AddAt(pool.Make(5), 1); }, 1},
        {"AddAt refused", [&](ET_OrdCollection& c) { c.AddAt(pool.Make(5), 9); }, 0},
        {"Remove", [&](ET_OrdCollection& c) { c.RemoveFirst(); }, 1},
        {"Remove absent", [&](ET_OrdCollection& c) { c.Remove(pool.Make(42)); }, 0},
        {"PutAt", [&](ET_OrdCollection& c) { c.PutAt(pool.Make(5), 0); }, 1},
        {"Sort", [&](ET_OrdCollection& c) { c.Sort(); }, 1},
        {"AddAll of three", [&](ET_OrdCollection& c) {
             ET_OrdCollection other(1);
             for (int k : {7, 8, 9}) other.Add(pool.Make(k));
             c.AddAll(&other);
         }, 3},
        // Emptying says nothing: only element additions, removals, replacements and sorts do.
        {"Empty", [&](ET_OrdCollection& c) { c.Empty(1); }, 0},
    };
    for (const Case& c : cases) {
        ET_OrdCollection coll(1);
        for (int k : {3, 1, 2}) coll.Add(pool.Make(k));
        Watcher w;
        coll.AddObserver(&w);
        ReportCapture capture;   // the refused AddAt reports an Error
        c.op(coll);
        // Refused or missed operations send nothing.
        EXPECT_EQ(w.changes, c.notifications) << c.name;
        if (c.notifications) {
            EXPECT_EQ(w.lastSender, &coll) << c.name;
        }
        // w is destroyed before coll at the end of each iteration, so it is detached first and
        // coll holds no pointer to it afterwards.
        coll.RemoveObserver(&w);
    }
}

}  // namespace

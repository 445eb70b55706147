// Sets and dictionaries: sameness by equality or identity, return values,
// Size as table capacity, set walks that survive removals, growth, emptying
// and freeing, the set iterator pool, dictionary pairs and their walks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Dictionary.h"
#include "Set.h"
#include "container_fixtures.h"

using namespace containers_test;

namespace {

TEST(Set, HoldsEachElementOnce) {
    ItemPool pool;
    Item* a = pool.Make(1);
    Item* a2 = pool.Make(1);
    Item* b = pool.Make(2);
    ET_Set set(16);
    // Size reports the table's capacity, not the count: a hint of 16 gives 17.
    EXPECT_EQ(set.Size(), 17);
    EXPECT_EQ(set.ItemCount(), 0);
    EXPECT_EQ(set.Add(a), nullptr);
    EXPECT_EQ(set.Add(a), a);     // the same object again
    EXPECT_EQ(set.Add(a2), a2);   // an equal one: refused, the first stays
    EXPECT_EQ(set.Add(b), nullptr);
    EXPECT_EQ(set.ItemCount(), 2);
    EXPECT_EQ(set.Count(), 2);
    // Find matches by equality and returns the stored a. FindPtr matches by identity, so a2 is not
    // found.
    EXPECT_EQ(set.Find(a2), a);
    EXPECT_EQ(set.FindPtr(a2), nullptr);
    EXPECT_EQ(set.OccurrencesOf(a2), 1);
    EXPECT_EQ(set.OccurrencesOfPtr(a2), 0);
    EXPECT_EQ(set.RemovePtr(a2), nullptr);
    EXPECT_EQ(set.Remove(a2), a);
    EXPECT_EQ(Keys(&set), std::vector<int>{2});

    // ReportCapture collects reports so their origin, message and level can be checked. Null
    // arguments are refused with nullptr and a warning.
    ReportCapture capture;
    EXPECT_EQ(set.Add(nullptr), nullptr);
    EXPECT_EQ(capture.last().origin, "Set::Add");
    EXPECT_EQ(capture.last().message, "argument is a null pointer");
    EXPECT_EQ(capture.last().level, cWarning);
    EXPECT_EQ(set.Remove(nullptr), nullptr);
    EXPECT_EQ(set.FindPtr(nullptr), nullptr);
    EXPECT_EQ(capture.last().origin, "Set::FindPtr");
}

TEST(Set, IdSetTellsEqualObjectsApart) {
    ItemPool pool;
    Item* a = pool.Make(1);
    Item* a2 = pool.Make(1);
    ET_IdSet set(16);
    EXPECT_EQ(set.Add(a), nullptr);
    EXPECT_EQ(set.Add(a2), nullptr);
    EXPECT_EQ(set.Add(a), a);
    EXPECT_EQ(set.ItemCount(), 2);
    // An IdSet's Find also compares by identity, so a new equal key finds nothing.
    EXPECT_EQ(set.Find(pool.Make(1)), nullptr);
    EXPECT_EQ(set.Remove(a2), a2);
    EXPECT_EQ(Keys(&set), std::vector<int>{1});
    EXPECT_EQ(set.ClassName(), std::string("IdSet"));
}

TEST(Set, WalksInInsertionOrderAndClonesShareElements) {
    ItemPool pool;
    ET_Set set(16);
    std::vector<int> expect;
    // Keys are added in descending order (60, 57, ..., 3), so walking in insertion order differs
    // from key order.
    for (int k = 60; k > 0; k -= 3) {
        set.Add(pool.Make(k));
        expect.push_back(k);
    }
    EXPECT_EQ(Keys(&set), expect);
    EXPECT_EQ(Keys(&set, false), expect);   // the direction is ignored
    // A clone has its own table but holds the same elements, and compares equal to the original.
    auto* copy = static_cast<ET_Set*>(set.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Keys(copy), expect);
    EXPECT_NE(copy->Table(), set.Table());
    EXPECT_TRUE(copy->IsEqual(&set));
    delete copy;

    // New() makes a default instance: its Size is 17 although the source was built with a hint of
    // 4.
    auto* fresh = static_cast<ET_IdSet*>(ET_IdSet(4).New());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->Size(), 17);
    Item* a = pool.Make(1);
    fresh->Add(a);
    EXPECT_EQ(fresh->Add(pool.Make(1)), nullptr);   // identity: an equal object goes in
    delete fresh;
}

// A walk of [0 .. 9] positioned on element `at`, then a change, then the rest.
struct SetWalkCase {
    const char* name;
    int at;   // key delivered before the change (-1: the walk has not started)
    std::function<void(ET_Set&, std::vector<Item*>&, ItemPool&)> change;
    // These are the keys the walk must deliver after the change.
    std::vector<int> rest;
};

// Each case fills a set with keys 0..9, walks until the key `at` is delivered, applies the change,
// and then collects the rest. Removing the current element continues with its successor. Removing
// the next element skips it. Growth appends new keys after 9. Emptying ends the walk or continues
// with the additions.
TEST(SetIter, KeepsItsPlaceWhileTheSetChanges) {
    auto range = [](int from, int to) {
        std::vector<int> v;
        for (int i = from; i <= to; i++) v.push_back(i);
        return v;
    };
    std::vector<int> grown = range(6, 9);
    for (int k = 100; k < 140; k++) grown.push_back(k);
    const std::vector<SetWalkCase> cases = {
        {"remove current", 5, [](ET_Set& s, auto& v, auto&) { s.Remove(v[5]); }, range(6, 9)},
        {"remove current and the one before", 5,
         [](ET_Set& s, auto& v, auto&) { s.Remove(v[5]); s.Remove(v[4]); }, range(6, 9)},
        {"remove the one before, then current", 5,
         [](ET_Set& s, auto& v, auto&) { s.Remove(v[4]); s.Remove(v[5]); }, range(6, 9)},
        {"remove the next", 5, [](ET_Set& s, auto& v, auto&) { s.Remove(v[6]); }, {7, 8, 9}},
        {"remove the first while on it", 0, [](ET_Set& s, auto& v, auto&) { s.Remove(v[0]); }, range(1, 9)},
        {"remove all but the last", 3,
         [](ET_Set& s, auto& v, auto&) { for (int i = 0; i < 9; i++) s.Remove(v[i]); }, {9}},
        {"add grows the table", 5,
         [](ET_Set& s, auto&, auto& pool) { for (int k = 100; k < 140; k++) s.Add(pool.Make(k)); }, grown},
        {"empty", 5, [](ET_Set& s, auto&, auto&) { s.Empty(16); }, {}},
        {"empty, then add", 5, [](ET_Set& s, auto&, auto& pool) { s.Empty(16); s.Add(pool.Make(77)); }, {77}},
        {"empty to another capacity, then add", 5,
         [](ET_Set& s, auto&, auto& pool) { s.Empty(100); s.Add(pool.Make(77)); s.Add(pool.Make(78)); }, {77, 78}},
        {"not started, then remove", -1, [](ET_Set& s, auto& v, auto&) { s.Remove(v[0]); }, range(1, 9)},
    };
    for (const SetWalkCase& c : cases) {
        ItemPool pool;
        std::vector<Item*> v;
        ET_Set set(16);
        for (int k = 0; k < 10; k++) {
            v.push_back(pool.Make(k));
            set.Add(v.back());
        }
        Iterator* it = set.MakeIterator();
        if (c.at >= 0) {
            Object* e;
            // The loop stops on key `at` or at the end, and the assertion below catches the end.
            while ((e = (*it)()) && KeyOf(e) != c.at) {
            }
            ASSERT_EQ(KeyOf(e), c.at) << c.name;
        }
        c.change(set, v, pool);
        std::vector<int> rest;
        while (Object* e = (*it)()) rest.push_back(KeyOf(e));
        EXPECT_EQ(rest, c.rest) << c.name;
        // A walk that has returned nullptr no longer counts as active, even before Recycle.
        EXPECT_FALSE(set.HasActiveIterators()) << c.name;
        it->Recycle();
    }
}

TEST(SetIter, FreeAllDuringAWalkLeavesTheIteratorAtTheListHead) {
    for (bool identity : {false, true}) {
        ET_Set* set = identity ? new ET_IdSet(16) : new ET_Set(16);
        for (int k = 0; k < 30; k++) set->Add(new Item(k));
        Iter a(set);
        Iter b(set);
        for (int i = 0; i < 10; i++) a();
        b();
        // The counter is reset so that it counts only what FreeAll deletes.
        Item::Destroyed() = 0;
        ReportCapture capture;
        // Both walks stand on elements that are being deleted. They must restart from the head,
        // delivering the element added afterwards, with no reports.
        set->FreeAll();   // the elements the iterators stood on are deleted
        EXPECT_EQ(Item::Destroyed(), 30);
        EXPECT_EQ(set->ItemCount(), 0);
        EXPECT_EQ(set->Size(), 17);
        EXPECT_EQ(capture.size(), 0u);
        Item fresh(5);
        set->Add(&fresh);
        EXPECT_EQ(a(), &fresh);
        EXPECT_EQ(a(), nullptr);
        EXPECT_EQ(b(), &fresh);
        // b stands on fresh, so removing fresh leaves it nothing more to deliver.
        set->RemovePtr(&fresh);
        EXPECT_EQ(b(), nullptr);
        EXPECT_FALSE(set->HasActiveIterators());
        delete set;
    }
}

TEST(SetIter, ResetDetachAndMisuse) {
    ItemPool pool;
    auto* set = new ET_Set(16);
    for (int k : {1, 2, 3}) set->Add(pool.Make(k));
    SetIter* it = static_cast<SetIter*>(set->MakeIterator());
    (*it)();
    (*it)();
    // Reset makes the iterator inactive. Its next call starts again from the first element.
    it->Reset();
    EXPECT_FALSE(set->HasActiveIterators());
    EXPECT_EQ(KeyOf((*it)()), 1);

    ReportCapture capture;
    // A SetIter that was never started reports an error from SavePosition and ResetPosition.
    SetIter idle(set);
    idle.SavePosition(-1);
    EXPECT_EQ(capture.last().origin, "SetIter::SavePosition");
    EXPECT_EQ(capture.last().message, "this is not active");
    EXPECT_EQ(capture.last().level, cError);
    idle.ResetPosition();
    EXPECT_EQ(capture.last().origin, "SetIter::ResetPosition");

    // Once its set is deleted, the iterator returns nullptr, and recycling it adds no report.
    delete set;   // detaches the walking iterator
    EXPECT_EQ((*it)(), nullptr);
    size_t reports = capture.size();
    it->Recycle();
    EXPECT_EQ(capture.size(), reports);
}

TEST(SetIter, PoolOfThirtyTwo) {
    ET_Set set(16);
    IteratorPool* pool = SetIter::Pool();
    // The pool is cleared so that its count starts at 0. Of the 33 recycled iterators only 32 are
    // kept.
    pool->Clear();
    std::vector<Iterator*> its;
    for (int i = 0; i < 33; i++) its.push_back(set.MakeIterator());
    for (Iterator* it : its) it->Recycle();
    EXPECT_EQ(pool->Count(), 32);
    Iterator* again = set.MakeIterator();
    // The pool hands back the most recently kept iterator, its[31], since its[32] was not kept.
    EXPECT_EQ(again, its[31]);
    again->Recycle();

    // MakeSetIter draws from the same pool and aims the iterator at its set.
    ItemPool items;
    set.Add(items.Make(5));
    SetIter* direct = ET_Set::MakeSetIter(&set);
    // MakeSetIter takes the same pooled object that was just recycled.
    EXPECT_EQ(direct, again);
    EXPECT_EQ(direct->GetContainer(), &set);
    EXPECT_EQ(KeyOf((*direct)()), 5);
    EXPECT_EQ((*direct)(), nullptr);
    direct->Recycle();
    EXPECT_EQ(pool->Count(), 32);
}

TEST(Set, ObserversHearAdditionsAndRemovals) {
    ItemPool pool;
    struct Case {
        const char* name;
        std::function<void(ET_Set&)> op;
        int notifications;
    };
    Item* a = pool.Make(1);
    // Each case starts from the set {1, 2}. Only changes that really add or remove an element
    // notify. A refused equal element and RemovePtr of a copy do not notify, and growing the table
    // adds no extra notifications.
    const std::vector<Case> cases = {
        {"add new", [&](ET_Set& s) { s.Add(pool.Make(9)); }, 1},
        {"add present", [&](ET_Set& s) { s.Add(pool.Make(1)); }, 0},
        {"remove", [&](ET_Set& s) { s.Remove(pool.Make(1)); }, 1},
        {"remove absent", [&](ET_Set& s) { s.Remove(pool.Make(42)); }, 0},
        {"removeptr of an equal copy", [&](ET_Set& s) { s.RemovePtr(pool.Make(1)); }, 0},
        {"add twenty (the table grows)", [&](ET_Set& s) { for (int k = 10; k < 30; k++) s.Add(pool.Make(k)); }, 20},
    };
    for (const Case& c : cases) {
        ET_Set set(16);
        set.Add(a);
        set.Add(pool.Make(2));
        Watcher w;
        set.AddObserver(&w);
        c.op(set);
        EXPECT_EQ(w.changes, c.notifications) << c.name;
        set.RemoveObserver(&w);
    }
}

TEST(Dictionary, PairsByEqualKeys) {
    ItemPool pool;
    Item* k1 = pool.Make(1);
    Item* k1copy = pool.Make(1);
    Item* v1 = pool.Make(10);
    Item* v2 = pool.Make(20);
    ET_Dictionary d(16);
    EXPECT_EQ(d.Size(), 17);
    EXPECT_EQ(d.PutAtKey(v1, k1), nullptr);
    // PutAtKeyIfAbsent returns the given value when the key is present, and the old pair stays.
    EXPECT_EQ(d.PutAtKeyIfAbsent(v2, k1copy), v2);   // present: nothing changes
    EXPECT_EQ(d.AtKey(k1copy), v1);
    EXPECT_EQ(d.PutAtKey(v2, k1copy), v1);           // the old value back
    EXPECT_EQ(d.AtKey(k1), v2);
    EXPECT_EQ(d.Find(k1copy), k1);                   // the stored key object stays
    EXPECT_EQ(d.ItemCount(), 1);

    ReportCapture capture;
    // A null key is warned about and returns the value. A null value returns nullptr. Neither
    // changes the count.
    EXPECT_EQ(d.PutAtKey(v1, nullptr), v1);
    EXPECT_EQ(capture.last().origin, "Dictionary::PutAtKey(key)");
    EXPECT_EQ(d.PutAtKey(nullptr, nullptr), nullptr);
    EXPECT_EQ(capture.last().origin, "Dictionary::PutAtKey(value)");
    EXPECT_EQ(d.PutAtKeyIfAbsent(nullptr, k1), nullptr);
    EXPECT_EQ(capture.last().origin, "Dictionary::PutAtKeyIfAbsent(value)");
    EXPECT_EQ(d.RemoveKey(nullptr), nullptr);
    EXPECT_EQ(capture.last().origin, "Dictionary::RemoveKey");
    EXPECT_EQ(d.AtKey(nullptr), nullptr);
    EXPECT_EQ(d.ItemCount(), 1);

    Object* value = nullptr;
    // The stored key object k1 comes back, although the lookup used a copy.
    EXPECT_EQ(d.RemoveKey(k1copy, &value), k1);
    EXPECT_EQ(value, v2);
    EXPECT_EQ(d.ItemCount(), 0);
    EXPECT_EQ(d.RemoveKey(k1copy, &value), nullptr);
}

TEST(Dictionary, IdDictionaryKeepsEqualKeysApart) {
    ItemPool pool;
    Item* k1 = pool.Make(1);
    Item* k1copy = pool.Make(1);
    ET_IdDictionary d(16);
    EXPECT_EQ(d.PutAtKey(pool.Make(10), k1), nullptr);
    EXPECT_EQ(d.PutAtKey(pool.Make(20), k1copy), nullptr);
    EXPECT_EQ(d.ItemCount(), 2);
    // k1copy got its own pair, holding the value with key 20.
    EXPECT_EQ(KeyOf(d.AtKey(k1copy)), 20);
    EXPECT_EQ(d.AtKey(pool.Make(1)), nullptr);
}

TEST(Dictionary, WalksKeysInSlotOrderWithTheirValues) {
    ItemPool pool;
    ET_Dictionary d(16);
    std::vector<Colliding*> keys;
    // Keys 0..3 get values 101..104, since keys.size() is already 1..4 when each value is made.
    // The walk follows the second constructor argument: keys 1 and 3 share 2, then key 0 has 9 and
    // key 2 has 14. That gives {1, 102}, {3, 104}, {0, 101}, {2, 103}.
    for (unsigned h : {9u, 2u, 14u, 2u}) {
        keys.push_back(new Colliding(int(keys.size()), h));
        d.PutAtKey(pool.Make(100 + int(keys.size())), keys.back());
    }
    DictionaryIterator next(&d);
    std::vector<std::pair<int, int>> pairs;
    while (Object* k = next()) pairs.push_back({KeyOf(k), KeyOf(next.Value())});
    EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{1, 102}, {3, 104}, {0, 101}, {2, 103}}));
    // After the walk has ended, Value() gives nullptr.
    EXPECT_EQ(next.Value(), nullptr);   // terminated

    next.Reset();
    // NextValue and NextKey each advance the walk: the first pair's value is 102, and the second
    // pair's key is 3.
    EXPECT_EQ(KeyOf(next.NextValue()), 102);
    EXPECT_EQ(KeyOf(next.NextKey()), 3);
    next.Reset();

    auto* copy = static_cast<ET_Dictionary*>(d.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ItemCount(), 4);
    EXPECT_EQ(KeyOf(copy->AtKey(keys[2])), 103);
    EXPECT_NE(copy->Table(), d.Table());
    delete copy;
    for (Colliding* k : keys) delete k;
}

TEST(Dictionary, FreeingOperations) {
    struct Case {
        const char* name;
        std::function<void(ET_Dictionary&)> op;
        // FreeAll deletes keys and values. FreeValues and FreeAllValues delete only values, so the
        // test deletes the keys itself.
        int destroyed;   // of 3 keys and 3 values
    };
    const std::vector<Case> cases = {
        {"FreeAll", [](ET_Dictionary& d) { d.FreeAll(); }, 6},
        {"FreeValues", [](ET_Dictionary& d) { d.FreeValues(); }, 3},
        {"FreeAllValues", [](ET_Dictionary& d) { d.FreeAllValues(); }, 3},
    };
    for (const Case& c : cases) {
        std::vector<Item*> keys;
        ET_Dictionary d(16);
        for (int k = 0; k < 3; k++) {
            keys.push_back(new Item(k));
            d.PutAtKey(new Item(100 + k), keys.back());
        }
        Item::Destroyed() = 0;
        c.op(d);
        EXPECT_EQ(Item::Destroyed(), c.destroyed) << c.name;
        EXPECT_EQ(d.ItemCount(), 0) << c.name;
        if (c.destroyed == 3)
            for (Item* k : keys) delete k;
    }
    // A key that is its own value goes once.
    ET_Dictionary d(16);
    Item* self = new Item(1);
    d.PutAtKey(self, self);
    Item::Destroyed() = 0;
    // An object that is both key and value is deleted once.
    d.FreeAll();
    EXPECT_EQ(Item::Destroyed(), 1);
}

TEST(Dictionary, ChangesDuringAWalkAreWarnedAndObserved) {
    ItemPool pool;
    ET_Dictionary d(16);
    Watcher w;
    d.AddObserver(&w);
    Item* k = pool.Make(1);
    Item* v = pool.Make(2);
    d.PutAtKey(v, k);
    // Re-putting the same value and PutAtKeyIfAbsent on a present key both leave the count at one
    // notification.
    d.PutAtKey(v, k);   // same value: nothing changed
    d.PutAtKeyIfAbsent(pool.Make(3), k);
    EXPECT_EQ(w.changes, 1);
    d.PutAtKey(pool.Make(4), k);
    EXPECT_EQ(w.changes, 2);

    ReportCapture capture;
    DictionaryIterator next(&d);
    // With a walk active, each change is warned about but still carried out: the three changes
    // bring the notifications from 2 to 5, and the emptied dictionary ends the walk.
    next();
    d.PutAtKey(pool.Make(5), pool.Make(6));
    EXPECT_EQ(capture.last().origin, "Dictionary::AddAtKey");
    EXPECT_EQ(capture.last().message, "there are active iterators");
    d.RemoveKey(k);
    EXPECT_EQ(capture.last().origin, "Dictionary::RemoveKey");
    d.Empty(16);
    EXPECT_EQ(capture.last().origin, "Dictionary::Empty");
    EXPECT_EQ(w.changes, 5);
    EXPECT_EQ(next(), nullptr);
    d.RemoveObserver(&w);
}

}  // namespace

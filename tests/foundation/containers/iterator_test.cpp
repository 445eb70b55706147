// Iterators of ordered collections: the position rules while the collection
// changes under a walk, the ring of active iterators and the active-iterator
// mark, detaching on destruction, pools and the empty iterator.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "container_fixtures.h"

using namespace containers_test;

namespace {

// A collection [A=0, B=1, C=2, D=3] walked up to a given element, changed,
// then walked to its end.
struct SurvivalCase {
    const char* name;
    bool forward;
    int walkTo;   // key of the element delivered before the change
    std::function<void(ET_OrdCollection&, Item* x)> change;
    std::vector<int> rest;   // keys delivered after the change
};

TEST(OrdCollIterator, KeepsItsPlaceWhileTheCollectionChanges) {
    const std::vector<SurvivalCase> cases = {
        {"fwd: remove current", true, 1, [](ET_OrdCollection& c, Item*) { c.RemoveAt(1); }, {2, 3}},
        {"fwd: remove earlier", true, 1, [](ET_OrdCollection& c, Item*) { c.RemoveAt(0); }, {2, 3}},
        {"fwd: remove next", true, 1, [](ET_OrdCollection& c, Item*) { c.RemoveAt(2); }, {3}},
        {"fwd: insert at current", true, 1, [](ET_OrdCollection& c, Item* x) { c.AddAt(x, 1); }, {2, 3}},
        {"fwd: insert after current", true, 1, [](ET_OrdCollection& c, Item* x) { c.AddAt(x, 2); }, {9, 2, 3}},
        {"fwd: append", true, 3, [](ET_OrdCollection& c, Item* x) { c.Add(x); }, {9}},
        {"fwd: put at next", true, 1, [](ET_OrdCollection& c, Item* x) { c.PutAt(x, 2); }, {9, 3}},
        {"fwd: empty", true, 1, [](ET_OrdCollection& c, Item*) { c.Empty(1); }, {}},
        {"fwd: empty then add", true, 1, [](ET_OrdCollection& c, Item* x) { c.Empty(1); c.Add(x); }, {9}},
        {"fwd: remove all then add", true, 2,
         [](ET_OrdCollection& c, Item* x) { while (c.Size()) c.RemoveFirst(); c.Add(x); }, {9}},
        {"rev: insert before current", false, 2, [](ET_OrdCollection& c, Item* x) { c.AddAt(x, 1); }, {1, 9, 0}},
        {"rev: remove previous", false, 2, [](ET_OrdCollection& c, Item*) { c.RemoveAt(1); }, {0}},
        {"rev: remove current", false, 2, [](ET_OrdCollection& c, Item*) { c.RemoveAt(2); }, {1, 0}},
        {"rev: remove later", false, 2, [](ET_OrdCollection& c, Item*) { c.RemoveAt(3); }, {1, 0}},
        {"rev: insert after current", false, 2, [](ET_OrdCollection& c, Item* x) { c.AddAt(x, 3); }, {1, 0}},
        {"rev: empty", false, 2, [](ET_OrdCollection& c, Item*) { c.Empty(1); }, {}},
        // Rewind leaves a reverse walk at 0; an insertion there moves it past the new element.
        {"rev: empty then add", false, 2, [](ET_OrdCollection& c, Item* x) { c.Empty(1); c.Add(x); }, {9}},
    };
    for (const SurvivalCase& c : cases) {
        ItemPool pool;
        ET_OrdCollection coll(1);
        for (int k : {0, 1, 2, 3}) coll.Add(pool.Make(k));
        Iterator* it = coll.MakeIterator(c.forward);
        Object* e;
        while ((e = (*it)()) && KeyOf(e) != c.walkTo) {
        }
        ASSERT_EQ(KeyOf(e), c.walkTo) << c.name;
        c.change(coll, pool.Make(9));
        std::vector<int> rest;
        while ((e = (*it)())) rest.push_back(KeyOf(e));
        EXPECT_EQ(rest, c.rest) << c.name;
        EXPECT_FALSE(coll.HasActiveIterators()) << c.name;
        it->Recycle();
    }
}

TEST(OrdCollIterator, DefaultOperationsSurviveTheirOwnChanges) {
    // FreeAll and Empty of ET_Collection walk and remove at the same time.
    ItemPool pool;
    ET_OrdCollection coll(1);
    for (int k : {1, 2, 3, 4, 5}) coll.Add(pool.Make(k));
    coll.ET_Collection::Empty(1);
    EXPECT_EQ(coll.Size(), 0);

    Item::Destroyed() = 0;
    for (int k : {1, 2, 3, 4, 5}) coll.Add(new Item(k));
    coll.ET_Collection::FreeAll();
    EXPECT_EQ(Item::Destroyed(), 5);
    EXPECT_EQ(coll.Size(), 0);
}

TEST(OrdCollIterator, FreeAllDuringAWalk) {
    ET_OrdCollection coll(1);
    for (int k : {1, 2, 3}) coll.Add(new Item(k));
    Iter next(&coll);
    EXPECT_EQ(KeyOf(next()), 1);
    coll.FreeAll();
    EXPECT_EQ(next(), nullptr);
    EXPECT_FALSE(coll.HasActiveIterators());
}

TEST(OrdCollIterator, ResetRestartsTheWalk) {
    ItemPool pool;
    ET_OrdCollection coll(1);
    for (int k : {1, 2, 3}) coll.Add(pool.Make(k));
    for (bool forward : {true, false}) {
        Iter next(&coll, forward);
        next();
        next();
        next.Reset();
        EXPECT_FALSE(coll.HasActiveIterators());
        EXPECT_EQ(KeyOf(next()), forward ? 1 : 3);
    }
}

TEST(IteratorRing, ActiveMarkFollowsTheWalkingIterators) {
    ItemPool pool;
    ET_OrdCollection coll(1), other(1);
    for (int k : {1, 2}) {
        coll.Add(pool.Make(k));
        other.Add(pool.Make(k));
    }
    Iterator* a = coll.MakeIterator();
    Iterator* b = coll.MakeIterator(false);
    Iterator* c = other.MakeIterator();
    EXPECT_FALSE(coll.HasActiveIterators());   // made, not walking yet
    (*a)();
    (*b)();
    (*c)();
    EXPECT_TRUE(coll.HasActiveIterators());
    EXPECT_TRUE(a->IsActive());

    std::vector<Iterator*> seen;
    ActiveIteratorWalker walk(&coll);
    while (Iterator* it = walk()) seen.push_back(it);
    EXPECT_EQ(seen, (std::vector<Iterator*>{a, b}));

    a->Recycle();
    EXPECT_TRUE(coll.HasActiveIterators());
    while ((*b)()) {
    }   // runs to its end: terminates itself
    EXPECT_FALSE(coll.HasActiveIterators());
    EXPECT_TRUE(other.HasActiveIterators());
    b->Recycle();
    c->Recycle();
    EXPECT_FALSE(other.HasActiveIterators());
}

TEST(IteratorRing, DestroyingTheContainerDetachesItsIterators) {
    ItemPool pool;
    auto* coll = new ET_OrdCollection(1);
    for (int k : {1, 2, 3}) coll->Add(pool.Make(k));
    Iterator* fwd = coll->MakeIterator();
    Iterator* rev = coll->MakeIterator(false);
    (*fwd)();
    (*rev)();
    delete coll;
    ReportCapture capture;
    EXPECT_EQ((*fwd)(), nullptr);
    EXPECT_EQ((*rev)(), nullptr);
    EXPECT_EQ(fwd->GetContainer(), nullptr);
    fwd->Recycle();
    delete rev;   // deleting instead of recycling is allowed too
    EXPECT_EQ(capture.size(), 0u);
    // The ring holds nothing of the dead container.
    Iterator* ring = Iterator::Ring();
    EXPECT_EQ(ring->NextOnRing(), ring);
}

TEST(IteratorRing, LinkMisuseIsReported) {
    ReportCapture capture;
    EmptyIterator it;
    Iterator::ChainOut(&it);
    EXPECT_EQ(capture.last().origin, "Iterator::ChainOut");
    EXPECT_EQ(capture.last().message, "next or prev inconsistent");
    Iterator* ring = Iterator::Ring();
    Iterator::ChainIn(&it, ring);
    Iterator::ChainIn(&it, ring);
    EXPECT_EQ(capture.last().origin, "Iterator::ChainIn");
    EXPECT_EQ(capture.last().message, "prev or next != NULL");
    Iterator::ChainOut(&it);
    EXPECT_EQ(ring->NextOnRing(), ring);
}

// A collection that counts its active iterators, running something after
// the first.
class Counted : public ET_OrdCollection {
public:
    Counted() : ET_OrdCollection(2) {}
    int CountActive(const std::function<void()>& afterFirst) {
        int n = 0;
        ForEachActiveIterator([&](Iterator*) {
            if (++n == 1) afterFirst();
        });
        return n;
    }
};

// A walk over a container's active iterators meets its own only, even when
// one of them takes an iterator of another container off the ring: the one
// taken off is pooled, and its link then leads into the pool, to iterators
// that last walked this container.
TEST(IteratorRing, WalkOverTheActiveIteratorsMeetsOnlyItsOwn) {
    ItemPool pool;
    Counted a;
    ET_OrdCollection b(2);
    for (int k : {1, 2}) a.Add(pool.Make(k));
    for (int k : {3, 4}) b.Add(pool.Make(k));
    Iterator* ia = a.MakeIterator();
    Iterator* ib = b.MakeIterator(false);
    (*ia)();
    (*ib)();   // the ring: ia, ib
    Iterator* old = a.MakeIterator(false);
    (*old)();
    old->Recycle();   // pooled where ib goes, and it last walked a
    EXPECT_EQ(a.CountActive([&] { ib->Recycle(); }), 1);
    ia->Recycle();
    Iterator* ring = Iterator::Ring();
    EXPECT_EQ(ring->NextOnRing(), ring);
}

TEST(IteratorPools, KeepThirtyTwoAndHandOutTheLastPooled) {
    ItemPool pool;
    ET_OrdCollection coll(1);
    coll.Add(pool.Make(1));
    IteratorPool* fwdPool = OrdCollIter::Pool();
    fwdPool->Clear();
    std::vector<Iterator*> its;
    for (int i = 0; i < 33; i++) its.push_back(coll.MakeIterator());
    for (int i = 0; i < 32; i++) its[i]->Recycle();
    EXPECT_EQ(fwdPool->Count(), 32);
    its[32]->Recycle();   // the 33rd is deleted (ASan would see a leak otherwise)
    EXPECT_EQ(fwdPool->Count(), 32);
    Iterator* again = coll.MakeIterator();
    EXPECT_EQ(again, its[31]);
    EXPECT_EQ(fwdPool->Count(), 31);
    // A pooled iterator comes back fresh: it walks from the start.
    EXPECT_EQ(KeyOf((*again)()), 1);
    again->Recycle();
}

TEST(IteratorPools, PoolByItself) {
    IteratorPool p(2);
    EXPECT_EQ(p.Get(), nullptr);
    p.Put(nullptr);
    Iterator* a = new EmptyIterator;
    Iterator* b = new EmptyIterator;
    Iterator* c = new EmptyIterator;
    p.Put(a);
    p.Put(b);
    p.Put(c);   // deleted: the pool holds two
    EXPECT_EQ(p.Count(), 2);
    EXPECT_EQ(p.Get(), b);
    delete b;
    p.Clear();
    EXPECT_EQ(p.Count(), 0);
}

TEST(EmptyIteratorTest, YieldsNothingAndLeavesTheRingAlone) {
    Iterator* ring = Iterator::Ring();
    Iterator* it = new EmptyIterator;
    EXPECT_EQ((*it)(), nullptr);
    it->Reset();
    EXPECT_EQ((*it)(), nullptr);
    EXPECT_EQ(ring->NextOnRing(), ring);
    it->Recycle();
}

}  // namespace

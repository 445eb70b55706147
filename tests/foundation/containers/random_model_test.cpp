// Randomised runs of additions, removals, emptying and walks against simple
// models in std containers. Walks are interleaved with the changes, and the
// model predicts what each walk delivers next.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

#include "Dictionary.h"
#include "GapOrdColl.h"
#include "ObjList.h"
#include "Set.h"
#include "container_fixtures.h"

using namespace containers_test;

namespace {

// Each model test repeats for seeds 1 to kSeeds, with kSteps random operations per seed. The
// generator is a seeded std::mt19937, so a failure reported with its seed and step replays the
// same way.
constexpr int kSeeds = 6;
constexpr int kSteps = 4000;

// HasCapacity is true only when C has a callable Capacity() member, detected through std::void_t.
// The Size-versus-Capacity check below is compiled only for those collections.
template <class C, class = void>
struct HasCapacity : std::false_type {};
template <class C>
struct HasCapacity<C, std::void_t<decltype(std::declval<C&>().Capacity())>> : std::true_type {};

// A sequence against a vector; one forward and one reverse walk run alongside
// and must deliver what the position rules predict (index-based and
// link-based iterators agree on them). Make(n) builds a collection with a
// capacity hint n.
template <class C, class Make>
void RunSequenceModel(Make make) {
    for (unsigned seed = 1; seed <= kSeeds; seed++) {
        std::mt19937 rng(seed);
        // pick(n) yields a value in [0, n) and needs n > 0. For that reason the removal cases
        // return early on an empty model, and AddAt draws from n + 1.
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        ItemPool pool;
        // The capacity hint is 0, 1 or 2, so every collection has to grow within the first few
        // additions.
        std::unique_ptr<C> owned(make(pick(3)));
        C& coll = *owned;
        std::vector<Item*> model;
        Iterator* fwd = nullptr;
        Iterator* rev = nullptr;
        // pf is the model index of the element the forward walk delivered last, and -1 before its
        // first call. pr is the same for the reverse walk and starts at the size, one past the
        // end. Both are kept up to date only while their walk exists.
        int pf = -1, pr = 0;   // model positions of the two walks
        // If an element is inserted at or before the last delivered one, that element moves up.
        // Example: pf = 3 and an insert at 2 give pf = 4, so the walk next delivers model[5], the
        // old successor. An insert at pf + 1 leaves pf alone, and the forward walk delivers the
        // new element next.
        auto inserted = [&](int i) {
            if (fwd && pf >= i) pf++;
            if (rev && pr >= i) pr++;
        };
        // When the forward walk's own element (i == pf) is removed, pf drops to its predecessor
        // and the walk goes on with the old successor. Example: pf = 2, remove 2, then pf = 1 and
        // the next delivery is model[2]. The reverse walk shifts only for removals strictly below
        // pr, because its next delivery is pr - 1.
        auto removed = [&](int i) {
            if (fwd && pf >= i) pf--;
            if (rev && pr > i) pr--;
        };
        for (int step = 0; step < kSteps; step++) {
            int n = int(model.size());
            // Out of 12 choices, appends and each walk direction get two slots each. AddAt,
            // RemoveAt, Remove, RemovePtr and the full walk get one each. Emptying happens in only
            // 1 of 20 draws of its slot.
            switch (pick(12)) {
            case 0:
            case 1: {
                Item* x = pool.Make(pick(50));
                // Keys repeat because they are drawn from 0..49, and the sequences still accept
                // every addition, returning nullptr.
                ASSERT_EQ(coll.Add(x), nullptr);
                model.push_back(x);
                inserted(n);
                break;
            }
            case 2: {
                Item* x = pool.Make(pick(50));
                int i = pick(n + 1);
                ASSERT_EQ(coll.AddAt(x, i), nullptr);
                model.insert(model.begin() + i, x);
                inserted(i);
                break;
            }
            case 3: {
                if (!n) break;
                int i = pick(n);
                ASSERT_EQ(coll.RemoveAt(i), model[i]);
                model.erase(model.begin() + i);
                removed(i);
                break;
            }
            case 4: {
                // The probe is a stack Item with a random key. The model removes the first element
                // with an equal key, so the collection must also remove the earliest equal
                // element, or report nullptr when there is none.
                Item probe(pick(50));
                auto it = std::find_if(model.begin(), model.end(), [&](Item* e) { return e->key == probe.key; });
                Object* r = coll.Remove(&probe);
                if (it == model.end()) {
                    ASSERT_EQ(r, nullptr);
                } else {
                    ASSERT_EQ(r, *it);
                    int i = int(it - model.begin());
                    model.erase(it);
                    removed(i);
                }
                break;
            }
            case 5: {
                if (!n) break;
                // Every pool item is a distinct object, so searching for the pointer finds the
                // exact index that RemovePtr must take out.
                Item* x = model[pick(n)];
                int i = int(std::find(model.begin(), model.end(), x) - model.begin());
                ASSERT_EQ(coll.RemovePtr(x), x);
                model.erase(model.begin() + i);
                removed(i);
                break;
            }
            case 6:
                if (pick(20) == 0) {
                    // After emptying, the forward walk restarts before the first element, so it
                    // delivers whatever is added next. The reverse walk is set to 0, so its next
                    // call must return nullptr and end.
                    coll.Empty(pick(4));
                    model.clear();
                    if (fwd) pf = -1;
                    if (rev) pr = 0;
                }
                break;
            case 7:
            case 8: {
                // A walk is created only when needed. Once it returns nullptr it is recycled, and
                // the next draw of this case starts a fresh one.
                if (!fwd) {
                    fwd = coll.MakeIterator(true);
                    pf = -1;
                }
                Object* e = (*fwd)();
                pf++;
                if (pf >= 0 && pf < int(model.size())) {
                    ASSERT_EQ(e, model[pf]) << "seed " << seed << " step " << step;
                } else {
                    ASSERT_EQ(e, nullptr);
                    fwd->Recycle();
                    fwd = nullptr;
                }
                break;
            }
            case 9:
            case 10: {
                if (!rev) {
                    rev = coll.MakeIterator(false);
                    // Starting at the size makes the first reverse call deliver the last element.
                    pr = int(model.size());
                }
                Object* e = (*rev)();
                pr--;
                if (pr >= 0 && pr < int(model.size())) {
                    ASSERT_EQ(e, model[pr]) << "seed " << seed << " step " << step;
                } else {
                    ASSERT_EQ(e, nullptr);
                    rev->Recycle();
                    rev = nullptr;
                }
                break;
            }
            case 11: {
                std::vector<Object*> walked;
                // A complete walk taken while fwd and rev may still be open must match the model
                // exactly, in order.
                Iter next(&coll);
                while (Object* e = next()) walked.push_back(e);
                ASSERT_EQ(walked, std::vector<Object*>(model.begin(), model.end()));
                break;
            }
            }
            // These invariants are checked after every step. Size equals the model count.
            // HasActiveIterators is true exactly when fwd or rev is pending, so a walk that ran
            // off the end and was recycled must no longer count.
            ASSERT_EQ(coll.Size(), int(model.size()));
            if constexpr (HasCapacity<C>::value) { ASSERT_LE(coll.Size(), coll.Capacity()); }
            ASSERT_EQ(coll.HasActiveIterators(), fwd != nullptr || rev != nullptr) << "step " << step;
        }
        // Open walks are recycled before the collection and the pool go out of scope at the end of
        // the seed.
        if (fwd) fwd->Recycle();
        if (rev) rev->Recycle();
    }
}

TEST(RandomModel, OrdCollectionAgainstAVector) {
    RunSequenceModel<ET_OrdCollection>([](int n) { return new ET_OrdCollection(n); });
}

TEST(RandomModel, GapOrdCollectionAgainstAVector) {
    RunSequenceModel<GapOrdCollection>([](int n) { return new GapOrdCollection(n); });
}

TEST(RandomModel, ObjListAgainstAVector) {
    // ObjList takes no capacity, so its factory ignores the hint.
    RunSequenceModel<ET_ObjList>([](int) { return new ET_ObjList(); });
}

// Set against a vector in insertion order; a walk runs alongside: after each
// change it goes on with the element that follows, in insertion order, the
// last one it delivered (or the one before that, when that one was removed).
template <class SetT>
void RunSetModel(bool identity) {
    for (unsigned seed = 1; seed <= kSeeds; seed++) {
        // Multiplying the seed gives this model a different random series from the sequence runs
        // while keeping each run reproducible.
        std::mt19937 rng(seed * 7919);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        ItemPool pool;
        SetT set(pick(40));
        std::vector<Item*> model;   // insertion order
        Iterator* walk = nullptr;
        Item* current = nullptr;    // last delivered, still in the set; null = list head
        // ET_IdSet is compared by pointer and ET_Set by key, so the model decides "already
        // present" the same way the set does.
        auto same = [&](Item* a, Item* b) { return identity ? a == b : a->key == b->key; };
        // If the walk's last delivered element is removed, the walk is expected to resume after
        // that element's predecessor in insertion order, or from the head when it was the first.
        // Example: model [a, b, c] with current b, then remove b; current becomes a and c is
        // delivered next.
        auto erase = [&](size_t i) {
            if (walk && current == model[i]) current = i == 0 ? nullptr : model[i - 1];
            model.erase(model.begin() + long(i));
        };
        for (int step = 0; step < kSteps; step++) {
            switch (pick(10)) {
            case 0:
            case 1:
            case 2: {
                // A new element is appended to the model and Add returns nullptr. When an equal
                // element is present, Add returns the argument and nothing changes. In identity
                // mode each pool item is new, so Add always succeeds there.
                Item* x = pool.Make(pick(300));
                auto it = std::find_if(model.begin(), model.end(), [&](Item* e) { return same(e, x); });
                Object* r = set.Add(x);
                if (it == model.end()) {
                    ASSERT_EQ(r, nullptr);
                    model.push_back(x);
                } else {
                    ASSERT_EQ(r, x);
                }
                break;
            }
            case 3:
            case 4: {
                Item probe(pick(300));
                Item* key = &probe;
                // In identity mode the key is always a present element, since a fresh probe could
                // never match by pointer. In equality mode, half the time a probe with a random
                // key is used, and it may be absent.
                if (identity || pick(2)) {
                    if (model.empty()) break;
                    key = model[size_t(pick(int(model.size())))];
                }
                auto it = std::find_if(model.begin(), model.end(), [&](Item* e) { return same(e, key); });
                Object* r = identity ? set.RemovePtr(key) : set.Remove(key);
                if (it == model.end()) {
                    ASSERT_EQ(r, nullptr);
                } else {
                    ASSERT_EQ(r, *it);
                    erase(size_t(it - model.begin()));
                }
                break;
            }
            case 5: {
                Item probe(pick(300));
                Object* f = set.Find(&probe);
                auto it = std::find_if(model.begin(), model.end(), [&](Item* e) { return same(e, &probe); });
                // Find must return the stored element, not the probe.
                ASSERT_EQ(f, it == model.end() ? nullptr : *it);
                break;
            }
            case 6:
                if (pick(30) == 0) {
                    // Emptying happens once in about 300 steps, with a new capacity hint. current
                    // returns to the head, so a pending walk continues with whatever is added
                    // afterwards.
                    set.Empty(pick(60));
                    model.clear();
                    current = nullptr;
                }
                break;
            case 7:
            case 8: {
                if (!walk) {
                    walk = set.MakeIterator();
                    current = nullptr;
                }
                Object* e = (*walk)();
                size_t next = 0;
                // The expected next element follows current in the model, or is model[0] when
                // current is null.
                if (current) next = size_t(std::find(model.begin(), model.end(), current) - model.begin()) + 1;
                if (next < model.size()) {
                    ASSERT_EQ(e, model[next]) << "seed " << seed << " step " << step;
                    current = model[next];
                } else {
                    ASSERT_EQ(e, nullptr) << "seed " << seed << " step " << step;
                    walk->Recycle();
                    walk = nullptr;
                }
                break;
            }
            case 9: {
                std::vector<Object*> walked;
                Iter next(&set);
                while (Object* e = next()) walked.push_back(e);
                ASSERT_EQ(walked, std::vector<Object*>(model.begin(), model.end()));
                break;
            }
            }
            ASSERT_EQ(set.ItemCount(), int(model.size()));
            // Besides the count matching, the table's HighWater() must stay strictly above the
            // item count after every step.
            ASSERT_LT(set.ItemCount(), set.Table()->HighWater());
        }
        if (walk) walk->Recycle();
    }
}

TEST(RandomModel, SetAgainstAVectorInInsertionOrder) {
    RunSetModel<ET_Set>(false);
}

TEST(RandomModel, IdSetAgainstAVectorInInsertionOrder) {
    RunSetModel<ET_IdSet>(true);
}

TEST(RandomModel, DictionaryAgainstAMap) {
    for (unsigned seed = 1; seed <= kSeeds; seed++) {
        std::mt19937 rng(seed * 104729);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        ItemPool pool;
        ET_Dictionary dict(pick(40));
        // For each int key the model keeps the key object stored first, because later equal keys
        // replace only the value, and it keeps the current value.
        std::map<int, std::pair<Item*, Item*>> model;   // key -> (stored key object, value)
        for (int step = 0; step < kSteps; step++) {
            // Each step makes a new key object with a key in 0..199, so most operations use a key
            // that is equal to a stored one but not the same object.
            int k = pick(200);
            Item* key = pool.Make(k);
            switch (pick(6)) {
            case 0:
            case 1: {
                Item* value = pool.Make(1000 + step);
                // PutAtKey returns nullptr for a new key. For a present key it returns the old
                // value and stores the new one beside the original key object.
                Object* r = dict.PutAtKey(value, key);
                auto it = model.find(k);
                if (it == model.end()) {
                    ASSERT_EQ(r, nullptr);
                    model[k] = {key, value};
                } else {
                    ASSERT_EQ(r, it->second.second);
                    it->second.second = value;
                }
                break;
            }
            case 2: {
                Item* value = pool.Make(1000 + step);
                // PutAtKeyIfAbsent leaves a present pair unchanged and returns the value it was
                // given.
                Object* r = dict.PutAtKeyIfAbsent(value, key);
                auto it = model.find(k);
                if (it == model.end()) {
                    ASSERT_EQ(r, nullptr);
                    model[k] = {key, value};
                } else {
                    ASSERT_EQ(r, value);
                }
                break;
            }
            case 3: {
                Object* value = nullptr;
                // RemoveKey returns the stored key object and writes the removed value through the
                // pointer.
                Object* r = dict.RemoveKey(key, &value);
                auto it = model.find(k);
                if (it == model.end()) {
                    ASSERT_EQ(r, nullptr);
                } else {
                    ASSERT_EQ(r, it->second.first);
                    ASSERT_EQ(value, it->second.second);
                    model.erase(it);
                }
                break;
            }
            case 4: {
                auto it = model.find(k);
                ASSERT_EQ(dict.AtKey(key), it == model.end() ? nullptr : it->second.second);
                break;
            }
            case 5: {
                std::map<int, Object*> walked;
                DictionaryIterator next(&dict);
                // The walk order is not checked, only that each key comes once and that Value()
                // pairs it with the model's value.
                while (Object* e = next()) {
                    ASSERT_TRUE(walked.emplace(KeyOf(e), next.Value()).second) << "key walked twice";
                }
                ASSERT_EQ(walked.size(), model.size());
                for (auto& [key2, pair] : model) ASSERT_EQ(walked[key2], pair.second);
                break;
            }
            }
            ASSERT_EQ(dict.ItemCount(), int(model.size()));
        }
    }
}

}  // namespace

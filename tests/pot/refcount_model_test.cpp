// Reference counting against a simple model: random handles, arrays,
// dictionaries and frames; after every step each live object's count must be
// the number of handles and container slots that hold it, dead objects must
// be gone (the sanitizer build catches any use after free and any leak), and
// the shared objects must stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "PotImplFactory.h"
#include "RefCounted.h"
#include "SimplePotImpl.h"
#include "pot_test_util.h"

namespace {

// The model's categories of value. kScalar covers both ints and the shared null. Case 9 of Step
// relies on kArray, kDict and kFrame being consecutive, since it picks one with kArray + Rand(3).
enum Kind { kScalar, kString, kArray, kDict, kFrame };

// The model's record of one value made during a run. Its id is its index in objs, and ids are
// never reused. alive is cleared only by Expected. elems holds element ids, and slots holds key
// and id pairs; in both, -1 stands for null.
struct Obj {
    PotImpl* impl;
    Kind kind;
    bool alive;
    std::string text;                                    // strings
    std::vector<int> elems;                              // arrays: ids, -1 null
    std::vector<std::pair<std::string, int>> slots;      // dicts (in order) and frames
};

// Counts calls of the frame-removed hook. Check requires it to equal the number of frames the
// model has declared dead.
int gFramesRemoved = 0;
void FrameRemoved(RefCounted*, const Pot&) { gFramesRemoved++; }

class Model {
public:
    // Twelve handle slots. held[h] mirrors the object id in handles[h], or -1 when the handle is
    // empty. The test takes one reference on the context itself, so the context's count should be
    // 1 plus the live frames.
    explicit Model(unsigned seed) : rng(seed), handles(12), held(12, -1) {
        context = new RefCounted;
        context->Ref();
        // The hooks are installed before any frame exists and restored in the destructor. The
        // counter is reset because each seed builds a fresh Model.
        oldHooks = SetPotFrameContextHooks({nullptr, &FrameRemoved});
        gFramesRemoved = 0;
    }
    // Restores the previous hooks, then drops the reference taken in the constructor.
    ~Model() {
        SetPotFrameContextHooks(oldHooks);
        RefCounted::Unref(context);
    }

    // Returns a value in [0, n); n must be positive.
    int Rand(int n) { return int(rng() % unsigned(n)); }

    // Id of a handle of a kind, or -1.
    int HandleOf(Kind kind) {
        // Returns a handle index, not an object id; callers look up the object through held. If no
        // handle holds that kind, it returns -1 and the step does nothing.
        std::vector<int> candidates;
        for (size_t h = 0; h < handles.size(); h++)
            if (held[h] >= 0 && objs[held[h]].kind == kind) candidates.push_back(int(h));
        return candidates.empty() ? -1 : candidates[Rand(int(candidates.size()))];
    }

    // A value older than the container (no cycles), or null.
    int ValueFor(int container) {
        // Ids grow in creation order, so only objects older than the container can be stored in
        // it. A container can therefore never reach itself, and Expected's count-to-zero rule
        // frees everything. One pick in five gives null even when candidates exist.
        std::vector<int> candidates;
        for (size_t h = 0; h < handles.size(); h++)
            if (held[h] >= 0 && held[h] < container) candidates.push_back(held[h]);
        if (candidates.empty() || Rand(5) == 0) return -1;
        return candidates[Rand(int(candidates.size()))];
    }

    // The id -1 maps to an empty handle.
    Pot PotOf(int id) { return id < 0 ? Pot() : Pot(objs[id].impl); }

    // Only eight keys, k0 to k7, so stores often overwrite existing slots and removals often hit.
    std::string Key() { return "k" + std::to_string(Rand(8)); }

    // A string with the same text and the same impl reuses its earlier id, so every holder counts
    // against one record. A new impl for the same text gets a fresh record, and the map then
    // points at it.
    int Add(PotImpl* impl, Kind kind, const std::string& text = "") {
        if (kind == kString) {
            auto it = strings.find(text);
            if (it != strings.end() && objs[it->second].impl == impl) return it->second;
        }
        objs.push_back(Obj{impl, kind, true, text, {}, {}});
        int id = int(objs.size()) - 1;
        if (kind == kString) strings[text] = id;
        return id;
    }

    void Step() {
        // h is the target handle for cases 0, 1, 2 and 9; the container cases find their own
        // handle through HandleOf.
        int h = Rand(int(handles.size()));
        // Eleven choices. Array stores (3, 4) and slot stores (6, 7) each take two of them, so
        // they happen twice as often as the rest.
        switch (Rand(11)) {
        case 0: {   // a new value
            Pot v;
            Kind kind;
            std::string text;
            switch (Rand(5)) {
            case 0: v = Pot(Rand(100)); kind = kScalar; break;
            case 1: text = "v" + std::to_string(Rand(8)); v = Pot(text.c_str()); kind = kString; break;
            case 2: v = PotArray(Rand(3)); kind = kArray; break;
            case 3: v = PotDict(); kind = kDict; break;
            // Frames are made in the test's context, so each live frame adds one to the context's
            // count.
            default: v = PotFrame(context, Pot("ModelFrame")); kind = kFrame; break;
            }
            handles[h] = v;
            // Overwriting the handle releases its old value. The model just replaces held[h],
            // because Expected recounts everything from scratch.
            held[h] = Add(v.Impl(), kind, text);
            break;
        }
        case 1: {   // copy a handle
            // from may equal h, or be an empty handle, which copies -1.
            int from = Rand(int(handles.size()));
            handles[h] = handles[from];
            held[h] = held[from];
            break;
        }
        case 2:
            handles[h] = Pot();
            held[h] = -1;
            break;
        case 3: case 4: {   // array store, append or insert
            int a = HandleOf(kArray);
            if (a < 0) break;
            Obj& arr = objs[held[a]];
            int v = ValueFor(held[a]);
            PotArray array(handles[a]);
            int n = int(arr.elems.size());
            int how = Rand(3);
            if (how == 0) {
                array.Append(PotOf(v));
                arr.elems.push_back(v);
            } else if (how == 1) {
                // The index can run up to two past the end. The model pads with nulls: with n = 2
                // and i = 4 the array becomes [e0, e1, -1, -1, v].
                int i = Rand(n + 3);
                array.AtPut(i, PotOf(v));
                if (i >= n) arr.elems.resize(size_t(i) + 1, -1);
                arr.elems[size_t(i)] = v;
            } else {
                // i can be n + 1, one past the append position. The model expects Insert there to
                // change nothing; with n = 2 and i = 3 the array stays as it is.
                int i = Rand(n + 2);
                array.Insert(i, PotOf(v));
                if (i <= n) arr.elems.insert(arr.elems.begin() + i, v);
            }
            break;
        }
        case 5: {   // array removal
            int a = HandleOf(kArray);
            if (a < 0) break;
            Obj& arr = objs[held[a]];
            // i can equal the size, which the model treats as a removal that does nothing.
            int i = Rand(int(arr.elems.size()) + 1);
            PotArray(handles[a]).Remove(i);
            if (i < int(arr.elems.size())) arr.elems.erase(arr.elems.begin() + i);
            break;
        }
        case 6: case 7: {   // slot store in a dictionary or a frame
            // Chooses dict or frame first. If no handle holds that kind, the step does nothing,
            // even if the other kind exists.
            int d = HandleOf(Rand(2) ? kDict : kFrame);
            if (d < 0) break;
            Obj& dict = objs[held[d]];
            int v = ValueFor(held[d]);
            std::string key = Key();
            PotDict(handles[d]).AtSlotPut(PotSlot(key.c_str()), PotOf(v));
            // A new key goes at the end and an existing key is overwritten in place, keeping the
            // order that Check walks.
            auto it = std::find_if(dict.slots.begin(), dict.slots.end(), [&](auto& s) { return s.first == key; });
            if (it == dict.slots.end())
                dict.slots.push_back({key, v});
            else
                it->second = v;
            break;
        }
        case 8: {   // slot removal
            int d = HandleOf(Rand(2) ? kDict : kFrame);
            if (d < 0) break;
            Obj& dict = objs[held[d]];
            std::string key = Key();
            PotDict(handles[d]).Remove(PotSlot(key.c_str()));
            auto it = std::find_if(dict.slots.begin(), dict.slots.end(), [&](auto& s) { return s.first == key; });
            if (it != dict.slots.end()) {
                // A dictionary loses the key. A frame keeps the name with a null value, which is
                // why Check compares the slot count only for dictionaries.
                if (dict.kind == kDict)
                    dict.slots.erase(it);
                else
                    it->second = -1;   // the frame keeps the slot name
            }
            break;
        }
        case 9: {   // a shallow copy of a container
            // Rand(3) added to kArray gives kArray, kDict or kFrame.
            int c = HandleOf(Kind(kArray + Rand(3)));
            if (c < 0) break;
            // Copied by value because Add below may push_back and reallocate objs, which would
            // leave a reference dangling.
            Obj source = objs[held[c]];
            Pot copy = handles[c].Copy();
            handles[h] = copy;
            // The copy is shallow: it gets the source's element and slot ids, so each shared child
            // gains one count. A frame copy counts toward the context as a frame.
            held[h] = Add(copy.Impl(), source.kind);
            objs[held[h]].elems = source.elems;
            objs[held[h]].slots = source.slots;
            break;
        }
        default: {   // a bound null appended to an array (the shared null in slots)
            int a = HandleOf(kArray);
            if (a < 0) break;
            Pot null;
            null.BindNull();
            PotArray(handles[a]).Append(null);
            // Called before objs is indexed, since adding the shared null can reallocate objs. The
            // shared null is newer than the array, but it never dies, so no cycle can arise.
            int id = SharedNullId();   // may grow the object list
            objs[held[a]].elems.push_back(id);
            break;
        }
        }
    }

    int SharedNullId() {
        // Registered lazily as a scalar. Expected never kills it, and Check skips its count
        // because holders outside the model also reference it.
        if (sharedNull < 0) sharedNull = Add(PotImplFactory::Instance()->SharedNull(), kScalar);
        return sharedNull;
    }

    // Counts from the handles and the live containers; containers whose count
    // falls to 0 die and release their contents, until nothing changes.
    std::vector<int> Expected() {
        // Repeats until nothing dies. A dead container adds no counts on the next pass, so deaths
        // cascade. Example: an array A held by one handle holds a dict D. Clearing the handle
        // kills A on pass 1 and D on pass 2, and pass 3 returns.
        for (;;) {
            std::vector<int> count(objs.size(), 0);
            for (int id : held)
                if (id >= 0) count[size_t(id)]++;
            for (const Obj& o : objs) {
                if (!o.alive) continue;
                for (int e : o.elems)
                    if (e >= 0) count[size_t(e)]++;
                for (auto& s : o.slots)
                    if (s.second >= 0) count[size_t(s.second)]++;
            }
            bool changed = false;
            for (size_t i = 0; i < objs.size(); i++) {
                // Strings and the shared null are never marked dead by the model.
                if (objs[i].alive && count[i] == 0 && objs[i].kind != kString && int(i) != sharedNull) {
                    objs[i].alive = false;
                    changed = true;
                }
            }
            // The counts of the last pass, which match the final alive flags.
            if (!changed) return count;
        }
    }

    void Check(int step) {
        std::vector<int> count = Expected();
        int liveFrames = 0, deadFrames = 0;
        for (size_t i = 0; i < objs.size(); i++) {
            const Obj& o = objs[i];
            // Frames are tallied before the skip, so dead frames are counted too.
            if (o.kind == kFrame) (o.alive ? liveFrames : deadFrames)++;
            if (!o.alive || int(i) == sharedNull) continue;
            // Each live object's real count must equal the handles plus live container slots that
            // hold it.
            ASSERT_EQ(o.impl->pot_RefCnt(), count[i]) << "step " << step << " object " << i << " kind " << o.kind;
            if (o.kind == kArray) {
                Pot a(o.impl);
                ASSERT_EQ(a.Len(), int(o.elems.size())) << "step " << step;
                for (size_t k = 0; k < o.elems.size(); k++)
                    ASSERT_EQ(a.At(int(k)).Impl(), o.elems[k] < 0 ? nullptr : objs[size_t(o.elems[k])].impl);
            }
            if (o.kind == kDict || o.kind == kFrame) {
                PotDict d{Pot(o.impl)};
                // Only dictionaries compare slot counts, because the model keeps removed frame
                // slot names as null entries.
                if (o.kind == kDict) {
                    ASSERT_EQ(d.SlotCount(), int(o.slots.size())) << "step " << step;
                }
                for (auto& s : o.slots)
                    ASSERT_EQ(d.At(PotSlot(s.first.c_str())).Impl(),
                              s.second < 0 ? nullptr : objs[size_t(s.second)].impl);
            }
        }
        // One reference from the Model plus one per live frame.
        ASSERT_EQ(context->RefCount(), 1 + liveFrames) << "step " << step;
        // Each frame the model declared dead must have produced exactly one removal callback.
        ASSERT_EQ(gFramesRemoved, deadFrames) << "step " << step;
        // The true value and the shared null must keep at least one reference throughout.
        ASSERT_GE(Pot::TrueImpl()->pot_RefCnt(), 1);
        ASSERT_GE(PotImplFactory::Instance()->SharedNull()->pot_RefCnt(), 1);
    }

    // Empties every handle, so every container should die once nothing refers to it.
    void DropAll() {
        for (size_t h = 0; h < handles.size(); h++) {
            handles[h] = Pot();
            held[h] = -1;
        }
    }

    // Seeded per Model, so each seed replays the same sequence of steps.
    std::mt19937 rng;
    std::vector<Pot> handles;
    std::vector<int> held;
    // Only grows. Dead records stay so their ids remain valid in old elems and slots.
    std::vector<Obj> objs;
    std::map<std::string, int> strings;
    int sharedNull = -1;
    RefCounted* context;
    PotFrameContextHooks oldHooks;
};

// Runs 1500 random steps for each of four seeds, checking after each step, then drops every handle
// and checks that everything unshared has died.
TEST(PotRefCounts, RandomMixAgainstAModel) {
    for (unsigned seed : {1u, 7u, 42u, 2024u}) {
        SCOPED_TRACE(seed);
        Model m(seed);
        for (int step = 0; step < 1500; step++) {
            m.Step();
            m.Check(step);
            // An ASSERT inside Check returns only from Check, so the loop stops here on the first
            // fatal failure.
            if (testing::Test::HasFatalFailure()) return;
        }
        m.DropAll();
        m.Check(-1);
        // After DropAll, every object except strings and the shared null must have died.
        for (const Obj& o : m.objs)
            if (o.kind != kString && o.impl != PotImplFactory::Instance()->SharedNull()) {
                EXPECT_FALSE(o.alive);
            }
        // Only the Model's own reference to the context may remain.
        EXPECT_EQ(m.context->RefCount(), 1);
    }
}

}  // namespace

// Dictionaries, frame descriptors and frames: insertion order, the index,
// removal, identity against value comparison, shared descriptors, and the
// context a frame announces itself to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CLib.h"
#include "PotFrameDescRegistry.h"
#include "PotImplFactory.h"
#include "RefCounted.h"
#include "SimplePotImpl.h"
#include "pot_test_util.h"
#include "report_capture.h"

namespace {

// Unchecked cast to the simple dictionary class, to reach its index and position lookup. Only
// valid on dictionaries of that class.
SimplePotDictImpl* Raw(const Pot& d) { return static_cast<SimplePotDictImpl*>(d.Impl()); }

// One single-letter key per character, in order, each mapped to its character code, so "c" maps to
// int('c').
PotDict Letters(const char* keys) {
    PotDict d;
    for (const char* k = keys; *k; k++) d.AtSlotPut(PotSlot(std::string(1, *k).c_str()), Pot(int(*k)));
    return d;
}

TEST(PotDict, IndexIsBuiltByTheFirstLookupOfMoreThanFourKeys) {
    PotDict small = Letters("abcd");
    // A lookup in a four-key dictionary builds no index, so the bucket count stays 0.
    EXPECT_EQ(small.At(PotSlot("c")).AsInt(), 'c');
    EXPECT_EQ(Raw(small)->IndexBuckets(), 0u);

    PotDict d = Letters("abcde");
    // Inserting five keys does not build the index by itself; the lookups below do.
    EXPECT_EQ(Raw(d)->IndexBuckets(), 0u);
    const char* keys[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; i++) EXPECT_EQ(Raw(d)->pot_Slot2Pos(PotSlot(keys[i])), i) << keys[i];
    // After the first lookups the index has 31 buckets.
    EXPECT_EQ(Raw(d)->IndexBuckets(), 31u);
    EXPECT_EQ(Raw(d)->pot_Slot2Pos(PotSlot("zz")), -1);
    EXPECT_FALSE(d.HasSlot(PotSlot("zz")));
    EXPECT_TRUE(d.At(PotSlot("zz")).IsNull());

    // Removing b shifts the later keys down one position, and the index follows: c moves from 2 to
    // 1.
    d.Remove(PotSlot("b"));
    const std::vector<std::pair<const char*, int>> after = {{"a", 0}, {"c", 1}, {"d", 2}, {"e", 3}, {"b", -1}};
    for (auto& c : after) EXPECT_EQ(Raw(d)->pot_Slot2Pos(PotSlot(c.first)), c.second) << c.first;
    EXPECT_EQ(Texts(d.Indices()), "a|c|d|e");
    d.Remove(PotSlot("b"));   // absent: nothing
    EXPECT_EQ(d.SlotCount(), 4);
    // Down to four keys the index is kept up to date but not consulted.
    d.AtSlotPut(PotSlot("f"), Pot(1));
    d.Remove(PotSlot("a"));
    d.Remove(PotSlot("c"));
    EXPECT_EQ(Raw(d)->pot_Slot2Pos(PotSlot("f")), 2);
    d.AtSlotPut(PotSlot("g"), Pot(2));
    d.AtSlotPut(PotSlot("h"), Pot(3));
    EXPECT_EQ(Texts(d.Indices()), "d|e|f|g|h");
    // Every key is found at its place in Indices, so the index agrees with the order after the
    // removals and additions.
    for (int i = 0; i < 5; i++) EXPECT_EQ(Raw(d)->pot_Slot2Pos(PotSlot(d.Indices().At(i).AsString())), i);
}

TEST(PotDict, OrderValuesAndReplacement) {
    PotDict d;
    Pot first("one"), second("two");
    // Storing a handle adds a reference: first's count rises to 2.
    d.AtSlotPut(PotSlot("k"), first);
    d.AtSlotPut(PotSlot("j"), Pot(2));
    EXPECT_EQ(RefsOf(first), 2);
    // Replacing a key's value keeps its position and releases the old value: first drops back to 1
    // and second rises to 2.
    d.AtSlotPut(PotSlot("k"), second);
    EXPECT_EQ(RefsOf(first), 1);
    EXPECT_EQ(RefsOf(second), 2);
    EXPECT_EQ(Texts(d.Indices()), "k|j");
    EXPECT_TRUE(d.At(PotSlot("k")).IsSame(second));
    // A slot built from a string Pot finds the same key as one built from text.
    EXPECT_TRUE(d.At(PotSlot(Pot("k"))).IsSame(second));
    // A string that owns its text finds the key of that text.
    char* owned = static_cast<char*>(CLib::CAlloc(2, 1));
    owned[0] = 'k';
    Pot ownerKey(PotImplFactory::Instance()->MakeStringOwner(owned, -1));
    PotSlot byOwner(ownerKey);
    EXPECT_TRUE(byOwner == PotSlot("k"));
    EXPECT_TRUE(d.At(byOwner).IsSame(second));
    // The dictionary prints as dict(1) and Len is 1, even with two keys. SlotCount, checked later,
    // counts the keys.
    EXPECT_STREQ(d.AsString(), "dict(1)");
    EXPECT_EQ(d.Len(), 1);
    EXPECT_EQ(d.Type(), ePotStruct);
    EXPECT_TRUE(d.IsFrameLike());
    // Storing a null value releases second but keeps the key present.
    d.AtSlotPut(PotSlot("k"), Pot());
    EXPECT_EQ(RefsOf(second), 1);
    EXPECT_TRUE(d.HasSlot(PotSlot("k")));

    // A position hint that names the key answers at once; a wrong one is ignored.
    PotSlot hinted("j");
    hinted.SetPos(1);
    EXPECT_EQ(d.At(hinted).AsInt(), 2);
    // Hint 0 names k, not j, so the lookup falls back to searching and still answers 2.
    hinted.SetPos(0);
    EXPECT_EQ(d.At(hinted).AsInt(), 2);
    EXPECT_EQ(hinted.Pos(1), 0);
    hinted.SetPos(5);
    EXPECT_EQ(hinted.Pos(3), -1);

    ReportCapture capture;
    // A store at a negative position is reported and adds no slot.
    Raw(d)->pot_AtPut(-1, Pot(1));
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.last().message, "illegal slot index (-1).");
    EXPECT_EQ(capture.last().origin, "SimplePotDictImpl::pot_AtSlotPutPOS");
    EXPECT_EQ(d.SlotCount(), 2);

    // At with an int on a dictionary is reported as obsolete and returns null.
    EXPECT_TRUE(d.At(3).IsNull());
    EXPECT_EQ(capture.last().message, "Obsolete method PotDict::At\n");
    EXPECT_EQ(capture.last().origin, "PotError");
}

TEST(PotDict, IdentityEqualityAgainstValueOrder) {
    PotDict a, b;
    a.AtSlotPut(PotSlot("x"), Pot(5));
    b.AtSlotPut(PotSlot("x"), Pot(5));
    EXPECT_FALSE(a == b);   // two distinct 5s
    // Compare goes by value, so the two distinct 5s compare 0, while == compared the objects.
    EXPECT_EQ(a.Compare(b), 0);
    Pot shared(5);
    a.AtSlotPut(PotSlot("x"), shared);
    b.AtSlotPut(PotSlot("x"), shared);
    // With one value object in both, == holds.
    EXPECT_TRUE(a == b);

    PotDict ba, ab;
    ba.AtSlotPut(PotSlot("b"), shared);
    ba.AtSlotPut(PotSlot("a"), shared);
    ab.AtSlotPut(PotSlot("a"), shared);
    ab.AtSlotPut(PotSlot("b"), shared);
    // Compare ignores key order: b,a against a,b gives 0.
    EXPECT_EQ(ba.Compare(ab), 0);
    EXPECT_FALSE(ba == ab);   // key order differs

    PotDict more = ab.Copy();
    more.AtSlotPut(PotSlot("c"), Pot(1));
    // An extra key makes a dictionary compare greater, so ab is less.
    EXPECT_EQ(ab.Compare(more), -1);
    PotDict bigger = ab.Copy();
    bigger.AtSlotPut(PotSlot("b"), Pot(6));
    // The keys match, and b's value 5 against 6 decides the result.
    EXPECT_EQ(ab.Compare(bigger), -1);
    EXPECT_EQ(bigger.Compare(ab), 1);
    PotDict missing;
    missing.AtSlotPut(PotSlot("a"), shared);
    missing.AtSlotPut(PotSlot("z"), shared);
    // Different key names give a nonzero result; its sign is not fixed here.
    EXPECT_NE(ab.Compare(missing), 0);
}

TEST(PotDict, CopiesAndMadeFromAnArray) {
    PotArray inner(1);
    PotDict d;
    d.AtSlotPut(PotSlot("arr"), inner);
    PotDict copy = d.Copy();
    EXPECT_FALSE(copy.IsSame(d));
    EXPECT_TRUE(copy == d);   // same keys, same value objects
    PotDict deep = d.DeepCopy();
    EXPECT_FALSE(deep.At(PotSlot("arr")).IsSame(inner));
    // The deep copy holds a new array object, yet compares 0 by value.
    EXPECT_EQ(deep.Compare(d), 0);

    PotArray keys(3);
    keys.Append(Pot("p"));
    keys.Append(Pot("q"));
    keys.Append(Pot("r"));
    ReportCapture capture;
    // Making a dictionary from an array of names gives one key per name, in order, with null
    // values. One report is made on the way.
    PotDict made(keys);
    EXPECT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.last().origin, "PotError");
    EXPECT_EQ(capture.last().level, 1000);
    EXPECT_EQ(made.SlotCount(), 3);
    EXPECT_EQ(Texts(made.Indices()), "p|q|r");
    EXPECT_TRUE(made.At(PotSlot("q")).IsNull());
    EXPECT_TRUE(made.HasSlot(PotSlot("q")));
}

TEST(PotDict, HundredThousandKeys) {
    // Positions past 65535 and past the first prime list of the index.
    const int n = 100000;
    // The slots are kept so the same PotSlot objects can be reused for the lookups and removals
    // below.
    std::vector<PotSlot> slots;
    slots.reserve(n);
    PotDict d;
    for (int i = 0; i < n; i++) {
        slots.emplace_back(("key" + std::to_string(i)).c_str());
        d.AtSlotPut(slots.back(), Pot(i));
    }
    EXPECT_EQ(d.SlotCount(), n);
    for (int i = 0; i < n; i++) ASSERT_EQ(d.At(slots[i]).AsInt(), i) << i;
    // Grown from 31 buckets as keys came.
    EXPECT_GT(Raw(d)->IndexBuckets(), 31u);
    EXPECT_FALSE(d.HasSlot(PotSlot("key100000")));
    // Removes keys 0, 10007, ..., 90063, which is ten keys, as the count check confirms.
    for (int i = 0; i < n; i += 10007) d.Remove(slots[i]);
    EXPECT_EQ(d.SlotCount(), n - 10);
    // Every 997th key from 1, skipping removed ones, must still give its own value.
    for (int i = 1; i < n; i += 997) {
        if (i % 10007 == 0) continue;
        ASSERT_EQ(d.At(slots[i]).AsInt(), i) << i;
    }
    // The last key moves down by the ten removals, from 99999 to 99989.
    EXPECT_EQ(Raw(d)->pot_Slot2Pos(slots[n - 1]), n - 11);
    EXPECT_TRUE(d.At(slots[10007]).IsNull());

    // Made at once from the keys: the first lookup builds the index for all.
    PotArray keys(n);
    for (int i = 0; i < n; i++) keys.Append(slots[i].KeyPot());
    ReportCapture capture;
    PotDict made(keys);
    // The constructor builds no index. The first lookup builds it for all keys at once with 131071
    // buckets, the count IndexGrowth expects for 100000.
    EXPECT_EQ(Raw(made)->IndexBuckets(), 0u);
    EXPECT_EQ(Raw(made)->pot_Slot2Pos(slots[n - 1]), n - 1);
    EXPECT_EQ(Raw(made)->IndexBuckets(), 131071u);
    for (int i = 0; i < n; i += 7) ASSERT_EQ(Raw(made)->pot_Slot2Pos(slots[i]), i) << i;
    // Removing position 70000 moves 70001 down into it and leaves 69999 in place.
    made.Remove(slots[70000]);
    EXPECT_EQ(Raw(made)->pot_Slot2Pos(slots[70001]), 70000);
    EXPECT_EQ(Raw(made)->pot_Slot2Pos(slots[69999]), 69999);
    EXPECT_EQ(Raw(made)->pot_Slot2Pos(slots[70000]), -1);
}

TEST(PotDict, IndexGrowth) {
    const std::vector<std::pair<uint32_t, uint32_t>> cases = {
        {0, 31}, {5, 31}, {31, 61}, {50, 61}, {65521, 81919}, {100000, 131071}, {1048572, 1048573},
        // Past the last count of the list the index still grows.
        {1048573, 2097169}, {2097169, 4194353}};
    // Each pair is an argument and the bucket count NextBucketCount must return; every expected
    // count is above its argument.
    for (auto& c : cases) EXPECT_EQ(SimplePotDictImpl::NextBucketCount(c.first), c.second) << c.first;
    // Every step from 1048573 up to 100000000 must grow, so the sequence cannot stall.
    for (uint32_t n = 1048573; n < 100000000u; n = SimplePotDictImpl::NextBucketCount(n))
        ASSERT_GT(SimplePotDictImpl::NextBucketCount(n), n);
}

TEST(PotFrames, DescriptorsAreSharedByName) {
    // Lookups by the same name return the same descriptor object.
    PotImpl* p1 = PotFrameDescRegistry::Lookup(Pot("Point"));
    PotImpl* p2 = PotFrameDescRegistry::Lookup(Pot("Point"));
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(p1->pot_Type(), ePotFrameDesc);
    // A new name gives an empty descriptor carrying that name.
    PotImpl* fresh = PotFrameDescRegistry::Lookup(Pot("FreshNameForRegistryTest"));
    EXPECT_NE(fresh, p1);
    EXPECT_EQ(fresh->pot_SlotCount(), 0);
    EXPECT_TRUE(fresh->pot_TypeName() == "FreshNameForRegistryTest");
    // A descriptor made by name is the registered one, and both Copy and DeepCopy return that same
    // object.
    PotFrameDesc desc(nullptr, Pot("Point"));
    EXPECT_EQ(desc.Impl(), p1);
    EXPECT_EQ(desc.Copy().Impl(), p1);
    EXPECT_EQ(desc.DeepCopy().Impl(), p1);
    EXPECT_TRUE(desc.Impl()->pot_TypeName() == "Point");
}

TEST(PotFrames, SlotsAddedThroughOneFrameAppearInTheOthers) {
    PotFrame first("Shape");
    // Both frames get the one Shape descriptor. Slot names live in the descriptor, while values
    // belong to each frame.
    PotFrame second(PotFrameDesc(nullptr, Pot("Shape")));
    EXPECT_EQ(first.Type(), ePotFrame);
    EXPECT_TRUE(first.TypeName() == "Shape");
    EXPECT_TRUE(first.IsA(Pot("Shape")));
    EXPECT_EQ(PotFrameDesc(first).Impl(), PotFrameDesc(second).Impl());
    int before = first.SlotCount();
    first.AtSlotPut(PotSlot("width"), Pot(3));
    // A slot added through first shows up in second's count and names, with a null value in
    // second.
    EXPECT_EQ(second.SlotCount(), before + 1);
    Pot names = second.Indices();
    EXPECT_TRUE(names.At(names.Len() - 1) == "width");
    EXPECT_TRUE(second.HasSlot(PotSlot("width")));
    EXPECT_TRUE(second.At(PotSlot("width")).IsNull());
    EXPECT_EQ(first.At(PotSlot("width")).AsInt(), 3);

    second.AtSlotPut(PotSlot("height"), Pot(4));
    // Removing clears the value in first only. height was set through second, so first reads it as
    // null.
    first.Remove(PotSlot("width"));
    EXPECT_TRUE(first.At(PotSlot("width")).IsNull());
    EXPECT_TRUE(first.HasSlot(PotSlot("width")));   // the name stays in the descriptor
    EXPECT_TRUE(first.At(PotSlot("height")).IsNull());

    // Conversions: a frame is a struct and yields its descriptor.
    EXPECT_TRUE(PotDict(first).IsSame(first));
    // A handle over the frame's implementation, typed as a descriptor, reads as framedesc, and
    // PotDict takes it as it is.
    Pot desc(first.Impl(), ePotFrameDesc);
    EXPECT_EQ(desc.Type(), ePotFrameDesc);
    EXPECT_TRUE(PotDict(desc).IsSame(desc));
    // A slot descriptor is a struct, so PotDict takes it as it is.
    PotSlotDesc sd("name", 2);
    EXPECT_EQ(sd.Type(), ePotStruct);
    EXPECT_TRUE(PotDict(Pot(sd)).IsSame(sd));

    ReportCapture capture;
    // A plain dictionary does not convert to a frame: the result is an error value plus a report.
    PotFrame notAFrame{Pot(PotDict())};
    EXPECT_TRUE(notAFrame.IsError());
    EXPECT_EQ(capture.last().message, "Can not convert a 'struct' to a 'frame'!");
    // Converting to another type name fails. The same name gives back the frame itself, and a null
    // handle stays null.
    PotFrame other(first, "Other");
    EXPECT_TRUE(other.IsError());
    EXPECT_EQ(capture.last().message, "Can not convert a 'Shape' to a 'Other'!");
    EXPECT_EQ(capture.last().origin, "SimplePotFrameImpl::pot_AsPotFrame");
    PotFrame same(first, "Shape");
    EXPECT_TRUE(same.IsSame(first));
    EXPECT_TRUE(PotFrame(Pot(), "Shape").Impl() == nullptr);
}

TEST(PotFrames, CompareAndCopy) {
    PotFrame a("Cmp"), b("Cmp");
    Pot shared(1);
    a.AtSlotPut(PotSlot("x"), shared);
    b.AtSlotPut(PotSlot("x"), shared);
    // The same descriptor and the same value object compare 0 and are ==.
    EXPECT_EQ(a.Compare(b), 0);
    EXPECT_TRUE(a == b);
    b.AtSlotPut(PotSlot("y"), Pot(2));
    EXPECT_EQ(a.Compare(b), -1);   // a's missing value counts as null
    PotFrame c("Cmq");
    EXPECT_EQ(a.Compare(c), -1);   // by descriptor names
    // A frame against a plain dictionary gives a nonzero result; its sign is not checked.
    EXPECT_NE(a.Compare(PotDict()), 0);

    // Copy shares the descriptor and the value objects.
    PotFrame copy = b.Copy();
    EXPECT_FALSE(copy.IsSame(b));
    EXPECT_EQ(PotFrameDesc(copy).Impl(), PotFrameDesc(b).Impl());
    EXPECT_TRUE(copy.At(PotSlot("x")).IsSame(shared));
    EXPECT_EQ(copy.Compare(b), 0);
    PotArray arr(1);
    b.AtSlotPut(PotSlot("y"), arr);
    // DeepCopy copies the array in y, yet the result compares 0 by value.
    PotFrame deep = b.DeepCopy();
    EXPECT_FALSE(deep.At(PotSlot("y")).IsSame(arr));
    EXPECT_EQ(deep.Compare(b), 0);
}

// Records the context hook calls as text, in call order.
struct Announcements {
    std::vector<std::string> log;
};
Announcements gSeen;
// Enrol hook: logs the context's reference count at the call and the frame's type name.
void Enrolled(RefCounted* context, const Pot& frame) {
    gSeen.log.push_back("enroll " + std::to_string(context->RefCount()) + " " + frame.Impl()->pot_TypeName().AsString());
}
// Removal hook: logs the type name of the frame being removed.
void Removed(RefCounted*, const Pot& frame) { gSeen.log.push_back(std::string("remove ") + PotFrame(frame).TypeName().AsString()); }

TEST(PotFrames, ContextEnrolmentThroughTheSeam) {
    RefCounted* context = new RefCounted;
    context->Ref();
    // Installs both hooks, keeping the old ones for the end.
    PotFrameContextHooks old = SetPotFrameContextHooks({&Enrolled, &Removed});
    gSeen.log.clear();
    {
        PotFrame f(context, Pot("Ctx"));
        // A frame made in the context raises the context count from 1 to 2 and logs enroll 2. The
        // frame handle holds one reference.
        EXPECT_EQ(context->RefCount(), 2);
        EXPECT_EQ(RefsOf(f), 1);
        Pot copy = f.Copy();
        // Copying the frame enrols the copy, raising the context count to 3.
        EXPECT_EQ(context->RefCount(), 3);
        PotFrame loose("Ctx");   // no context: announced to nobody
    }
    // Two enrols, then two removals as the scope closes, with the loose frame adding nothing. Each
    // removal gives back its context reference.
    EXPECT_EQ(gSeen.log, (std::vector<std::string>{"enroll 2 Ctx", "enroll 3 Ctx", "remove Ctx", "remove Ctx"}));
    EXPECT_EQ(context->RefCount(), 1);
    SetPotFrameContextHooks(old);
    RefCounted::Unref(context);
}

}  // namespace

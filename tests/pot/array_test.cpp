// Arrays: growth, store, insert, remove, sort, find, copies, element order,
// sub-arrays, freeing through cycles, and the storage limits.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "OrdColl.h"
#include "PotImplFactory.h"
#include "RefCounted.h"
#include "SimplePotImpl.h"
#include "pot_test_util.h"
#include "report_capture.h"

namespace {

SimplePotArrayImpl* Raw(const Pot& a) { return static_cast<SimplePotArrayImpl*>(a.Impl()); }

PotArray Of(std::vector<Pot> items) {
    PotArray a(1);
    for (const Pot& p : items) a.Append(p);
    return a;
}

// Store growth to max(2 x capacity, needed), reads outside the length, and an empty array's
// minimum capacity.
TEST(PotArray, GrowthAndStore) {
    PotArray a(4);
    a.Append(Pot("a"));
    a.Append(Pot("b"));
    // Storing at index 9 of a two-element array stretches the length to 10. Indexes 2 to 8 are
    // left empty: they read back with a null implementation and print as ~.
    a.AtPut(9, Pot("j"));
    EXPECT_EQ(a.Len(), 10);
    EXPECT_EQ(Raw(a)->Capacity(), 10);   // max(2 x 4, 10)
    for (int i = 2; i < 9; i++) EXPECT_EQ(a.At(i).Impl(), nullptr) << i;
    EXPECT_EQ(Texts(a), "a|b|~|~|~|~|~|~|~|j");
    a.Append(Pot("k"));
    // The eleventh element overflows capacity 10, and the same max rule gives max(2 x 10, 11) =
    // 20.
    EXPECT_EQ(Raw(a)->Capacity(), 20);
    // Reads before the start or past the end give a null handle.
    EXPECT_TRUE(a.At(-1).IsNull());
    EXPECT_TRUE(a.At(11).IsNull());
    // An array prints as its length in brackets, not as its elements.
    EXPECT_STREQ(a.AsString(), "[11]");

    // Storing an element over itself keeps it alive.
    PotArray b(1);
    b.Append(Pot(PotArray(2)));
    PotImpl* inner = b.At(0).Impl();
    // The same implementation stays in slot 0 and its count ends at 1. So the store neither
    // dropped it early nor kept an extra reference.
    b.AtPut(0, b.At(0));
    EXPECT_EQ(b.At(0).Impl(), inner);
    EXPECT_EQ(inner->pot_RefCnt(), 1);

    PotArray empty(0);
    // A requested capacity of 0 is raised to 1.
    EXPECT_EQ(Raw(empty)->Capacity(), 1);
    // Expand raises the length to its argument and never shrinks it. Expanding to 3 and then to 1
    // leaves the length at 3.
    empty.Expand(3);
    EXPECT_EQ(empty.Len(), 3);
    empty.Expand(1);
    EXPECT_EQ(empty.Len(), 3);
}

TEST(PotArray, BadIndexesAreReportedAndChangeNothing) {
    struct Case {
        int index;
        const char* message;
    };
    const std::vector<Case> cases = {
        {-1, "pot_AtPut index(-1) out of range"},
        {INT_MIN, "pot_AtPut index(-2147483648) out of range"},
        // Indexes whose storage would not fit in the int range.
        {INT_MAX, "pot_AtPut index(2147483647) out of range"},
        {SimplePotArrayImpl::MaxCapacity(), "pot_AtPut index(268435455) out of range"},
    };
    // Each index is tried on a fresh four-slot array holding one element. A rejected store must
    // leave both length and capacity as they were.
    for (const Case& c : cases) {
        PotArray a(4);
        a.Append(Pot(1));
        // A fresh capture per case, so a size of 1 means exactly one report for that store.
        ReportCapture capture;
        a.AtPut(c.index, Pot(2));
        ASSERT_EQ(capture.size(), 1u) << c.index;
        EXPECT_EQ(capture.last().message, c.message);
        EXPECT_EQ(capture.last().origin, "SimplePotArrayImpl::pot_AtPut");
        EXPECT_EQ(capture.last().level, 1000);
        EXPECT_EQ(a.Len(), 1);
        EXPECT_EQ(Raw(a)->Capacity(), 4);
    }
    PotArray a(4);
    ReportCapture capture;
    // Expand(INT_MAX) is reported with index INT_MAX - 1, and Empty(INT_MAX) with the capacity
    // itself. Neither changes the array.
    a.Expand(INT_MAX);
    EXPECT_EQ(capture.last().message, "pot_Expand index(2147483646) out of range");
    EXPECT_EQ(capture.last().origin, "SimplePotArrayImpl::pot_Expand");
    a.Empty(INT_MAX);
    EXPECT_EQ(capture.last().message, "pot_Empty capacity(2147483647) out of range");
    EXPECT_EQ(capture.last().origin, "SimplePotArrayImpl::pot_Empty");
    EXPECT_EQ(capture.size(), 2u);
    EXPECT_EQ(a.Len(), 0);
    EXPECT_EQ(Raw(a)->Capacity(), 4);

    // An NR array ignores a negative index without a report.
    PotNRArray nr;
    nr.AtPut(-1, Pot(1));
    // The count is still 2 from the Expand and Empty reports above, so the NR store added none.
    EXPECT_EQ(capture.size(), 2u);
    EXPECT_EQ(nr.Len(), 0);
}

// Removal, insertion and emptying, with bad positions ignored and references released as elements
// leave.
TEST(PotArray, RemoveInsertEmpty) {
    Pot b(2);
    PotArray a = Of({Pot(1), b});
    // Removing index 0 shifts 2 down to position 0, and the appended 3 follows it.
    a.Remove(0);
    a.Append(Pot(3));
    EXPECT_EQ(Texts(a), "2|3");
    EXPECT_EQ(RefsOf(b), 2);   // this handle and the array
    // Indexes -1 and 2 are outside the two elements, so both removals change nothing.
    a.Remove(-1);
    a.Remove(2);
    EXPECT_EQ(a.Len(), 2);

    a.Insert(2, Pot(4));      // at the count: appends
    EXPECT_EQ(Texts(a), "2|3|4");
    a.Insert(4, Pot(5));      // past it: nothing
    a.Insert(-1, Pot(5));
    EXPECT_EQ(Texts(a), "2|3|4");
    // Inserting at 0 shifts all three elements up one place.
    a.Insert(0, Pot(1));
    EXPECT_EQ(Texts(a), "1|2|3|4");
    // b still has two references, so the shifts moved references without adding any.
    EXPECT_EQ(RefsOf(b), 2);

    // Empty(0) drops every element, which takes b from 2 references to 1. As with the constructor,
    // a capacity of 0 becomes 1.
    a.Empty(0);
    EXPECT_EQ(a.Len(), 0);
    EXPECT_EQ(Raw(a)->Capacity(), 1);
    EXPECT_EQ(RefsOf(b), 1);
    // Empty with a positive argument sets the capacity to exactly that value.
    a.Empty(7);
    EXPECT_EQ(Raw(a)->Capacity(), 7);
}

TEST(PotArray, SortFindAndElementOrder) {
    PotArray a(4);
    a.Append(Pot("b"));
    a.Append(Pot(5));
    a.Append(Pot());
    a.Append(Pot("a"));
    // The sort puts the null first, then the int 5, then the strings in byte order.
    a.Sort();
    EXPECT_EQ(Texts(a), "~|5|a|b");
    // Find answers positions in the sorted order. A null probe matches the null element at 0.
    EXPECT_EQ(a.Find(Pot("a")), 2);
    EXPECT_EQ(a.Find(Pot()), 0);
    EXPECT_EQ(a.Find(Pot(6)), -1);
    EXPECT_EQ(a.Find(Pot(5.0)), -1);   // another type

    PotArray twice = Of({Pot(1), Pot(2), Pot(1)});
    // FindAll gathers every match into a new array, here both 1s.
    PotArray ones = twice.FindAll(Pot(1));
    EXPECT_EQ(Texts(ones), "1|1");
    // A matching empty slot comes back as the shared null value.
    PotArray withNull(3);
    // Expand on an empty array gives two empty slots, and both match a null probe.
    withNull.Expand(2);
    PotArray nulls = withNull.FindAll(Pot());
    ASSERT_EQ(nulls.Len(), 2);
    EXPECT_EQ(nulls.At(0).Impl(), PotImplFactory::Instance()->SharedNull());

    // sign is the expected sign of a.Compare(b); equal is the expected result of operator==.
    struct Case {
        PotArray a, b;
        int sign;
        bool equal;
    };
    // BindNull gives the handle the shared null, so the fourth case sets an empty slot against a
    // real null object.
    Pot sharedNull;
    sharedNull.BindNull();
    const std::vector<Case> cases = {
        {Of({Pot(1)}), Of({Pot(1), Pot()}), -1, false},   // equal positions, then the lengths
        {Of({Pot(1)}), Of({Pot(1), Pot(2)}), -1, false},
        {Of({Pot(1), Pot(2)}), Of({Pot(1), Pot(2)}), 0, true},
        {Of({Pot(1), Pot()}), Of({Pot(1), sharedNull}), 0, true},   // empty slot equals null
        {Of({Pot("x")}), Of({Pot(1)}), 1, false},
        {Of({Pot(2)}), Of({Pot(1), Pot(9)}), 1, false},
    };
    // The last case shows that the first differing position decides before length: 2 > 1, although
    // a is shorter.
    for (const Case& c : cases) {
        SCOPED_TRACE(Texts(c.a) + " vs " + Texts(c.b));
        int got = c.a.Compare(c.b);
        // Only the sign of Compare is checked, so any magnitude passes.
        EXPECT_EQ((got > 0) - (got < 0), c.sign);
        EXPECT_EQ(c.a == c.b, c.equal);
    }
}

TEST(PotArray, CopiesShareOrCopyTheElements) {
    PotArray inner = Of({Pot(1)});
    PotArray outer = Of({inner, Pot("s")});
    // Copy makes a new outer array whose slots hold the same element objects. inner then has three
    // references: its own handle, outer and the copy.
    Pot copy = outer.Copy();
    EXPECT_FALSE(copy.IsSame(outer));
    EXPECT_TRUE(copy.At(0).IsSame(inner));
    EXPECT_EQ(RefsOf(inner), 3);
    // DeepCopy copies the nested array. The copy equals inner by value but is a different object.
    Pot deep = outer.DeepCopy();
    EXPECT_FALSE(deep.At(0).IsSame(inner));
    EXPECT_TRUE(deep.At(0) == inner);
    EXPECT_TRUE(deep.At(1).IsSame(Pot("s")));   // scalars are shared
    EXPECT_TRUE(deep == outer);

    // held's count stays at 2 through every NR call below: its own handle plus the counted copy.
    // Append and Insert took no reference, so Remove, Empty and FreeContents release none.
    PotNRArray nr;
    Pot held(7);
    nr.Append(held);
    EXPECT_EQ(RefsOf(held), 1);   // not counted
    Pot counted = nr.Copy();
    EXPECT_EQ(RefsOf(held), 2);   // the copy is an ordinary array
    nr.Remove(0);
    EXPECT_EQ(RefsOf(held), 2);
    nr.Insert(0, held);
    nr.Empty(2);
    EXPECT_EQ(nr.Len(), 0);
    EXPECT_EQ(RefsOf(held), 2);
    nr.Append(held);
    nr.FreeContents();
    EXPECT_EQ(RefsOf(held), 2);

    // MakeArrayWith builds a one-element array of its argument.
    EXPECT_EQ(Texts(PotImplFactory::Instance()->MakeArrayWith(Pot("w"))), "w");
    PotArray self = Of({Pot(1), Pot(2)});
    // Appending an array to itself copies the two elements present at the call, ending at four
    // elements.
    self.AppendArray(self);
    EXPECT_EQ(Texts(self), "1|2|1|2");
}

TEST(PotArray, SubArrays) {
    PotArray a = Of({Pot("a"), Pot("b"), Pot("c"), Pot("d"), Pot("e")});
    // A negative start counts from the end, and length -1 reaches to the end. Positions before the
    // array come back as empty slots (~) and positions past its end are cut off, e.g. -7 with
    // length 3 covers -2..0 and gives ~|~|a.
    struct Case {
        int start, length;
        const char* texts;
    };
    const std::vector<Case> cases = {
        {-2, -1, "d|e"}, {1, 10, "b|c|d|e"}, {0, 2, "a|b"}, {4, 1, "e"},
        {-7, 3, "~|~|a"}, {5, 2, ""},    {10, 2, ""},   {2, 0, ""},
        {INT_MIN, INT_MAX, "~|~|~|~|~"}, {INT_MAX, INT_MAX, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Texts(a.GetSub(c.start, c.length)), c.texts) << c.start << "," << c.length;

    ReportCapture capture;
    // A length below -1 is reported and then read as reaching to the end, so 1 with -5 gives b
    // through e.
    EXPECT_EQ(Texts(a.GetSub(1, -5)), "b|c|d|e");
    EXPECT_EQ(capture.last().message, "PotArray::GetSub len < -1 !!");
    EXPECT_EQ(capture.last().origin, "PotError");
    // This handle holds no implementation. GetSub reports it and returns a new empty array rather
    // than a null handle.
    PotArray none{Pot()};
    PotArray sub = none.GetSub(0, 1);
    EXPECT_EQ(capture.last().message, "PotArray::GetSub on NULL string");
    EXPECT_EQ(sub.Type(), ePotArray);
    EXPECT_EQ(sub.Len(), 0);
}

// A frame in a context: its removal hook tells when it is deleted.
int gRemoved = 0;
// Fills the removal slot of the context hooks and counts each frame deletion announced to a
// context.
void CountRemoval(RefCounted*, const Pot&) { gRemoved++; }

TEST(PotArray, FreeContentsThroughACycle) {
    // The test holds its own reference to the context, so the count must come back to exactly 1
    // after the frame goes.
    RefCounted* context = new RefCounted;
    context->Ref();
    // Installs only a removal hook and keeps the previous hooks, so they can be restored at the
    // end.
    PotFrameContextHooks old = SetPotFrameContextHooks({nullptr, &CountRemoval});
    gRemoved = 0;
    {
        PotArray a(1), b(1);
        // a and b now refer to each other; FreeContents below is what clears through that loop.
        a.Append(b);
        b.Append(a);
        b.Append(PotFrame(context, Pot("Probe")));
        // Clearing a reaches into b: the frame held in b is deleted, which fires the removal hook
        // exactly once.
        a.FreeContents();
        EXPECT_TRUE(a.IsNull());
        EXPECT_EQ(b.Len(), 2);   // keeps its length, with null elements
        EXPECT_EQ(b.At(0).Impl(), nullptr);
        EXPECT_EQ(gRemoved, 1);
        // Only the local handle still refers to b, since a's reference to it was dropped.
        EXPECT_EQ(RefsOf(b), 1);
    }
    // The hooks are restored before the context is released.
    SetPotFrameContextHooks(old);
    EXPECT_EQ(context->RefCount(), 1);
    RefCounted::Unref(context);
}

TEST(PotArray, CollectPartsAddsTheElements) {
    PotArray a = Of({Pot(1), Pot(), Pot("x")});
    a.Expand(4);
    ET_OrdCollection parts(4);
    // CollectParts adds the implementation of each non-empty element in order. The null at 1 and
    // the slot added by Expand(4) have none, leaving two.
    a.Impl()->CollectParts(&parts);
    ASSERT_EQ(parts.Size(), 2);
    EXPECT_EQ(parts.At(0), a.At(0).Impl());
    EXPECT_EQ(parts.At(1), a.At(2).Impl());
}

}  // namespace

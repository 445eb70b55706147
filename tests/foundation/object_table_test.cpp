// The table of live objects once one exists (it is process-wide, so these
// tests have a process of their own).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ClassManager.h"
#include "ObjectTable.h"
#include "report_capture.h"

namespace {

class Item : public Object {
    ET_DECLARE_CLASS(Item)
public:
    explicit Item(ProtoTag p) : Object(p) {}
    Item() = default;
};
class SubItem : public Item {
    ET_DECLARE_CLASS(SubItem)
public:
    explicit SubItem(ProtoTag p) : Item(p) {}
    SubItem() = default;
};
ET_DEFINE_CLASS(Item, Object, "tests/foundation/object_table_test", "item.h", 1, 1, false)
ET_DEFINE_CLASS(SubItem, Item, "tests/foundation/object_table_test", "item.h", 2, 2, false)
class Another : public Object {
    ET_DECLARE_CLASS(Another)
public:
    explicit Another(ProtoTag p) : Object(p) {}
    Another() = default;
};
ET_DEFINE_CLASS(Another, Object, "tests/foundation/object_table_test", "item.h", 3, 3, false)

// Objects whose addresses share one home slot, to exercise collisions.
std::vector<Object*> Colliding(Object* pool, int poolSize, int want) {
    std::vector<Object*> same;
    // The home slot is whichever slot pool[0] itself maps to, so pool[0] is the first candidate.
    int home = ET_ObjectTable::Index(&pool[0]);
    // Recomputes each object's slot as its address divided by 4, modulo the capacity; pool[0] is
    // picked only if that agrees with Index. With capacity 10007, matching objects lie about 4 ×
    // 10007 = 40028 bytes apart, so the pool has to span at least twice that to yield three.
    for (int i = 0; i < poolSize && int(same.size()) < want; i++)
        if (int((reinterpret_cast<uintptr_t>(&pool[i]) / 4) % uintptr_t(ET_ObjectTable::Capacity())) == home)
            same.push_back(&pool[i]);
    return same;
}

}  // namespace

TEST(ObjectTable, LookupIterationAndRemovalRepair) {
    // The static calls all work on the one table made here. It must exist before Insert or
    // Contains, and it is deleted at the end so the next test can make its own.
    ET_ObjectTable* table = new ET_ObjectTable;
    ASSERT_TRUE(ET_ObjectTable::Exists());
    EXPECT_EQ(ET_ObjectTable::Capacity(), 10007);
    EXPECT_EQ(ET_ObjectTable::Count(), 0);

    Item a, b;
    SubItem s;
    EXPECT_FALSE(ET_ObjectTable::Contains(&a));
    ASSERT_TRUE(ET_ObjectTable::Insert(&a));
    // Inserting an object that is already present answers false and leaves the count where it was.
    EXPECT_FALSE(ET_ObjectTable::Insert(&a));
    ASSERT_TRUE(ET_ObjectTable::Insert(&s));
    EXPECT_TRUE(ET_ObjectTable::Contains(&a));
    EXPECT_FALSE(ET_ObjectTable::Contains(&b));
    EXPECT_EQ(ET_ObjectTable::Count(), 2);

    // SomeInstance wants an object of exactly the class, so Item's answer is a and not s.
    // SomeMember also accepts subclasses, which is why either answer passes.
    EXPECT_EQ(Item::ClassRecord()->SomeInstance(), &a);
    EXPECT_EQ(SubItem::ClassRecord()->SomeInstance(), &s);
    Object* member = Item::ClassRecord()->SomeMember();
    EXPECT_TRUE(member == &a || member == &s);
    int seen = 0;
    // Each call moves to the next stored object and answers false once all have been seen, so seen
    // ends up as the number of entries.
    ObjectTableIterator all;
    while (all()) seen++;
    EXPECT_EQ(seen, 2);

    // Without the mark filter each class counts only its own exact instances: s counts for
    // SubItem, not for Item.
    ET_ObjectTable::CountInstances(false);
    EXPECT_EQ(Item::ClassRecord()->InstanceCount(), 1);
    EXPECT_EQ(SubItem::ClassRecord()->InstanceCount(), 1);
    ET_ObjectTable::CountInstances(true);   // neither carries the instance mark
    EXPECT_EQ(Item::ClassRecord()->InstanceCount(), 0);

    char buf[32] = "";
    // b was never inserted, so the buffer stays the empty string it started as. a is known to the
    // table and is described by its class name.
    Item::ClassRecord()->DescribeInstance(buf, sizeof buf, &b, 0, true);
    EXPECT_STREQ(buf, "");                  // unknown to the table: nothing
    Item::ClassRecord()->DescribeInstance(buf, sizeof buf, &a, 0, true);
    EXPECT_STREQ(buf, "<Item>");

    EXPECT_TRUE(ET_ObjectTable::Remove(&a));
    EXPECT_TRUE(ET_ObjectTable::Remove(&s));
    EXPECT_EQ(ET_ObjectTable::Count(), 0);

    // Collisions: removing the first of a run keeps the others findable.
    static Item pool[40000];
    // The pool is static so its 40000 objects do not sit on the test's stack.
    std::vector<Object*> same = Colliding(pool, 40000, 3);
    ASSERT_EQ(same.size(), 3u);
    for (Object* o : same) ASSERT_TRUE(ET_ObjectTable::Insert(o));
    EXPECT_TRUE(ET_ObjectTable::Remove(same[0]));
    EXPECT_TRUE(ET_ObjectTable::Contains(same[1]));
    EXPECT_TRUE(ET_ObjectTable::Contains(same[2]));
    EXPECT_FALSE(ET_ObjectTable::Contains(same[0]));
    // The remaining two are removed in reverse order, so the run is also taken apart from its end.
    EXPECT_TRUE(ET_ObjectTable::Remove(same[2]));
    EXPECT_TRUE(ET_ObjectTable::Remove(same[1]));
    EXPECT_EQ(ET_ObjectTable::Count(), 0);

    ReportCapture capture;
    // A second table is refused with a report. The first table keeps serving the static calls,
    // with its capacity unchanged.
    ET_ObjectTable second;
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.last().origin, "ObjectTable::ObjectTable");
    EXPECT_EQ(capture.last().message, "only one instance of ObjectTable");
    EXPECT_EQ(ET_ObjectTable::Capacity(), 10007);
    delete table;
}

// By count: larger counts first, equal counts in name order.
TEST(ObjectTable, InstanceStatisticsByCount) {
    ET_ObjectTable* table = new ET_ObjectTable;
    Item item;
    SubItem subs[3];
    Another another;
    ASSERT_TRUE(ET_ObjectTable::Insert(&item));
    for (SubItem& s : subs) ASSERT_TRUE(ET_ObjectTable::Insert(&s));
    ASSERT_TRUE(ET_ObjectTable::Insert(&another));
    testing::internal::CaptureStdout();
    // Counts go by exact class, so Item shows 1 even though the three SubItems derive from it. The
    // rows are ordered as the comment above the test says.
    ET_ClassManager::Instance()->InstanceStatistics(true);
    std::string out = testing::internal::GetCapturedStdout();
    // Builds one expected row: the name padded to 20, the count, the size per object, count times
    // size, and the running total of bytes so far.
    auto row = [](const char* name, long n, int size, long sum) {
        char line[128];
        std::snprintf(line, sizeof line, "%-20s%8ld%8d%9ld%9ld\n", name, n, size, n * size, sum);
        return std::string(line);
    };
    // None of the three classes adds fields, so every row uses sizeof(Item). With SubItem first,
    // the running total goes 3s, then 4s after Another, then 5s after Item.
    const int s = int(sizeof(Item));
    EXPECT_EQ(out, "Instances per class on heap\n=============================\n" + row("SubItem", 3, s, 3L * s) +
                       row("Another", 1, s, 4L * s) + row("Item", 1, s, 5L * s) +
                       "-----------------------------\nTotal 5\n=============================\n");
    // Removes every inserted object before the table is deleted, leaving it empty.
    for (Object* o : std::vector<Object*>{&item, &subs[0], &subs[1], &subs[2], &another}) ET_ObjectTable::Remove(o);
    delete table;
}

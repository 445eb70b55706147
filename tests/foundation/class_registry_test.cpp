// Class records and the class manager: registration at static
// initialisation, lookup by name, inheritance, prototypes, versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ClassManager.h"
#include "Container.h"
#include "SystemSeam.h"
#include "Types.h"
#include "report_capture.h"

namespace {

// Test class under the "ET_" prefix. The ProtoTag constructor builds prototypes, as in `Gadget
// g(kPrototype)`, and the default constructor builds ordinary instances such as the `ET_Widget w`
// used in several tests.
class ET_Widget : public Object {
    ET_DECLARE_CLASS(ET_Widget)
public:
    explicit ET_Widget(ProtoTag p) : Object(p) {}
    ET_Widget() = default;
};

// Subclass of ET_Widget and a leaf: SubclassLists and the iterator test expect Widget's subclass
// list to hold only this record, and Gadget to have no list of its own.
class Gadget : public ET_Widget {
    ET_DECLARE_CLASS(Gadget)
public:
    explicit Gadget(ProtoTag p) : ET_Widget(p) {}
};

// Has a pure virtual Draw, so it cannot be instantiated. PrototypesNeedAFactory expects its record
// to have no factory and no prototype.
class Abstractish : public Object {
    ET_DECLARE_CLASS(Abstractish)
public:
    explicit Abstractish(ProtoTag p) : Object(p) {}
    virtual void Draw() = 0;
};

// The two numbers after the header name come back as SourceLine and HeaderLine; for Gadget,
// RecordFields checks 11 and 21. The _V form also takes a version, which Gadget reports as 2.5.
ET_DEFINE_CLASS(ET_Widget, Object, "tests/foundation/class_registry_test", "widget.h", 10, 20, false)
ET_DEFINE_CLASS_V(Gadget, ET_Widget, "tests/foundation/class_registry_test", "gadget.h", 11, 21, false, 2.5)
ET_DEFINE_CLASS(Abstractish, Object, "tests/foundation/class_registry_test", "abstractish.h", 12, 22, true)

ET_ClassManager* Manager() { return ET_ClassManager::Instance(); }

// Copies the manager's record list into a vector, skipping the loop if there is no list. The order
// is the manager's own, which later tests expect to be sorted by name.
std::vector<ET_Class*> AllRecords() {
    std::vector<ET_Class*> all;
    ET_OrdCollection* list = Manager()->Classes();
    for (int i = 0; list && i < list->Size(); i++)
        all.push_back(static_cast<ET_Class*>(list->At(i)));
    return all;
}

}  // namespace

// Every class of the core registers, none dropped by the linker, whatever the
// order of the static initialisers.
TEST(ClassRegistry, CoreClassesAreAllRegistered) {
    // Maps each source path to the names registered from it. A multiset is used because Types
    // registers "bool" and "u_int" twice each, so a set would hide a missing duplicate.
    const std::map<std::string, std::multiset<std::string>> expected = {
        {"Libs/Foundation/impl/body/Object", {"Object", "ChangeMessage"}},
        {"Libs/Foundation/impl/body/Class", {"Class"}},
        {"Libs/Foundation/impl/body/ClassManager", {"ClassManager"}},
        {"Libs/Foundation/impl/body/RefCounted", {"RefCounted"}},
        {"Libs/Foundation/impl/body/ObjectTable", {"ObjectTable"}},
        {"Libs/Foundation/impl/body/Types",
         {"char", "short", "int", "long", "float", "double", "byte", "u_short", "u_int", "u_long", "bool", "bool",
          "u_int", "enum"}},
    };
    // Only records from the expected paths are collected, so classes from other files, including
    // this test's own, do not disturb the comparison.
    std::map<std::string, std::multiset<std::string>> found;
    for (ET_Class* cl : AllRecords())
        if (expected.count(cl->SourcePath()))
            found[cl->SourcePath()].insert(cl->Name());
    EXPECT_EQ(found, expected);
    size_t core = 0;
    for (auto& e : expected) core += e.second.size();
    // Counts the expected names: 2 + 1 + 1 + 1 + 1 + 14 = 20. This also checks that the table
    // itself has not lost an entry.
    EXPECT_EQ(core, 20u);

    // One start-up count per live record.
    EXPECT_EQ(SystemStartupCounter(), Manager()->Count());
}

// The value classes and type descriptors register too, each once.
TEST(ClassRegistry, ValueClassesAreAllRegistered) {
    // Date and Time share one source path, so that path maps to two names.
    const std::map<std::string, std::multiset<std::string>> expected = {
        {"Libs/Foundation/impl/body/Point", {"Point"}},
        {"Libs/Foundation/impl/body/Metric", {"Metric"}},
        {"Libs/Foundation/impl/body/Rectangle", {"Rectangle"}},
        {"Libs/Foundation/impl/body/Region", {"Region"}},
        {"Libs/Foundation/impl/body/DateTime", {"Date", "Time"}},
        {"Libs/Foundation/impl/body/Matcher", {"Matcher"}},
        {"Libs/Foundation/impl/body/RegularExp", {"RegularExp"}},
    };
    std::map<std::string, std::multiset<std::string>> found;
    for (ET_Class* cl : AllRecords())
        if (expected.count(cl->SourcePath()))
            found[cl->SourcePath()].insert(cl->Name());
    EXPECT_EQ(found, expected);
    // Totals the found names rather than the expected ones: 1 + 1 + 1 + 1 + 2 + 1 + 1 = 8.
    size_t values = 0;
    for (auto& e : found) values += e.second.size();
    EXPECT_EQ(values, 8u);
    // RegularExp derives from Matcher, and Matcher derives directly from Object.
    EXPECT_EQ(Manager()->Find("RegularExp")->Super(), Manager()->Find("Matcher"));
    EXPECT_EQ(Manager()->Find("Matcher")->Super(), Object::ClassRecord());
}

// The system layer's classes register in every program, with or without a
// system object.
TEST(ClassRegistry, SystemClassesAreAllRegistered) {
    // ProgEnv and System each register two names; UnixSystem's path is nested one directory
    // deeper.
    const std::map<std::string, std::multiset<std::string>> expected = {
        {"Libs/Foundation/impl/body/System", {"SysEvtHandler", "System"}},
        {"Libs/Foundation/impl/body/UNIX/UnixSystem", {"ZombieHandler"}},
        {"Libs/Foundation/impl/body/Timer", {"Timer"}},
        {"Libs/Foundation/impl/body/PathLookup", {"PathLookup"}},
        {"Libs/Foundation/impl/body/ProgEnv", {"ProgEnv", "ObjectViewPolicy"}},
        {"Libs/Foundation/impl/body/Progress", {"Progress"}},
    };
    std::map<std::string, std::multiset<std::string>> found;
    for (ET_Class* cl : AllRecords())
        if (expected.count(cl->SourcePath()))
            found[cl->SourcePath()].insert(cl->Name());
    EXPECT_EQ(found, expected);
    // Found names total 2 + 1 + 1 + 1 + 2 + 1 = 8.
    size_t system = 0;
    for (auto& e : found) system += e.second.size();
    EXPECT_EQ(system, 8u);
    EXPECT_EQ(Manager()->Find("Timer")->Super(), Manager()->Find("SysEvtHandler"));
    EXPECT_TRUE(Manager()->Find("SysEvtHandler")->IsAbstract());
    EXPECT_TRUE(Manager()->Find("ObjectViewPolicy")->IsAbstract());
    EXPECT_FALSE(Manager()->Find("System")->IsAbstract());
    EXPECT_EQ(Manager()->Find("System")->SourceLine(), 279);
    EXPECT_EQ(Manager()->Find("System")->HeaderLine(), 101);
}

// The registry stores names with the "ET_" prefix removed, so only the stripped name finds a
// record, and a null name finds nothing.
TEST(ClassRegistry, NamesAreStoredWithoutThePrefix) {
    EXPECT_EQ(Manager()->Find("Widget"), ET_Widget::ClassRecord());
    EXPECT_EQ(Manager()->Find("ET_Widget"), nullptr);
    EXPECT_EQ(Manager()->Find("Gadget"), Gadget::ClassRecord());
    EXPECT_EQ(Manager()->Find("Object"), Object::ClassRecord());
    EXPECT_EQ(Manager()->Find("ClassManager"), ET_ClassManager::ClassRecord());
    EXPECT_EQ(Manager()->Find("Class"), ET_Class::ClassRecord());
    EXPECT_EQ(Manager()->Find(nullptr), nullptr);

    // Error reports are captured, and their origin is built as the stripped class name, "::", and
    // the method name. This holds both for a prototype and for an ordinary instance.
    ReportCapture capture;
    Gadget g(kPrototype);
    g.Error("Spin", "x");
    EXPECT_EQ(capture.last().origin, "Gadget::Spin");
    ET_Widget w;
    w.Error("Spin", "x");
    EXPECT_EQ(capture.last().origin, "Widget::Spin");
}

// ET_DEFINE_CLASS was given no version for ET_Widget, yet its record reports 3.1. Object is the
// root: it is abstract and has no super record.
TEST(ClassRegistry, RecordFields) {
    ET_Class* g = Gadget::ClassRecord();
    EXPECT_EQ(g->Super(), ET_Widget::ClassRecord());
    EXPECT_EQ(g->Size(), int(sizeof(Gadget)));
    EXPECT_STREQ(g->HeaderPath(), "gadget.h");
    EXPECT_EQ(g->SourceLine(), 11);
    EXPECT_EQ(g->HeaderLine(), 21);
    EXPECT_DOUBLE_EQ(g->Version(), 2.5);
    EXPECT_DOUBLE_EQ(ET_Widget::ClassRecord()->Version(), 3.1);
    EXPECT_TRUE(g->HasFactory());
    EXPECT_FALSE(g->IsAbstract());
    EXPECT_TRUE(Object::ClassRecord()->IsAbstract());
    EXPECT_EQ(Object::ClassRecord()->Super(), nullptr);
    EXPECT_STREQ(Object::ClassRecord()->HeaderPath(), "./Object.h");
    EXPECT_EQ(Object::ClassRecord()->SourceLine(), 59);
    EXPECT_STREQ(g->AsString(), "Gadget");
    // A record is itself an object whose class is the Class record, so its ClassName is "Class"
    // while AsString gives the described name.
    EXPECT_EQ(g->IsA(), ET_Class::ClassRecord());
    EXPECT_STREQ(g->ClassName(), "Class");
}

// InheritsFrom is reflexive and walks only upward, so a base never inherits from its subclass. A
// null argument answers false.
TEST(ClassRegistry, InheritsFrom) {
    ET_Class* g = Gadget::ClassRecord();
    EXPECT_TRUE(g->InheritsFrom(g));
    EXPECT_TRUE(g->InheritsFrom(ET_Widget::ClassRecord()));
    EXPECT_TRUE(g->InheritsFrom(Object::ClassRecord()));
    EXPECT_FALSE(ET_Widget::ClassRecord()->InheritsFrom(g));
    EXPECT_FALSE(Object::ClassRecord()->InheritsFrom(g));
    EXPECT_TRUE(Object::ClassRecord()->InheritsFrom(Object::ClassRecord()));
    EXPECT_FALSE(g->InheritsFrom(nullptr));
}

// Hash is checked against a recomputation, and Compare and IsEqual are checked between records.
TEST(ClassRegistry, HashEqualityAndOrderOfRecords) {
    ET_Class* g = Gadget::ClassRecord();
    unsigned h = 0;
    // Doubles the running value and xors in each byte. For "Ga": 71, then 142 ^ 97 = 239, and so
    // on through the rest of the name.
    for (const char* p = "Gadget"; *p; p++) h = (h * 2) ^ (unsigned char)*p;
    EXPECT_EQ(g->Hash(), h);
    EXPECT_LT(ET_Widget::ClassRecord()->Compare(g), 0 + 100);   // "Widget" > "Gadget"
    EXPECT_GT(ET_Widget::ClassRecord()->Compare(g), 0);
    EXPECT_TRUE(g->IsEqual(g));
    EXPECT_FALSE(g->IsEqual(ET_Widget::ClassRecord()));
    ET_Widget w;
    // IsEqual answers false for an object that is not a class record, and for null.
    EXPECT_FALSE(g->IsEqual(&w));      // not a record
    EXPECT_FALSE(g->IsEqual(nullptr));

    std::vector<ET_Class*> all = AllRecords();
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(),
                               [](ET_Class* a, ET_Class* b) { return std::strcmp(a->Name(), b->Name()) < 0; }));
}

// Building an ET_Class registers it at once, and destroying it at the end of the block unregisters
// it.
TEST(ClassRegistry, FindSeesNewRegistrationsAndDuplicatesStayOnce) {
    int before = Manager()->Count();
    {
        ET_Class late("ET_LateComer", 8, Object::ClassRecord(), nullptr, "late.cpp", "late.h", 1, 1, false, 0);
        EXPECT_EQ(Manager()->Count(), before + 1);
        EXPECT_EQ(Manager()->Find("LateComer"), &late);
        // Adding an already registered record again does not add a second entry.
        Manager()->Add(&late);
        EXPECT_EQ(Manager()->Count(), before + 1);

        // Two records of one name (like the type descriptors "bool"): the one
        // registered at the earlier place answers, whichever came first.
        ET_Class twin("LateComer", 8, nullptr, nullptr, "late.cpp", "late.h", 2, 2, false, 0);
        // The twin's source line is 2 against late's 1, so late still answers even though the twin
        // was built later. IsEqual treats two records with the same name as equal.
        EXPECT_EQ(Manager()->Find("LateComer"), &late);
        EXPECT_TRUE(late.IsEqual(&twin));
        ET_Class earlier("LateComer", 8, nullptr, nullptr, "late.cpp", "late.h", 0, 0, false, 0);
        EXPECT_EQ(Manager()->Find("LateComer"), &earlier);
        EXPECT_EQ(Manager()->Count(), before + 3);
    }
    EXPECT_EQ(Manager()->Count(), before);
    EXPECT_EQ(Manager()->Find("LateComer"), nullptr);
}

// Records of one name keep a fixed order by source path, then line, whatever order the static
// initialisers ran in.
TEST(ClassRegistry, RecordsOfOneNameKeepOneOrder) {
    // The type descriptors of one name answer by their place in Types.cpp,
    // however the other files' registrations fell.
    EXPECT_EQ(Manager()->Find("bool"), BoolType());
    EXPECT_EQ(Manager()->Find("u_int"), UIntType());

    // The whole list: by name, and records of one name by source and lines.
    std::vector<ET_Class*> all = AllRecords();
    ASSERT_FALSE(all.empty());
    // Checks each adjacent pair. Names must never decrease, and within one name the source path,
    // then the source line, must not decrease.
    for (size_t i = 1; i < all.size(); i++) {
        const ET_Class* a = all[i - 1];
        const ET_Class* b = all[i];
        int byName = std::strcmp(a->Name(), b->Name());
        ASSERT_LE(byName, 0) << a->Name() << " before " << b->Name();
        if (byName == 0) {
            int byPath = std::strcmp(a->SourcePath(), b->SourcePath());
            EXPECT_TRUE(byPath < 0 || (byPath == 0 && a->SourceLine() <= b->SourceLine())) << a->Name();
        }
    }
    // The two "bool" records of Types sit next to each other, with BoolType first and BoolByteType
    // right after it.
    auto bools = std::find(all.begin(), all.end(), BoolType());
    ASSERT_NE(bools, all.end());
    ASSERT_NE(bools + 1, all.end());
    EXPECT_EQ(bools[1], BoolByteType());
}

// Record assignment: the description is copied but the registry entry is not redone.
TEST(ClassRegistry, AssigningARecordCopiesTheDescriptionButNotThePrinter) {
    int records = Manager()->Count();
    int counter = SystemStartupCounter();
    {
        // This constructor takes a name, a size, a source path, a line and a printer; the test
        // checks only that building it registers one record. The printer is a lambda that writes
        // "t".
        ET_Class target("ET_Target", 3, "target.cpp", 7,
                        [](char* b, std::size_t n, const void*, int, bool) { std::snprintf(b, n, "t"); });
        EXPECT_EQ(Manager()->Count(), records + 1);
        testing::internal::CaptureStdout();
        // The assignment writes a trace line with the target's address to stdout, which is
        // compared exactly.
        target = *Gadget::ClassRecord();
        std::string out = testing::internal::GetCapturedStdout();
        char line[64];
        std::snprintf(line, sizeof line, " - - - operator= 0x%lx \n",
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&target)));
        EXPECT_EQ(out, line);

        EXPECT_STREQ(target.Name(), "Gadget");
        EXPECT_EQ(target.Size(), int(sizeof(Gadget)));
        EXPECT_EQ(target.Super(), ET_Widget::ClassRecord());
        EXPECT_STREQ(target.SourcePath(), "tests/foundation/class_registry_test");
        EXPECT_STREQ(target.HeaderPath(), "gadget.h");
        EXPECT_EQ(target.SourceLine(), 11);
        EXPECT_EQ(target.HeaderLine(), 21);
        EXPECT_DOUBLE_EQ(target.Version(), 2.5);
        EXPECT_TRUE(target.HasFactory());
        EXPECT_FALSE(target.IsAbstract());
        // After assigning from Gadget's record the target has no printer, even though it was built
        // with one.
        EXPECT_EQ(target.Printer(), nullptr);
        EXPECT_TRUE(target.InheritsFrom(ET_Widget::ClassRecord()));

        // Still one entry and one count: it was entered when it was built.
        EXPECT_EQ(Manager()->Count(), records + 1);
        // The start-up counter moves with construction and destruction, not with assignment.
        EXPECT_EQ(SystemStartupCounter(), counter + 1);
        // The registry entry now carries the name "Gadget", so "Target" finds nothing.
        EXPECT_EQ(Manager()->Find("Target"), nullptr);   // found under its new name
        ET_Class* found = Manager()->Find("Gadget");
        // The two records share name, source path and lines, so either may answer Find("Gadget").
        EXPECT_TRUE(found == &target || found == Gadget::ClassRecord());
    }
    EXPECT_EQ(Manager()->Count(), records);
    EXPECT_EQ(SystemStartupCounter(), counter);
    // Once the target is destroyed, its entry and its count are both gone, and Gadget's own record
    // answers again.
    EXPECT_EQ(Manager()->Find("Gadget"), Gadget::ClassRecord());
}

// A failed FindOrLoad reports once, at level 1000, from ClassManager::FindOrLoad. Load reports
// under its own origin, and a successful FindOrLoad adds no report, so the count stays at 2.
TEST(ClassRegistry, MissingClassesAreReportedAtTheClassManager) {
    ReportCapture capture;
    EXPECT_EQ(Manager()->FindOrLoad("NoSuchThing"), nullptr);
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.last().level, 1000);
    EXPECT_EQ(capture.last().origin, "ClassManager::FindOrLoad");
    EXPECT_EQ(capture.last().message, "class NoSuchThing not linked to application");
    EXPECT_EQ(Manager()->Load("module", "NoSuchThing"), nullptr);
    EXPECT_EQ(capture.last().origin, "ClassManager::Load");
    EXPECT_EQ(Manager()->FindOrLoad("Gadget"), Gadget::ClassRecord());
    EXPECT_EQ(capture.size(), 2u);
}

TEST(ClassRegistry, LoadMakesNewInstances) {
    // The module argument may be anything, even null. Each Load returns a fresh instance, distinct
    // from the prototype, that the caller deletes.
    Object* a = Manager()->Load("ignored", "Widget");
    Object* b = Manager()->Load(nullptr, "Widget");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a, ET_Widget::ClassRecord()->Proto());
    EXPECT_EQ(a->IsA(), ET_Widget::ClassRecord());
    EXPECT_EQ(a->GetFlags(), 0x01000002u);
    delete a;
    delete b;
}

// Asking for the prototype of a class without a factory answers null and reports once from
// Class::Proto, at level 0. A type descriptor such as "int" has no prototype either.
TEST(ClassRegistry, PrototypesNeedAFactory) {
    ReportCapture capture;
    EXPECT_FALSE(Abstractish::ClassRecord()->HasFactory());
    EXPECT_EQ(Abstractish::ClassRecord()->Proto(), nullptr);
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.last().level, 0);
    EXPECT_EQ(capture.last().origin, "Class::Proto");
    EXPECT_EQ(capture.last().message, "no CreateProtoFunc");

    ET_Class* types = Manager()->Find("int");
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->Proto(), nullptr);
}

// Read versions are compared with the class version (3.1) only to the tenth. 3.1 and 3.15 fall in
// the same tenth and give no report; 3.05 is a tenth below and 3.25 a tenth above.
TEST(ClassRegistry, ReadVersionsAreComparedByTenths) {
    struct Case {
        double read;
        const char* message;
    } cases[] = {
        {3.05, "older version of: Widget (3.05 < 3.1)"},
        {3.15, nullptr},
        {3.1, nullptr},
        {3.25, "newer version of: Widget (3.25 > 3.1)"},
    };
    for (const Case& c : cases) {
        ReportCapture capture;
        // The read version is stored whether or not a report follows.
        ET_Widget::ClassRecord()->NoteReadVersion(c.read);
        EXPECT_DOUBLE_EQ(ET_Widget::ClassRecord()->ReadVersion(), c.read);
        if (c.message == nullptr) {
            EXPECT_TRUE(capture.all().empty()) << c.read;
        } else {
            ASSERT_EQ(capture.size(), 1u) << c.read;
            EXPECT_EQ(capture.last().message, c.message);
            EXPECT_EQ(capture.last().origin, "Class::ReadAndMap");
            EXPECT_EQ(capture.last().level, 0);
        }
    }
}

// The second build replaces the lists instead of appending, so Widget's list still has exactly one
// entry. Object's list holds only direct subclasses, so Gadget appears under Widget but not under
// Object.
TEST(ClassRegistry, SubclassLists) {
    Manager()->BuildSubclassLists();
    Manager()->BuildSubclassLists();   // rebuilt, not doubled
    ET_OrdCollection* subs = ET_Widget::ClassRecord()->SubclassList();
    ASSERT_NE(subs, nullptr);
    EXPECT_EQ(subs->Size(), 1);
    EXPECT_EQ(subs->At(0), Gadget::ClassRecord());
    ET_OrdCollection* roots = Object::ClassRecord()->SubclassList();
    ASSERT_NE(roots, nullptr);
    EXPECT_TRUE(roots->ContainsPtr(ET_Widget::ClassRecord()));
    EXPECT_TRUE(roots->ContainsPtr(ET_Class::ClassRecord()));
    EXPECT_FALSE(roots->ContainsPtr(Gadget::ClassRecord()));
}

TEST(ClassRegistry, IteratorsOverSubclassesAndTheRegistry) {
    std::vector<Object*> seen;
    {
        // A class with no subclass list still gives an iterator, which ends at once.
        Iter none(Gadget::ClassRecord()->SubclassIterator());   // a leaf: no list
        EXPECT_EQ(none(), nullptr);
    }
    Manager()->BuildSubclassLists();
    Iter subs(ET_Widget::ClassRecord()->SubclassIterator());
    while (Object* o = subs()) seen.push_back(o);
    EXPECT_EQ(seen, (std::vector<Object*>{Gadget::ClassRecord()}));

    // The registry's iterator answers every record once, in name order, and
    // sees a registration made after an earlier walk.
    seen.clear();
    // Once the prefix is stripped, "AaaFirstOfAll" sorts before every other record. It is
    // registered after the earlier walks, and the registry iterator must still return it first.
    ET_Class late("ET_AaaFirstOfAll", 8, Object::ClassRecord(), nullptr, "late.cpp", "late.h", 1, 1, false, 0);
    Iter all(Manager()->Iterator());
    while (Object* o = all()) seen.push_back(o);
    std::vector<ET_Class*> expected = AllRecords();
    ASSERT_EQ(seen.size(), expected.size());
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), expected.begin()));
    EXPECT_EQ(seen.front(), &late);
}

// With no object table there is nothing to count, so only the frame and a total of 0 are printed.
TEST(ClassRegistry, InstanceStatisticsWithoutObjectTable) {
    testing::internal::CaptureStdout();
    Manager()->InstanceStatistics(true);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "Instances per class on heap\n"
              "=============================\n"
              "-----------------------------\n"
              "Total 0\n"
              "=============================\n");
}

// With no print function, DescribeInstance writes "<Name>" when the flag is true and "<inline>"
// when it is false. Output is truncated to the buffer, so 4 bytes give "<Wi" plus the terminator.
TEST(ClassRegistry, DescribeInstanceWithoutPrintFunction) {
    char buf[32] = "untouched";
    ET_Widget w;
    ET_Widget::ClassRecord()->DescribeInstance(buf, sizeof buf, &w, 0, true);
    EXPECT_STREQ(buf, "<Widget>");
    ET_Widget::ClassRecord()->DescribeInstance(buf, sizeof buf, &w, 0, false);
    EXPECT_STREQ(buf, "<inline>");
    char small[4];
    ET_Widget::ClassRecord()->DescribeInstance(small, sizeof small, &w, 0, true);
    EXPECT_STREQ(small, "<Wi");
    EXPECT_EQ(ET_Widget::ClassRecord()->SomeInstance(), nullptr);
    EXPECT_EQ(ET_Widget::ClassRecord()->SomeMember(), nullptr);
}

// The messaging classes register from one source, the associations' header
// entry being the source itself.
TEST(ClassRegistry, MessagingClassesAreAllRegistered) {
    const std::string source = "Libs/Foundation/impl/body/StreamConnection";
    const std::multiset<std::string> expected = {
        "Message", "StreamConnection", "Dispatchable", "Service", "KeyValueAssoc", "ServiceConnection",
        "ServiceConnectionSvc", "ServiceConnectionProxy", "Proxy", "ProxyReference", "ObjectProxy", "ObjectSvc"};
    std::multiset<std::string> found;
    for (ET_Class* cl : AllRecords())
        if (cl->SourcePath() == source) found.insert(cl->Name());
    EXPECT_EQ(found, expected);
    EXPECT_EQ(Manager()->Find("StreamConnection")->Super(), Manager()->Find("SysEvtHandler"));
    EXPECT_EQ(Manager()->Find("ObjectSvc")->Super(), Manager()->Find("Proxy"));
    EXPECT_EQ(Manager()->Find("ServiceConnectionSvc")->Super(), Manager()->Find("ServiceConnection"));
    EXPECT_TRUE(Manager()->Find("Service")->IsAbstract());
    EXPECT_TRUE(Manager()->Find("ObjectProxy")->IsAbstract());
    EXPECT_FALSE(Manager()->Find("ProxyReference")->IsAbstract());
    EXPECT_EQ(std::string(Manager()->Find("KeyValueAssoc")->HeaderPath()), source);
    EXPECT_EQ(Manager()->Find("KeyValueAssoc")->HeaderLine(), 672);
    EXPECT_EQ(Manager()->Find("Message")->SourceLine(), 85);
}

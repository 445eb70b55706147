// Object: clones through the factory, New, flags, observers and delayed
// changes, located error reports, Guard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Class.h"
#include "Container.h"
#include "OrdColl.h"
#include "Strings.h"
#include "SystemSeam.h"
#include "report_capture.h"

namespace {

// Counts calls to Shape::CloneStateFrom. It is reset just before Clone, so a count of 1 shows that
// Shape's copier ran exactly once for a Square.
int gShapeCopies = 0;

class Shape : public Object {
    ET_DECLARE_CLASS(Shape)
public:
    explicit Shape(ProtoTag p) : Object(p) {}
    Shape() = default;
    // label is only ever set through strreplace or StrSave and is released here with std::free, so
    // each clone must own a copy of its own.
    ~Shape() override { std::free(label); }
    // Copy construction is refused with a not-allowed report; clones get their state through
    // CloneStateFrom instead.
    Shape(const Shape& s) : Object(s) { MayNotUse("Shape(const Shape&)"); }

    void SetLabel(const char* text) { strreplace(&label, text, -1); }
    // Runs for the Shape part of every clone, whether or not the clone's own class adds a copier
    // (Square does, Blob does not).
    void CloneStateFrom(const Shape& src) {
        gShapeCopies++;
        sides = src.sides;
        label = StrSave(src.label, -1);   // owned: copied, never shared
    }

    int sides = 0;
    char* label = nullptr;
};

class Square : public Shape {
    ET_DECLARE_CLASS(Square)
public:
    explicit Square(ProtoTag p) : Shape(p) {}
    Square() = default;
    // Counts InitNew calls so the tests can tell New, which runs it, from Clone, which does not.
    void InitNew() override {
        Shape::InitNew();
        initNewCalls++;
    }
    // Orders by side; for example, sides 7 and 3 give 4. other is cast without a check, so it must
    // be a Square.
    int Compare(const Object* other) const override {
        return side - static_cast<const Square*>(other)->side;
    }
    // Copies only Square's own field. Shape's part arrives through Shape's copier, and
    // initNewCalls is never copied, so a clone starts at 0.
    void CloneStateFrom(const Square& src) { side = src.side; }

    int side = 0;
    int initNewCalls = 0;
};

// Has no state copier of its own: a clone gets only Shape's state.
class Blob : public Shape {
    ET_DECLARE_CLASS(Blob)
public:
    explicit Blob(ProtoTag p) : Shape(p) {}
    Blob() = default;
    // No copier covers mass, so a clone keeps its default of 0.
    int mass = 0;
};

ET_DEFINE_CLASS(Shape, Object, "tests/foundation/object_test", "tests/foundation/object_test", 1, 1, false)
ET_DEFINE_CLASS(Square, Shape, "tests/foundation/object_test", "tests/foundation/object_test", 2, 2, false)
ET_DEFINE_CLASS(Blob, Shape, "tests/foundation/object_test", "tests/foundation/object_test", 3, 3, false)

struct Seen {
    // One delivered notification, together with the name of the observer that received it.
    int id, part;
    void* arg;
    Object* sender;
    std::string who;
};

// A function-local static shared by every Recorder, Meddler and Redelayer; the fixture empties it
// before each test.
std::vector<Seen>& Log() {
    static std::vector<Seen> log;
    return log;
}

class Recorder : public Object {
public:
    explicit Recorder(std::string name) : name(std::move(name)) {}
    // Appends every notification it is told of, so the log order is the delivery order.
    void DoObserve(int id, int part, void* arg, Object* sender) override {
        Log().push_back({id, part, arg, sender, name});
    }
    std::string name;
};

}  // namespace

TEST(ObjectClone, CloneIsFreshObjectOfTheSameClassWithCopiedState) {
    Square sq;
    sq.sides = 4;
    sq.side = 7;
    sq.SetLabel("square");
    // A class bit; the clone carries it along with the marks that Clone adds.
    sq.SetFlag(0x40);
    gShapeCopies = 0;

    // Clone makes a new object of the source's class and runs each class's state copier rather
    // than the refused copy constructor.
    Object* c = sq.Clone();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->IsA(), Square::ClassRecord());
    Square* copy = static_cast<Square*>(c);
    EXPECT_EQ(copy->sides, 4);
    EXPECT_EQ(copy->side, 7);
    ASSERT_NE(copy->label, nullptr);
    EXPECT_STREQ(copy->label, "square");
    EXPECT_NE(copy->label, sq.label);          // owned parts are not shared
    EXPECT_EQ(gShapeCopies, 1);                // each class's copier runs once
    EXPECT_EQ(copy->GetFlags(), 0x40u | cObjMetaMade | cObjInstanceMark);
    EXPECT_EQ(copy->initNewCalls, 0);          // Clone alone does not InitNew
    delete copy;                               // frees its own label only
    EXPECT_STREQ(sq.label, "square");
}

TEST(ObjectClone, CloneOfPrototypeAndNew) {
    // The prototype is made with the ProtoTag constructor on first request and then kept, so
    // asking again returns the same pointer.
    Object* proto = Square::ClassRecord()->Proto();
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(proto->GetFlags(), unsigned(cObjMetaMade | cObjPrototype));
    EXPECT_EQ(proto, Square::ClassRecord()->Proto());   // made once

    Object* c = proto->Clone();
    EXPECT_EQ(c->GetFlags(), 0x01000002u);
    delete c;

    Square sq;
    // New makes a fresh Square rather than a copy of sq, runs its InitNew once, and marks it as an
    // instance, not a prototype.
    Object* n = sq.New();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->IsA(), Square::ClassRecord());
    EXPECT_EQ(static_cast<Square*>(n)->initNewCalls, 1);
    EXPECT_EQ(static_cast<Square*>(n)->side, 0);
    EXPECT_TRUE(n->IsInstance());
    EXPECT_FALSE(n->IsPrototype());
    delete n;
}

TEST(ObjectClone, ClassWithoutCopierGetsItsSuperClassesState) {
    Blob b;
    b.sides = 9;
    b.mass = 5;
    Blob* c = static_cast<Blob*>(b.Clone());
    EXPECT_EQ(c->IsA(), Blob::ClassRecord());
    EXPECT_EQ(c->sides, 9);
    EXPECT_EQ(c->mass, 0);
    delete c;
}

TEST(ObjectBasics, DefaultsOfTheRootClass) {
    ReportCapture capture;
    Shape a, b;
    // Shape does not override Compare, so the root version reports an error at level 1000 and
    // answers 0.
    EXPECT_EQ(a.Compare(&b), 0);
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.last().level, 1000);
    EXPECT_EQ(capture.last().origin, "Shape::Compare");
    EXPECT_EQ(capture.last().message, "abstract method called");

    // IsEqual compares identity, and Hash is the object's address cut to unsigned.
    EXPECT_TRUE(a.IsEqual(&a));
    EXPECT_FALSE(a.IsEqual(&b));
    EXPECT_EQ(a.Hash(), unsigned(reinterpret_cast<uintptr_t>(&a)));
    EXPECT_EQ(a.ItemCount(), 4);
    EXPECT_EQ(a.AsString(), nullptr);
    EXPECT_EQ(a.AsPrintString(), nullptr);
    EXPECT_STREQ(a.ClassName(), "Shape");
    EXPECT_EQ(a.GetFlags(), 0u);
    EXPECT_EQ(a.DeepCloneSubstitute(), nullptr);
    // Shape describes no members, so FindMember finds nothing.
    EXPECT_TRUE(a.KeepAsObserver(&b));
    EXPECT_EQ(a.FindMember("sides"), nullptr);

    // Goes through Shape's copy constructor, which reports but still builds the object.
    Shape copied(a);   // forbidden copy
    EXPECT_EQ(capture.last().origin, "Shape::Shape(const Shape&)");
    EXPECT_EQ(capture.last().message, "not allowed to use this method");
}

TEST(ObjectBasics, FlagOperationsTouchOnlyTheClassBits) {
    Shape s;
    // SetFlag answers its argument, but only the low class bits are kept: 0xFF000003 stores 3.
    EXPECT_EQ(s.SetFlag(0xFF000003u), 0xFF000003u);
    EXPECT_EQ(s.GetFlags(), 3u);
    EXPECT_EQ(s.TestFlag(0x2), 2u);
    // ResetFlag answers the complement of its mask; clearing bit 1 from flags 3 leaves 2.
    EXPECT_EQ(s.ResetFlag(0x1), ~0x1u);
    EXPECT_EQ(s.GetFlags(), 2u);
    // Inverting 0x6 on flags 2 gives 2 xor 6 = 4.
    EXPECT_EQ(s.InvertFlag(0x6), 0x6u);
    EXPECT_EQ(s.GetFlags(), 4u);
    // SetFlagTo answers like ResetFlag when false and like SetFlag when true; after both calls
    // only 8 remains.
    EXPECT_EQ(s.SetFlagTo(0x4, false), ~0x4u);
    EXPECT_EQ(s.SetFlagTo(0x8, true), 0x8u);
    EXPECT_EQ(s.GetFlags(), 8u);
    // The spare mark is set and cleared separately from the class bits, yet it shows up in
    // GetFlags.
    s.SetSpareMark();
    EXPECT_EQ(s.GetFlags(), 8u | cObjSpareMark);
    s.ClearSpareMark();
    EXPECT_EQ(s.GetFlags(), 8u);
}

TEST(ObjectBasics, LocatedReportsCarryTheirLevels) {
    ReportCapture capture;
    Square s;
    // Each reporter puts the class name before the method, formats printf-style, and uses its own
    // level: warning 0, error 1000, system error 2000, fatal 3000. Only fatal sets the abort flag.
    s.Warning("Draw", "w %d", 1);
    s.Error("Draw", "e");
    s.SysError("Draw", "s");
    s.Fatal("Draw", "f");
    ASSERT_EQ(capture.size(), 4u);
    int levels[] = {0, 1000, 2000, 3000};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(capture.all()[i].level, levels[i]);
        EXPECT_EQ(capture.all()[i].origin, "Square::Draw");
    }
    EXPECT_EQ(capture.all()[0].message, "w 1");
    EXPECT_TRUE(capture.all()[3].abortFlag);

    // The origin built from a 3000-character method name is cut to exactly 1024 characters.
    std::string longMethod(3000, 'm');
    s.Error(longMethod.c_str(), "cut, not overrun");
    EXPECT_EQ(capture.last().origin.size(), 1024u);
}

TEST(ObjectBasics, GuardChecksTheClassChain) {
    ReportCapture capture;
    Square sq;
    Shape sh;
    // A null object passes Guard silently and comes back null. Any class on the object's chain, up
    // to Object, is accepted without a report.
    EXPECT_EQ(Guard(nullptr, Square::ClassRecord()), nullptr);
    EXPECT_EQ(Guard(&sq, Shape::ClassRecord()), &sq);
    EXPECT_EQ(Guard(&sq, Object::ClassRecord()), &sq);
    EXPECT_TRUE(capture.all().empty());
    // A Shape is not a Square, so GuardAs reports under the object's own class and answers null.
    EXPECT_EQ(GuardAs<Square>(&sh), nullptr);
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.last().origin, "Shape::Guard");
    EXPECT_EQ(capture.last().message, "object is not a @BSquare@P but a @BShape@P");
}

TEST(ObjectBasics, InspectorStringCutsToTheBuffer) {
    struct Named : Object {
        const char* AsString() const override { return "a long printed name"; }
    } named;
    char buf[8] = "keep";
    Shape plain;
    // Shape's AsString is null, so the buffer is left exactly as it was.
    plain.InspectorString(buf, sizeof buf);
    EXPECT_STREQ(buf, "keep");
    // The printed name is copied up to size minus one characters and then terminated, so 8 bytes
    // hold "a long " (7 characters).
    named.InspectorString(buf, sizeof buf);
    EXPECT_STREQ(buf, "a long ");
}

TEST(ObjectBasics, DeepCloneOfAnObjectWithASubstituteIsTheSubstitute) {
    struct Shared : Object {
        // An object that names itself as its substitute is returned by DeepClone instead of being
        // copied.
        Object* DeepCloneSubstitute() override { return this; }
    } shared;
    EXPECT_EQ(shared.DeepClone(), &shared);
}

class ObjectObservers : public ::testing::Test {
protected:
    void SetUp() override { Log().clear(); }
};

TEST_F(ObjectObservers, SendNotifiesObserversInOrder) {
    Shape subject;
    Recorder a("a"), b("b");
    // Send with no observers delivers to nobody.
    subject.Send(1, 27, nullptr);   // no observers: nothing
    EXPECT_TRUE(Log().empty());

    subject.AddObserver(&a);
    subject.AddObserver(&b);
    {
        ReportCapture capture;
        subject.AddObserver(&a);    // duplicate: ignored, silently
        EXPECT_TRUE(capture.all().empty());
        int old = SetSystemDebugMode(1);
        subject.AddObserver(&a);    // in debug mode it says so
        SetSystemDebugMode(old);
        ASSERT_EQ(capture.size(), 1u);
        EXPECT_EQ(capture.last().origin, "Shape::AddObserver");
        EXPECT_EQ(capture.last().message, "duplicate in observers");
    }
    // A null observer is not added, so the count stays at 2.
    subject.AddObserver(nullptr);
    EXPECT_TRUE(subject.HasObservers());
    EXPECT_EQ(subject.ObserverCount(), 2);

    int payload = 0;
    // Delivered to a and then b, in the order they were added, each with the sender, part and
    // argument as given.
    subject.Send(-1, 27, &payload);
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].who, "a");
    EXPECT_EQ(Log()[1].who, "b");
    EXPECT_EQ(Log()[0].sender, &subject);
    EXPECT_EQ(Log()[0].arg, &payload);
    EXPECT_EQ(Log()[0].part, 27);

    // RemoveObserver answers the observer it removed, or null when that observer was not there.
    EXPECT_EQ(subject.RemoveObserver(&a), &a);
    EXPECT_EQ(subject.RemoveObserver(&a), nullptr);
    EXPECT_TRUE(subject.HasObservers());
    EXPECT_EQ(subject.RemoveObserver(&b), &b);
    EXPECT_FALSE(subject.HasObservers());
    Log().clear();
    // With no observers left, Changed tells nobody.
    subject.Changed();
    EXPECT_TRUE(Log().empty());
}

TEST_F(ObjectObservers, DestructionTellsObserversWithPart26) {
    Recorder watcher("w");
    {
        Shape doomed;
        // The log is cleared after subscribing, so the only entry left is the one the destructor
        // sends.
        doomed.AddObserver(&watcher);
        Log().clear();
    }
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].part, 26);
    EXPECT_EQ(Log()[0].id, -1);
}

TEST_F(ObjectObservers, DelayedChangesNestAndFlushInOrder) {
    Recorder r("r");   // outlives the subject, which tells it of its end
    Shape subject;
    subject.AddObserver(&r);

    // Delays nest: two DelayChanges need two FlushChanges before anything is delivered.
    subject.DelayChanges();
    subject.DelayChanges();
    int one = 1, two = 2;
    subject.Send(-1, 27, &one);
    subject.Send(5, 30, &two);
    subject.FlushChanges();
    EXPECT_TRUE(Log().empty());           // one flush per delay
    subject.FlushChanges();
    // Queued changes come out in the order they were sent, each with its own id, part and
    // argument.
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].arg, &one);
    EXPECT_EQ(Log()[1].arg, &two);
    EXPECT_EQ(Log()[1].id, 5);
    EXPECT_EQ(Log()[1].part, 30);

    Log().clear();
    subject.FlushChanges();               // queue gone: nothing more
    subject.Changed();                    // delivered at once again
    EXPECT_EQ(Log().size(), 1u);
}

TEST_F(ObjectObservers, DelayedSendWithoutObserversQueuesNothing) {
    Recorder r("r");
    Shape subject;
    {
        // The scope delays changes while it lives and flushes them when it ends; Changed sends
        // part 27.
        DelayedChangesScope scope(&subject);
        subject.Changed();                // no observers yet: dropped
        subject.AddObserver(&r);
        subject.Changed();
    }
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].part, 27);
}

TEST_F(ObjectObservers, DyingObjectLeavesNoQueueForItsSuccessor) {
    Recorder r("r");
    alignas(Shape) unsigned char place[sizeof(Shape)];
    // Built in place so a second Shape can reuse exactly the same storage.
    Shape* first = new (place) Shape();
    first->AddObserver(&r);
    first->DelayChanges();
    first->Changed();
    // The destructor tells r of its end, and the log is cleared so that only what the successor
    // sends is counted.
    first->~Shape();
    Log().clear();

    Shape* second = new (place) Shape();   // same address
    second->AddObserver(&r);
    second->FlushChanges();                // nothing queued for it
    EXPECT_TRUE(Log().empty());
    second->Changed();
    EXPECT_EQ(Log().size(), 1u);
    second->~Shape();
}

TEST_F(ObjectObservers, CloneLeavesObserversAndDelayedChangesWithTheSource) {
    Recorder r("r"), s("s");
    Shape subject;
    subject.SetFlag(0x10);
    subject.AddObserver(&r);
    subject.DelayChanges();
    // The copy gets the class bit and the clone marks, but neither the source's observers nor its
    // delayed state.
    Object* copy = subject.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetFlags(), 0x10u | cObjMetaMade | cObjInstanceMark);
    EXPECT_FALSE(copy->HasObservers());
    EXPECT_EQ(copy->ObserverCount(), 0);

    copy->AddObserver(&s);
    copy->Changed();                       // not delayed: the copy never was
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].who, "s");
    EXPECT_EQ(Log()[0].sender, copy);

    Log().clear();
    subject.Changed();                     // still delayed for the source
    EXPECT_TRUE(Log().empty());
    subject.FlushChanges();
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].who, "r");
    delete copy;
}

TEST_F(ObjectObservers, ObserverIteratorWalksTheLiveCollection) {
    Recorder a("a"), b("b"), c("c");
    Shape subject;
    {
        // An unobserved object answers with an EmptyIterator, which yields null straight away.
        Iter none(subject.ObserverIterator());
        EXPECT_NE(dynamic_cast<EmptyIterator*>(none.Get()), nullptr);
        EXPECT_EQ(none(), nullptr);
    }
    subject.AddObserver(&a);
    subject.AddObserver(&b);
    Iter next(subject.ObserverIterator());
    // The iterator walks the object's own observer collection, so later changes to that collection
    // show up in the walk.
    EXPECT_EQ(next.Get()->GetContainer(), subject.GetObservers());
    EXPECT_EQ(next(), &a);
    subject.RemoveObserver(&b);            // not reached yet: skipped
    subject.AddObserver(&c);               // appended: reached
    EXPECT_EQ(next(), &c);
    // Once past the end it keeps answering null until Reset starts it over.
    EXPECT_EQ(next(), nullptr);
    EXPECT_EQ(next(), nullptr);
    next.Reset();
    EXPECT_EQ(next(), &a);

    // The last observer leaving deletes the collection under the walk: the
    // iterator answers null from then on instead of reading freed storage.
    subject.RemoveObserver(&a);
    subject.RemoveObserver(&c);
    EXPECT_FALSE(subject.HasObservers());
    EXPECT_EQ(next(), nullptr);
}

// Observers that change the observer collection while they are told.
class Meddler : public Object {
public:
    // Logs its name, then applies its pending drops and adds to the subject once. The lists are
    // cleared, so later notifications change nothing. It logs the subject as the sender, whatever
    // sender was passed.
    Meddler(std::string name, Object* subject) : name(std::move(name)), subject(subject) {}
    void DoObserve(int id, int part, void*, Object*) override {
        Log().push_back({id, part, nullptr, subject, name});
        for (Object* o : drop) subject->RemoveObserver(o);
        for (Object* o : add) subject->AddObserver(o);
        drop.clear();
        add.clear();
    }
    std::string name;
    Object* subject;
    std::vector<Object*> drop, add;
};

TEST_F(ObjectObservers, SendFollowsObserversChangedWhileTheyAreTold) {
    struct Case {
        const char* what;
        std::vector<int> drop;   // indexes into the four observers, dropped by the first
        std::vector<int> add;    // added by the first (index 4 is a newcomer)
        std::string told;
    } cases[] = {
        {"nothing changes", {}, {}, "m0 m1 m2 m3"},
        {"drops itself", {0}, {}, "m0 m1 m2 m3"},
        {"drops the next", {1}, {}, "m0 m2 m3"},
        {"drops itself and the next", {0, 1}, {}, "m0 m2 m3"},
        {"adds a newcomer", {}, {4}, "m0 m1 m2 m3 m4"},
        {"drops everybody", {0, 1, 2, 3}, {}, "m0"},
    };
    for (const Case& c : cases) {
        Log().clear();
        Shape subject;
        std::vector<std::unique_ptr<Meddler>> m;
        // Five Meddlers: four observe, and the fifth only waits to be added.
        for (int i = 0; i < 5; i++) m.push_back(std::make_unique<Meddler>("m" + std::to_string(i), &subject));
        for (int i = 0; i < 4; i++) subject.AddObserver(m[i].get());
        for (int i : c.drop) m[0]->drop.push_back(m[i].get());
        for (int i : c.add) m[0]->add.push_back(m[i].get());
        // A single Changed walk. Dropping observers not yet reached skips them, dropping the one
        // being told does not disturb the walk, and appended newcomers are reached.
        subject.Changed();
        std::string told;
        for (const Seen& s : Log()) told += (told.empty() ? "" : " ") + s.who;
        EXPECT_EQ(told, c.told) << c.what;
        // Removes all five, present or not, before the Meddlers die. m was declared after subject,
        // so it is destroyed first, and subject's destructor would otherwise tell them.
        for (auto& o : m) subject.RemoveObserver(o.get());
    }
}

TEST_F(ObjectObservers, ObserverCollectionSlots) {
    Recorder a("a"), b("b");
    Shape subject;
    EXPECT_EQ(subject.GetObservers(), nullptr);
    subject.AddObserver(&a);
    subject.AddObserver(&b);
    // The observers live in an OrdCollection, in the order they were added.
    ET_OrdCollection* observers = subject.GetObservers();
    ASSERT_NE(observers, nullptr);
    EXPECT_STREQ(observers->ClassName(), "OrdCollection");
    EXPECT_EQ(observers->Size(), 2);
    EXPECT_EQ(observers->At(0), &a);
    EXPECT_EQ(observers->At(1), &b);
    EXPECT_EQ(subject.MakeObserverColl(), observers);   // the existing entry

    // SetObservers hands the object a collection of its own making: the old
    // one goes, the new one is told and is deleted with the object's entry.
    auto* replacement = new ET_OrdCollection(1);
    replacement->Add(&b);
    // The replacement holds only b, so Changed tells b, and a is no longer there to remove.
    subject.SetObservers(replacement);
    EXPECT_EQ(subject.GetObservers(), replacement);
    subject.Changed();
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].who, "b");
    EXPECT_EQ(subject.RemoveObserver(&a), nullptr);

    // An unobserved object handed a collection becomes observed, and its
    // entry leaves with it (the leak check of the sanitizer build sees to it).
    Log().clear();
    {
        Shape other;
        auto* mine = new ET_OrdCollection(1);
        mine->Add(&a);
        // Handing a collection to an unobserved object makes it observed. Its end then tells a
        // with part 26, after the part 27 from Changed.
        other.SetObservers(mine);
        EXPECT_TRUE(other.HasObservers());
        other.Changed();
    }
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].part, 27);
    EXPECT_EQ(Log()[1].part, 26);

    // Drops the collection; the next AddObserver starts a new one.
    subject.DestroyObserverColl();
    EXPECT_EQ(subject.GetObservers(), nullptr);
    Log().clear();
    subject.Changed();                    // marked, but nobody left to tell
    EXPECT_TRUE(Log().empty());
    subject.AddObserver(&a);              // a new collection
    ASSERT_NE(subject.GetObservers(), nullptr);
    EXPECT_EQ(subject.GetObservers()->Size(), 1);
}

TEST_F(ObjectObservers, ObserverSlotsSpeakOnlyInDebugMode) {
    Recorder a("a");
    Shape subject;
    subject.AddObserver(&a);
    Shape lonely;
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* origin;
        const char* message;
    } cases[] = {
        {"make twice", [&] { subject.MakeObserverColl(); }, "Shape::MakeObserverColl",
         "there are already Observers for Shape"},
        {"get none", [&] { lonely.GetObservers(); }, "Shape::GetObservers", "observers == 0 in GetObservers for Shape"},
        {"destroy none", [&] { lonely.DestroyObserverColl(); }, "Shape::DestroyObserverColl",
         "0 in DestroyObserverColl() for Shape"},
    };
    // Each misuse is silent normally and reports once, at level 0, in debug mode. The old debug
    // mode is restored before the checks.
    for (const Case& c : cases) {
        {
            ReportCapture quiet;
            c.call();
            EXPECT_TRUE(quiet.all().empty()) << c.what;
        }
        ReportCapture capture;
        int old = SetSystemDebugMode(1);
        c.call();
        SetSystemDebugMode(old);
        ASSERT_EQ(capture.size(), 1u) << c.what;
        EXPECT_EQ(capture.last().origin, c.origin);
        EXPECT_EQ(capture.last().message, c.message);
        EXPECT_EQ(capture.last().level, 0);
    }
    // Asking for the iterator or the count of an unobserved object is no misuse.
    ReportCapture capture;
    int old = SetSystemDebugMode(1);
    { Iter none(lonely.ObserverIterator()); }
    EXPECT_EQ(lonely.ObserverCount(), 0);
    SetSystemDebugMode(old);
    EXPECT_TRUE(capture.all().empty());
}

// Delays its subject's changes again when first told.
class Redelayer : public Object {
public:
    explicit Redelayer(Object* subject) : subject(subject) {}
    // On its first notification it delays the subject's changes again, in the middle of a flush.
    void DoObserve(int id, int part, void* arg, Object* sender) override {
        Log().push_back({id, part, arg, sender, "r"});
        if (!done) {
            done = true;
            subject->DelayChanges();
        }
    }
    Object* subject;
    bool done = false;
};

TEST_F(ObjectObservers, DelayingAgainDuringAFlushQueuesTheRestForTheNextFlush) {
    Shape subject;
    Redelayer r(&subject);
    subject.AddObserver(&r);
    int one = 1, two = 2;
    subject.DelayChanges();
    subject.Send(-1, 27, &one);
    subject.Send(-1, 27, &two);
    // The first queued change is delivered, the observer re-delays, and the second change stays
    // queued until the next flush.
    subject.FlushChanges();
    ASSERT_EQ(Log().size(), 1u);          // the second change is delayed anew
    EXPECT_EQ(Log()[0].arg, &one);
    subject.FlushChanges();
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[1].arg, &two);
    Log().clear();
    subject.Changed();                    // no longer delayed
    EXPECT_EQ(Log().size(), 1u);
    // Removed before the test ends: r is declared after subject, so it is destroyed first, and
    // subject's end would tell it.
    subject.RemoveObserver(&r);
}

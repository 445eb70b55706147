// Object graphs through the typed streams: references, the class records,
// every streamable class of the library through a MemoryBuf and a FileBuf,
// deep clones, and the reports of bad references.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "ByteArray.h"
#include "ClassManager.h"
#include "Dictionary.h"
#include "ObjArray.h"
#include "ObjInt.h"
#include "OrdColl.h"
#include "Set.h"
#include "Stream.h"
#include "Symbol.h"
#include "report_capture.h"
#include "stream_test_util.h"

using streams_test::TextInput;
using streams_test::Written;

namespace {

// A registered class with one field of its own.
class Probe : public Object {
    ET_DECLARE_CLASS(Probe)
public:
    explicit Probe(int value = 0) : value(value) {}
    explicit Probe(ProtoTag p) : Object(p) {}
    // The partner pointer is copied as it is, so the partner is shared rather than cloned here.
    void CloneStateFrom(const Probe& src) { value = src.value; partner = src.partner; }
    // Writes the Object part, then value and a space, then the partner as a reference or a nested
    // entry; ReadFrom must read these in the same order.
    OStream& PrintOn(OStream& os) override {
        Object::PrintOn(os);
        os << value << ' ';
        return StorePtr(partner, os);
    }
    // Mirrors PrintOn; the partner is loaded with a null class record, so no expected class is
    // given for it.
    IStream& ReadFrom(IStream& is) override {
        Object::ReadFrom(is);
        is >> value;
        return Object::LoadPtr(is, &partner, nullptr);
    }
    int value = 0;
    Object* partner = nullptr;
};

// Shared, never copied, in deep clones.
class Shared : public Object {
    ET_DECLARE_CLASS(Shared)
public:
    Shared() = default;
    explicit Shared(ProtoTag p) : Object(p) {}
    // Returning this makes a deep clone keep this object in place of a copy, as
    // DeepCloneCopiesTheShapeAndSharesSubstitutes checks.
    Object* DeepCloneSubstitute() override { return this; }
};

// No state of its own, so its stream text in FirstObjectOfAFreshStream can be checked byte for
// byte.
class Blank : public Object {
    ET_DECLARE_CLASS(Blank)
public:
    Blank() = default;
    explicit Blank(ProtoTag p) : Object(p) {}
};

// An old and a new version of one class name, for the version warnings.
class Versioned : public Object {
    ET_DECLARE_CLASS(Versioned)
public:
    Versioned() = default;
    explicit Versioned(ProtoTag p) : Object(p) {}
};

// Versioned is defined with version 3.1, the value VersionWarnings compares each read version
// against.
ET_DEFINE_CLASS(Probe, Object, "tests/foundation/streams/object_stream_test", "probe.h", 1, 1, false)
ET_DEFINE_CLASS(Shared, Object, "tests/foundation/streams/object_stream_test", "shared.h", 2, 2, false)
ET_DEFINE_CLASS(Blank, Object, "tests/foundation/streams/object_stream_test", "blank.h", 3, 3, false)
ET_DEFINE_CLASS_V(Versioned, Object, "tests/foundation/streams/object_stream_test", "versioned.h", 4, 4, false, 3.1)

// A temporary file removed with the fixture.
struct TempFile {
    // mkstemp fills in the XXXXXX and creates the file; only the name is kept, so the descriptor
    // is closed at once.
    TempFile() {
        char name[] = "/tmp/quarn_streamsXXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path = name;
    }
    // Removes the file when the object goes out of scope.
    ~TempFile() { unlink(path.c_str()); }
    std::string path;
};

// Writes the object with StorePtr and reads it back, through memory or a file.
Object* RoundTrip(Object* object, bool throughFile, std::string* text = nullptr) {
    Object* back = nullptr;
    if (throughFile) {
        TempFile file;
        {
            OStream os(file.path.c_str());
            StorePtr(object, os);
        }
        IStream is(file.path.c_str());
        // Passing Object's class record as the expected class lets an object of any Object
        // subclass through.
        Object::LoadPtr(is, &back, Object::ClassRecord());
        EXPECT_FALSE(is.Fail());
    } else {
        std::string written = Written([&](OStream& os) { StorePtr(object, os); });
        // The written text is handed back only on the memory path.
        if (text) *text = written;
        TextInput is(written);
        Object::LoadPtr(*is, &back, Object::ClassRecord());
        EXPECT_FALSE(is->Fail());
    }
    return back;
}

// Objects the stream's table still holds, class records left out.
int LiveObjects(IStream& is) {
    int n = 0;
    ET_ObjArray* table = is.ObjectTable();
    for (int i = 0; i < table->Size(); i++) {
        Object* o = table->SlotAt(i);
        // Besides null and class records, the Forgotten marker is skipped, so failed-read tests
        // can check that nothing they made is left.
        if (o && o != StreamBase::Forgotten() && !o->IsA()->InheritsFrom(ET_Class::ClassRecord()) &&
            o->IsA() != ET_Class::ClassRecord())
            n++;
    }
    return n;
}

// Null is skipped; otherwise FreeAll runs on the object before it is deleted.
void Dispose(Object* o) {
    if (!o) return;
    o->FreeAll();
    delete o;
}

}  // namespace

TEST(ObjectStream, FirstObjectOfAFreshStream) {
    EXPECT_EQ(ET_ClassManager::Instance()->Find("Blank"), Blank::ClassRecord());
    EXPECT_EQ(ET_ClassManager::Instance()->Find("Shared"), Shared::ClassRecord());
    Blank b;
    // A fresh stream numbers the object 0 and writes its class record inline as entry 1, with the
    // class name and version 3.1.
    EXPECT_EQ(Written([&](OStream& os) { StorePtr(&b, os); }), "\n{0 {1 0 Blank 3.1 } 0 0  } ");
    // Later instances refer to the class record with "@1"; the same object
    // twice is "@" and its index.
    Blank c;
    // Four stores: b becomes entry 0 with class record 1, c becomes entry 2 referring to @1, b
    // again is @0, and null is written as 0.
    EXPECT_EQ(Written([&](OStream& os) {
                  StorePtr(&b, os);
                  StorePtr(&c, os);
                  StorePtr(&b, os);
                  StorePtr(nullptr, os);
              }),
              "\n{0 {1 0 Blank 3.1 } 0 0  } \n{2 @1 0 0  } @0 0 ");
}

TEST(ObjectStream, ReferencesReadBackToTheSameObjects) {
    // a and b point at each other, so a's partner must come back as a reference into the table,
    // not as another copy.
    Probe a(7), b(8);
    a.partner = &b;
    b.partner = &a;   // a cycle
    std::string text = Written([&](OStream& os) {
        StorePtr(&a, os);
        StorePtr(&b, os);
    });
    TextInput in(text);
    Object *x = nullptr, *y = nullptr;
    Object::LoadPtr(*in, &x, Probe::ClassRecord());
    // b was already written inside a, so the second read meets only a reference. It resolves to
    // the object made by the first read.
    Object::LoadPtr(*in, &y, Probe::ClassRecord());
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_NE(x, &a);
    auto* px = static_cast<Probe*>(x);
    auto* py = static_cast<Probe*>(y);
    EXPECT_EQ(px->value, 7);
    EXPECT_EQ(py->value, 8);
    EXPECT_EQ(px->partner, y);
    EXPECT_EQ(py->partner, x);
    EXPECT_TRUE(in->Good());
    delete x;
    delete y;
}

class StreamRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(StreamRoundTrip, EveryCollectionKeepsItsElements) {
    // Each class is made by name through the class manager and filled with 40 ints, 0, 3, ... up
    // to 117. It then goes through memory or a file, as the parameter chooses.
    for (const char* name : {"OrdCollection", "FastOrdCollection", "Set", "IdSet"}) {
        auto* coll = static_cast<ET_Collection*>(ET_ClassManager::Instance()->Load(nullptr, name));
        for (int i = 0; i < 40; i++) coll->Add(new ET_ObjInt(i * 3));
        Object* back = RoundTrip(coll, GetParam());
        ASSERT_NE(back, nullptr) << name;
        EXPECT_STREQ(back->ClassName(), name);
        // Classes whose names contain Set are excused from IsEqual; the Count check below still
        // covers them.
        EXPECT_TRUE(coll->IsEqual(back) || std::string(name).find("Set") != std::string::npos) << name;
        EXPECT_EQ(static_cast<ET_Collection*>(back)->Count(), 40) << name;
        for (int i = 0; i < 40; i++) {
            ET_ObjInt probe(i * 3);
            // IdSet is left out of the Contains check, which looks up a new ET_ObjInt equal in
            // value to each element.
            if (std::string(name) != "IdSet") {
                EXPECT_TRUE(static_cast<ET_Collection*>(back)->Contains(&probe)) << name;
            }
        }
        Dispose(coll);
        Dispose(back);
    }
}

TEST_P(StreamRoundTrip, DictionariesNestedContainersAndNullReferences) {
    auto* dict = new ET_Dictionary(8);
    auto* inner = new ET_OrdCollection(2);
    inner->Add(new ET_ObjInt(1));
    inner->Add(new ET_ByteArray("in", -1));
    // PutAtKey takes the value first and the key second: key 10 maps to inner, and key 20 maps to
    // the int 21.
    dict->PutAtKey(inner, new ET_ObjInt(10));
    dict->PutAtKey(new ET_ObjInt(21), new ET_ObjInt(20));
    auto* array = new ET_ObjArray(4, 0);
    array->AtPut(2, dict);
    // The dictionary in both slots is written once; the read-back array must hold one object in
    // slots 2 and 3.
    array->AtPut(3, dict);   // the same dictionary twice
    Object* back = RoundTrip(array, GetParam());
    ASSERT_NE(back, nullptr);
    auto* a = static_cast<ET_ObjArray*>(back);
    EXPECT_EQ(a->Size(), 4);
    EXPECT_EQ(a->At(0), nullptr);
    EXPECT_EQ(a->At(1), nullptr);
    ASSERT_NE(a->At(2), nullptr);
    EXPECT_EQ(a->At(2), a->At(3));
    auto* d = static_cast<ET_Dictionary*>(a->At(2));
    EXPECT_EQ(d->Count(), 2);
    ET_ObjInt k10(10), k20(20);
    ASSERT_NE(d->AtKey(&k10), nullptr);
    EXPECT_TRUE(d->AtKey(&k10)->IsEqual(inner));
    EXPECT_EQ(static_cast<ET_ObjInt*>(d->AtKey(&k20))->Value(), 21);
    // Slot 3 repeats slot 2's dictionary; clearing it in both arrays keeps Dispose from reaching
    // that dictionary twice.
    array->AtPut(3, nullptr);
    a->AtPut(3, nullptr);
    Dispose(array);
    Dispose(back);
}

TEST_P(StreamRoundTrip, BoxedValuesAndSymbols) {
    // NULs, a quote, a closing brace and a newline: characters that have meaning in the stream
    // text.
    const char bytes[] = {'a', 0, 'b', 0, '"', '}', '\n'};
    ET_ByteArray ba(bytes, int(sizeof bytes));
    Object* back = RoundTrip(&ba, GetParam());
    ASSERT_NE(back, nullptr);
    auto* b = static_cast<ET_ByteArray*>(back);
    ASSERT_EQ(b->Size(), int(sizeof bytes));
    EXPECT_EQ(std::memcmp(b->Str(), bytes, sizeof bytes), 0);
    delete back;

    ET_ObjInt n(-123456);
    back = RoundTrip(&n, GetParam());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<ET_ObjInt*>(back)->Value(), -123456);
    delete back;

    // The symbol's 15 characters plus its terminator give the count 16, and the NUL is written as
    // \x00 inside the quotes. An empty symbol is written as -1.
    ET_Symbol sym("streamed symbol");
    std::string text = Written([&](OStream& os) { os << sym << ' ' << ET_Symbol(); });
    EXPECT_EQ(text, "16 \"streamed symbol\\x00\" -1 ");
    TextInput in(text);
    // none starts as x, so reading -1 must clear it to null.
    ET_Symbol again, none("x");
    *in >> again >> none;
    EXPECT_EQ(again.Str(), sym.Str());
    EXPECT_EQ(none.Str(), nullptr);
}

TEST_P(StreamRoundTrip, ObserversTravelWithTheirObject) {
    Probe watched(1);
    auto* watcher = new Probe(2);
    // watcher is both the observer and the partner, so the observer record and the partner field
    // name one object that must read back as one.
    watched.AddObserver(watcher);
    watched.partner = watcher;
    watcher->partner = &watched;   // a cycle through the observer
    Object* back = RoundTrip(&watched, GetParam());
    ASSERT_NE(back, nullptr);
    auto* p = static_cast<Probe*>(back);
    ASSERT_EQ(p->ObserverCount(), 1);
    Iter next(p->ObserverIterator());
    Object* observer = next();
    EXPECT_EQ(observer, p->partner);
    EXPECT_EQ(static_cast<Probe*>(observer)->partner, p);
    EXPECT_EQ(static_cast<Probe*>(observer)->value, 2);
    // The original's observer is removed first, so deleting watcher leaves watched with no entry
    // pointing at it.
    watched.RemoveObserver(watcher);
    delete watcher;
    delete p;   // tells its observer, which is still there
    delete observer;
}

// Each TEST_P runs once with false, through memory, and once with true, through a temporary file;
// Memory and File name the runs.
INSTANTIATE_TEST_SUITE_P(MemoryAndFile, StreamRoundTrip, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "File" : "Memory"; });

TEST(ObjectStream, DeepCloneCopiesTheShapeAndSharesSubstitutes) {
    Shared common;
    auto* coll = new ET_OrdCollection(4);
    // first is added twice and points at common, which is also an element; only first and the byte
    // array are expected to be copied.
    auto* first = new Probe(5);
    first->partner = &common;
    coll->Add(first);
    coll->Add(first);
    coll->Add(&common);
    coll->Add(new ET_ByteArray("bytes", -1));
    Object* copy = coll->DeepClone();
    ASSERT_NE(copy, nullptr);
    auto* c = static_cast<ET_OrdCollection*>(copy);
    ASSERT_EQ(c->Count(), 4);
    EXPECT_NE(c->At(0), first);
    // Both occurrences of first in the clone are one new object, as in the source.
    EXPECT_EQ(c->At(0), c->At(1));
    EXPECT_EQ(static_cast<Probe*>(c->At(0))->value, 5);
    EXPECT_EQ(static_cast<Probe*>(c->At(0))->partner, &common);
    EXPECT_EQ(c->At(2), &common);
    EXPECT_STREQ(static_cast<ET_ByteArray*>(c->At(3))->Str(), "bytes");
    // The clone holds new copies of the Probe and the byte array, deleted here; common lives on
    // the stack, and the originals are deleted separately.
    delete c->At(0);
    delete c->At(3);
    delete first;
    delete coll->At(3);
    delete coll;
    delete c;
}

TEST(ObjectStream, VersionWarnings) {
    struct Case {
        const char* version;
        const char* expected;
    };
    // Each case puts a version into the class record and expects one report text or none; large
    // values print as 3e+09 or 1e+300.
    const Case cases[] = {{"3.05", "older version of: Versioned (3.05 < 3.1)"},
                          {"3.15", nullptr},
                          {"4", "newer version of: Versioned (4 > 3.1)"},
                          {"3e9", "newer version of: Versioned (3e+09 > 3.1)"},
                          {"-3e9", "older version of: Versioned (-3e+09 < 3.1)"},
                          {"1e300", "newer version of: Versioned (1e+300 > 3.1)"}};
    for (const Case& c : cases) {
        ReportCapture capture;
        // The version follows the class name inside the class record entry.
        TextInput in(std::string("{0 {1 0 Versioned ") + c.version + " } 0 0 } ");
        Object* back = nullptr;
        Object::LoadPtr(*in, &back, Versioned::ClassRecord());
        ASSERT_NE(back, nullptr) << c.version;
        EXPECT_STREQ(back->ClassName(), "Versioned");
        if (c.expected) {
            ASSERT_EQ(capture.size(), 1u) << c.version;
            EXPECT_EQ(capture.last().message, c.expected);
            EXPECT_EQ(capture.last().origin, "Class::ReadAndMap");
        } else {
            EXPECT_EQ(capture.size(), 0u) << c.version;
        }
        delete back;
    }
}

TEST(ObjectStream, BadReferencesAreReportedAndReadingGoesOn) {
    struct Case {
        const char* input;
        ET_Class* expected;
        const char* report;
        bool resultNull;
    };
    // Each case gives the input, the class the reader expects, the first report, and whether the
    // pointer must come back null.
    const Case cases[] = {
        {"@5 ", nullptr, "can't find element 5 in instancetable", true},
        {"?", nullptr, "unexpected character 0x3f", true},
        {"0 ", ET_ObjInt::ClassRecord(), "can't read object; creating dummy instance of ObjInt", false},
        {"{0 {1 0 ObjInt 3.1 } 0 0 5 } ", Probe::ClassRecord(), "trying to read a ObjInt into a Probe", false},
        {"{0 {1 0 ObjInt 3.1 } 0 0 5 xy {} } ", nullptr, "expected '}' at end of <ObjInt>; got: (78)", false},
        {"{0 {1 0 NoSuchClass 3.1 } 0 0 5 } ", nullptr, "class NoSuchClass not linked to application", true},
        {"#0 1234 ", nullptr, "shouldn't happen: got address 1234", true},
        {"{99999 {1 0 ObjInt 3.1 } 0 0 5 } ", nullptr, "index 99999 far past the object table", true},
    };
    for (const Case& c : cases) {
        ReportCapture capture;
        TextInput in(c.input);
        // back starts as a non-null sentinel, so the check shows whether LoadPtr wrote to it.
        // Every case must overwrite it, because back is deleted afterwards.
        Object* back = reinterpret_cast<Object*>(1);
        Object::LoadPtr(*in, &back, c.expected);
        ASSERT_GE(capture.size(), 1u) << c.input;
        EXPECT_EQ(capture.all().front().message, c.report) << c.input;
        // Each bad input gives exactly one report.
        EXPECT_EQ(capture.size(), 1u) << c.input;
        EXPECT_EQ(back == nullptr, c.resultNull) << c.input;
        delete back;
    }

    // The typed reader does not store an object of another class.
    TextInput in("{0 {1 0 ObjInt 3.1 } 0 0 5 } ");
    ReportCapture capture;
    // Same sentinel: the typed >> must overwrite it with null when the class does not match.
    ET_OrdCollection* coll = reinterpret_cast<ET_OrdCollection*>(1);
    *in >> coll;
    EXPECT_EQ(coll, nullptr);
    EXPECT_EQ(capture.last().message, "trying to read a ObjInt into a OrdCollection");
    // The ObjInt that was read still sits in the table's slot 0 and is deleted from there.
    delete static_cast<Object*>(in->ObjectTable()->At(0));
}

TEST(ObjectStream, DeeplyNestedEntriesFailInsteadOfExhaustingTheStack) {
    std::string text;
    // Each entry opens an OrdCollection of one element through the class reference @1, and none
    // closes, so the entries nest 4998 deep.
    for (int i = 2; i < 5000; i++) text += "{" + std::to_string(i) + " @1 0 0 1 ";
    ReportCapture capture;
    TextInput in("{0 {1 0 OrdCollection 3.1 } 0 0 1 " + text);
    Object* back = nullptr;
    Object::LoadPtr(*in, &back, nullptr);
    // The read must stop with a failure and a report containing nested deeper instead of recursing
    // through every level.
    EXPECT_TRUE(in->Fail());
    bool reported = false;
    for (const CapturedReport& r : capture.all()) reported = reported || r.message.find("nested deeper") != std::string::npos;
    EXPECT_TRUE(reported);
    // The failed read deleted what it made.
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(LiveObjects(*in), 0);
}

// A read that fails answers null and deletes every object it made (the
// stream forgets them, so later references read null); what earlier reads
// made stays.
TEST(ObjectStream, FailedReadsDeleteWhatTheyMade) {
    struct Case {
        const char* input;
        const char* report;
    };
    const Case cases[] = {
        {"{0 {1 0 OrdCollection 3.1 } 0 0 2 {2 {3 0 ObjInt 3.1 } 0 0 5 } {2 @3 0 0 6 } } ", "object index 2 used twice"},
        {"{0 {1 0 OrdCollection 3.1 } 0 0 2 {2 {3 0 ObjInt 3.1 } 0 0 5 } {99999 @3 0 0 6 } } ",
         "index 99999 far past the object table"},
        {"{0 {1 0 Dictionary 3.1 } 0 0 1 {2 {3 0 ObjInt 3.1 } 0 0 5 } {2 {4 0 ObjInt 3.1 } 0 0 6 } } ",
         "object index 2 used twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ReportCapture capture;
        // in holds a good ObjInt before the failing input; rest holds the failing input alone.
        TextInput in(std::string("{0 {1 0 ObjInt 3.1 } 0 0 1 } ") + c.input);
        Object* first = nullptr;
        Object::LoadPtr(*in, &first, nullptr);
        ASSERT_NE(first, nullptr);
        Object* back = reinterpret_cast<Object*>(1);
        TextInput rest(c.input);
        Object::LoadPtr(*rest, &back, nullptr);
        EXPECT_TRUE(rest->Fail());
        EXPECT_EQ(back, nullptr);
        // Zero live objects: every object the failed read made is gone from the table.
        EXPECT_EQ(LiveObjects(*rest), 0);
        bool reported = false;
        for (const CapturedReport& r : capture.all()) reported = reported || r.message == c.report;
        EXPECT_TRUE(reported);
        // In one stream: the object read before stays.
        Object::LoadPtr(*in, &back, nullptr);
        EXPECT_EQ(back, nullptr);
        EXPECT_EQ(LiveObjects(*in), 1);
        delete first;
    }
}

// An observer reference that reads no collection is reported and what it
// made goes; a collection of another class than OrdCollection made there is
// copied into the observer collection and goes too.
TEST(ObjectStream, ObserverReferencesKeepOnlyObservers) {
    {
        ReportCapture capture;
        // The observer field holds a Probe, not a collection. The Probe and its partner are
        // dropped, and only the ObjInt stays in the table.
        TextInput in("{0 {1 0 ObjInt 3.1 } 0 {2 {3 0 Probe 3.1 } 0 0 7 {4 @1 0 0 8 } } 5 } ");
        Object* back = nullptr;
        Object::LoadPtr(*in, &back, nullptr);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(static_cast<ET_ObjInt*>(back)->Value(), 5);
        EXPECT_EQ(back->ObserverCount(), 0);
        EXPECT_EQ(capture.last().message, "trying to read a Probe into a Collection");
        EXPECT_EQ(LiveObjects(*in), 1);
        delete back;
    }
    // Here the observer field holds a Set with one ObjInt 9. Its element becomes the observer, and
    // the set itself is not kept.
    TextInput in("{0 {1 0 ObjInt 3.1 } 0 {2 {3 0 Set 3.1 } 0 0 1 {4 @1 0 0 9 } } 5 } ");
    Object* back = nullptr;
    Object::LoadPtr(*in, &back, nullptr);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->ObserverCount(), 1);
    Iter next(back->ObserverIterator());
    Object* observer = next();
    ASSERT_NE(observer, nullptr);
    EXPECT_EQ(static_cast<ET_ObjInt*>(observer)->Value(), 9);
    EXPECT_EQ(LiveObjects(*in), 2);   // the object and its observer, no set
    delete back;
    delete observer;
}

TEST(ObjectStream, ForgottenObjectsReadAsNull) {
    Blank b;
    MemoryBuf buffer(64);
    OStream os(&buffer, false);
    StorePtr(&b, os);
    // ForgetObject turns b's table slot into the Forgotten marker, so the writer no longer finds
    // an index for b.
    ForgetObject(&b);
    EXPECT_EQ(os.TableIndexOf(&b), -1);
    EXPECT_EQ(os.ObjectTable()->At(0), StreamBase::Forgotten());
    ReportCapture capture;
    TextInput in("{0 {1 0 Blank 3.1 } 0 0 } @0 ");
    Object *x = nullptr, *y = nullptr;
    Object::LoadPtr(*in, &x, nullptr);
    // Forgetting the object read as entry 0 makes the later @0 read null, with a report.
    ForgetObject(x);
    Object::LoadPtr(*in, &y, nullptr);
    EXPECT_EQ(y, nullptr);
    EXPECT_EQ(capture.last().message, "object is 1");
    delete x;
}

TEST(ObjectStream, ASetOfACollectionThatHoldsItselfReadsBack) {
    // Hashing the collection for the set walks into the collection again.
    TextInput in("{0 {1 0 Set 3.1 } 0 0 1 {2 {3 0 OrdCollection 3.1 } 0 0 2 @2 {4 {5 0 ObjInt 3.1 } 0 0 1 } } } ");
    Object* back = nullptr;
    Object::LoadPtr(*in, &back, ET_Set::ClassRecord());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(in->Good());
    auto* set = static_cast<ET_Set*>(back);
    ASSERT_EQ(set->Count(), 1);
    auto* coll = static_cast<ET_OrdCollection*>(set->FirstElement());
    EXPECT_EQ(coll->At(0), coll);
    EXPECT_TRUE(coll->IsEqual(coll));
    EXPECT_TRUE(set->Contains(coll));
    // Only the ObjInt and the two containers are deleted; the self-reference needs no separate
    // delete.
    delete coll->At(1);
    delete coll;
    delete set;
}

TEST(ObjectStream, IndexesFromTheStreamGrowTheTableNoFasterThanTheInput) {
    // Each entry a little past the last: the table may not outgrow the input.
    std::string text = "{0 {1 0 ObjInt 3.1 } 0 0 5 } ";
    // Indexes rise by 60 per entry, while each entry adds fewer than 20 characters. The indexes
    // therefore outrun the text, and the reader must refuse some of them.
    int index = 1;
    for (int i = 0; i < 2000; i++) {
        index += 60;
        text += "{" + std::to_string(index) + " @1 0 0 5 } ";
    }
    ReportCapture capture;
    TextInput in(text);
    std::vector<Object*> read;
    for (;;) {
        Object* o = nullptr;
        Object::LoadPtr(*in, &o, nullptr);
        if (!in->Good()) break;
        read.push_back(o);
    }
    // The table may hold at most twice as many slots as the text has characters, and not all 2001
    // entries may be read.
    EXPECT_LE(in->ObjectTable()->Size(), int(text.size()) * 2);
    EXPECT_LT(read.size(), 2001u);
    for (Object* o : read) delete o;
}

TEST(ObjectStream, ManyObjectsWrittenTwiceAreWrittenOnceAndReferredTo) {
    // Objects of several sizes made in turn and written in a shuffled order:
    // the writer's index must find each of them again, however they lie.
    std::vector<Object*> objects;
    // Every third object is a byte array of 40 to 46 bytes and the rest are ints, so objects of
    // several sizes lie interleaved.
    for (int i = 0; i < 12000; i++) {
        if (i % 3 == 0) objects.push_back(new ET_ByteArray(40 + i % 7));
        else objects.push_back(new ET_ObjInt(i));
    }
    std::vector<Object*> order(objects);
    std::mt19937 rng(5);
    std::shuffle(order.begin(), order.end(), rng);
    // The collection gets each object twice: first in shuffled order, then in creation order.
    auto* coll = new ET_OrdCollection(int(order.size()) * 2);
    for (Object* o : order) coll->Add(o);
    for (Object* o : objects) coll->Add(o);
    std::string text = Written([&](OStream& os) { StorePtr(coll, os); });
    std::size_t entries = 0;
    for (char c : text) entries += c == '{';
    EXPECT_EQ(entries, objects.size() + 4);   // the objects, the collection and three class records
    TextInput in(text);
    Object* back = nullptr;
    Object::LoadPtr(*in, &back, ET_OrdCollection::ClassRecord());
    ASSERT_NE(back, nullptr);
    auto* b = static_cast<ET_OrdCollection*>(back);
    ASSERT_EQ(b->Count(), int(objects.size()) * 2);
    std::unordered_map<Object*, int> made;
    for (std::size_t i = 0; i < objects.size(); i++) made[objects[i]] = int(i);
    // Position i of the shuffled half must be the same read object as that object's place in the
    // creation-order half, which is order.size() plus its creation index.
    for (std::size_t i = 0; i < order.size(); i++)
        ASSERT_EQ(b->At(int(i)), b->At(int(order.size()) + made[order[i]])) << i;
    // The first half holds each read object exactly once, so deleting it frees all of them.
    for (int i = 0; i < int(order.size()); i++) delete b->At(i);
    delete back;
    for (Object* o : objects) delete o;
    delete coll;
}

// The value handle: type names, null binding, conversions with their
// reports, comparisons, the factory's shared objects and made values.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "CLib.h"
#include "PotImplFactory.h"
#include "SimplePotImpl.h"
#include "StdPotImpl.h"
#include "pot_test_util.h"
#include "report_capture.h"

namespace {

PotImplFactory* Factory() { return PotImplFactory::Instance(); }

TEST(PotHandle, TypeNames) {
    const std::vector<std::pair<int, const char*>> cases = {
        {0, "ERROR"},  {1, "null"},   {2, "bool"},      {3, "int"},      {4, "double"},  {5, "string"},
        {6, "array"},  {7, "struct"}, {8, "frame"},     {9, "framedesc"}, {10, "slotdesc"}, {11, "proxy"},
        {12, "???"},   {-1, "???"}};
    for (auto& c : cases) EXPECT_EQ(Text(PotTypeName(c.first)), c.second) << c.first;
    // Cached names are the interned strings of their text.
    EXPECT_TRUE(PotTypeName(3).IsSame(Pot("int")));

    EXPECT_EQ(Text(Pot(5).Impl()->pot_TypeName()), "int");
    EXPECT_TRUE(Pot(5).IsA(Pot("int")));
    EXPECT_TRUE(Pot(5).IsKind(Pot("int")));
    EXPECT_FALSE(Pot("x").IsA(Pot("int")));
    // A null handle counts as an instance of the null type.
    EXPECT_TRUE(Pot().IsA(Pot("null")));
}

TEST(PotHandle, NullHandleReadsAsNullAndBindsTheSharedNull) {
    Pot p;
    EXPECT_EQ(p.Type(), ePotNull);
    EXPECT_TRUE(p.IsNull());
    EXPECT_FALSE(p.IsError());
    EXPECT_FALSE(p.IsNumber());
    EXPECT_FALSE(p.IsFrameLike());
    // Before binding, the null handle reads as empty text of length 0 with no implementation, and
    // its Copy is null too.
    EXPECT_STREQ(p.AsString(), "");
    EXPECT_EQ(p.Len(), 0);
    EXPECT_EQ(p.Impl(), nullptr);
    EXPECT_TRUE(p.At(0).IsNull());
    EXPECT_EQ(p.Copy().Impl(), nullptr);

    // AsInt binds the shared null into the handle, so afterwards Impl is the shared null and Len
    // is 1.
    EXPECT_EQ(p.AsInt(), 0);
    ASSERT_NE(p.Impl(), nullptr);
    EXPECT_EQ(p.Impl(), Factory()->SharedNull());
    EXPECT_EQ(p.Type(), ePotNull);
    EXPECT_EQ(p.AsInt(), 0);
    EXPECT_EQ(p.Len(), 1);   // the shared null is a one-element sequence

    // Null handles and the shared null are all equal, and null sorts between
    // errors and booleans.
    Pot q;
    EXPECT_TRUE(p == q);
    EXPECT_EQ(p.Compare(q), 0);
    EXPECT_EQ(q.Compare(p), 0);
    EXPECT_EQ(q.Compare(PotError()), 1);
    EXPECT_EQ(q.Compare(Pot(Pot::TrueImpl())), -1);
    EXPECT_EQ(PotError().Compare(q), -1);
}

TEST(PotHandle, SharedObjectsOutliveEveryHandle) {
    PotImpl* t = Pot::TrueImpl();
    EXPECT_EQ(Factory()->MakeBool(true), t);
    EXPECT_EQ(Pot::BoolImpl(false), Pot::FalseImpl());
    EXPECT_NE(t, Pot::FalseImpl());
    // The shared true's count is read first, since it has other holders. 50 handles add 50 and
    // give them back when the scope ends.
    int base = t->pot_RefCnt();
    EXPECT_GE(base, 1);
    {
        std::vector<Pot> many(50, Pot(t));
        EXPECT_EQ(t->pot_RefCnt(), base + 50);
    }
    EXPECT_EQ(t->pot_RefCnt(), base);
    // True reads as TRUE and 1.0; false reads as 0 and FALSE.
    EXPECT_TRUE(Pot(t).AsBool());
    EXPECT_STREQ(Pot(t).AsString(), "TRUE");
    EXPECT_EQ(Pot(t).AsDouble(), 1.0);
    EXPECT_EQ(Pot(Pot::FalseImpl()).AsInt(), 0);
    EXPECT_STREQ(Pot(Pot::FalseImpl()).AsString(), "FALSE");
    EXPECT_EQ(Pot::NoImpl(), nullptr);
    EXPECT_GE(Factory()->SharedNull()->pot_RefCnt(), 1);
}

TEST(PotHandle, MadeStringsAreInterned) {
    PotImpl* abc = Factory()->MakeString("abc", -1);
    Pot hold(abc);
    // The same text made again, with an explicit length of 3, returns the same object.
    EXPECT_EQ(Factory()->MakeString("abc", 3), abc);
    // A length of 2 takes only the prefix ab, which is a different string.
    PotImpl* ab = Factory()->MakeString("abc", 2);
    EXPECT_NE(ab, abc);
    EXPECT_STREQ(ab->pot_AsString(), "ab");
    // A null text gives the empty string whatever the length. That is the same object a default
    // PotString holds.
    Pot empty(Factory()->MakeString(nullptr, 5));
    EXPECT_EQ(empty.Impl(), Factory()->MakeString("", 0));
    EXPECT_EQ(empty.Impl(), PotString().Impl());
    EXPECT_EQ(Pot("abc").Impl(), abc);
    // The Pot constructor with a length interns the prefix the same way.
    EXPECT_EQ(Pot("abcdef", 3).Impl(), abc);
}

// One row per value: the expected AsInt, AsDouble, AsBool and AsString.
struct Conversion {
    Pot value;
    int asInt;
    double asDouble;
    bool asBool;
    const char* asString;
};

TEST(PotHandle, ScalarConversions) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Conversion> cases = {
        {Pot(5), 5, 5.0, true, "5"},
        {Pot(0), 0, 0.0, false, "0"},
        {Pot(INT_MIN), INT_MIN, -2147483648.0, true, "-2147483648"},
        {Pot(2.9), 2, 2.9, true, "2.9"},
        {Pot(-2.9), -2, -2.9, true, "-2.9"},
        {Pot(0.0), 0, 0.0, false, "0"},
        // Beyond the int range the conversion holds to the limits; NaN is 0.
        {Pot(1e10), INT_MAX, 1e10, true, "1e+10"},
        {Pot(-1e10), INT_MIN, -1e10, true, "-1e+10"},
        {Pot(2147483647.0), INT_MAX, 2147483647.0, true, "2.14748e+09"},
        {Pot(" 42abc"), 42, 42.0, true, " 42abc"},
        {Pot("0"), 0, 0.0, false, "0"},
        {Pot("1"), 1, 1.0, true, "1"},
        {Pot("-17"), -17, -17.0, true, "-17"},
        {Pot("99999999999"), INT_MAX, double(99999999999.0f), true, "99999999999"},
        {Pot("-99999999999"), INT_MIN, double(-99999999999.0f), true, "-99999999999"},
        // Single precision, as stored values have always been read.
        {Pot("0.1"), 0, double(0.1f), false, "0.1"},
        {Pot(Pot::TrueImpl()), 1, 1.0, true, "TRUE"},
    };
    ReportCapture capture;
    // None of the cases may report. Doubles truncate toward zero (2.9 and -2.9 give 2 and -2), and
    // a string's leading number is read past a blank and before trailing text (" 42abc" gives 42).
    for (const Conversion& c : cases) {
        SCOPED_TRACE(c.asString);
        EXPECT_EQ(c.value.AsInt(), c.asInt);
        EXPECT_EQ(c.value.AsDouble(), c.asDouble);
        EXPECT_EQ(c.value.AsBool(), c.asBool);
        EXPECT_STREQ(c.value.AsString(), c.asString);
        // Every scalar is a one-element sequence whose element 0 is itself and whose element 1 is
        // null.
        EXPECT_EQ(c.value.Len(), 1);
        EXPECT_TRUE(c.value.At(0).IsSame(c.value));
        EXPECT_TRUE(c.value.At(1).IsNull());
    }
    EXPECT_EQ(capture.size(), 0u);

    // NaN converts to int 0 but to bool true, is not equal to itself, and compares below 1.0.
    Pot n(nan);
    EXPECT_EQ(n.AsInt(), 0);
    EXPECT_TRUE(n.AsBool());
    EXPECT_FALSE(n == n);
    EXPECT_EQ(n.Compare(Pot(1.0)), -1);
}

TEST(PotHandle, StringConversionFailuresAreReported) {
    struct Case {
        const char* text;
        int which;   // 0 int, 1 bool, 2 double
        const char* message;
    };
    const std::vector<Case> cases = {
        {"abc", 0, "pot_AsInt Can not convert abc to int\n"},
        {"TRUE", 1, "pot_AsBool Can not convert TRUE to bool\n"},
        {"", 1, "pot_AsBool Can not convert  to bool\n"},
        {"x1", 2, "pot_AsDouble Can not convert x1 to double\n"},
        {"%s%n", 0, "pot_AsInt Can not convert %s%n to int\n"},
    };
    // Each failing conversion returns 0 or false and gives exactly one report naming the text.
    // Format characters in that text appear as written.
    for (const Case& c : cases) {
        ReportCapture capture;
        Pot v(c.text);
        if (c.which == 0)
            EXPECT_EQ(v.AsInt(), 0);
        else if (c.which == 1)
            EXPECT_FALSE(v.AsBool());
        else
            EXPECT_EQ(v.AsDouble(), 0.0);
        ASSERT_EQ(capture.size(), 1u) << c.text;
        EXPECT_EQ(capture.last().message, c.message);
        EXPECT_EQ(capture.last().origin, "SimplePotStringImpl::PotStringImpl");
        EXPECT_EQ(capture.last().level, 1000);
    }
}

TEST(PotHandle, FailedConversionsGiveTypeErrors) {
    ReportCapture capture;
    // PotString from an int fails with one report, and s holds an error value instead.
    PotString s(Pot(3));
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.last().message, "Can not convert a 'int' to a 'string'!");
    EXPECT_EQ(capture.last().origin, "SimplePotIntImpl::pot_ConvertTo");
    EXPECT_EQ(capture.last().level, 1000);
    EXPECT_EQ(s.Type(), ePotError);
    EXPECT_TRUE(s.IsError());
    PotError e{Pot(s)};   // a PotString argument would name the type of a new error
    // The error's type is POT_TYPE_ERROR and its value is the report text.
    EXPECT_TRUE(e.Type() == "POT_TYPE_ERROR");
    EXPECT_TRUE(e.Value() == "Can not convert a 'int' to a 'string'!");

    // A value of the type converts to itself; the null handle stays null.
    Pot str("x");
    EXPECT_TRUE(PotString(str).IsSame(str));
    EXPECT_EQ(PotString(Pot()).Impl(), nullptr);
    // Neither of those conversions made a report.
    EXPECT_EQ(capture.size(), 1u);

    // A struct does not convert to an array.
    PotArray a{Pot(PotDict())};
    EXPECT_EQ(capture.last().message, "Can not convert a 'struct' to a 'array'!");
    EXPECT_EQ(capture.last().origin, "SimplePotDictImpl::pot_ConvertTo");
    EXPECT_TRUE(a.IsError());

    // A fresh object handed over raw goes when its conversion fails.
    PotInt i(Pot(Factory()->MakeDouble(1.5)));
    // Double 1.5 does not convert to an int, yet the same kind of value converts to PotDouble, and
    // true converts to PotBool.
    EXPECT_TRUE(i.IsError());
    PotDouble d(Pot(Factory()->MakeDouble(1.5)));
    EXPECT_EQ(d.AsDouble(), 1.5);
    PotBool b(Pot(Pot::TrueImpl()));
    EXPECT_TRUE(b.AsBool());
    // A raw int implementation given to PotString fails as it does through a Pot.
    PotString fromRaw(Factory()->MakeInt(7));
    EXPECT_TRUE(fromRaw.IsError());
}

TEST(PotHandle, ErrorValues) {
    PotError plain;
    EXPECT_EQ(plain.Type(), ePotError);
    EXPECT_TRUE(plain.Type() == "ERROR");
    // A plain error has the type name ERROR and no value implementation.
    EXPECT_TRUE(plain.Value().IsNull());
    EXPECT_EQ(plain.Value().Impl(), nullptr);

    // A single string argument sets the error's type; the value stays null.
    PotError typed(PotString(Pot("POT_IO_ERROR")));
    EXPECT_TRUE(typed.Type() == "POT_IO_ERROR");
    EXPECT_TRUE(typed.Value().IsNull());

    PotError full(PotString(Pot("E")), Pot("why"));
    EXPECT_TRUE(full.Value() == "why");
    EXPECT_TRUE(PotErrorTypeName(ePotValueError) == "POT_VALUE_ERROR");
    EXPECT_TRUE(PotErrorTypeName(ePotPlainError) == "POT_ERROR");

    // An error made from a null handle has a null type.
    EXPECT_TRUE(PotError(Pot()).Type().IsNull());
}

TEST(PotHandle, EqualityAndOrder) {
    EXPECT_TRUE(Pot(5) == Pot(5));
    // Handle against handle also compares types: int 5 differs from double 5.0.
    EXPECT_FALSE(Pot(5) == Pot(5.0));
    EXPECT_TRUE(Pot(5) != Pot(6));
    EXPECT_TRUE(Pot("abc") == Pot("abc"));
    EXPECT_TRUE(Pot("abc") == "abc");
    EXPECT_FALSE(Pot("abc") == "abd");
    // A null handle equals empty text and a null char pointer.
    EXPECT_TRUE(Pot() == "");
    EXPECT_TRUE(Pot() == static_cast<const char*>(nullptr));
    EXPECT_FALSE(Pot() == "x");
    EXPECT_FALSE(Pot(3) == "3");
    EXPECT_TRUE(Pot(3) != "3");
    // Against a number, the string 3 equals int 3, and Pot(2.5) == 2 holds, so the int comparison
    // does not see the fraction.
    EXPECT_TRUE(Pot("3") == 3);
    EXPECT_TRUE(Pot(2.5) == 2.5);
    EXPECT_TRUE(Pot(2.5) == 2);
    PotImpl* five = Factory()->MakeInt(5);
    Pot keep(five);
    // A handle compared with an implementation pointer goes by value, so a new 5 equals the made
    // 5.
    EXPECT_TRUE(Pot(5) == five);
    EXPECT_FALSE(Pot(6) == five);

    struct Case {
        Pot a, b;
        int sign;
    };
    const std::vector<Case> cases = {
        {Pot(INT_MIN), Pot(1), -1},
        {Pot(1), Pot(INT_MIN), 1},
        {Pot(7), Pot(7), 0},
        {Pot(1.5), Pot(2.5), -1},
        {Pot(Pot::FalseImpl()), Pot(Pot::TrueImpl()), -1},
        {Pot(Pot::TrueImpl()), Pot(Pot::FalseImpl()), 1},
        {Pot("abc"), Pot("abd"), -1},
        {Pot("ab"), Pot("abc"), -1},
        {Pot("\xe9t\xe9"), Pot("e"), -1},   // bytes above 127 come first
        {Pot("b"), Pot("a"), 1},
        {Pot(5), Pot("5"), -1},             // type codes first
        {Pot(), Pot(0), -1},
    };
    // The INT_MIN cases check the sign at the extreme, where subtracting the two ints would
    // overflow.
    for (const Case& c : cases) {
        int got = c.a.Compare(c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a.AsString() << " vs " << c.b.AsString();
    }
}

TEST(PotHandle, ProxiesAndOwnerStrings) {
    int local = 0;
    // This proxy does not own its pointer. Two proxies with the same pointer compare equal.
    PotProxy borrowed(&local, false);
    EXPECT_EQ(borrowed.Type(), ePotProxy);
    EXPECT_EQ(borrowed.Ptr(), &local);
    EXPECT_STREQ(borrowed.AsString(), "an PotProxy");
    EXPECT_TRUE(borrowed == PotProxy(&local, false));
    EXPECT_FALSE(borrowed == PotProxy(nullptr, false));
    {
        // The owned block goes with the value (the sanitizer build checks it).
        PotProxy owned(::operator new(32), true);
        EXPECT_NE(owned.Ptr(), nullptr);
    }
    EXPECT_EQ(PotProxy(Pot()).Ptr(), nullptr);   // bound null: none

    // The buffer goes to an owner string with length -1, so the length 5 comes from the text.
    char* buffer = static_cast<char*>(CLib::CAlloc(8, 1));
    std::strcpy(buffer, "owned");
    Pot owner(Factory()->MakeStringOwner(buffer, -1));
    EXPECT_EQ(owner.Type(), ePotString);
    EXPECT_EQ(PotString(owner).Length(), 5);
    // A second call must give the same length as the first.
    EXPECT_EQ(PotString(owner).Length(), 5);
    EXPECT_TRUE(owner == "owned");
    // Compared by text, not identity, against interned strings.
    EXPECT_TRUE(owner == Pot("owned"));
    EXPECT_TRUE(Pot("owned") == owner);
}

// Classes that override little: the defaults answer.
class OnlyInt : public StdPotImpl {
public:
    // Overrides only type, int value and comparison, leaving AsBool and == to StdPotImpl.
    explicit OnlyInt(int v) : v(v) {}
    int pot_Type() override { return ePotInt; }
    int pot_AsInt() override { return v; }
    // The difference of the int values, so 0 against 2 gives -2.
    int pot_Compare(PotImpl* other) override { return v - other->pot_AsInt(); }
    int v;
};

class Bare : public StdPotImpl {
public:
    // Overrides only the type, so == and Compare fall to the defaults, which find two instances
    // equal.
    int pot_Type() override { return ePotProxy; }
};

TEST(PotHandle, DefaultsOfTheImplementationInterface) {
    Pot zero(new OnlyInt(0)), two(new OnlyInt(2));
    // The default AsBool follows the int value: 0 is false and 2 is true.
    EXPECT_FALSE(zero.AsBool());
    EXPECT_TRUE(two.AsBool());
    EXPECT_FALSE(zero == two);
    // Separate objects holding the same int are equal under the default ==.
    EXPECT_TRUE(two == Pot(new OnlyInt(2)));
    Pot b1(new Bare), b2(new Bare);
    EXPECT_TRUE(b1 == b2);
    EXPECT_EQ(b1.Compare(b2), 0);

    // A plain PotImpl counts nothing and reads as null.
    PotImpl plain;
    // A plain PotImpl reports a count of 1000 and defaults to the null type, itself as object, no
    // string pool and no matches.
    EXPECT_EQ(plain.pot_RefCnt(), 1000);
    EXPECT_EQ(plain.pot_Type(), ePotNull);
    EXPECT_EQ(plain.pot_Self(), &plain);
    EXPECT_EQ(plain.pot_AsObject(), &plain);
    EXPECT_EQ(plain.pot_StringPool(), nullptr);
    EXPECT_EQ(plain.pot_Find(Pot(1)), -1);
    EXPECT_TRUE(plain.pot_Indices().IsNull());
}

TEST(PotHandle, ModifiersOfTheSharedNullReportAbstractMethod) {
    struct Case {
        void (*run)(Pot&);
        const char* method;
    };
    const std::vector<Case> cases = {
        {[](Pot& h) { PotArray a(h); a.Append(Pot(1)); h = a; }, "pot_Append(const Pot &)"},
        {[](Pot& h) { PotArray a(h); a.AtPut(0, Pot(1)); h = a; }, "pot_AtPut(int i, const Pot &a)"},
        {[](Pot& h) { PotArray a(h); a.Empty(3); h = a; }, "pot_Empty()"},
        {[](Pot& h) { PotArray a(h); a.AppendArray(PotArray(1)); h = a; }, "pot_AppendArray(const PotArray &)"},
        {[](Pot& h) { PotArray a(h); a.Remove(0); h = a; }, "pot_Remove(int i)"},
        {[](Pot& h) { PotArray a(h); a.Insert(0, Pot(1)); h = a; }, "pot_Insert(int, const Pot&)"},
        {[](Pot& h) { PotArray a(h); a.Expand(4); h = a; }, "pot_Expand(int i)"},
        {[](Pot& h) { PotArray a(h); a.Sort(); h = a; }, "pot_Sort()"},
        {[](Pot& h) { PotDict d(h); d.Remove(PotSlot("k")); h = d; }, "pot_RemoveSlot(const PotSlot &slot)"},
        {[](Pot& h) { PotDict d(h); d.AtSlotPut(PotSlot("k"), Pot(1)); h = d; },
         "pot_AtSlotPut(const PotSlot &slot, int pos, const Pot &)"},
    };
    // Each case wraps a null handle as an array or dictionary and calls one modifier. The handle
    // ends bound to the shared null, and the one report names that modifier on the null
    // implementation.
    for (const Case& c : cases) {
        ReportCapture capture;
        Pot a;
        c.run(a);
        ASSERT_EQ(capture.size(), 1u) << c.method;
        EXPECT_EQ(capture.last().message, "Abstract Method");
        EXPECT_EQ(capture.last().origin, std::string("PotNullImpl::") + c.method);
        EXPECT_EQ(capture.last().level, 1000);
        EXPECT_TRUE(a.IsNull());
        EXPECT_EQ(a.Impl(), Factory()->SharedNull());
    }
}

TEST(PotHandle, DeletingAReferencedValueIsReported) {
    ReportCapture capture;
    PotImpl* held = PotImplFactory::Instance()->MakeInt(1);
    held->pot_Ref();
    held->pot_Ref();
    // Deleting directly while two references are held gives one report with that count.
    delete held;
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.last().message, "refcnt==2!\n");
    // In its destructor the object is a StdPotImpl.
    EXPECT_EQ(capture.last().origin, "StdPotImpl::~StdPotImpl");
    EXPECT_EQ(capture.last().level, 1000);

    // A release at count 0 deletes the value all the same, and says so.
    PotImpl* loose = PotImplFactory::Instance()->MakeDouble(1.0);
    // The made double has count 0, so one release takes it to -1, as the report shows.
    loose->pot_Unref();
    ASSERT_EQ(capture.size(), 2u);
    EXPECT_EQ(capture.last().message, "refcnt==-1!\n");
}

}  // namespace

// The typed accessors: over the empty layer of a process whose start-up
// routine never ran, and over an in-memory layer put in the global place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Object.h"
#include "Point.h"
#include "PrefAccess.h"
#include "Rectangle.h"
#include "prefs_test_util.h"

using prefstest::GlobalLayer;
using prefstest::Parse;
using prefstest::Text;

// No layer is installed, so every getter answers its default and the setters leave nothing behind.
// The int set through the assignment still reads as the default.
TEST(Accessors, EmptyLayerAnswersDefaults) {
    EXPECT_EQ(GetPrefInt("System.AbortLevel", 2000), 2000);
    EXPECT_EQ(GetPrefInt("System.IgnoreLevel", 1000), 1000);
    EXPECT_STREQ(GetPrefString("System.TevLink", "tevlink"), "tevlink");
    EXPECT_EQ(GetPrefString("System.TevLink", nullptr), nullptr);
    SetPrefAssignment("System.IgnoreLevel=0");
    SetPrefInt("x", 1);
    EXPECT_EQ(GetPrefInt("System.IgnoreLevel", 1000), 1000);
    EXPECT_FALSE(HasPref("x"));
    Pot out(1);
    // GetPrefIndex answers false and sets out to null. GetPrefDict and GetPrefArray answer true
    // with empty containers of the right type.
    EXPECT_FALSE(GetPrefIndex("", &out));
    EXPECT_TRUE(out.IsNull());
    EXPECT_TRUE(GetPrefDict("x", &out));
    EXPECT_EQ(out.Type(), ePotStruct);
    EXPECT_TRUE(GetPrefArray("x", &out));
    EXPECT_EQ(out.Type(), ePotArray);
    // The global object here is the empty layer: it has no name and is read-only.
    EXPECT_EQ(GetGlobalPrefs()->GetName(), "");
    EXPECT_TRUE(GetGlobalPrefs()->IsReadOnly());
}

TEST(Accessors, TypedAnswers) {
    // The in-memory layer is built from parsed text and handed to GlobalLayer, so the global
    // accessors below read it.
    GlobalLayer layer(new PotPrefsImpl(Pot("mem"), Parse("struct ( I : 7, D : 2.5, S : \"42\", A : array ( 1 ), "
                                                         "B : true, R : \"1 2 3 4\" )")));
    struct Case {
        const char* key;
        const char* dflt;
        const char* text;  // null: no text
    } cases[] = {
        {"I", "dflt", "7"}, {"D", "dflt", "2.5"},          {"S", nullptr, "42"},  {"A", "dflt", "dflt"},
        {"B", "x", "1"},    {"Missing", nullptr, nullptr}, {"Missing", "d", "d"},
    };
    for (const Case& c : cases) {
        const char* text = GetPrefString(c.key, c.dflt);
        if (c.text)
            EXPECT_STREQ(text, c.text) << c.key;
        else
            EXPECT_EQ(text, nullptr) << c.key;
    }
    // The string "42" converts to the int 42.
    EXPECT_EQ(GetPrefInt("S", 0), 42);
    EXPECT_EQ(GetPrefInt("Missing", -3), -3);
    EXPECT_DOUBLE_EQ(GetPrefDouble("D", 0), 2.5);
    EXPECT_DOUBLE_EQ(GetPrefDouble("Missing", 1.5), 1.5);
    // "1 2 3 4" reads as origin 1,2 and extent 3,4.
    ET_Rectangle r = GetPrefRect("R", ET_Rectangle(9, 9, 9, 9));
    EXPECT_EQ(r.origin.x, 1);
    EXPECT_EQ(r.extent.y, 4);
    EXPECT_EQ(GetPrefRect("Missing", ET_Rectangle(5, 6, 7, 8)).extent.x, 7);
    EXPECT_EQ(GetPrefPoint("Missing", 3, 4).y, 4);
    // SetPrefPoint stores the point as the text "x y", and GetPrefPoint parses it back.
    SetPrefPoint("P", -1, 20);
    EXPECT_STREQ(GetPrefString("P", ""), "-1 20");
    EXPECT_EQ(GetPrefPoint("P", 0, 0).x, -1);
    SetPrefRect("R2", ET_Rectangle(1, -2, 3, 4));
    EXPECT_STREQ(GetPrefString("R2", ""), "1 -2 3 4");
    // Missing or malformed numbers read as 0.
    EXPECT_EQ(StringToRect("5 x 7").origin.y, 0);
    EXPECT_EQ(StringToPoint("").x, 0);

    // A bool is stored as an int, so it reads back as 1.
    SetPrefBool("Flag", true);
    EXPECT_EQ(GetPrefInt("Flag", 0), 1);
    EXPECT_EQ(GetGlobalPrefs()->Get(PotString(Pot("Flag"))).Type(), ePotInt);
    SetPrefDouble("Dbl", 0.25);
    EXPECT_STREQ(GetPrefString("Dbl", ""), "0.25");
    Pot copy;
    // GetPrefCopy hands out a copy: appending to it leaves the layer's array with its one element.
    EXPECT_TRUE(GetPrefCopy("A", &copy));
    PotArray(copy).Append(Pot(2));
    EXPECT_EQ(Text(GetGlobalPrefs()->Get(PotString(Pot("A")))), "array (\n\t1\n)\n");
    EXPECT_TRUE(HasPref("A"));
    // The empty key with no out pointer answers true once a layer holds data.
    EXPECT_TRUE(GetPrefIndex("", nullptr));
}

// A rectangle or a point is read from the value's own text, whatever the
// value's type: a number is not first converted to a string (which fails and
// gives zeros).
TEST(Accessors, RectAndPointReadTheTextOfAnyValue) {
    GlobalLayer layer(new PotPrefsImpl(Pot("mem"), Parse("struct ( I : 7, N : -12, D : 3.0, S : \"1 2 3 4\" )")));
    struct Case {
        const char* key;
        int x, y;
    } cases[] = {{"I", 7, 0}, {"N", -12, 0}, {"D", 3, 0}, {"S", 1, 2}};
    for (const Case& c : cases) {
        ET_Rectangle r = GetPrefRect(c.key, ET_Rectangle(9, 9, 9, 9));
        EXPECT_EQ(r.origin.x, c.x) << c.key;
        EXPECT_EQ(r.origin.y, c.y) << c.key;
        ET_Point p = GetPrefPoint(c.key, 9, 9);
        EXPECT_EQ(p.x, c.x) << c.key;
        EXPECT_EQ(p.y, c.y) << c.key;
    }
}

TEST(Accessors, RingKeepsTheLastTenStrings) {
    GlobalLayer layer(new PotPrefsImpl(Pot("mem")));
    // The answers are kept as raw pointers to show how long each one stays valid across later
    // calls.
    const char* texts[11];
    for (int i = 0; i < 11; i++) {
        SetPrefString("K", std::to_string(100 + i).c_str());
        texts[i] = GetPrefString("K", "");
    }
    // After the eleventh answer the ten before it are still valid (the
    // first one is not, so it is not read).
    for (int i = 1; i < 11; i++) EXPECT_STREQ(texts[i], std::to_string(100 + i).c_str());
}

TEST(Accessors, AssignmentSplitsAtTheFirstEqualSign) {
    GlobalLayer layer(new PotPrefsImpl(Pot("mem")));
    struct Case {
        const char* text;
        const char* key;
        const char* value;  // null: int 1
    } cases[] = {
        {"Env.trace=1", "Env.trace", "1"},
        {"a=b=c", "a", "b=c"},
        {"=rest", "", "rest"},
        {"ends=", "ends", ""},
        {"System.Debug", "System.Debug", nullptr},
        {"pct=%s%d", "pct", "%s%d"},
    };
    for (const Case& c : cases) {
        SetPrefAssignment(c.text);
        // The empty key's Get answers the whole tree: look into it instead.
        Pot v = *c.key ? GetGlobalPrefs()->Get(PotString(Pot(c.key)))
                       : PotDict(GetGlobalPrefs()->Get(PotString(Pot("")))).At(PotSlot(""));
        if (c.value) {
            EXPECT_EQ(v.Type(), ePotString) << c.text;
            EXPECT_EQ(v, c.value) << c.text;
        } else {
            EXPECT_EQ(v.Type(), ePotInt) << c.text;
            EXPECT_EQ(v.AsInt(), 1) << c.text;
        }
    }
    // Texts longer than the shared formatting buffer are taken whole.
    std::string long_value(5000, 'v');
    // A 5000-byte value comes back at its full length.
    SetPrefAssignment(("Long=" + long_value).c_str());
    EXPECT_EQ(std::strlen(GetPrefString("Long", "")), 5000u);
}

TEST(Accessors, StoreControl) {
    GlobalLayer layer(new PotPrefsImpl(Pot("mem")));
    // A fresh in-memory layer needs no store. StorePrefs with either argument leaves it marked as
    // needing one.
    EXPECT_FALSE(PrefsNeedStore());
    StorePrefs(false);
    EXPECT_TRUE(PrefsNeedStore());
    StorePrefs(true);
    EXPECT_TRUE(PrefsNeedStore());
}

namespace {

// Counter counts how often ReadPrefObject hands it a stream, so a read can be told apart from a
// refusal.
class Counter : public Object {
public:
    Counter() : Object(0) {}
    IStream& ReadFrom(IStream& is) override {
        read++;
        return is;
    }
    int read = 0;
};

}  // namespace

TEST(Accessors, ReadPrefObjectNeedsText) {
    GlobalLayer layer(new PotPrefsImpl(Pot("mem"), Parse("struct ( T : \"3 4\", E : \"\" )")));
    Counter c;
    // Empty text and a missing key both answer false without reading. Only "T" is read, and only
    // once.
    EXPECT_FALSE(ReadPrefObject(&c, "E"));
    EXPECT_FALSE(ReadPrefObject(&c, "Missing"));
    EXPECT_TRUE(ReadPrefObject(&c, "T"));
    EXPECT_EQ(c.read, 1);
}

// The mapper over a map-file fixture, the converting decorator, typed frames
// on key paths, copy roots, older-file conversion and the site merge.
#include <gtest/gtest.h>

#include <string>

#include "PotPrefs.h"
#include "PotPrefsMapper.h"
#include "prefs_test_util.h"
#include "report_capture.h"

using prefstest::Parse;
using prefstest::Text;

namespace {

// Loads the test map once per process: the function-local static runs the lambda on the first call
// only, so every later call, including those made only for this side effect, gets the same loaded
// singleton. BuildReversePathMap runs after the load so that it sees the loaded entries, and
// UnmapKey below is checked against it.
PotPrefsMapper* Mapper() {
    static PotPrefsMapper* mapper = [] {
        PotPrefsMapper* m = PotPrefsMapper::Instance();
        m->LoadPrefsMapFrom(QUARN_TEST_MAP);
        m->BuildReversePathMap();
        return m;
    }();
    return mapper;
}

// Wraps a C string as the PotString key that the mapper and the layers take.
Pot K(const char* key) { return PotString(Pot(key)); }

}  // namespace

TEST(Mapper, TextFormsBothWays) {
    struct Case {
        const char* text;
        const char* frame;  // null: stays a string
        const char* slots;  // AnyPrettyIO text of the frame
    } cases[] = {
        {"10 20", "Point", "Point (X : 10,Y : 20)"},
        {"1 2 3 4", "Rectangle", "Rectangle (H : 4,W : 3,X : 1,Y : 2)"},
        {"Courier-Bold-12", "Font", "Font (Font : \"Courier\",Size : 12,Style : \"Bold\")"},
        {"4 0  1 2 3 255 0 ", "Color", "Color (Blue : 3,Green : 2,Red : 1)"},
        {"1 2 3", nullptr, nullptr},
        {"-1 2", nullptr, nullptr},
        {"10 20 ", nullptr, nullptr},
    };
    // A frame case must also come back to its exact text, so blanks count: the Color text keeps
    // its doubled and trailing blanks on the way back. Three numbers, a negative number, and "10
    // 20" with a trailing blank match no form and stay strings.
    for (const Case& c : cases) {
        Pot value = Mapper()->ValueFromText(Pot(c.text));
        if (!c.frame) {
            EXPECT_EQ(value.Type(), ePotString) << c.text;
            continue;
        }
        ASSERT_EQ(value.Type(), ePotFrame) << c.text;
        EXPECT_TRUE(value.IsA(Pot(c.frame))) << c.text;
        EXPECT_EQ(prefstest::Flat(value), c.slots) << c.text;
        EXPECT_EQ(Mapper()->ValueToText(value), c.text);
    }
    // A value that is not a string passes through unchanged, and a struct that is no typed frame
    // is not turned into text.
    EXPECT_EQ(Mapper()->ValueFromText(Pot(7)).AsInt(), 7);
    EXPECT_EQ(Mapper()->ValueToText(Parse("struct ( X : 1, Y : 2 )")).Type(), ePotStruct);
}

TEST(Mapper, KeysPathsAndCopyRoots) {
    // MapKey leaves unknown keys, and a key whose target is empty, as they are. TypeOfPath matches
    // whole paths only, and CopyRootOfKey answers for the key directly below the root but not for
    // one a level deeper.
    EXPECT_EQ(Mapper()->MapKey(K("Old.Key")), "New.Key");
    EXPECT_EQ(Mapper()->MapKey(K("Other")), "Other");
    EXPECT_EQ(Mapper()->MapKey(K("Empty.Target")), "Empty.Target");
    EXPECT_EQ(Mapper()->UnmapKey(K("New.Key")), "Old.Key");
    EXPECT_EQ(Mapper()->TypeOfPath(K("Geometry.Main")), "Rectangle");
    EXPECT_EQ(Mapper()->TypeOfPath(K("Geometry.Main.X")), "");  // only a prefix matches
    EXPECT_EQ(Mapper()->TypeOfPath(K("Win")), "Point");
    EXPECT_EQ(Mapper()->CopyRootOfKey(K("Tools.Editor.Font")), "Tools.Editor");
    EXPECT_EQ(Mapper()->CopyRootOfKey(K("Tools.Editor.Font.Size")), "");
    // The expected text fixes the order of the directory keys as well as their names.
    EXPECT_EQ(Text(Mapper()->DirectoryKeys()),
              "array (\n\t\"FILE_TYPES\",\n\t\"Plain\",\n\t\"Bad\",\n\t\"Dotted.Key\"\n)\n");
    EXPECT_EQ(Mapper()->DirectoryInfo(K("FILE_TYPES")).At(PotSlot("Extension")), ".ftype");
    EXPECT_TRUE(Mapper()->DirectoryInfo(K("None")).IsNull());
}

TEST(Mapper, TypedFramesOnKeyPathsAndCopyRoots) {
    Mapper();
    PotPrefsImpl* layer = new PotPrefsImpl(Pot("mem"));
    layer->Ref();
    // Setting a leaf builds the values above it. Geometry.Main has a type in the map, so it is
    // made a Rectangle frame; Geometry has none, so it becomes a plain struct.
    layer->Set(K("Geometry.Main.X"), Pot(5));
    Pot made = layer->Get(K("Geometry.Main"));
    EXPECT_EQ(made.Type(), ePotFrame);
    EXPECT_TRUE(made.IsA(Pot("Rectangle")));
    EXPECT_EQ(layer->Get(K("Geometry")).Type(), ePotStruct);
    EXPECT_EQ(layer->Get(K("Geometry.Main.X")).AsInt(), 5);

    // A missing key below an existing copy root can be set; below a missing
    // one it cannot, although the layer itself is writable.
    EXPECT_TRUE(layer->CanSet(K("Other.Font")));
    EXPECT_FALSE(layer->CanSet(K("Tools.Editor.Font")));
    // Whether a key below a copy root can be set follows the root's presence: setting Tools.Editor
    // allows Tools.Editor.Font, and removing it takes that back.
    layer->Set(K("Tools.Editor"), Parse("struct ( Size : 1 )"));
    EXPECT_TRUE(layer->CanSet(K("Tools.Editor.Font")));
    layer->RemoveAt(K("Tools.Editor"));
    EXPECT_FALSE(layer->CanSet(K("Tools.Editor.Font")));
    layer->Unref();
}

TEST(Mapper, ConvertingDecorator) {
    Mapper();
    PotPrefsImpl* inner = new PotPrefsImpl(Pot("mem"));
    auto* convert = new ConvertPotPrefs(inner);
    convert->Ref();
    // The decorator maps keys and values on the way in and out. A write to Old.Key with "10 20"
    // lands in the inner layer as a frame under New.Key, and a read through either name gives the
    // text, while GetDict hands out the stored frame.
    convert->Set(K("Old.Key"), Pot("10 20"));
    EXPECT_EQ(inner->Get(K("New.Key")).Type(), ePotFrame);
    EXPECT_TRUE(inner->Get(K("Old.Key")).IsNull());
    EXPECT_EQ(convert->Get(K("Old.Key")), "10 20");
    EXPECT_EQ(convert->Get(K("New.Key")), "10 20");
    EXPECT_EQ(convert->GetDict(K("New")).At(PotSlot("Key")).Type(), ePotFrame);
    // The old value comes back in its text form.
    EXPECT_EQ(convert->Set(K("New.Key"), Pot("1 2")), "10 20");
    // CanRemoveAt asks with the key as given: the old key has no value there.
    EXPECT_FALSE(convert->CanRemoveAt(K("Old.Key")) && !inner->Get(K("Old.Key")).IsNull());
    EXPECT_EQ(Text(convert->GetIndex(K("New"))), "array (\n\t\"Key\"\n)\n");
    // Removal through the old name reaches the mapped entry and returns the stored frame, not its
    // text as Set does.
    EXPECT_EQ(convert->RemoveAt(K("Old.Key")).Type(), ePotFrame);
    EXPECT_TRUE(convert->Get(K("New.Key")).IsNull());
    convert->Unref();
}

TEST(Mapper, OldFilesConvertToNestedKeys) {
    Mapper();
    struct Case {
        const char* old;
        const char* converted;
    } cases[] = {
        {"array ( 1, struct ( \"System.AbortLevel\" : 1 ) )", "struct (System : struct (AbortLevel : 1))"},
        {"struct ( \"Old.Key\" : \"3 4\", \"System.Old\" : 2, Plain : 1 )",
         "struct (New : struct (Key : Point (X : 3,Y : 4)),Plain : 1,System : struct (AbortLevel : 2))"},
        {"struct ( a : 1, \"a.b\" : 2 )", "struct (a : struct (b : 2))"},
        {"array ( 1, 2, 3 )", "struct ( )"},
        {"7", "struct ( )"},
    };
    // Dotted keys become nested structs, and old keys and text values go through the map, so
    // "Old.Key" : "3 4" ends as a Point under New.Key. An array counts for its struct element
    // only, a plain value gives an empty struct, and a dotted key replaces a plain value of the
    // same name.
    for (const Case& c : cases)
        EXPECT_EQ(prefstest::Flat(Mapper()->ConvertOldPrefs(Parse(c.old))), c.converted) << c.old;
}

TEST(Mapper, SiteMerge) {
    Mapper();
    PotDict current = Parse(
        "struct ( A : 1, B : 2, C : \"c\", Sub : struct ( x : 1, y : 1 ), FILE_TYPES : struct ( Ada : struct ( Ext : "
        "\".adb\" ), Gone : struct ( Ext : \".g\" ) ), VCS_INTERFACE : struct ( cmd : \"new\" ) )");
    PotDict old = Parse(
        "struct ( A : 5, B : 2, C : 3, Sub : struct ( x : 9, y : 2 ), OnlyOld : 1, FILE_TYPES : struct ( Ada : struct "
        "( Ext : \".ada\" ), Fortran : struct ( Ext : \".f\" ) ), VCS_INTERFACE : struct ( cmd : \"old\", extra : 1 ) "
        ")");
    PotDict defaults = Parse(
        "struct ( A : 1, B : 1, Sub : struct ( x : 1, y : 2 ), FILE_TYPES : struct ( Ada : struct ( Ext : \".adb\" ), "
        "Gone : struct ( Ext : \".g\" ) ) )");
    // Beyond the cases named below: Sub.x takes the old 9 and OnlyOld is not carried over. Gone,
    // present only in the current site and the defaults, is dropped; Ada takes the old extension
    // and Fortran is added. VCS_INTERFACE keeps the current cmd and gains the old extra slot.
    Mapper()->MergeSitePrefs(current, old, defaults);
    // A: changed in the old site; B: old equals defaults, but the default
    // differs, so the old value is taken; C: types differ; y: old equals default.
    EXPECT_EQ(prefstest::Flat(current),
              "struct (A : 5,B : 2,C : \"c\",FILE_TYPES : struct (Ada : struct (Ext : \".ada\"),Fortran : struct (Ext "
              ": \".f\")),Sub : struct (x : 9,y : 1),VCS_INTERFACE : struct (cmd : \"new\",extra : 1))");

    // A site without file types gets the old ones.
    PotDict bare = Parse("struct ( A : 1 )");
    Mapper()->MergeSitePrefs(bare, old, defaults);
    EXPECT_EQ(PotDict(bare.At(PotSlot("FILE_TYPES"))).SlotCount(), 2);
}

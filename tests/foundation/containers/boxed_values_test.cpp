// Boxed values: ET_ObjInt, ObjString, ET_ByteArray and numbered strings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ByteArray.h"
#include "NumberedString.h"
#include "ObjInt.h"
#include "ObjStr.h"
#include "Strings.h"
#include "container_fixtures.h"

using namespace containers_test;

namespace {

// Compare returns the signed difference of the values, 3 - 5 = -2, and Hash is the value itself.
// Equality needs the same class: an ObjString holding the same text "3" is not equal.
TEST(ObjInt, ValueEqualityOrderAndNotification) {
    ET_ObjInt three(3), five(5), three2(3);
    EXPECT_EQ(three.Compare(&five), -2);
    EXPECT_TRUE(three.IsEqual(&three2));
    EXPECT_FALSE(three.IsEqual(&five));
    EXPECT_FALSE(three.IsEqual(nullptr));
    ObjString text("3");
    EXPECT_FALSE(three.IsEqual(&text));
    EXPECT_EQ(three.Hash(), 3u);
    EXPECT_STREQ(three.AsString(), "3");

    // Watcher counts only notifications with part cPartChanged and id -1, so each of Increment,
    // Decrement and SetValue adds exactly one: 3 after the three calls.
    Watcher w;
    three.AddObserver(&w);
    EXPECT_EQ(three.Increment(), 4);
    EXPECT_EQ(w.changes, 1);
    EXPECT_EQ(three.Decrement(), 3);
    EXPECT_EQ(three.SetValue(-7), -7);
    EXPECT_EQ(w.changes, 3);
    // w is declared after three and is destroyed first at the end of the test, so it is detached
    // here.
    three.RemoveObserver(&w);

    // Compared with something that is no ObjInt: reported, not read.
    ReportCapture capture;
    // The check reads the origin of the last captured report, and that origin is the literal
    // "ObjString::Guard".
    EXPECT_EQ(five.Compare(&text), 0);
    EXPECT_EQ(capture.last().origin, "ObjString::Guard");

    // Clone hands back a plain Object*, and the test owns it and deletes it.
    auto* copy = static_cast<ET_ObjInt*>(five.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Value(), 5);
    delete copy;
}

TEST(ObjString, CopiesItsText) {
    char source[] = "abc";
    ObjString s(source);
    // Changing the source after construction must not show through Str.
    source[0] = 'x';
    EXPECT_STREQ(s.Str(), "abc");
    ObjString none(nullptr), same("abc");
    EXPECT_STREQ(none.Str(), "");
    EXPECT_TRUE(s.IsEqual(&same));
    EXPECT_EQ(s.Hash(), same.Hash());
    // The hash of "abc" is 3, and the same text gives the same hash.
    EXPECT_EQ(s.Hash(), 3u);
    EXPECT_FALSE(s.IsEqual(&none));
    auto* copy = static_cast<ObjString*>(s.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->Str(), "abc");
    // The clone has a text buffer of its own, so the two pointers differ.
    EXPECT_NE(copy->Str(), s.Str());
    delete copy;
}

TEST(ByteArray, Construction) {
    struct Case {
        const char* name;
        const void* data;
        int length;
        int size;
        unsigned hash;
    };
    // A length of -1 reads up to the NUL and keeps it, so "abc" gives size 4. Null data or a zero
    // length falls back to 10 bytes with hash 0.
    const Case cases[] = {
        {"C string", "abc", -1, 4, 3},
        {"counted", "abcdef", 3, 3, 3},   // no NUL in the array: hashing stops at its end
        {"null data", nullptr, 5, 10, 0},
        {"zero length", "abc", 0, 10, 0},
    };
    for (const Case& c : cases) {
        ET_ByteArray b(c.data, c.length);
        EXPECT_EQ(b.Size(), c.size) << c.name;
        EXPECT_EQ(b.Hash(), c.hash) << c.name;
    }
    // The size constructor also falls back to 10 for zero or negative sizes and keeps positive
    // ones.
    EXPECT_EQ(ET_ByteArray(0).Size(), 10);
    EXPECT_EQ(ET_ByteArray(-4).Size(), 10);
    EXPECT_EQ(ET_ByteArray(3).Size(), 3);
}

// Equality and order go by the text up to the first NUL, or up to the end of the array, never by
// size.
TEST(ByteArray, ComparesAsText) {
    ET_ByteArray a("abc", -1), b(10), c("abd", -1), counted("abc", 3);
    b.SetString("abc");
    ET_ByteArray padded(10);
    for (int i = 0; i < 3; i++) padded.AtPut(i, (unsigned char)"abc"[i]);
    EXPECT_TRUE(a.IsEqual(&padded));   // sizes 4 and 10, same text
    EXPECT_TRUE(a.IsEqual(&b));
    EXPECT_TRUE(a.IsEqual(&counted));
    EXPECT_FALSE(a.IsEqual(&c));
    EXPECT_LT(a.Compare(&c), 0);
    EXPECT_GT(c.Compare(&counted), 0);
    EXPECT_EQ(a.Compare(&counted), 0);
    ObjString other("abc");
    EXPECT_FALSE(a.IsEqual(&other));

    // InspectorString writes at most size - 1 bytes plus a NUL, so a 3-byte buffer holds "ab".
    char buffer[3];
    a.InspectorString(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "ab");
    // ReplaceString resizes to the text length plus the NUL: "hello" gives 6.
    b.ReplaceString("hello");
    EXPECT_EQ(b.Size(), 6);
    EXPECT_STREQ(b.Str(), "hello");
}

TEST(ByteArray, AccessOutsideTheArray) {
    ET_ByteArray b("xyz", -1);
    ReportCapture capture;
    // Index 4 is one past the last byte of the 4-byte array. rfind(..., 0) == 0 checks that the
    // message starts with the expected prefix.
    for (int i : {4, -1, 100}) {
        b.AtPut(i, 'Q');
        EXPECT_EQ(capture.last().origin, "ByteArray::AtPut");
        EXPECT_EQ(capture.last().level, cError);
        EXPECT_EQ(capture.last().message.rfind(std::string("out of bounds ") + std::to_string(i) + " size 4 in 0x", 0), 0u);
    }
    EXPECT_STREQ(b.Str(), "xyz");
    b.AtPut(3, '!');
    EXPECT_EQ(b.At(3), '!');
    EXPECT_EQ(b.At(4), 0);
    EXPECT_EQ(b.At(-1), 0);
    auto* copy = static_cast<ET_ByteArray*>(b.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->Str(), b.Str());
    EXPECT_EQ(std::memcmp(copy->Str(), "xyz!", 4), 0);
    delete copy;
}

TEST(NumberedStrings, TextsByNumber) {
    NumberedStringList list(1);
    list.Add(new NumberedString(3, "three"));
    list.Add(new NumberedString(7, StrSave("seven", -1), NumberedString::Adopt{}));
    // A second entry with number 3 does not change what TextOf(3) returns: the first one added
    // wins.
    list.Add(new NumberedString(3, "again"));
    EXPECT_STREQ(list.TextOf(3), "three");
    EXPECT_STREQ(list.TextOf(7), "seven");
    EXPECT_STREQ(list.TextOf(4), "");
    NumberedString other(9, "seven");
    // NumberedString equality goes by text, not number: 9 "seven" equals the entry numbered 7, but
    // an ObjString with that text does not.
    EXPECT_TRUE(list.At(1)->IsEqual(&other));
    EXPECT_FALSE(list.At(1)->IsEqual(nullptr));
    ObjString s("seven");
    EXPECT_FALSE(list.At(1)->IsEqual(&s));
    list.FreeAll();
    EXPECT_EQ(list.Size(), 0);
}

}  // namespace

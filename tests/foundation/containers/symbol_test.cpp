// Interned symbols. The symbol table is process-wide and never shrinks, so
// these tests run in a program of their own that interns little else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ClassManager.h"
#include "Symbol.h"

namespace {

// Copies the interned texts in table index order so the tests can check ordering and uniqueness.
std::vector<std::string> Table() {
    std::vector<std::string> out;
    for (int i = 0; i < ET_Symbol::InternedCount(); i++) out.push_back(ET_Symbol::InternedAt(i));
    return out;
}

// Interning b, a, c out of order still places them sorted. The count rises by exactly 3. Interning
// an equal text from a buffer returns b's pointer, not the buffer's address, so the table keeps
// its own copy. Lookup never adds an entry. Null input returns nullptr from both Intern and
// Lookup.
TEST(Symbol, EachTextIsStoredOnceInSortedOrder) {
    int before = ET_Symbol::InternedCount();
    EXPECT_EQ(ET_Symbol::Lookup("b"), nullptr);   // never interned (no table yet, or not in it)
    const char* b = ET_Symbol::Intern("b");
    const char* a = ET_Symbol::Intern("a");
    const char* c = ET_Symbol::Intern("c");
    EXPECT_EQ(ET_Symbol::InternedCount(), before + 3);
    std::vector<std::string> table = Table();
    auto at = [&](const char* t) { return std::find(table.begin(), table.end(), t) - table.begin(); };
    EXPECT_LT(at("a"), at("b"));
    EXPECT_LT(at("b"), at("c"));
    EXPECT_GE(ET_Symbol::TableCapacity(), 32);
    char buffer[4] = {'b', 0, 0, 0};
    EXPECT_EQ(ET_Symbol::Intern(buffer), b);
    EXPECT_NE(static_cast<const void*>(b), static_cast<const void*>(buffer));
    EXPECT_EQ(ET_Symbol::Lookup("a"), a);
    EXPECT_EQ(ET_Symbol::Lookup("c"), c);
    EXPECT_EQ(ET_Symbol::Lookup("d"), nullptr);
    EXPECT_EQ(ET_Symbol::InternedCount(), before + 3);
    EXPECT_EQ(ET_Symbol::Intern(nullptr), nullptr);
    EXPECT_EQ(ET_Symbol::Lookup(nullptr), nullptr);
}

TEST(Symbol, TheTableDoublesAndKeepsItsOrder) {
    // Starting below 32 entries guarantees that the 32nd and 33rd insertions happen inside this
    // loop.
    ASSERT_LT(ET_Symbol::InternedCount(), 32);   // nothing else in this program interns much
    // Texts in a scrambled order, so every insertion position gets used.
    std::vector<std::string> texts;
    // Because 17 and 40 are coprime, (i*17)%40+10 takes each value 10..49 once in scrambled order:
    // i=0 gives s10, i=1 gives s27, i=2 gives s44. This yields 40 distinct texts.
    for (int i = 0; i < 40; i++) texts.push_back("s" + std::to_string((i * 17) % 40 + 10));
    int capacityAt32 = 0, capacityAt33 = 0;
    for (const std::string& t : texts) {
        ET_Symbol::Intern(t.c_str());
        if (ET_Symbol::InternedCount() == 32) capacityAt32 = ET_Symbol::TableCapacity();
        if (ET_Symbol::InternedCount() == 33) capacityAt33 = ET_Symbol::TableCapacity();
    }
    EXPECT_EQ(capacityAt32, 32);
    // A full table of 32 doubles to 64 when the 33rd text arrives.
    EXPECT_EQ(capacityAt33, 64);
    std::vector<std::string> table = Table();
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](const std::string& x, const std::string& y) {
        return std::strcmp(x.c_str(), y.c_str()) < 0;
    }));
    // The table is checked as sorted, so adjacent_find seeing no equal neighbours means no text
    // appears twice.
    EXPECT_EQ(std::adjacent_find(table.begin(), table.end()), table.end());   // each text once
    for (const std::string& t : texts) EXPECT_STREQ(ET_Symbol::Lookup(t.c_str()), t.c_str());
}

// Equal texts intern to one pointer, so handles compare by address. x2 is built from a temporary
// string's c_str, which is destroyed after construction, yet it still equals x. The default handle
// has a null Str and differs from the interned empty text.
TEST(Symbol, HandlesCompareByAddress) {
    ET_Symbol empty, empty2;
    ET_Symbol x("x"), x2(std::string("x").c_str()), y("y"), blank("");
    EXPECT_TRUE(empty == empty2);
    EXPECT_TRUE(x == x2);
    EXPECT_TRUE(x != y);
    EXPECT_TRUE(empty != blank);   // the empty symbol is not the interned ""
    EXPECT_EQ(empty.Str(), nullptr);
    EXPECT_STREQ(blank.Str(), "");
    ET_Symbol copy = x;
    EXPECT_EQ(copy.Str(), x.Str());
    EXPECT_TRUE(x == ET_Symbol("x"));
}

TEST(Symbol, TypeDescriptorPrintsTheText) {
    ET_Class* rec = ET_Symbol::TypeRecord();
    EXPECT_EQ(ET_ClassManager::Instance()->Find("Symbol"), rec);
    // The registered size is one pointer, the size of a symbol handle.
    EXPECT_EQ(rec->Size(), int(sizeof(void*)));
    ET_Symbol s("hello");
    char buffer[32] = "untouched";
    // With the last argument true the printer leaves the buffer as it was; with false it writes
    // the symbol's text.
    rec->Printer()(buffer, sizeof buffer, &s, 0, true);
    EXPECT_STREQ(buffer, "untouched");
    rec->Printer()(buffer, sizeof buffer, &s, 0, false);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_NE(ET_ClassManager::Instance()->Find("SymbolTable"), nullptr);
}

}  // namespace

// Cross-reference table and file, written from a table filled directly.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "kit/reftable.h"
#include "kit/server.h"
#include "kit_bytes.h"

namespace {

using kittest::Bytes;
using kittest::ByteVec;
using kittest::Hex;
using kittest::Rec;

// Each test gets a fresh temporary generate directory and a table built from a request for
// src/prog.f. The reference file therefore lands at prog.f.ref.V0.31 in that directory, the one
// file TearDown removes before the directory itself.
class RefFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kitrefXXXXXX";
    dir_ = mkdtemp(tmpl);
    // The request is value-initialized, so every field not set below starts zero or null.
    req_ = ParseRequest();
    req_.generate_dir = const_cast<char*>(dir_.c_str());
    req_.file_name = const_cast<char*>("src/prog.f");
    table_ = RefTableNew(&req_);
  }
  void TearDown() override {
    RefTableFree(table_);
    unlink((dir_ + "/prog.f.ref.V0.31").c_str());
    rmdir(dir_.c_str());
  }
  // Writes the file and reads it back whole; header_only 1 asks for the short form.
  ByteVec Written(int header_only) {
    EXPECT_EQ(pi_write_ref_file(table_, header_only), 0);
    std::ifstream in(dir_ + "/prog.f.ref.V0.31", std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ByteVec(s.begin(), s.end());
  }
  void Entry(SymbolRecord r, int id) { RefTableAddEntry(table_, &r, id); }
  int Member(SymbolRecord r) { return RefTableAddMember(table_, &r); }
  int Param(SymbolRecord r) { return RefTableAddParameter(table_, &r); }

  std::string dir_;
  ParseRequest req_;
  RefTable* table_;
};

// Only the part after the last '/' or '$' of the file name is kept, a trailing '/' of the
// directory is not doubled, and the path is stored in the table as well as returned.
TEST(RefPath, BaseNameVersionAndGenerateDirectory) {
  const struct {
    const char* gen;
    const char* file;
    const char* path;
  } cases[] = {
      {"/gen", "src/a.f", "/gen/a.f.ref.V0.31"},
      {"/gen/", "a.f", "/gen/a.f.ref.V0.31"},
      {"/gen", "$SRC/b.f", "/gen/b.f.ref.V0.31"},
      {"/gen", "lib$mod.f", "/gen/mod.f.ref.V0.31"},
      {"invalid_generate_dir", "x", "invalid_generate_dir/x.ref.V0.31"},
  };
  for (const auto& c : cases) {
    RefTable* t = RefTableNew(nullptr);
    EXPECT_STREQ(pi_ref_path(t, c.gen, c.file), c.path);
    EXPECT_STREQ(t->path, c.path);
    RefTableFree(t);
  }
}

// The header-only form is code 101, the five version characters and code 111, seven bytes whatever
// the table holds.
TEST_F(RefFileTest, HeaderOnlyFormIsSevenBytes) {
  Entry(Rec("f", 1, 2, SR_IMPLEMENTATION), 1);
  Member(Rec("x", 3, 3, SR_VARIABLE));
  EXPECT_EQ(Hex(Written(1)), Hex(Bytes().code(101).raw("V0.31").code(111).v));
}

// An empty table still gets index code 56 with a count of 0 and the end code, but no section 53.
TEST_F(RefFileTest, EmptyTableStillGetsIndexAndEnd) {
  EXPECT_EQ(Hex(Written(0)), Hex(Bytes().code(101).raw("V0.31").code(56).i32(0).code(111).v));
}

TEST_F(RefFileTest, BodyListsEntriesWithMembersInIndexAndRecords) {
  // A constructor (class text equals its name) with parameters and members of
  // several kinds; an entry without members appears nowhere.
  Entry(Rec("C", 10, 11, SR_IMPLEMENTATION, "void", "C"), 1);
  EXPECT_EQ(Param(Rec("n", 0, 0, 0, "int")), -1);
  // A parameter without a name is still stored, and it is later written with an empty name and an
  // empty type.
  EXPECT_EQ(Param(Rec(nullptr)), -1);
  EXPECT_EQ(Member(Rec("v", 20, 21, SR_VARIABLE | SR_REF_VIS_LOW, nullptr, "A::B")), -1);
  EXPECT_EQ(Member(Rec("K", 30, 31, SR_CLASS)), -1);
  EXPECT_EQ(Member(Rec("T1", 40, 41, SR_STRUCT, nullptr, "Outer", "T")), -1);
  EXPECT_EQ(Member(Rec("call", 50, 51, SR_METHOD_DECL | SR_REF_VIS_LOW | SR_REF_VIS_HIGH, "int", "Q")), -1);
  SymbolRecord arg = Rec("arg", 0, 0, 0, "real");  // to the current member, call
  EXPECT_EQ(RefTableAddMemberParameter(table_, &arg), -1);
  // lonely has no members, so neither the index nor the records name it.
  Entry(Rec("lonely", 60, 61, SR_IMPLEMENTATION), 2);
  Entry(Rec("g", 70, 71, SR_FUNCTION, "real"), 3);
  EXPECT_EQ(Member(Rec("M", 80, 81, SR_MACRO)), -1);

  std::string err;
  ByteVec got;
  err = kittest::CaptureStderr([&] { got = Written(0); });
  EXPECT_EQ(err, "");

  Bytes b;
  b.code(101).raw("V0.31");
  // The count 12 covers every string that follows. The constructor gives C, C and _CTOR_C, each
  // member with a class text adds that text, T1 adds Outer but not T, and lonely adds nothing.
  b.code(56).i32(12)
      .str("C").str("C").str("_CTOR_C")
      .str("v").str("A::B")
      .str("K")
      .str("T1").str("Outer")
      .str("call").str("Q")
      .str("g").str("M");
  // Each entry with members opens with 53, then its own record, then its members in the order they
  // were added.
  b.code(53);
  // Body records carry the begin position, then 0, then a visibility word; the class text follows
  // under code 17.
  b.code(26).str("C").i32(10).i32(0).i32(0)
      .code(17).str("C")
      .code(97).i32(2).code(2).str("n").code(30).str("int").code(2).str("").code(30).str("")
      .code(32).code(30).str("void");
  // SR_REF_VIS_LOW puts 1 << 29 in the visibility word, and A::B is written as B, then A.
  b.code(20).str("v").i32(20).i32(0).i32(1 << 29).code(17).str("B").code(17).str("A");
  b.code(15).str("K").i32(30).i32(0).i32(0);
  b.code(7).str("T1").i32(40).i32(0).i32(0).code(16).code(17).str("Outer").code(98).str("T");
  // Both visibility bits give 3 << 29, and the member's own parameter list follows its class text.
  b.code(22).str("call").i32(50).i32(0).i32(3 << 29).code(17).str("Q")
      .code(97).i32(1).code(2).str("arg").code(30).str("real")
      .code(32).code(30).str("int");
  b.code(53);
  b.code(13).str("g").i32(70).i32(0).i32(0).code(32).code(30).str("real");
  b.code(1).str("M").i32(80).i32(0).i32(0);
  b.code(111);
  EXPECT_EQ(Hex(got), Hex(b.v));
}

// The text is split only where its last colon is the second of a '::' pair: A::B:C stays whole,
// and ::K gives K followed by an empty text.
TEST_F(RefFileTest, ClassTextIsSplitOnlyAtItsLastDoubleColon) {
  const struct {
    const char* cls;
    Bytes part;
  } cases[] = {
      {"A::B", Bytes().code(17).str("B").code(17).str("A")},
      {"N::M::K", Bytes().code(17).str("K").code(17).str("N::M")},
      {"A:B", Bytes().code(17).str("A:B")},
      {"A::B:C", Bytes().code(17).str("A::B:C")},
      {"::K", Bytes().code(17).str("K").code(17).str("")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cls);
    // A new table for each case, so the file holds only this case's entry and member.
    RefTableFree(table_);
    table_ = RefTableNew(&req_);
    Entry(Rec("f", 1, 2, SR_IMPLEMENTATION), 1);
    Member(Rec("t", 5, 6, SR_TYPEDEF, nullptr, c.cls));
    Bytes b;
    b.code(101).raw("V0.31").code(56).i32(3).str("f").str("t").str(c.cls);
    b.code(53).code(13).str("f").i32(1).i32(0).i32(0);
    b.code(5).str("t").i32(5).i32(0).i32(0).append(c.part);
    b.code(111);
    EXPECT_EQ(Hex(Written(0)), Hex(b.v));
  }
}

// A member whose flags name no kind is reported once on standard error, with its flags, and is
// written under code 52. Only its begin position appears in the file, so the -1 end is never
// written.
TEST_F(RefFileTest, UnknownFlagsAreReportedAndWrittenAsUndefined) {
  Entry(Rec("f", 1, 2, SR_IMPLEMENTATION), 1);
  Member(Rec("odd", 5, -1, SR_PUBLIC, nullptr, "C"));
  ByteVec got;
  std::string err = kittest::CaptureStderr([&] { got = Written(0); });
  EXPECT_EQ(err, "pi_reference: invalid symbol type (flags=20)\n");
  Bytes b;
  b.code(101).raw("V0.31").code(56).i32(3).str("f").str("odd").str("C");
  b.code(53).code(13).str("f").i32(1).i32(0).i32(0);
  b.code(52).str("odd").i32(5).i32(0).i32(0);
  b.code(111);
  EXPECT_EQ(Hex(got), Hex(b.v));
}

// pi_reference returns the kind code alone. SR_FUNCTION wins over SR_VARIABLE when both are set,
// and a method declaration without class text falls back to 13.
TEST_F(RefFileTest, KindsFollowFlagsAndClassText) {
  const struct {
    uint32_t flags;
    const char* cls;
    int kind;
  } cases[] = {
      {SR_FUNCTION, nullptr, 13},       {SR_IMPLEMENTATION, "C", 26},  {SR_METHOD_DECL, "C", 22},
      {SR_METHOD_DECL, nullptr, 13},    {SR_VARIABLE, nullptr, 8},      {SR_VARIABLE, "C", 20},
      {SR_MACRO, nullptr, 1},           {SR_TYPEDEF, nullptr, 5},       {SR_ENUM, nullptr, 3},
      {SR_ENUM_ITEM, nullptr, 4},       {SR_CLASS, nullptr, 15},        {SR_STRUCT, nullptr, 16},
      {SR_UNION, nullptr, 41},          {SR_CONST, nullptr, 9},
      {SR_VARIABLE | SR_FUNCTION, nullptr, 13},
  };
  for (const auto& c : cases) {
    SymbolRecord r = Rec("x", 0, 0, c.flags, nullptr, c.cls);
    EXPECT_EQ(pi_reference(table_, &r), c.kind) << std::hex << c.flags;
  }
}

// A parameter or member whose id names an entry goes to that entry. Without an id it goes to the
// current entry, the one added last, and an id that names no entry gives -2.
TEST_F(RefFileTest, ParametersAndMembersGoToTheEntryByIdOrTheCurrentOne) {
  Entry(Rec("f", 1, 2, SR_IMPLEMENTATION), 1);
  Entry(Rec("g", 3, 4, SR_IMPLEMENTATION), 2);
  EXPECT_EQ(table_->current_id, 2);
  EXPECT_EQ(table_->entries.found, table_->entries.last);  // the newest entry is found without a walk
  SymbolRecord to_f = Rec("a");
  to_f.id = 1;
  EXPECT_EQ(Param(to_f), -1);
  EXPECT_EQ(Param(Rec("b")), -1);  // the current entry, g
  SymbolRecord missing = Rec("c");
  missing.id = 7;
  EXPECT_EQ(Param(missing), -2);
  EXPECT_EQ(RefTableAddMember(table_, &missing), -2);
  // Looking up f and then g leaves the cache on g, the last hit.
  RefEntry* f = RefListFind(&table_->entries, 1);
  RefEntry* g = RefListFind(&table_->entries, 2);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(table_->entries.found, g);
  EXPECT_EQ(RefListFind(&table_->entries, 9), nullptr);
  EXPECT_EQ(table_->entries.found, nullptr);  // a miss clears the cache
  EXPECT_EQ(RefListFind(&table_->entries, -1), nullptr);
  ASSERT_EQ(f->params.count, 1);
  EXPECT_STREQ(f->params.first->rec.name, "a");
  ASSERT_EQ(g->params.count, 1);
  EXPECT_STREQ(g->params.first->rec.name, "b");
}

// Under the default directory name the write is skipped with the result 1 and no report.
TEST_F(RefFileTest, MissingGenerateDirectoryIsSkippedSilently) {
  req_.generate_dir = const_cast<char*>("invalid_generate_dir");
  std::string err = kittest::CaptureStderr([&] { EXPECT_EQ(pi_write_ref_file(table_, 1), 1); });
  EXPECT_EQ(err, "");
}

}  // namespace

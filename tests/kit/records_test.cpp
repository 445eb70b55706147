// Symbol record stream: primitive encodings, every writer's bytes, and the
// pending function record.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/records.h"
#include "kit_bytes.h"

namespace {

using kittest::Bytes;
using kittest::ByteVec;
using kittest::Hex;
using kittest::Rec;
using kittest::StreamCapture;

// Fixture around the record writers' process-wide state. capture_ gathers the bytes the writers
// emit. Each test, and each case of a table-driven test, has to end with TearDown so that a
// pending function or a nonzero class depth does not reach the next one.
class RecordStreamTest : public ::testing::Test {
 protected:
  // gtest calls this after each test, and the table-driven tests also call it by hand between
  // cases. The order matters: any writer, class begin and end included, first writes a pending
  // function. So the function is flushed before the depth is balanced, and the bytes of both steps
  // are thrown away at the end.
  void TearDown() override {
    // Leave no pending record or class nesting behind for the next test.
    pi_flush_function();
    // A nameless record is enough to move the depth. Ending while the depth is positive and
    // beginning while it is negative both drive it to zero: after one end too many the depth is
    // -1, and one begin brings it back.
    SymbolRecord r = Rec(nullptr);
    while (pi_class_depth() > 0) pi_class_end(&r);
    while (pi_class_depth() < 0) pi_class_begin(&r);
    // Discards whatever the flush and the balancing calls wrote, so the next case starts with an
    // empty capture.
    capture_.Take();
  }
  // Takes everything written since the last Take, which also empties the capture for the next
  // expectation. Both sides are compared as hex text, so a mismatch shows readable bytes.
  void ExpectBytes(const Bytes& expected) {
    ByteVec got = capture_.Take();
    EXPECT_EQ(Hex(expected.v), Hex(got));
  }
  // Puts the writers at class depth 1 for cases whose bytes depend on being inside a class. The
  // class-begin bytes are dropped, so only the case's own bytes are compared.
  void EnterClass() {
    SymbolRecord c = Rec("C", 1, 2, SR_CLASS);
    pi_class_begin(&c);
    capture_.Take();
  }
  StreamCapture capture_;
};

// A string carries a 4-byte big-endian length that counts its terminating NUL. "abc" gives length
// 4 and 8 bytes in all, while a null pointer and an empty string both give length 1 and a lone
// NUL.
TEST_F(RecordStreamTest, PrimitivesEncodeBigEndianAndNulTerminated) {
  pi_put_string("abc");
  ExpectBytes(Bytes().raw(std::string("\x00\x00\x00\x04" "abc\x00", 8)));
  pi_put_string(nullptr);
  ExpectBytes(Bytes().raw(std::string("\x00\x00\x00\x01\x00", 5)));
  pi_put_string("");
  ExpectBytes(Bytes().raw(std::string("\x00\x00\x00\x01\x00", 5)));
  pi_put_int(0x01020304);
  // -2 comes out as ff ff ff fe, its two's-complement form in big-endian order.
  pi_put_int(-2);
  ExpectBytes(Bytes().raw(std::string("\x01\x02\x03\x04\xff\xff\xff\xfe", 8)));
  pi_put_code(200);
  pi_put_type("int");
  // pi_put_type writes code 30 ahead of its text, so one type costs a code and a string.
  ExpectBytes(Bytes().code(200).code(30).str("int"));
  // With positions of -1, pi_put_name writes the pair as 0, 0.
  SymbolRecord unknown = Rec("n", -1, -1);
  pi_put_name(&unknown);
  ExpectBytes(Bytes().str("n").pair(0, 0));
}

// With the write stream set to null, nothing is written, not even by a writer that builds a whole
// record. The saved stream is put back before the check, so the capture sees only what leaked
// through.
TEST_F(RecordStreamTest, NothingIsWrittenWithoutAStream) {
  FILE* saved = pi_set_write_stream(nullptr);
  SymbolRecord v = Rec("v", 1, 2, SR_VARIABLE, "int");
  pi_put_int(7);
  pi_put_string("x");
  pi_variable(&v);
  pi_set_write_stream(saved);
  ExpectBytes(Bytes());
}

// The public bit wins when both visibility bits are set (18 in both cases), and no visibility bit
// at all gives 19.
TEST_F(RecordStreamTest, VisibilityFollowsFlags) {
  const struct {
    uint32_t flags;
    int code;
  } cases[] = {{SR_PUBLIC, 18}, {SR_PROTECTED, 21}, {SR_PUBLIC | SR_PROTECTED, 18}, {0, 19}};
  for (const auto& c : cases) {
    pi_put_visibility(c.flags);
    ExpectBytes(Bytes().code(c.code));
  }
}

// One writer call and the bytes it must produce; in_class asks for EnterClass before the call.
struct WriterCase {
  const char* what;
  bool in_class;
  std::function<void()> write;
  Bytes expected;
};

// Each case is torn down by hand after its check, because gtest runs TearDown only once, at the
// end of the whole test.
TEST_F(RecordStreamTest, WritersProduceTheirByteSequences) {
  std::vector<WriterCase> cases = {
      {"macro with value", false,
       [] { SymbolRecord r = Rec("M", 3, 4, 0, "42"); pi_macro(&r); },
       Bytes().code(1).str("M").pair(3, 4).code(65).str("42")},
      {"macro with empty value", false,
       [] { SymbolRecord r = Rec("M", -1, 4, 0, ""); pi_macro(&r); },
       Bytes().code(1).str("M").pair(0, 4)},
      {"standard include with text", false,
       [] { SymbolRecord r = Rec("a.h", -1, 7, SR_STD_INCLUDE, "impl"); pi_include(&r); },
       Bytes().code(0).str("a.h").code(66).pair(0, 7).code(67).i32(1).code(31).str("impl")},
      {"include without text", false,
       [] { SymbolRecord r = Rec("b.h", 5, 6); pi_include(&r); },
       Bytes().code(0).str("b.h").code(66).pair(5, 6).code(67).i32(0)},
      {"include without name", false,
       [] { SymbolRecord r = Rec(nullptr, 5, 6, 0, "t"); pi_include(&r); }, Bytes()},
      {"user object", false,
       [] { SymbolRecord r = Rec("loop1", 10, -1, 0, "DO"); pi_user_object(&r); },
       Bytes().code(71).str("loop1").code(66).pair(10, 0).code(72).str("DO")},
      {"user object without name", false,
       [] { SymbolRecord r = Rec(nullptr, 10, 11, 0, "DO"); pi_user_object(&r); }, Bytes()},
      {"template class with every mark", false,
       [] {
         // The expected bytes put the template part (98 with the class text and the template text)
         // before the other marks, each of which adds a single code.
         SymbolRecord r = Rec("C", 1, 2, SR_CLASS | SR_TEMPLATE | SR_MOD_108 | SR_ABSTRACT, nullptr,
                              "Outer", "T");
         pi_class_begin(&r);
       },
       Bytes().code(15).str("C").pair(1, 2).code(98).str("Outer").str("T").code(35).code(108).code(24)},
      {"struct without template text", false,
       [] { SymbolRecord r = Rec("S", 1, 2, SR_STRUCT, nullptr, "Outer"); pi_class_begin(&r); },
       Bytes().code(16).str("S").pair(1, 2).code(36)},
      {"union when neither class nor struct", false,
       [] { SymbolRecord r = Rec("U", 1, 2, SR_UNION); pi_class_begin(&r); },
       Bytes().code(41).str("U").pair(1, 2).code(36)},
      {"class end", true,
       [] { SymbolRecord r = Rec("C", -1, 9, SR_MOD_108); pi_class_end(&r); },
       Bytes().code(108).code(111).pair(0, 9)},
      {"super with scope", false,
       [] { SymbolRecord r = Rec("A?B"); pi_super(&r); },
       Bytes().code(17).str("B").code(75).str("A").code(19)},
      {"super with empty name after the scope", false,
       [] { SymbolRecord r = Rec("A?", 0, 0, SR_PUBLIC); pi_super(&r); },
       Bytes().code(17).code(75).str("A").code(18)},
      {"super with the last '?'", false,
       [] { SymbolRecord r = Rec("X?Y?Z"); pi_super(&r); },
       Bytes().code(17).str("Z").code(75).str("X?Y").code(19)},
      {"super with template form", false,
       [] { SymbolRecord r = Rec("Base", 0, 0, SR_PROTECTED, nullptr, "C", "T"); pi_super(&r); },
       Bytes().code(17).str("Base").code(21).code(98).str("C").str("T")},
      {"enum outside a class", false,
       [] { SymbolRecord r = Rec("E", 1, 2, SR_PUBLIC); pi_enum(&r); },
       Bytes().code(3).str("E").pair(1, 2).code(29)},
      {"static enum inside a class", true,
       [] { SymbolRecord r = Rec("E", 1, 2, SR_STATIC | SR_PUBLIC); pi_enum(&r); },
       Bytes().code(3).str("E").pair(1, 2).code(10).code(18)},
      {"enum item", false,
       [] { SymbolRecord r = Rec("RED", 4, 6, SR_STATIC); pi_enum_item(&r); },
       Bytes().code(4).str("RED").pair(4, 6)},
      {"constant variable outside a class", false,
       [] {
         // At depth 0 the variable takes code 8, code 29 stands where a static member gets 10, and
         // only the const mark follows its type; neither SR_MOD_108 nor the visibility is written
         // outside a class.
         SymbolRecord r = Rec("v", 1, 2, SR_CONST | SR_MOD_108 | SR_PUBLIC, "int");
         pi_variable(&r);
       },
       Bytes().code(8).str("v").pair(1, 2).code(29).code(30).str("int").code(9)},
      {"member variable with every modifier", true,
       [] {
         // Inside a class the same writer uses code 20 and writes every modifier in a fixed order
         // after the type, with the visibility (21 for protected) last.
         SymbolRecord r = Rec("m", 1, 2,
                              SR_STATIC | SR_CONST | SR_MOD_108 | SR_MOD_110 | SR_MOD_107 | SR_PROTECTED,
                              "real");
         pi_variable(&r);
       },
       Bytes().code(20).str("m").pair(1, 2).code(10).code(30).str("real").code(9).code(108).code(110)
           .code(107).code(21)},
      {"typedef outside a class", false,
       [] { SymbolRecord r = Rec("T", 1, 2, SR_PUBLIC, "int"); pi_typedef(&r); },
       Bytes().code(5).str("T").pair(1, 2).code(30).str("int")},
      {"typedef inside a class", true,
       [] { SymbolRecord r = Rec("T", 1, 2, 0, nullptr); pi_typedef(&r); },
       Bytes().code(5).str("T").pair(1, 2).code(30).str(nullptr).code(19)},
      {"skip", false, [] { SymbolRecord r = Rec("x"); EXPECT_EQ(pi_skip(&r), 0); }, Bytes()},
  };
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.in_class) EnterClass();
    c.write();
    ExpectBytes(c.expected);
    // Resets the depth that EnterClass set, together with any pending function, before the next
    // case.
    TearDown();
  }
}

// The depth is a plain counter: each begin adds one and each end takes one away, whatever the
// names are.
TEST_F(RecordStreamTest, ClassDepthCountsBeginsAndEnds) {
  SymbolRecord c = Rec("C", 1, 2, SR_CLASS);
  SymbolRecord v = Rec("v", 3, 4, 0, "int");
  pi_class_begin(&c);
  pi_class_begin(&c);
  EXPECT_EQ(pi_class_depth(), 2);
  pi_class_end(&c);
  capture_.Take();
  pi_variable(&v);  // still inside the outer class
  // At depth 1 the variable is written as a member (code 20), and 19 closes it because no
  // visibility bit is set.
  ExpectBytes(Bytes().code(20).str("v").pair(3, 4).code(29).code(30).str("int").code(19));
  pi_class_end(&c);
  pi_class_end(&c);  // one end too many: depth -1, variables count as outside
  EXPECT_EQ(pi_class_depth(), -1);
  capture_.Take();
  pi_variable(&v);
  // At depth -1 the same record takes the outside form, code 8 with no visibility at the end.
  ExpectBytes(Bytes().code(8).str("v").pair(3, 4).code(29).code(30).str("int"));
}

// ------------------------------------------------------------ functions

Bytes PlainFunction(const char* name, int b, int e, int sb, int se) {
  // A function of type void with no further marks: the second position pair comes last, after code
  // 36.
  return Bytes().code(13).str(name).pair(b, e).code(32).code(30).str("void").code(29).code(36).pair(sb, se);
}

// pi_function only stores its record. Parameters join it and return -1, and comments (-1) and
// skips (0) leave it pending. The enum item then writes the function first, with the parameter
// list (97 and a count) after its first pair, and its own record after that.
TEST_F(RecordStreamTest, FunctionWaitsForTheNextWriter) {
  SymbolRecord f = Rec("f", 1, 2, 0, "void");
  // The second pair is written as given, -1 included, unlike the first pair, which pi_put_name
  // turns from -1 into 0.
  f.second_begin = -1;
  f.second_end = 40;
  pi_function(&f);
  ExpectBytes(Bytes());
  SymbolRecord p = Rec("a", 3, 3, 0, "int");
  EXPECT_EQ(pi_parameter(&p), -1);
  SymbolRecord c = Rec("c", 5, 6);
  EXPECT_EQ(pi_comment(&c), -1);
  EXPECT_EQ(pi_skip(&c), 0);
  ExpectBytes(Bytes());  // parameters, comments and skips leave it pending
  SymbolRecord item = Rec("I", 7, 8);
  pi_enum_item(&item);
  ExpectBytes(Bytes()
                  .code(13).str("f").pair(1, 2)
                  .code(97).i32(1).code(2).str("a").code(30).str("int")
                  .code(32).code(30).str("void").code(29).code(36).pair(-1, 40)
                  .code(4).str("I").pair(7, 8));
}

// Only the prefix is compared: each writer's own bytes differ, but every one of them must begin
// with the whole pending function.
TEST_F(RecordStreamTest, EveryOtherWriterWritesThePendingFunctionFirst) {
  const struct {
    const char* what;
    int (*write)(SymbolRecord*);
    uint32_t flags;
  } cases[] = {
      {"macro", pi_macro, 0},           {"include", pi_include, 0},
      {"user object", pi_user_object, 0}, {"class begin", pi_class_begin, SR_CLASS},
      {"class end", pi_class_end, 0},   {"super", pi_super, 0},
      {"enum", pi_enum, 0},             {"enum item", pi_enum_item, 0},
      {"variable", pi_variable, 0},     {"typedef", pi_typedef, 0},
      {"member reference", pi_member_ref, SR_VARIABLE},
  };
  // No parameters and no second positions were given, so the prefix is the plain form ending in
  // -1, -1.
  const ByteVec function = PlainFunction("f", 1, 2, -1, -1).v;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SymbolRecord f = Rec("f", 1, 2, 0, "void");
    pi_function(&f);
    SymbolRecord r = Rec("r", 3, 4, c.flags, "t");
    c.write(&r);
    ByteVec got = capture_.Take();
    ASSERT_GE(got.size(), function.size());
    EXPECT_EQ(Hex(ByteVec(got.begin(), got.begin() + static_cast<long>(function.size()))), Hex(function));
    pi_flush_function();  // nothing may be left pending
    EXPECT_EQ(Hex(capture_.Take()), "");
    TearDown();
  }
}

// A second pi_function writes the first one whole before storing itself, and the returned ids go
// up by one per call.
TEST_F(RecordStreamTest, SuccessiveFunctionsAreWrittenWhole) {
  SymbolRecord f = Rec("f", 1, 2, 0, "void");
  SymbolRecord g = Rec("g", 3, 4, SR_INLINE | SR_STATIC, "void");
  int id_f = pi_function(&f);
  int id_g = pi_function(&g);
  EXPECT_EQ(id_g, id_f + 1);
  ExpectBytes(PlainFunction("f", 1, 2, -1, -1));
  pi_flush_function();
  // Next to f, inline and static add code 10 after the type and code 14 after the second pair.
  ExpectBytes(Bytes().code(13).str("g").pair(3, 4).code(32).code(30).str("void").code(10).code(36)
                  .pair(-1, -1).code(14));
  pi_flush_function();  // nothing left
  ExpectBytes(Bytes());
}

// Without a name, include and user object write nothing of their own, yet they still flush the
// pending function first.
TEST_F(RecordStreamTest, IncludeAndUserObjectWithoutNameStillFlushTheFunction) {
  SymbolRecord f = Rec("f", 1, 2, 0, "void");
  SymbolRecord none = Rec(nullptr);
  pi_function(&f);
  pi_include(&none);
  ExpectBytes(PlainFunction("f", 1, 2, -1, -1));
  pi_function(&f);
  pi_user_object(&none);
  ExpectBytes(PlainFunction("f", 1, 2, -1, -1));
}

// With 300 parameters the count is written as a full 4-byte integer. The default mark adds 33
// after the first parameter's type, and each parameter with a null type gets the null-string form.
TEST_F(RecordStreamTest, ParameterListCountsEveryParameter) {
  SymbolRecord f = Rec("f", 1, 2, 0, "void");
  pi_function(&f);
  SymbolRecord with_default = Rec("d", 0, 0, SR_DEFAULT, "int");
  pi_parameter(&with_default);
  for (int i = 1; i < 300; ++i) {
    SymbolRecord p = Rec("p", 0, 0, 0, nullptr);
    pi_parameter(&p);
  }
  pi_flush_function();
  Bytes expected;
  expected.code(13).str("f").pair(1, 2).code(97).i32(300).code(2).str("d").code(30).str("int").code(33);
  for (int i = 1; i < 300; ++i) expected.code(2).str("p").code(30).str(nullptr);
  expected.code(32).code(30).str("void").code(29).code(36).pair(-1, -1);
  ExpectBytes(expected);
}

// With no pending function and no table outside a request, the parameter is refused with -3 and no
// bytes.
TEST_F(RecordStreamTest, ParameterWithoutFunctionOrTableIsRefused) {
  SymbolRecord p = Rec("p");
  EXPECT_EQ(pi_parameter(&p), -3);
  ExpectBytes(Bytes());
}

// rec lives in the case itself, so pi_function is handed a pointer to it.
struct FunctionCase {
  const char* what;
  bool in_class;
  SymbolRecord rec;
  Bytes expected;
};

// Builds a record named m of type int at positions 5..6, with the given flags, class text,
// template text and second pair.
SymbolRecord Fn(uint32_t flags, const char* cls = nullptr, const char* tmpl = nullptr, int sb = -1,
                int se = -1) {
  SymbolRecord r = Rec("m", 5, 6, flags, "int", cls, tmpl);
  r.second_begin = sb;
  r.second_end = se;
  return r;
}

// A method declaration at depth 0 takes the plain function form (13) and inside a class code 22. A
// class text makes it an implementation (26), led by the class text, whatever the depth or the
// declaration flag.
TEST_F(RecordStreamTest, FunctionKindFollowsFlagsClassTextAndDepth) {
  // In a declaration inside a class these marks come after the second pair as 24, 25, 9, 108, 106,
  // 109. An implementation writes only some of them, as its expected bytes show.
  const uint32_t all_marks = SR_ABSTRACT | SR_VIRTUAL | SR_CONST | SR_MOD_108 | SR_MOD_106 | SR_MOD_109;
  std::vector<FunctionCase> cases = {
      {"method declaration outside a class is a plain function", false, Fn(SR_METHOD_DECL),
       Bytes().code(13).str("m").pair(5, 6).code(32).code(30).str("int").code(29).code(36).pair(-1, -1)},
      {"method declaration with every mark", true,
       Fn(SR_METHOD_DECL | SR_STATIC | SR_PUBLIC | all_marks, nullptr, nullptr, 20, 30),
       Bytes().code(22).str("m").pair(5, 6).code(32).code(30).str("int").code(10).code(23).pair(20, 30)
           .code(24).code(25).code(9).code(108).code(106).code(109).code(18)},
      {"method declaration without implementation", true, Fn(SR_METHOD_DECL),
       Bytes().code(22).str("m").pair(5, 6).code(32).code(30).str("int").code(29).code(19)},
      {"method implementation", false, Fn(SR_IMPLEMENTATION | SR_INLINE | all_marks, "C", nullptr, 8, 90),
       Bytes().code(26).str("C").code(34).str("m").pair(5, 6).code(32).code(30).str("int").code(31)
           .pair(8, 90).code(9).code(14).code(108).code(106).code(109)},
      {"template method implementation", false, Fn(0, "C", "T"),
       Bytes().code(26).str("C").code(98).str("T").str("m").pair(5, 6).code(32).code(30).str("int")
           .code(31).pair(-1, -1)},
      {"inline method declaration is decided by its class text", true,
       Fn(SR_METHOD_DECL | SR_INLINE, "C"),
       Bytes().code(26).str("C").code(34).str("m").pair(5, 6).code(32).code(30).str("int").code(31)
           .pair(-1, -1).code(14)},
      {"function with reference mark and no class", true, Fn(SR_METHOD_DECL | SR_REF_ENTRY),
       Bytes().code(13).str("m").pair(5, 6).code(32).code(30).str("int").code(29).code(36).pair(-1, -1)},
  };
  for (FunctionCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.in_class) EnterClass();
    pi_function(&c.rec);
    // Flushing right away puts all of the function's bytes in the capture before the comparison.
    pi_flush_function();
    ExpectBytes(c.expected);
    TearDown();
  }
}

// The pending record keeps its own copies of name and type: overwriting the caller's arrays after
// pi_function leaves the flushed bytes unchanged.
TEST_F(RecordStreamTest, PendingFunctionKeepsItsOwnCopyOfTheTexts) {
  char name[] = "first";
  char type[] = "int";
  SymbolRecord f = Rec(name, 1, 2, 0, type);
  pi_function(&f);
  strcpy(name, "xxxxx");
  strcpy(type, "yyy");
  pi_flush_function();
  ExpectBytes(Bytes().code(13).str("first").pair(1, 2).code(32).code(30).str("int").code(29).code(36)
                  .pair(-1, -1));
}

// The name table is checked both by enumerator and by raw index.
TEST(RecordKindNames, TableRunsFromIncludeToServerError) {
  EXPECT_STREQ(gRecordKindNames[eInclude], "eInclude");
  EXPECT_STREQ(gRecordKindNames[eFuncHead], "eFuncHead");
  EXPECT_STREQ(gRecordKindNames[eSTY], "eSTY");
  EXPECT_STREQ(gRecordKindNames[96], "eRecordCount");
  EXPECT_STREQ(gRecordKindNames[101], "eSERROR");
}

}  // namespace

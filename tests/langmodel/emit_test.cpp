// Units built the way the parsers build them, emitted through the kit's real
// record writers and read back record by record.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_util.h"

namespace {

using lmtest::At;
using lmtest::Dotted;
using lmtest::Id;
using lmtest::ModelFlagsScope;
using lmtest::Object;
using lmtest::Param;
using lmtest::Ref;
using lmtest::Served;
using lmtest::ServeOnce;
using Lines = std::vector<std::string>;

// Each writer on its own: end - 1, the flag masks, the guarded pairs.
TEST(Emission, WritersPassEndMinusOneAndOnlyTheirFlagBits) {
  // ServeOnce runs the writers and collects two outputs: the record stream and the cross-reference
  // file, each as one text line per record.
  Served served = ServeOnce([] {
    EmitComment(1, 5);
    // A comment without a position has -1 at both ends and writes nothing, so only comment 1..4
    // appears, and it appears after all other records.
    EmitComment(-1, 9);  // no position: both -1, never sent
    // Every writer records its end as end − 1, so 6..9 is written as pos=6..8.
    EmitMacro(6, 9, "MAX", "100");
    EmitInclude(10, 20, "/src/a.ads", 0x1000000 | 0x20);
    EmitUserObject(21, 25, "Err", "exception");
    // A stub writes no record: nothing in the stream stands for it.
    EmitStub(26, 28, "nothing");
    // Only the bits this writer handles reach the record. Of 0x1234, the variable record shows
    // just static.
    EmitVariable(30, 35, "v", 0x1234, "INTEGER");
    EmitTypedef(36, 40, "T", 0x200, "INTEGER");
    EmitClassBegin(41, 45, "C", 0x20000 | 0x80 | 0x8);
    EmitSuper(46, 48, "B", 0x40 | 0x8);
    // A variable between class-begin and class-end is written as instvar and carries a visibility.
    EmitVariable(50, 55, "iv", 0x1234, "INTEGER");
    EmitTypedef(56, 60, "U", 0x20 | 0x200, "INTEGER");
    EmitEnum(61, 65, "E", 0x1234);
    EmitEnumItem(66, 67, "L");
    EmitClassEnd(90, 95);
    // The second range 30..80 is written as 30..79 like any other end. The trailing null gives a
    // plain function record, not a method implementation.
    EmitFunction(100, 103, 30, 80, "f", 0x3003ff & ~0x200000u, "INTEGER", nullptr);
    EmitParameter(104, 105, "x", 0x400 | 0x20, "FLOAT");
    // The -1 start of the second range is guarded: the pair is written as -1..-1, not decremented.
    // The class name turns the record into method-impl.
    EmitFunction(110, 113, -1, 0, "g", 0x100000, nullptr, "Pkg");
    // References go only to the cross-reference file. The index lists each distinct name and class
    // text once, in first-use order, which gives the five index-name lines.
    EmitReference(7, "x", 0x1000 | 0x400000 | 0x8, nullptr);
    EmitReference(9, "P", 0x800 | 0x200000, "::A::B");
  });
  ASSERT_TRUE(served.ok);
  EXPECT_EQ(served.stream,
            (Lines{
                "macro name=\"MAX\" pos=6..8 value=\"100\"",
                "include name=\"/src/a.ads\" pos=10..19 std=1",
                "user-object name=\"Err\" pos=21..24 type=\"exception\"",
                "variable name=\"v\" pos=30..34 static type=\"INTEGER\"",
                "typedef name=\"T\" pos=36..39 type=\"INTEGER\"",
                "class-begin kind=class name=\"C\" pos=41..44 templated",
                "super name=\"B\" vis=protected",
                "instvar name=\"iv\" pos=50..54 static type=\"INTEGER\" vis=public",
                "typedef name=\"U\" pos=56..59 type=\"INTEGER\" vis=public",
                "enum name=\"E\" pos=61..64 static vis=public",
                "enum-item name=\"L\" pos=66..66",
                "class-end pos=90..94",
                "function name=\"f\" pos=100..102 params=(\"x\" \"FLOAT\" default) ret=\"INTEGER\" static "
                "second=30..79 inline",
                "method-impl class=\"Pkg\" name=\"g\" pos=110..112 ret=\"\" second=-1..-1",
                "comment pos=1..4",
            }));
  EXPECT_EQ(served.ref, (Lines{
                            "ref-header version=\"V0.31\"",
                            "index count=5",
                            "index-name \"g\"",
                            "index-name \"Pkg\"",
                            "index-name \"x\"",
                            "index-name \"P\"",
                            "index-name \"::A::B\"",
                            "entry method-impl name=\"g\" begin=110 vis=0 class=\"Pkg\"",
                            "member variable name=\"x\" begin=7 vis=1",
                            "member method-decl name=\"P\" begin=9 vis=0 class=\"::A::B\"",
                            "end",
                        }));
}

// package Outer is                       -- specification, with
//    Count : INTEGER;
//    package Inner is procedure Put (Item : INTEGER); end Inner;
//    type Point is new Shape with record X : FLOAT; end record;
//    type Color is (Red, Green);
//    subtype Index is INTEGER;
// end Outer;
// package body Outer is
//    procedure Run is begin Inner.Put (Count); Count; Missing; end Run;
// end Outer;
struct AdaUnit {
  // The unit and every symbol below it are created here but never freed by AdaUnit; each test that
  // builds one deletes the unit itself.
  CompilationUnitSymbol* unit = new CompilationUnitSymbol;
  PackageSymbol* spec = nullptr;
  PackageSymbol* inner = nullptr;
  SubprogramSymbol* put = nullptr;
  SubprogramSymbol* run = nullptr;

  AdaUnit() {
    unit->AddComment(new CommentSymbol(1, 9));
    unit->AddComment(new CommentSymbol(-1, -1));
    spec = new PackageSymbol(Id("Outer"), At(10, 15), kRecDeclaration, unit);
    // The end positions of a package become its class-end range: 200..210 is written as
    // pos=200..209.
    spec->SetEndStart(200);
    spec->SetEndEnd(210);
    unit->AddMember(spec);
    spec->AddMember(Object("Count", 20, "INTEGER"));

    inner = new PackageSymbol(Id("Inner"), At(30, 35), kRecDeclaration, spec);
    inner->SetEndStart(150);
    inner->SetEndEnd(160);
    spec->AddMember(inner);
    put = new SubprogramSymbol(Id("Put"), At(40, 43), kRecDeclaration, inner);
    put->AddParameter(Param("Item", 44, "INTEGER"));
    inner->AddMember(put);

    // Shape has kNoIdent as its type, so its typedef shows IdentText's "(NoIdent)".
    TypeSymbol* shape = new TypeSymbol(Id("Shape"), At(50, 55), 0, kNoIdent, nullptr, nullptr);
    spec->AddMember(shape);
    // A record type with a parent is written as a struct class, with its parent type as a super
    // record.
    RecordTypeSymbol* point = new RecordTypeSymbol(Id("Point"), At(60, 65), 0, spec, shape);
    point->SetBaseStart(66);
    point->SetBaseEnd(71);
    point->SetEndStart(76);
    point->SetEndEnd(79);
    point->AddMember(Object("X", 72, "FLOAT"));
    spec->AddMember(point);

    EnumTypeSymbol* color = new EnumTypeSymbol(Id("Color"), At(80, 85), 0, Id("Color"));
    color->AddLiteral(new EnumLiteralSymbol(Id("Red"), At(86, 89)));
    color->AddLiteral(new EnumLiteralSymbol(Id("Green"), At(91, 96)));
    spec->AddMember(color);
    spec->AddMember(new TypeSymbol(Id("Index"), At(97, 102), 0, Id("INTEGER"), nullptr, nullptr));

    // The body is linked to the specification and writes no class record of its own; its
    // subprogram Run comes out as a plain function.
    PackageSymbol* body = new PackageSymbol(Id("Outer"), At(300, 305), kRecBody, unit);
    body->SetSpecification(spec);
    unit->AddMember(body);
    run = new SubprogramSymbol(Id("Run"), At(310, 313), kRecBody, body);
    run->SetEndStart(310);
    run->SetEndEnd(400);
    body->AddMember(run);
    NameRef* call = Dotted({"Inner", "Put"}, 320, run, kTargetFunction);
    // The actual argument has no name, only a type. The record instead shows the formal Item of
    // the Put the call matched.
    call->LastSelector()->AddParameter(Param(nullptr, 330, "INTEGER"));
    run->AddMember(call);
    run->AddMember(Ref("Count", 340, run));
    // Missing matches no declaration and is written as a variable reference with no class.
    run->AddMember(Ref("Missing", 350, run));
  }
};

TEST(Emission, AdaLikeUnitGivesRecordsInTreeOrder) {
  // The flags passed to ModelFlagsScope are in effect while this unit is emitted.
  ModelFlagsScope flags(0x74);
  AdaUnit u;
  Served first = ServeOnce([&] { u.unit->Emit(); });
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.stream,
            (Lines{
                "class-begin kind=class name=\"Outer\" pos=10..14",
                "instvar name=\"Count\" pos=20..24 type=\"INTEGER\" vis=public",
                "class-begin kind=class name=\"Inner\" pos=30..34",
                "super name=\"Outer\" vis=public",
                "method-decl name=\"Put\" pos=40..42 params=(\"Item\" \"INTEGER\") ret=\"\" vis=public",
                "class-end pos=150..159",
                "typedef name=\"Shape\" pos=50..54 type=\"(NoIdent)\" vis=public",
                "class-begin kind=struct name=\"Point\" pos=60..64",
                "super name=\"Shape\" vis=public",
                "instvar name=\"X\" pos=72..72 type=\"FLOAT\" vis=public",
                "class-end pos=76..78",
                "enum name=\"Color\" pos=80..84 vis=private",
                "enum-item name=\"Red\" pos=86..88",
                "enum-item name=\"Green\" pos=91..95",
                "typedef name=\"Index\" pos=97..101 type=\"INTEGER\" vis=public",
                "class-end pos=200..209",
                "function name=\"Run\" pos=310..312 ret=\"\" second=310..399",
                "comment pos=1..8",
            }));
  // References go to the cross-reference file under the function that makes
  // them, their begin relative to its start; the call carries the formals it
  // matched and the qualifier of the package it was found in.
  EXPECT_EQ(first.ref, (Lines{
                           "ref-header version=\"V0.31\"",
                           "index count=6",
                           "index-name \"Run\"",
                           "index-name \"Put\"",
                           "index-name \"::Outer::Inner\"",
                           "index-name \"Count\"",
                           "index-name \"::Outer\"",
                           "index-name \"Missing\"",
                           "entry function name=\"Run\" begin=310 vis=0",
                           "member method-decl name=\"Put\" begin=16 vis=0 class=\"::Outer::Inner\" "
                           "params=(\"Item\" \"INTEGER\")",
                           "member instvar name=\"Count\" begin=30 vis=0 class=\"::Outer\"",
                           "member variable name=\"Missing\" begin=40 vis=0",
                           "end",
                       }));
  // A kept unit emitted again writes the same records.
  Served second = ServeOnce([&] { u.unit->Emit(); });
  // Emitting the same kept unit a second time must give identical lines in both outputs.
  EXPECT_EQ(second.stream, first.stream);
  EXPECT_EQ(second.ref, first.ref);
  // AdaUnit never frees its unit, so the test deletes the unit explicitly.
  delete u.unit;
}

// namespace eval / itcl class Shape with two bases, a method, and a proc
// that calls it with arguments; names match without parameter profiles.
TEST(Emission, TclLikeUnitWritesOneSuperRecordPerBaseAndKeepsActualArguments) {
  // This test runs with its own flag set, under which a call matches by name alone, without
  // comparing parameter profiles.
  ModelFlagsScope flags(0x102);
  CompilationUnitSymbol* unit = new CompilationUnitSymbol;
  PackageSymbol* shape = new PackageSymbol(Id("Shape"), At(5, 10), kRecDeclaration, unit);
  // Each AddBase yields its own super record, in the order the bases were added, with the
  // qualified name kept as given.
  shape->AddBase(Id("Base1"), 20, 25);
  shape->AddBase(Id("::geo::Base2"), 26, 38);
  shape->SetEndStart(100);
  shape->SetEndEnd(101);
  unit->AddMember(shape);
  SubprogramSymbol* draw = new SubprogramSymbol(Id("draw"), At(40, 44), kRecDeclaration | kRecPublic, shape);
  draw->AddParameter(Param("how", 45, "string"));
  shape->AddMember(draw);
  shape->AddMember(Object("size", 50, "", kRecProtected));

  SubprogramSymbol* main_proc = new SubprogramSymbol(Id("main"), At(200, 204), kRecBody, unit);
  main_proc->SetEndStart(200);
  main_proc->SetEndEnd(260);
  unit->AddMember(main_proc);
  NameRef* call = Dotted({"Shape", "draw"}, 210, main_proc, kTargetFunction);
  // The two actual arguments are written as given, with no names and their own types, because no
  // formal profile is matched.
  call->LastSelector()->AddParameter(Param(nullptr, 222, "int"));
  call->LastSelector()->AddParameter(Param(nullptr, 224, "int"));
  main_proc->AddMember(call);

  Served served = ServeOnce([&] { unit->Emit(); });
  ASSERT_TRUE(served.ok);
  EXPECT_EQ(served.stream,
            (Lines{
                "class-begin kind=class name=\"Shape\" pos=5..9",
                "super name=\"Base1\" vis=public",
                "super name=\"::geo::Base2\" vis=public",
                "method-decl name=\"draw\" pos=40..43 params=(\"how\" \"string\") ret=\"\" vis=public",
                "instvar name=\"size\" pos=50..53 type=\"(NoIdent)\" vis=protected",
                "class-end pos=100..100",
                "function name=\"main\" pos=200..203 ret=\"\" second=200..259",
            }));
  // The begin of a reference is relative to the start of the function that makes it: main starts
  // at 200, so its call is written as an offset of 16.
  EXPECT_EQ(served.ref, (Lines{
                            "ref-header version=\"V0.31\"",
                            "index count=3",
                            "index-name \"main\"",
                            "index-name \"draw\"",
                            "index-name \"::Shape\"",
                            "entry function name=\"main\" begin=200 vis=0",
                            "member method-decl name=\"draw\" begin=16 vis=0 class=\"::Shape\" "
                            "params=(\"(NoIdent)\" \"int\", \"(NoIdent)\" \"int\")",
                            "end",
                        }));
  // The test owns the whole unit and deletes it after checking both outputs.
  delete unit;
}

}  // namespace

// Uses of names end to end: statements parsed by a real quarn_fortran, the
// request's cross-reference file decoded by the protocol test client. Each
// case is a small subroutine S; the members of S's entry are compared in the
// order the parse records them, in free form and in fixed form.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fortran_server_fixture.h"
#include "protoclient/protoclient.h"
#include "protoclient/server_process.h"

namespace {

using fortrantest::FortranServer;
using fortrantest::ParseMessages;
using protoclient::Exchange;
using protoclient::JoinLines;
using protoclient::Off;

// The members of the cross-reference file's entries.
std::vector<std::string> Members(const std::vector<std::string>& refs) {
  std::vector<std::string> out;
  for (const std::string& line : refs) {
    if (line.rfind("member ", 0) == 0) out.push_back(line);
  }
  return out;
}

struct Parsed {
  Exchange exchange;
  std::vector<std::string> members;
};

// Parses the text as the file, with -E and the server's directory as the
// generate directory.
Parsed ParseWithRefs(FortranServer& server, const std::string& file, const std::string& text) {
  protoclient::Request request;
  request.generate_dir = server.dir();
  request.options = "-E";
  request.include = true;
  request.file_name = server.WriteFile(file, text);
  Parsed parsed;
  parsed.exchange = server.Run(request);
  parsed.members = Members(protoclient::DecodeRefFile(protoclient::RefFilePath(server.dir(), file)));
  return parsed;
}

// One expected member: "kind name" at the nth occurrence of the word (the
// name less its class prefix) in the source.
struct Use {
  const char* kind;  // "variable", "function", "enum" (a label), "macro" (a statement function)
  std::string name;  // as in the file: "lv A", "da K", "S:10", "F"
  std::string word;  // what the source holds at the use
  int nth;
  int vis;  // 1 read or named, 2 written
  const char* type = nullptr;  // a component's derived type
};

// Members are placed relative to their unit's name (S).
std::string MemberLine(const std::string& source, const Use& use) {
  int begin = Off(source, use.word, use.nth) - Off(source, "S\n");
  return std::string("member ") + use.kind + " name=\"" + use.name + "\" begin=" + std::to_string(begin) +
         " vis=" + std::to_string(use.vis) + (use.type == nullptr ? "" : std::string(" class=\"") + use.type + "\"");
}

Use Read(const std::string& name, const std::string& word, int nth = 1) { return {"variable", name, word, nth, 1}; }
Use Written(const std::string& name, const std::string& word, int nth = 1) { return {"variable", name, word, nth, 2}; }
Use Label(const std::string& label, int nth) { return {"enum", "S:" + label, label, nth, 1}; }
Use Function(const std::string& name, const std::string& word, int nth = 1) { return {"function", name, word, nth, 1}; }

struct Case {
  const char* what;
  std::vector<std::string> lines;  // the statements of subroutine S, one a line
  std::vector<Use> uses;
  const char* message = nullptr;  // an Error expected at the statement (its text)
};

// One statement of each kind that uses names: what it reads, what it
// writes, which labels it names.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"array element assigned", {"DIMENSION A(10)", "A(I) = 0"}, {Read("lv I", "I)"), Written("lv A", "A(I)")}},
      {"name(...) = without an array is a statement function",
       {"A(I) = 0", "X = A(2)"},
       {Read("lv I", "I)"), Written("lv X", "X ="), {"macro", "S:A", "A(2)", 1, 1}}},
      {"assignment reads its expression, then writes",
       {"A = B + F(C)"},
       {Read("lv B", "B +"), Read("lv C", "C)"), Written("lv A", "A ="), Function("F", "F(")}},
      {"component and substring targets are written",
       {"TYPE(T) A(2)", "CHARACTER*8 C(2)", "A(I)%B = 0", "C(1)(1:3) = ''"},
       {Read("lv I", "I)%"), Written("lv A", "A(I)%"), {"instvar", "B", "B =", 1, 2, "T"}, Written("lv C", "C(1)(")}},
      {"READ names its format and ERR and END labels and writes its item",
       {"READ (5, 100, ERR=200, END=300) X"},
       {Label("100", 1), Label("200", 1), Label("300", 1), Written("lv X", "X")}},
      {"ERR= with a variable reads it and names no label",
       {"READ (5, 100, ERR=LAB) X"},
       {Label("100", 1), Read("lv LAB", "LAB"), Written("lv X", "X\n")}},
      {"READ's short format names no label", {"READ 100, X"}, {Written("lv X", "X")}},
      {"PRINT's format is a label", {"PRINT 100, X"}, {Label("100", 1), Read("lv X", "X")}},
      {"computed GO TO names its labels after its expression",
       {"GO TO (10, 20, 30), K"},
       {Read("lv K", "K"), Label("10", 1), Label("20", 1), Label("30", 1)}},
      {"assigned GO TO reads its variable, then names its labels",
       {"ASSIGN 10 TO M", "GO TO M, (10, 20)"},
       {Written("lv M", "M"), Label("10", 1), Read("lv M", "M,"), Label("10", 2), Label("20", 1)}},
      {"arithmetic IF names three labels", {"IF (X) 10, 20, 30"}, {Read("lv X", "X"), Label("10", 1), Label("20", 1), Label("30", 1)}},
      {"DO reads its bounds, writes its variable, names its label",
       {"DO 10 I = 1, N", "10 CONTINUE"},
       {Read("lv N", "N\n"), Written("lv I", "I ="), Label("10", 1)}},
      {"DO WHILE reads its condition and records nothing for WHILE",
       {"DO WHILE (X .GT. 0)", "END DO"},
       {Read("lv X", "X .")}},
      {"DO UNTIL is no DO WHILE", {"DO UNTIL (X)", "END DO"}, {Read("lv X", "X)")}, "WHILE expected"},
      {"an alternate return names its label before the call",
       {"CALL T(*10)"},
       {Label("10", 1), Function("T", "T(")}},
      {"pointer assignment writes its target's pointer",
       {"REAL, POINTER :: P", "REAL, TARGET :: Q", "P => Q"},
       {Read("lv Q", "Q\n", 2), Written("lv P", "P =>")}},
      // B(K) is no array: a function, whose reference is placed last.
      {"input items and implied-DO variables are written",
       {"READ (5, *) (A(J), J = 1, 3)", "WRITE (6, *) (B(K), K = 1, 3)"},
       {Read("lv J", "J)"), Written("lv A", "A("), Written("lv J", "J ="), Read("lv K", "K)"), Written("lv K", "K ="),
        Function("B", "B(")}},
      {"EQUIVALENCE reads; DATA writes its objects and reads its other names",
       {"PARAMETER (M = 2)", "EQUIVALENCE (U, V)", "DATA W, (Y(J), J = 1, 2) / M * 1.0, 3*M /"},
       {Read("lv U", "U,"), Read("lv V", "V)"), Written("lv W", "W,"), Read("lv J", "J)"), Written("lv Y", "Y("),
        Read("lv J", "J ="), Read("pa M", "M *"), Read("pa M", "M /")}},
      {"specifiers that receive a value are written, the others read",
       {"OPEN (10, FILE=FN, IOSTAT=IS, IOMSG=MSG)", "READ (10, *, IOSTAT=IS, SIZE=NS, ADVANCE=AD) X",
        "CLOSE (10, STATUS=ST, IOSTAT=IS)"},
       {Read("lv FN", "FN"), Written("lv IS", "IS,"), Written("lv MSG", "MSG)"), Written("lv IS", "IS,", 2),
        Written("lv NS", "NS"), Read("lv AD", "AD)"), Written("lv X", "X\n"), Read("lv ST", "ST,"),
        Written("lv IS", "IS)")}},
      {"INQUIRE's results are written, its unit and file read",
       {"INQUIRE (UNIT=U, EXIST=EX, OPENED=OP, NUMBER=NUM)", "INQUIRE (FILE=FN, NAME=NM)", "INQUIRE (IOLENGTH=IL) X"},
       {Read("lv U", "U,"), Written("lv EX", "EX,"), Written("lv OP", "OP,"), Written("lv NUM", "NUM)"),
        Read("lv FN", "FN,"), Written("lv NM", "NM)"), Written("lv IL", "IL)"), Read("lv X", "X\n")}},
      // LS(2)(1:4) is decided with the unit's other name(...) forms, last.
      {"a WRITE writes its internal file; a unit number is read, and so is a READ's internal file",
       {"CHARACTER*8 L, LS(2)", "WRITE (L, *) X", "WRITE (UNIT=LS(2)(1:4), FMT=*) Y", "WRITE (U, *) L",
        "READ (L, *) Z"},
       {Written("lv L", "L, *) X"), Read("lv X", "X\n"), Read("lv Y", "Y\n"), Read("lv U", "U, *)"),
        Read("lv L", "L\n"), Read("lv L", "L, *) Z"), Written("lv Z", "Z\n"), Written("lv LS", "LS(2)(")}},
  };
  return cases;
}

std::string SourceOf(const Case& c, const std::string& pad) {
  std::string text = pad + "SUBROUTINE S\n";
  for (const std::string& line : c.lines) {
    bool labelled = line[0] >= '0' && line[0] <= '9';
    if (labelled && !pad.empty()) {
      // The label in the label field of a fixed-form line.
      size_t blank = line.find(' ');
      text += line.substr(0, blank) + std::string(pad.size() - blank, ' ') + line.substr(blank + 1) + "\n";
    } else {
      text += pad + line + "\n";
    }
  }
  return text + pad + "END\n";
}

TEST(FortranReferences, StatementsRecordTheirUses) {
  for (const std::string form : {"-free", "-fixed"}) {
    SCOPED_TRACE(form);
    FortranServer server(form);
    const std::string pad = form == "-free" ? "" : "      ";
    for (const Case& c : Cases()) {
      SCOPED_TRACE(c.what);
      std::string source = SourceOf(c, pad);
      Parsed parsed = ParseWithRefs(server, "s.f", source);
      std::vector<std::string> want;
      for (const Use& use : c.uses) want.push_back(MemberLine(source, use));
      EXPECT_EQ(parsed.members, want) << source;
      // The same request again gives the same file.
      EXPECT_EQ(ParseWithRefs(server, "s.f", source).members, parsed.members);
      std::vector<std::string> messages = ParseMessages(parsed.exchange);
      if (c.message == nullptr) {
        EXPECT_TRUE(messages.empty()) << JoinLines(messages);
      } else {
        ASSERT_EQ(messages.size(), 1u) << JoinLines(messages);
        EXPECT_NE(messages[0].find(std::string("Error       ") + c.message), std::string::npos) << messages[0];
      }
    }
  }
}

// Fixed form reads REAL FUNCTION F(X) as REAL FUNCTIONF(X), whose list is
// read as an array spec (X a read bound) until the statement turns out to be
// the FUNCTION statement: the dummies are then no reads, whether the
// function stands alone or inside a host, and both forms give one file.
TEST(FortranReferences, TypedFunctionDummiesAreNoReads) {
  const std::string source =
      "      SUBROUTINE H\n      CONTAINS\n      REAL FUNCTION F(X, Y)\n      F = X + Y\n      END FUNCTION\n"
      "      END\n      INTEGER FUNCTION G(N)\n      G = N\n      END\n";
  FortranServer fixed_form("-fixed");
  FortranServer free_form("-free");
  Parsed fixed_parse = ParseWithRefs(fixed_form, "f.f", source);
  Parsed free_parse = ParseWithRefs(free_form, "f.f", source);
  // Relative to F and G, each reference's own.
  const std::vector<std::string> want = {
      "member variable name=\"da X\" begin=" + std::to_string(Off(source, "X +") - Off(source, "F(")) + " vis=1",
      "member variable name=\"da Y\" begin=" + std::to_string(Off(source, "Y\n") - Off(source, "F(")) + " vis=1",
      "member variable name=\"rv F\" begin=" + std::to_string(Off(source, "F =") - Off(source, "F(")) + " vis=2",
      "member variable name=\"da N\" begin=" + std::to_string(Off(source, "= N") + 2 - Off(source, "G(")) + " vis=1",
      "member variable name=\"rv G\" begin=" + std::to_string(Off(source, "G =") - Off(source, "G(")) + " vis=2"};
  EXPECT_EQ(fixed_parse.members, want);
  EXPECT_EQ(free_parse.members, want);
}

// The entries and members of the cross-reference file, without offsets.
std::vector<std::string> Outline(FortranServer& server, const std::string& file, const std::string& text) {
  protoclient::Request request;
  request.generate_dir = server.dir();
  request.options = "-E";
  request.include = true;
  request.file_name = server.WriteFile(file, text);
  Exchange ex = server.Run(request);
  EXPECT_TRUE(ParseMessages(ex).empty()) << JoinLines(ex.messages);
  std::vector<std::string> out;
  for (std::string line : protoclient::DecodeRefFile(protoclient::RefFilePath(server.dir(), file))) {
    if (line.rfind("entry ", 0) != 0 && line.rfind("member ", 0) != 0) continue;
    size_t begin = line.find(" begin=");
    if (begin != std::string::npos) line.erase(begin, line.find(' ', begin + 1) - begin);
    out.push_back(line);
  }
  return out;
}

// The source in the form: free as written, fixed with each statement from
// column 7 and a leading label in the label field.
std::string InForm(const std::string& form, const std::string& free_source) {
  if (form == "-free") return free_source;
  std::string fixed;
  size_t start = 0;
  for (size_t end; (end = free_source.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = free_source.substr(start, end - start + 1);
    size_t label = line[0] >= '0' && line[0] <= '9' ? line.find(' ') + 1 : 0;
    fixed += line.substr(0, label) + std::string(6 - label, ' ') + line.substr(label);
  }
  return fixed;
}

struct OutlineCase {
  const char* what;
  std::string source;  // free form
  std::vector<std::string> outline;
};

void ExpectOutlines(const std::vector<OutlineCase>& cases) {
  for (const std::string form : {"-free", "-fixed"}) {
    SCOPED_TRACE(form);
    FortranServer server(form);
    for (const OutlineCase& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(Outline(server, "o.f", InForm(form, c.source)), c.outline) << InForm(form, c.source);
    }
  }
}

// A name is sent as a member of a used module only when that module
// declares it, or when a used module is not in the file (which may declare
// it there); a module of the file that does not declare it leaves the name
// a local, in a unit and in its internal procedures alike.
TEST(FortranReferences, NamesOfUsedModules) {
  ExpectOutlines({
      {"a module of the file declares one of two names",
       "MODULE M1\nREAL A\nEND MODULE\nSUBROUTINE S\nUSE M1\nX = A\nEND\n",
       {"entry function name=\"S\" vis=0", "member class name=\"M1\" vis=3",
        "member instvar name=\"A\" vis=1 class=\"M1\"", "member variable name=\"lv X\" vis=2"}},
      {"a module of another file may declare what the file's module does not",
       "MODULE M1\nREAL A\nEND MODULE\nSUBROUTINE T\nUSE M2\nUSE M1\nY = A + Z\nEND\n",
       {"entry function name=\"T\" vis=0", "member class name=\"M2\" vis=3", "member class name=\"M1\" vis=3",
        "member instvar name=\"A\" vis=1 class=\"M1\"", "member instvar name=\"Z\" vis=1 class=\"M2\"",
        "member instvar name=\"Y\" vis=2 class=\"M2\""}},
      {"the host's USE",
       "MODULE M1\nREAL A\nEND MODULE\nSUBROUTINE H\nUSE M1\nCONTAINS\nSUBROUTINE C\nW = A\nEND SUBROUTINE\nEND\n",
       {"entry function name=\"H\" vis=0", "member class name=\"M1\" vis=3", "entry function name=\"C\" vis=0",
        "member instvar name=\"A\" vis=1 class=\"M1\"", "member variable name=\"lv W\" vis=2"}},
  });
}

// A CALL is sent with the module of the procedure that the unit sees
// through its USEs, as deep as modules use modules, under a local name of
// a rename, limited by ONLY, through modules that use each other. A name
// that no used module makes visible is an intrinsic's (sent with "if "),
// unless a module declares it EXTERNAL or as a generic interface, or it is
// a plain name.
TEST(FortranReferences, CallsFindTheirProcedureThroughUsedModules) {
  const std::string chain =
      "MODULE C\nCONTAINS\nSUBROUTINE DEEP\nEND SUBROUTINE\nSUBROUTINE MVBITS\nEND SUBROUTINE\n"
      "SUBROUTINE OTHER\nEND SUBROUTINE\nEND MODULE\nMODULE B\nUSE C, MID => DEEP\nEND MODULE\n"
      "MODULE A\nUSE B, TOP => MID\nEND MODULE\n";
  ExpectOutlines({
      {"a rename at each step, an intrinsic's name declared down the chain", chain +
       "SUBROUTINE S\nUSE A\nCALL TOP\nCALL MVBITS\nCALL NOWHERE\nCALL RANDOM_SEED\nEND\n",
       {"entry function name=\"S\" vis=0", "member class name=\"A\" vis=3",
        "member method-impl name=\"TOP\" vis=1 class=\"C\"", "member method-impl name=\"MVBITS\" vis=1 class=\"C\"",
        "member function name=\"NOWHERE\" vis=1", "member function name=\"if RANDOM_SEED\" vis=1"}},
      {"ONLY", chain + "SUBROUTINE T\nUSE C, ONLY: DEEP\nCALL DEEP\nCALL OTHER\nCALL MVBITS\nEND\n",
       {"entry function name=\"T\" vis=0", "member class name=\"C\" vis=3",
        "member method-impl name=\"DEEP\" vis=1 class=\"C\"", "member function name=\"OTHER\" vis=1",
        "member function name=\"if MVBITS\" vis=1"}},
      {"modules that use each other, EXTERNAL and a generic interface in a module",
       "MODULE P\nUSE Q\nCONTAINS\nSUBROUTINE INP\nEND SUBROUTINE\nEND MODULE\n"
       "MODULE Q\nUSE P\nEXTERNAL RANDOM_SEED\nINTERFACE SYSTEM_CLOCK\nSUBROUTINE CLOCK1(I)\nEND SUBROUTINE\n"
       "END INTERFACE\nEND MODULE\n"
       "SUBROUTINE U\nUSE P\nCALL INP\nCALL RANDOM_SEED\nCALL SYSTEM_CLOCK(I)\nCALL DATE_AND_TIME\n"
       "CALL NOWHERE\nCALL EXT\nEND\nSUBROUTINE EXT\nEND\n",
       {"entry function name=\"U\" vis=0", "member class name=\"P\" vis=3",
        "member method-impl name=\"INP\" vis=1 class=\"P\"", "member function name=\"RANDOM_SEED\" vis=1",
        "member variable name=\"lv I\" vis=1", "member function name=\"SYSTEM_CLOCK\" vis=1",
        "member function name=\"if DATE_AND_TIME\" vis=1", "member function name=\"NOWHERE\" vis=1",
        "member function name=\"EXT\" vis=1"}},
  });
}

// What an unnamed main program uses before its CONTAINS is its own (and a
// main program sends no references), whatever its first statement and
// whatever unit it contains; a typed FUNCTION statement's selector still
// belongs to the function.
TEST(FortranReferences, UnnamedMainProgramKeepsItsReferences) {
  const std::string function = "CONTAINS\nFUNCTION F(A)\nF = A + Y\nEND FUNCTION\nEND\n";
  const std::vector<std::string> outline = {"entry function name=\"F\" vis=0 params=(\"A\" \"REAL\") ret=\"REAL\"",
                                            "member variable name=\"da A\" vis=1",
                                            "member variable name=\"lv Y\" vis=1",
                                            "member variable name=\"rv F\" vis=2"};
  ExpectOutlines({
      {"assignments", "X = 1\nY = F(X)\n" + function, outline},
      {"a call", "CALL P(X, Y)\n" + function, outline},
      {"output", "PRINT *, X, Y\n" + function, outline},
      {"a label", "10 X = Y\n" + function, outline},
      {"a subroutine contained", "X = 1\nCONTAINS\nSUBROUTINE S\nY = X\nEND SUBROUTINE\nEND\n",
       {"entry function name=\"S\" vis=0", "member variable name=\"lv X\" vis=1",
        "member variable name=\"lv Y\" vis=2"}},
      {"a typed FUNCTION statement's selector", "INTEGER(KIND=K) FUNCTION G()\nG = 1\nEND\n",
       {"entry function name=\"G\" vis=0 ret=\"INTEGER(KIND=K)\"", "member variable name=\"lv K\" vis=1",
        "member variable name=\"rv G\" vis=2"}},
  });
}

// name(...) of a CHARACTER name is a substring unless the name is a
// procedure: declared EXTERNAL, described by an interface body, called with
// no arguments, or a scalar whose list holds no range (a substring has one),
// on either side of an assignment.
TEST(FortranReferences, CharacterFunctionsAreCalled) {
  ExpectOutlines({
      {"dummy procedures and a substring",
       "SUBROUTINE S(P, Q, R)\nCHARACTER(LEN=5) P, Q, C\nEXTERNAL Q\nINTERFACE\n"
       "CHARACTER(LEN=5) FUNCTION R(I)\nINTEGER I\nEND FUNCTION\nEND INTERFACE\n"
       "C = P()\nC = Q(1)\nC = R(2)\nC = C(1:2)\nEND\n",
       {"entry function name=\"S\" vis=0 params=(\"P\" \"CHARACTER(LEN=5)\", \"Q\" \"CHARACTER(LEN=5)\", "
        "\"R\" \"CHARACTER(LEN=5)\")",
        "member variable name=\"lv C\" vis=2", "member variable name=\"lv C\" vis=2",
        "member variable name=\"lv C\" vis=2", "member variable name=\"lv C\" vis=2",
        "member function name=\"P\" vis=1", "member function name=\"Q\" vis=1", "member function name=\"R\" vis=1",
        "member variable name=\"lv C\" vis=1"}},
      // G(N) and F(2) cannot be substrings (no range): G is a dummy
      // function, F an external one.
      {"a scalar CHARACTER name with a list without a range",
       "SUBROUTINE S(G, H, A)\nCHARACTER(*) G, H, A(3)\nCHARACTER(LEN=8) C, F\nC = G(N)\nC = F(2)\n"
       "C = H(1:N)\nC = H(:3)\nC = A(2)\nC = C(N:)\nEND\n",
       {"entry function name=\"S\" vis=0 params=(\"G\" \"CHARACTER(*)\", \"H\" \"CHARACTER(*)\", "
        "\"A\" \"CHARACTER(*)(:)\")",
        "member variable name=\"lv N\" vis=1", "member variable name=\"lv C\" vis=2",
        "member variable name=\"lv C\" vis=2", "member variable name=\"lv N\" vis=1",
        "member variable name=\"lv C\" vis=2", "member variable name=\"lv C\" vis=2",
        "member variable name=\"lv C\" vis=2", "member variable name=\"lv N\" vis=1",
        "member variable name=\"lv C\" vis=2", "member function name=\"G\" vis=1",
        "member function name=\"F\" vis=1", "member variable name=\"da H\" vis=1",
        "member variable name=\"da H\" vis=1", "member variable name=\"da A\" vis=1",
        "member variable name=\"lv C\" vis=1"}},
      // Likewise CF(I) = defines a statement function, which CF(1) calls;
      // D(1:2) = assigns a substring (decided with the unit's other
      // name(...) = forms, last).
      {"a CHARACTER statement function",
       "SUBROUTINE S\nCHARACTER*4 C, CF, D\nCF(I) = 'AB'\nD(1:2) = 'X'\nC = CF(1) // D\nEND\n",
       {"entry function name=\"S\" vis=0", "member variable name=\"lv I\" vis=1",
        "member variable name=\"lv D\" vis=1", "member variable name=\"lv C\" vis=2",
        "member variable name=\"lv D\" vis=2", "member macro name=\"S:CF\" vis=1"}},
  });
}

// A WRITE writes its unit when that is CHARACTER: so the result of a
// function whose FUNCTION statement declares it CHARACTER, under the
// function's name or its RESULT name; an INTEGER result is a unit number.
TEST(FortranReferences, WriteIntoCharacterFunctionResult) {
  ExpectOutlines({
      {"CHARACTER*8 FUNCTION", "CHARACTER*8 FUNCTION L(X)\nWRITE (L, '(F8.3)') X\nEND\n",
       {"entry function name=\"L\" vis=0 params=(\"X\" \"REAL\") ret=\"CHARACTER*8\"",
        "member variable name=\"rv L\" vis=2", "member variable name=\"da X\" vis=1"}},
      {"a RESULT name", "CHARACTER(LEN=8) FUNCTION M(X) RESULT(R)\nWRITE (UNIT=R, FMT=*) X\nEND\n",
       {"entry function name=\"M\" vis=0 params=(\"X\" \"REAL\") ret=\"CHARACTER(LEN=8)\"",
        "member variable name=\"rv R\" vis=2", "member variable name=\"da X\" vis=1"}},
      {"a labelled FORMAT and no dummies", "CHARACTER FUNCTION T()\n10 FORMAT ('Q')\nWRITE (T, 10)\nEND\n",
       {"entry function name=\"T\" vis=0 ret=\"CHARACTER\"", "member variable name=\"rv T\" vis=2",
        "member enum name=\"T:10\" vis=1"}},
      {"an INTEGER result", "INTEGER FUNCTION K(U)\nWRITE (K, *) U\nK = 1\nEND\n",
       {"entry function name=\"K\" vis=0 params=(\"U\" \"REAL\") ret=\"INTEGER\"",
        "member variable name=\"rv K\" vis=1", "member variable name=\"da U\" vis=1",
        "member variable name=\"rv K\" vis=2"}},
  });
}

// The dummies of an ENTRY statement are named as dummies wherever the unit
// uses them, but the unit's parameters are its own: an entry's dummies,
// typed or not, the unit's own repeated, an alternate return, are none of
// them.
TEST(FortranReferences, EntryDummiesAreDummiesOfTheUnit) {
  ExpectOutlines({
      {"a subroutine",
       "SUBROUTINE T(A)\nREAL B\nX = A\nENTRY E(B, C, A)\nY = C + B\nENTRY E2\nENTRY E3(K, *)\nEND\n",
       {"entry function name=\"T\" vis=0 params=(\"A\" \"REAL\")",
        "member variable name=\"da A\" vis=1", "member variable name=\"lv X\" vis=2",
        "member variable name=\"da C\" vis=1", "member variable name=\"da B\" vis=1",
        "member variable name=\"lv Y\" vis=2"}},
      {"a module function with a derived-type dummy",
       "MODULE M\nTYPE T1\nINTEGER I\nEND TYPE\nCONTAINS\nFUNCTION F(D1) RESULT(R)\nINTEGER R\n"
       "TYPE(T1) D1, D2\nR = D1%I\nRETURN\nENTRY G(D2) RESULT(R)\nR = D2%I\nEND FUNCTION\nEND MODULE\n",
       {"entry method-impl name=\"F\" vis=0 class=\"M\" params=(\"D1\" \"T1\") ret=\"INTEGER\"",
        "member variable name=\"da D1\" vis=1", "member instvar name=\"I\" vis=1 class=\"T1\"",
        "member variable name=\"rv R\" vis=2", "member variable name=\"da D2\" vis=1",
        "member instvar name=\"I\" vis=1 class=\"T1\"", "member variable name=\"rv R\" vis=2"}},
  });
}

// The texts of integer expressions, as the type texts of a dummy argument
// show them: argument lists are dropped, operators and parentheses kept, and
// long texts come through whole, however their operators nest.
TEST(FortranReferences, IntegerExpressionTexts) {
  std::string sum = "N0";
  for (int i = 1; i < 3000; ++i) sum += "+N" + std::to_string(i);
  std::string arguments = "A0";
  for (int i = 1; i < 2000; ++i) arguments += ", A" + std::to_string(i);
  std::string power = "N0";
  for (int i = 1; i < 2000; ++i) power += "**N" + std::to_string(i);
  const std::string nested = std::string(3000, '(') + "-N" + std::string(3000, ')');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"CHARACTER(LEN=2*N+1)", "CHARACTER(LEN=2*N+1)"},
      {"CHARACTER(LEN=N**2/M-1)", "CHARACTER(LEN=N**2/M-1)"},
      {"CHARACTER(LEN=-(N))", "CHARACTER(LEN=-(N))"},
      {"CHARACTER*(LEN(T))", "CHARACTER*(LEN())"},
      {"CHARACTER(LEN=B(1:2)(1:1))", "CHARACTER(LEN=B()())"},
      {"REAL(KIND=SELECTED_REAL_KIND(15, 307))", "REAL(KIND=SELECTED_REAL_KIND())"},
      {"REAL(P%K)", "REAL(P%K)"},
      {"REAL(F(1)%K%L)", "REAL(F()%K)"},
      {"INTEGER(KIND=4_8)", "INTEGER(KIND=4_8)"},
      {"INTEGER(KIND=4_IK)", "INTEGER(KIND=4_IK)"},
      {"CHARACTER(LEN=" + sum + ")", "CHARACTER(LEN=" + sum + ")"},
      {"CHARACTER(LEN=N+F(" + arguments + "))", "CHARACTER(LEN=N+F())"},
      {"CHARACTER(LEN=" + power + ")", "CHARACTER(LEN=" + power + ")"},
      {"CHARACTER(LEN=" + nested + ")", "CHARACTER(LEN=" + nested + ")"},
      {"CHARACTER(LEN=N*LONGER+M*(K-1)**J**2/NN-(-(+L)))", "CHARACTER(LEN=N*LONGER+M*(K-1)**J**2/NN-(-(+L)))"},
      {"CHARACTER(LEN=N+LONGER*M*K-(A+B)*(C+D))", "CHARACTER(LEN=N+LONGER*M*K-(A+B)*(C+D))"},
      // Names and numbers alone, wrapped, and joined to shorter and longer
      // operands on either side.
      {"CHARACTER(LEN=N)", "CHARACTER(LEN=N)"},
      {"CHARACTER(LEN=((LONGER)))", "CHARACTER(LEN=((LONGER)))"},
      {"CHARACTER(LEN=12345+N-LONGER*7)", "CHARACTER(LEN=12345+N-LONGER*7)"},
      {"CHARACTER(LEN=-N+1)", "CHARACTER(LEN=-N+1)"},
  };
  FortranServer server("-free");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second.substr(0, 60));
    std::string source = "SUBROUTINE S(A)\n" + c.first + " A\nEND\n";
    Exchange ex = server.Parse("t.f90", source);
    std::vector<std::string> functions = protoclient::RecordsOf(ex, "function ");
    ASSERT_EQ(functions.size(), 1u) << JoinLines(ex.lines);
    EXPECT_NE(functions[0].find("params=(\"A\" " + protoclient::Quote(c.second)), std::string::npos)
        << functions[0].substr(0, 200);
    EXPECT_TRUE(ParseMessages(ex).empty()) << JoinLines(ex.messages);
  }
}

}  // namespace

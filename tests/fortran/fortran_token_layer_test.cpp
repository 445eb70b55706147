// What the token layer hands the parser, through the token dump tool's
// -parser mode: keywords split from names statement by statement, FORMAT
// statements as edit descriptors, and the entry points of the parser's
// actions called at the tokens where the parser reduces them.

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fortran_test_util.h"

namespace {

using fortrantest::Dump;
using fortrantest::TempDir;

// One line per statement: each token's name, with "=value" for names and
// numbers; an entry point the tool called is shown as [Entry], a message as
// {text}.
std::string Compact(const std::string& dump) {
  // Walks the tool's output one line at a time; two kinds of line are told apart by their leading
  // blanks, and every other line is read as a token line.
  std::istringstream in(dump);
  std::string line, out;
  while (std::getline(in, line)) {
    // A line with two leading blanks and then a letter is an entry point the tool called, e.g. "
    // ReclassifyAfterCondition" becomes "[ReclassifyAfterCondition] " and stays on the current
    // statement's line; the "no prefix" lines come out the same way. This test must come before
    // the single-blank test below, since both kinds start with a blank. On a line of exactly two
    // blanks, line[2] reads the terminating null, which is no letter.
    if (line.rfind("  ", 0) == 0 && std::isalpha(static_cast<unsigned char>(line[2]))) {
      out += "[" + line.substr(2) + "] ";
      continue;
    }
    // Any other line starting with a blank is a message, e.g. "   0,  0: Information parsing
    // included file: ..." (its third character is a blank, so the test above misses it). The text
    // after the first ": " is kept in braces on a line of its own.
    if (line.rfind(" ", 0) == 0) {
      out += "{" + line.substr(line.find(':') + 2) + "}\n";
      continue;
    }
    // Token lines read "position range level code name [value]", e.g. "1,13 13..18 L0 1 name
    // "MYSUB" text="MY SUB"". The first five fields are split at blanks, and the rest of the line,
    // with its leading blank, becomes the value.
    std::istringstream fields(line);
    std::string pos, range, level, code, name, value;
    fields >> pos >> range >> level >> code >> name;
    std::getline(fields, value);
    size_t text = value.find(" text=");
    // Fixed-form token lines end with a text= field giving the source spelling. Cutting it off
    // keeps only the value, so a name written with blanks compares the same in both forms: the
    // value above becomes ' "MYSUB"'.
    if (text != std::string::npos) value.resize(text);
    std::string token = name;
    // Tokens without a value (keywords, punctuation) are printed by name alone. Otherwise the
    // leading blank is skipped and every double quote is dropped, so ' "MYSUB"' yields
    // "name=MYSUB", " 10" yields "int_constant=10", and a quoted empty string yields
    // "char_constant=".
    if (!value.empty()) {
      std::string v;
      for (char c : value.substr(1)) {
        if (c != '"') v += c;
      }
      token += "=" + v;
    }
    // Only ";" and "_EndOfFile" end an output line. Each statement, with any entry points called
    // inside it, therefore fills one line, and the end of the file gets a line of its own.
    out += token + (name == ";" || name == "_EndOfFile" ? "\n" : " ");
  }
  return out;
}

// One row of the Statements test, checked as its own traced case.
struct LayerCase {
  // Shown by SCOPED_TRACE when the row fails, and used as the base name of the file written for
  // the row.
  const char* name;
  // Either "fixed" or "free". It is passed to the tool as its form option and, through its second
  // letter, also picks the file extension.
  const char* form;
  // Options added after -parser. A "-call" pair names a token as the dump spells it and the entry
  // point to call after it. A "#n" picks that token's n-th occurrence in the file. In
  // FixedLogicalIf, for example, the third ")" is the inner one of A(I), so only occurrences 1, 2,
  // 4, 5 and 6 are listed, one for each IF condition. Without "#n" the call follows every such
  // token.
  std::vector<std::string> args;
  // Source text written verbatim; fixed-form lines keep their six leading columns.
  std::string source;
  // The Compact form of the tool's output, one statement per line, ending in "_EndOfFile\n".
  std::string expected;
};

// Statements whose keywords the trial parser and the re-scanner find, in
// both forms (fixed form with its blanks gone, so that every statement's
// first words arrive as one name).
const LayerCase kStatements[] = {
    {"FixedAssignments", "fixed", {},
     "      DO 10 I = 1.5\n"
         "      IF = 1\n"
         "      DO(2) = 3\n"
         "      END = 4\n"
         "      REAL = 5\n"
         "      FORMAT(1) = 2\n"
         "      P => T\n"
         "      F() = 1\n"
         "      F(X) = 1\n"
         "   10 X(I)%Y = Z\n"
         "      A(1:2)(1:3) = ''\n"
         "      S = (/ (I, I = 1, 3) /)\n",
     "name=DO10I = real_constant=1.5 ;\n"
         "name=IF = int_constant=1 ;\n"
         "name=DO ( int_constant=2 ) = int_constant=3 ;\n"
         "name=END = int_constant=4 ;\n"
         "name=REAL = int_constant=5 ;\n"
         "name=FORMAT ( int_constant=1 ) = int_constant=2 ;\n"
         "name=P => name=T ;\n"
         "name=F ( ) = int_constant=1 ;\n"
         "name=F ( name=X ) = int_constant=1 ;\n"
         "int_constant=10 name=X ( name=I ) % name=Y = name=Z ;\n"
         "name=A ( int_constant=1 : int_constant=2 ) ( int_constant=1 : int_constant=3 ) = char_constant= ;\n"
         "name=S = (/ ( name=I , name=I = int_constant=1 , int_constant=3 ) /) ;\n"
         "_EndOfFile\n"},
    {"FreeAssignments", "free", {},
     "do = 1.5\n"
         "if = 1\n"
         "do(2) = 3\n"
         "end = 4\n"
         "real = 5\n"
         "format(1) = 2\n"
         "p => t\n"
         "f() = 1\n"
         "10 x(i)%y = z\n"
         "s = (/ (i, j, i = 1, 3), 4 /)\n",
     "name=DO = real_constant=1.5 ;\n"
         "name=IF = int_constant=1 ;\n"
         "name=DO ( int_constant=2 ) = int_constant=3 ;\n"
         "name=END = int_constant=4 ;\n"
         "name=REAL = int_constant=5 ;\n"
         "name=FORMAT ( int_constant=1 ) = int_constant=2 ;\n"
         "name=P => name=T ;\n"
         "name=F ( ) = int_constant=1 ;\n"
         "int_constant=10 name=X ( name=I ) % name=Y = name=Z ;\n"
         "name=S = (/ ( name=I , name=J , name=I = int_constant=1 , int_constant=3 ) , int_constant=4 /) ;\n"
         "_EndOfFile\n"},
    {"FixedKeywords", "fixed", {},
     "      DO 10 I = 1, 5\n"
         "      DO 10, I = 1, 5\n"
         "      OUTER: DO I = 1, N\n"
         "      DO WHILE (X .GT. 0)\n"
         "      GOTO10\n"
         "      GO TO 10\n"
         "      GO TO (10, 20, 30), K\n"
         "      ASSIGN10TOI\n"
         "      CALL SUB\n"
         "      INTEGER X, Y\n"
         "      DOUBLEPRECISIONX\n"
         "      ELSE\n"
         "      ENDIF\n"
         "      END IF\n"
         "      END SUBROUTINE S\n"
         "      BLOCKDATA\n"
         "      END BLOCK DATA X\n"
         "      END DO\n"
         "      ENDDO\n"
         "      END FILE 10\n"
         "      ENDFILE 10\n"
         "   20 END\n",
     "DO int_constant=10 name=I = int_constant=1 , int_constant=5 ;\n"
         "DO int_constant=10 , name=I = int_constant=1 , int_constant=5 ;\n"
         "name=OUTER : DO name=I = int_constant=1 , name=N ;\n"
         "DO name=WHILE ( name=X .GT. int_constant=0 ) ;\n"
         "GO TO int_constant=10 ;\n"
         "GO TO int_constant=10 ;\n"
         "GO TO ( int_constant=10 , int_constant=20 , int_constant=30 ) , name=K ;\n"
         "ASSIGN int_constant=10 TO name=I ;\n"
         "CALL name=SUB ;\n"
         "INTEGER name=X , name=Y ;\n"
         "DOUBLE PRECISION name=X ;\n"
         "ELSE ;\n"
         "END IF ;\n"
         "END IF ;\n"
         "END SUBROUTINE name=S ;\n"
         "BLOCK DATA ;\n"
         "END BLOCK DATA name=X ;\n"
         "END_ DO ;\n"
         "END_ DO ;\n"
         "END_ FILE int_constant=10 ;\n"
         "END_ FILE int_constant=10 ;\n"
         "int_constant=20 END ;\n"
         "_EndOfFile\n"},
    {"FreeKeywords", "free", {},
     "do 10 i = 1, 5\n"
         "do i = 1, n\n"
         "do while (x > 0)\n"
         "outer: do i = 1, n\n"
         "goto 10\n"
         "go to 10\n"
         "goto10\n"
         "go to (10, 20, 30), k\n"
         "assign 10 to i\n"
         "call sub\n"
         "integer x, y\n"
         "double precision x\n"
         "else\n"
         "endif\n"
         "end if\n"
         "end subroutine s\n"
         "endfunction f\n"
         "block data\n"
         "blockdata\n"
         "end block data x\n"
         "end do\n"
         "enddo\n"
         "end file 10\n"
         "endfile 10\n"
         "20 end\n",
     "DO int_constant=10 name=I = int_constant=1 , int_constant=5 ;\n"
         "DO name=I = int_constant=1 , name=N ;\n"
         "DO name=WHILE ( name=X .GT. int_constant=0 ) ;\n"
         "name=OUTER : DO name=I = int_constant=1 , name=N ;\n"
         "GO TO int_constant=10 ;\n"
         "GO TO int_constant=10 ;\n"
         "GO TO int_constant=10 ;\n"
         "GO TO ( int_constant=10 , int_constant=20 , int_constant=30 ) , name=K ;\n"
         "ASSIGN int_constant=10 TO name=I ;\n"
         "CALL name=SUB ;\n"
         "INTEGER name=X , name=Y ;\n"
         "DOUBLE PRECISION name=X ;\n"
         "ELSE ;\n"
         "END IF ;\n"
         "END IF ;\n"
         "END SUBROUTINE name=S ;\n"
         "END FUNCTION name=F ;\n"
         "BLOCK DATA ;\n"
         "BLOCK DATA ;\n"
         "END BLOCK DATA name=X ;\n"
         "END_ DO ;\n"
         "END_ DO ;\n"
         "END_ FILE int_constant=10 ;\n"
         "END_ FILE int_constant=10 ;\n"
         "int_constant=20 END ;\n"
         "_EndOfFile\n"},
    {"FixedFormat", "fixed", {},
     "   10 FORMAT (I5, F10.2, 3HABC, 1PE12.4, 2X, A)\n"
         "      FORMAT(I5//E12.4E2)\n"
         "   20 FORMAT(1X, A 10, 'T', L2)\n",
     "int_constant=10 FORMAT ( I int_constant=5 , F int_constant=10 . int_constant=2 , char_constant=ABC , int_constant=1 P E int_constant=12 . int_constant=4 , int_constant=2 X , A ) ;\n"
         "FORMAT ( I int_constant=5 / / E int_constant=12 . int_constant=4 E int_constant=2 ) ;\n"
         "int_constant=20 FORMAT ( int_constant=1 X , A int_constant=10 , char_constant=T , L int_constant=2 ) ;\n"
         "_EndOfFile\n"},
    {"FreeFormat", "free", {},
     "10 format (i5, f10.2, 3habc, 1pe12.4, 2x, a)\n"
         "format(i5//e12.4e2, d9.2)\n",
     "int_constant=10 FORMAT ( I int_constant=5 , F int_constant=10 . int_constant=2 , char_constant=abc , int_constant=1 P E int_constant=12 . int_constant=4 , int_constant=2 X , A ) ;\n"
         "FORMAT ( I int_constant=5 / / E int_constant=12 . int_constant=4 E int_constant=2 , D int_constant=9 . int_constant=2 ) ;\n"
         "_EndOfFile\n"},
    {"FixedFunctionPrefix", "fixed", {"-call", "name=SplitFunctionPrefix"},
     "      INTEGER FUNCTION F(X)\n"
         "      REAL*8 FUNCTION G(X)\n"
         "      INTEGER RECURSIVE FUNCTION H(X)\n"
         "      RECURSIVE INTEGER FUNCTION K(X)\n"
         "      CHARACTER*(*) FUNCTION C(X)\n"
         "      CHARACTER(LEN=N) FUNCTION D()\n"
         "      REAL(DP) FUNCTION E(X)\n"
         "      DOUBLE PRECISION FUNCTION P(X)\n"
         "      LOGICAL FUNC(X)\n",
     "INTEGER name=FUNCTIONF [SplitFunctionPrefix] name=F ( name=X [SplitFunctionPrefix] [no prefix] ) ;\n"
         "REAL * int_constant=8 name=FUNCTIONG [SplitFunctionPrefix] name=G ( name=X [SplitFunctionPrefix] [no prefix] ) ;\n"
         "INTEGER name=RECURSIVEFUNCTIONH [SplitFunctionPrefix] name=H ( name=X [SplitFunctionPrefix] [no prefix] ) ;\n"
         "RECURSIVE INTEGER name=FUNCTIONK [SplitFunctionPrefix] name=K ( name=X [SplitFunctionPrefix] [no prefix] ) ;\n"
         "CHARACTER * ( * ) name=FUNCTIONC [SplitFunctionPrefix] name=C ( name=X [SplitFunctionPrefix] [no prefix] ) ;\n"
         "CHARACTER ( name=LEN [SplitFunctionPrefix] [no prefix] = name=N [SplitFunctionPrefix] [no prefix] ) name=FUNCTIOND [SplitFunctionPrefix] name=D ( ) ;\n"
         "REAL ( name=DP [SplitFunctionPrefix] [no prefix] ) name=FUNCTIONE [SplitFunctionPrefix] name=E ( name=X [SplitFunctionPrefix] [no prefix] ) ;\n"
         "DOUBLE PRECISION name=FUNCTIONP [SplitFunctionPrefix] name=P ( name=X [SplitFunctionPrefix] [no prefix] ) ;\n"
         "LOGICAL name=FUNC [SplitFunctionPrefix] [no prefix] ( name=X [SplitFunctionPrefix] [no prefix] ) ;\n"
         "_EndOfFile\n"},
    {"FreeFunctionPrefix", "free", {"-call", "name=SplitFunctionPrefix"},
     "integer function f(x)\n"
         "integer functionf(x)\n"
         "real(dp) function e(x)\n"
         "recursive integer function k(x)\n"
         "integer recursivefunctionh(x)\n"
         "character(len=n) function g()\n",
     "INTEGER name=FUNCTION [SplitFunctionPrefix] [no prefix] name=F [SplitFunctionPrefix] [no prefix] ( name=X [SplitFunctionPrefix] [no prefix] ) ;\n"
         "INTEGER name=FUNCTIONF [SplitFunctionPrefix] name=F ( name=X [SplitFunctionPrefix] [no prefix] ) ;\n"
         "REAL ( name=DP [SplitFunctionPrefix] [no prefix] ) name=FUNCTION [SplitFunctionPrefix] [no prefix] name=E [SplitFunctionPrefix] [no prefix] ( name=X [SplitFunctionPrefix] [no prefix] ) ;\n"
         "RECURSIVE INTEGER name=FUNCTION [SplitFunctionPrefix] [no prefix] name=K [SplitFunctionPrefix] [no prefix] ( name=X [SplitFunctionPrefix] [no prefix] ) ;\n"
         "INTEGER name=RECURSIVEFUNCTIONH [SplitFunctionPrefix] name=H ( name=X [SplitFunctionPrefix] [no prefix] ) ;\n"
         "CHARACTER ( name=LEN [SplitFunctionPrefix] [no prefix] = name=N [SplitFunctionPrefix] [no prefix] ) name=FUNCTION [SplitFunctionPrefix] [no prefix] name=G [SplitFunctionPrefix] [no prefix] ( ) ;\n"
         "_EndOfFile\n"},
    {"FixedLogicalIf", "fixed", {"-call", ")#1=ReclassifyAfterCondition", "-call", ")#2=ReclassifyAfterCondition", "-call", ")#4=ReclassifyAfterCondition", "-call", ")#5=ReclassifyAfterCondition", "-call", ")#6=ReclassifyAfterCondition"},
     "      IF (X .GT. 0) CALL SUB\n"
         "      IF (A) B = 1\n"
         "      IF (A(I)) GOTO10\n"
         "      IF (X) 10, 20, 30\n"
         "      IF (A) THEN\n",
     "IF ( name=X .GT. int_constant=0 ) [ReclassifyAfterCondition] CALL name=SUB ;\n"
         "IF ( name=A ) [ReclassifyAfterCondition] name=B = int_constant=1 ;\n"
         "IF ( name=A ( name=I ) ) [ReclassifyAfterCondition] GO TO int_constant=10 ;\n"
         "IF ( name=X ) [ReclassifyAfterCondition] int_constant=10 , int_constant=20 , int_constant=30 ;\n"
         "IF ( name=A ) [ReclassifyAfterCondition] THEN ;\n"
         "_EndOfFile\n"},
    {"FreeLogicalIf", "free", {"-call", ")=ReclassifyAfterCondition"},
     "if (x .gt. 0) call sub\n"
         "if (a) b = 1\n"
         "if (a) then\n",
     "IF ( name=X .GT. int_constant=0 ) [ReclassifyAfterCondition] CALL name=SUB ;\n"
         "IF ( name=A ) [ReclassifyAfterCondition] name=B = int_constant=1 ;\n"
         "IF ( name=A ) [ReclassifyAfterCondition] THEN ;\n"
         "_EndOfFile\n"},
    {"FixedElseIf", "fixed", {"-call", ")=RescanLastName"},
     "      ELSEIF(X)THEN\n"
         "      ELSE IF (Y .EQ. 1) THEN\n",
     "ELSE name=IF ( name=X ) [RescanLastName] THEN ;\n"
         "ELSE name=IF ( name=Y .EQ. int_constant=1 ) [RescanLastName] THEN ;\n"
         "_EndOfFile\n"},
    {"FreeElseIf", "free", {"-call", ")#1=RescanLastName", "-call", ")#2=RescanLastName", "-call", ")#3=EnterStatementState"},
     "else if (x) then\n"
         "elseif (y) then\n"
         "outer: if (x) then\n"
         "end if outer\n",
     "ELSE name=IF ( name=X ) [RescanLastName] THEN ;\n"
         "ELSE name=IF ( name=Y ) [RescanLastName] THEN ;\n"
         "name=OUTER : IF ( name=X ) [EnterStatementState] THEN ;\n"
         "END IF name=OUTER ;\n"
         "_EndOfFile\n"},
    {"FixedAttributeWords", "fixed", {"-call", ",#1=ResolveAttributeWords", "-call", ",#2=ResolveAttributeWords", "-call", ",#3=ResolveAttributeWords", "-call", ",#5=ResolveAttributeWords"},
     "      CHARACTER*8, POINTER :: P\n"
         "      CHARACTER*8, POINTER\n"
         "      CHARACTER*8, TOTAL, IFLAG\n"
         "      CHARACTER*8, DIMENSION(3), SAVE :: A\n"
         "      CHARACTER*4 HX\n",
     "CHARACTER * int_constant=8 , [ResolveAttributeWords] POINTER :: name=P ;\n"
         "CHARACTER * int_constant=8 , [ResolveAttributeWords] name=POINTER ;\n"
         "CHARACTER * int_constant=8 , [ResolveAttributeWords] name=TOTAL , name=IFLAG ;\n"
         "CHARACTER * int_constant=8 , [ResolveAttributeWords] DIMENSION ( int_constant=3 ) , SAVE :: name=A ;\n"
         "CHARACTER * int_constant=4 name=HX ;\n"
         "_EndOfFile\n"},
    {"FreeAttributeWords", "free", {"-call", ",#1=ResolveAttributeWords", "-call", ",#2=ResolveAttributeWords", "-call", ",#3=ResolveAttributeWords", "-call", ",#5=ResolveAttributeWords"},
     "character*8, pointer :: p\n"
         "character*8, pointer\n"
         "character*8, total, iflag\n"
         "character*8, intent(in), dimension(:) :: a\n",
     "CHARACTER * int_constant=8 , [ResolveAttributeWords] POINTER :: name=P ;\n"
         "CHARACTER * int_constant=8 , [ResolveAttributeWords] name=POINTER ;\n"
         "CHARACTER * int_constant=8 , [ResolveAttributeWords] name=TOTAL , name=IFLAG ;\n"
         "CHARACTER * int_constant=8 , [ResolveAttributeWords] INTENT ( name=IN ) , DIMENSION ( : ) :: name=A ;\n"
         "_EndOfFile\n"},
};

// Each table row is written to a file and dumped in -parser mode. Its compacted output must equal
// the row's expected text exactly.
TEST(FortranTokenLayer, Statements) {
  // One directory serves every row and is removed when the test ends.
  TempDir dir;
  for (const LayerCase& c : kStatements) {
    // Names the row in any failure message from this iteration.
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    // -parser goes first, ahead of the row's own -call options.
    args.insert(args.begin(), "-parser");
    // form[1] is 'i' only for "fixed". Row FixedKeywords is therefore written to FixedKeywords.f,
    // and FreeKeywords to FreeKeywords.f90.
    std::string path = dir.Write(std::string(c.name) + (c.form[1] == 'i' ? ".f" : ".f90"), c.source);
    // EXPECT rather than ASSERT, so one failing row does not stop the remaining rows from being
    // checked.
    EXPECT_EQ(Compact(Dump(c.form, args, path)), c.expected);
  }
}

// Positions of split words: each piece where it stands in the source, across
// blanks, continuation lines and the comment line between them (fixed form).
TEST(FortranTokenLayer, PiecesKeepTheirPositions) {
  // The raw dump is compared here, not the Compact form, because the position, range and level
  // fields are what this test checks.
  TempDir dir;
  // The source has blanks inside a name (MY SUB), a labelled DO written with blanks, and ENDDO
  // written without them. It also has the name LONGER spread over two continuation lines, with a
  // comment line in between.
  const std::string fixed = dir.Write("pos.f",
                                      "      CALL  MY SUB\n"
                                      "   10 DO 10 I = 1, 5\n"
                                      "      ENDDO\n"
                                      "      CALL\n"
                                      "C comment\n"
                                      "     &  LONG\n"
                                      "     &ER(X)\n");
  EXPECT_EQ(Dump("fixed", {"-parser"}, fixed),
            "1,7 7..11 L0 68 CALL\n"
            "1,13 13..18 L0 1 name \"MYSUB\" text=\"MY SUB\"\n"
            "1,19 19..20 L0 11 ;\n"
            "2,4 23..24 L0 4 int_constant 10\n"
            "2,7 26..28 L0 12 DO\n"
            "2,10 29..31 L0 4 int_constant 10\n"
            "2,13 32..32 L0 1 name \"I\" text=\"I\"\n"
            "2,15 34..35 L0 42 =\n"
            "2,17 36..37 L0 4 int_constant 1\n"
            "2,18 37..38 L0 19 ,\n"
            "2,20 39..40 L0 4 int_constant 5\n"
            "2,21 40..41 L0 11 ;\n"
            "3,7 47..50 L0 14 END_\n"
            "3,10 50..52 L0 12 DO\n"
            "3,12 52..53 L0 11 ;\n"
            "4,7 59..63 L0 68 CALL\n"
            "6,9 82..94 L0 1 name \"LONGER\" text=\"LONG&&&&&&&ER\"\n"
            "7,9 95..96 L0 18 (\n"
            "7,10 96..96 L0 1 name \"X\" text=\"X\"\n"
            "7,11 97..98 L0 20 )\n"
            "7,12 98..99 L0 11 ;\n"
            "7,12 98..99 L0 0 _EndOfFile\n");
  // Free form has no fixed columns, so words run together here (enddo, callsub, endfile) must be
  // split by the token layer itself.
  const std::string free = dir.Write("pos.f90",
                                     "do i = 1, n\n"
                                     "  enddo\n"
                                     "callsub\n"
                                     "10 endfile 10\n");
  // Free-form token lines carry no text= field. callsub yields CALL at 3,1 and SUB at 3,5. After
  // the label, endfile yields END_ at 4,4 and FILE at 4,7, both inside the one source word.
  EXPECT_EQ(Dump("free", {"-parser"}, free),
            "1,1 1..2 L0 12 DO\n"
            "1,4 4..4 L0 1 name \"I\"\n"
            "1,6 6..6 L0 42 =\n"
            "1,8 8..8 L0 4 int_constant 1\n"
            "1,9 9..9 L0 19 ,\n"
            "1,11 11..11 L0 1 name \"N\"\n"
            "1,12 12..12 L0 11 ;\n"
            "2,3 15..17 L0 14 END_\n"
            "2,6 18..19 L0 12 DO\n"
            "2,8 20..20 L0 11 ;\n"
            "3,1 21..24 L0 68 CALL\n"
            "3,5 25..27 L0 1 name \"SUB\"\n"
            "3,8 28..28 L0 11 ;\n"
            "4,1 29..30 L0 4 int_constant 10\n"
            "4,4 32..34 L0 14 END_\n"
            "4,7 35..38 L0 15 FILE\n"
            "4,12 40..41 L0 4 int_constant 10\n"
            "4,14 42..42 L0 11 ;\n"
            "4,14 42..42 L0 0 _EndOfFile\n");
}

// The statement after a ";" is classified before the ";" is delivered, so
// its read-ahead may open an include file; the included statements are
// classified in their file, and an include file whose last line has no line
// feed ends its statement there.
TEST(FortranTokenLayer, ReadAheadAcrossIncludeLines) {
  // The fixed-form part comes first, with a labelled DO loop in the included file. The free-form
  // part then uses an include file that lacks a final line feed.
  TempDir dir;
  // The included file's own label 10 closes its DO loop on the ENDDO line, so the loop lies
  // entirely inside the file.
  dir.Write("y.inc", "      DO 10 I = 1, 5\n   10 ENDDO\n");
  // The INCLUDE line directly follows the logical IF, so it is the statement read ahead while the
  // IF statement's ";" is still pending.
  const std::string fixed = dir.Write("inc.f", "      IF (X) GOTO 10\n      INCLUDE 'y.inc'\n      END\n");
  EXPECT_EQ(Dump("fixed", {"-parser", "-follow", "-call", ")=ReclassifyAfterCondition"}, fixed),
            "1,7 7..9 L0 76 IF\n"
            "1,10 10..11 L0 18 (\n"
            "1,11 11..11 L0 1 name \"X\" text=\"X\"\n"
            "1,12 12..13 L0 20 )\n"
            "  ReclassifyAfterCondition\n"
            "1,14 14..16 L0 70 GO\n"
            "1,16 16..18 L0 71 TO\n"
            "1,19 19..21 L0 4 int_constant 10\n"
            "   0,  0: Information parsing included file: " + dir.path() + "/y.inc\n"
            "1,21 21..22 L0 11 ;\n"
            "1,7 7..9 L1 12 DO\n"
            "1,10 10..12 L1 4 int_constant 10\n"
            "1,13 13..13 L1 1 name \"I\" text=\"I\"\n"
            "1,15 15..16 L1 42 =\n"
            "1,17 17..18 L1 4 int_constant 1\n"
            "1,18 18..19 L1 19 ,\n"
            "1,20 20..21 L1 4 int_constant 5\n"
            "1,21 21..22 L1 11 ;\n"
            "2,4 25..26 L1 4 int_constant 10\n"
            "2,7 28..31 L1 14 END_\n"
            "2,10 31..33 L1 12 DO\n"
            "2,12 33..34 L1 11 ;\n"
            "3,7 50..53 L0 13 END\n"
            "3,10 53..54 L0 11 ;\n"
            "3,10 53..54 L0 0 _EndOfFile\n");
  // z.inc holds a single statement and ends without a line feed.
  dir.Write("z.inc", "do 10 i = 1, 5");
  // The include line is followed by END, so the include file's statement must close before END
  // begins its own.
  const std::string free = dir.Write("inc.f90", "include 'z.inc'\nend\n");
  // Compact turns the information message into a braced line. The expected text is prefixed with
  // dir.path() because the message names the include file by the same full path that Write
  // returned. No -call is given here, so no entry points appear.
  EXPECT_EQ(Compact(Dump("free", {"-parser", "-follow"}, free)),
            "{Information parsing included file: " + dir.path() + "/z.inc}\n"
            "DO int_constant=10 name=I = int_constant=1 , int_constant=5 ;\n"
            "END ;\n"
            "_EndOfFile\n");
}

}  // namespace

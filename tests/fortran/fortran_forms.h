/*
 * Holds the table of small Fortran units, one per form of the statement grammar, and a converter
 * that turns each unit's free-form text into fixed-form text. Forms() builds the table once and
 * hands every caller the same const vector. Each Form pairs a free-form source with the
 * productions whose "reduce" lines its parse trace must show. The grammar test runs each source as
 * written and again through ToFixed, unless free_only is set. A "free:" prefix on a production
 * restricts that check to the free-form run.
 */
#pragma once

// One small unit per form of the Fortran statement grammar, in free form,
// one statement a line: the grammar's form table, shared by the trace-tool
// tests and the in-process parser tests.

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace fortrantest {

// One test unit: the source to parse and the productions its trace must contain.
struct Form {
  // Short label for the unit, used by the grammar test as its SCOPED_TRACE text so a failure names
  // the form.
  const char* what;
  // Statements are separated by '\n', one statement a line, so ToFixed can convert the text line
  // by line and treat leading digits as a label.
  const char* source;             // free form
  // Each entry is matched as "reduce " + production + "\n" in the trace, so it must be spelled
  // exactly as the trace prints it, quotes around terminals included; the test strips the
  // five-character "free:" prefix before matching.
  std::vector<const char*> uses;  // productions the trace must hold; "free:" before one: in free form only
  // When true the fixed-form run is skipped entirely, not just some productions; in this table
  // only the interface entry sets it.
  bool free_only = false;         // words that glued read otherwise (MODULE PROCEDURE A)
};

// The table is a function-local static, built on the first call and shared by every later one;
// returning a const reference means callers never copy it.
inline const std::vector<Form>& Forms() {
  // Entries are aggregate-initialized; those given three values keep free_only false from its
  // default member initializer.
  static const std::vector<Form> forms = {
      // Program units.
      {"main program", "program p\nx = 1\nend program p\n", {"program_statement -> \"PROGRAM\" \"name\""}},
      {"bare END", "end\n", {"main_program -> main_end"}},
      {"main without PROGRAM", "x = 1\nend\n", {"main_program -> first_statement statements main_end"}},
      {"function", "function f(x, y) result(r)\nr = x\nend function f\n",
       {"function_statement -> \"FUNCTION\" \"name\" \"(\" dummy_list \")\" result_clause"}},
      {"recursive function", "recursive function f()\nf = 1\nend\n", {"recursive_keyword -> \"RECURSIVE\""}},
      // At a unit's start "type name ( names )" is the FUNCTION statement.
      {"typed function, glued", "integer functionf(x)\nf = x\nend\n",
       {"function_rest -> \"name\" \"(\" array_spec \")\" result_clause"}},
      {"typed function, words", "real(8) function g(a, b)\ng = a\nend function\n",
       {"free:function_rest -> \"name\" \"name\" \"(\" dummy_list \")\" result_clause"}},
      {"typed recursive function", "integer recursive function h(n) result(k)\nk = n\nend\n",
       {"free:function_rest -> \"name\" \"name\" \"name\" \"(\" dummy_list \")\" result_clause"}},
      {"recursive typed function", "recursive character*8 function c()\nc = 'x'\nend\n",
       {"typed_function_statement -> character_length_type function_rest"}},
      // Elsewhere it is a declaration.
      {"declaration after the first statement", "subroutine s(n)\ninteger a(n)\nend\n",
       {"entity -> \"name\" \"(\" array_spec \")\"", "type_declaration -> type_specification declaration_rest"}},
      {"first declaration of a list", "integer a(10), b\nend\n",
       {"first_entities -> \"name\" \"(\" array_spec \")\" \",\" entity_list"}},
      {"subroutine", "subroutine s(a, *)\nreturn 1\nend subroutine s\n",
       {"subroutine_statement -> \"SUBROUTINE\" \"name\" \"(\" dummy_list \")\"", "dummy -> \"*\""}},
      {"recursive subroutine", "recursive subroutine s\nend\n",
       {"subroutine_statement -> recursive_keyword \"SUBROUTINE\" \"name\""}},
      {"module", "module m\nuse n, only: a, b => c, operator(+), assignment(=)\nprivate\ncontains\nsubroutine s\nend subroutine\nend module m\n",
       {"module_end -> internal_part end_label \"END\" \"MODULE\" \"name\" \";\"", "generic_name -> \"name\" \"(\" operator \")\"",
        "generic_name -> \"name\" \"(\" \"=\" \")\""}},
      {"empty internal part", "module m\ncontains\nend module\n", {"subprograms -> "}},
      {"use renames", "module m\nuse n, a => b\nuse o, only:\nend\n",
       {"use_statement -> \"USE\" \"name\" \",\" rename_list", "use_statement -> \"USE\" \"name\" \",\" \"name\" \":\""}},
      {"block data", "block data b\ncommon /c/ x\ndata x /1.0/\nend block data b\n",
       {"block_data_statement -> \"BLOCK\" \"DATA\" \"name\""}},
      {"blank block data", "block data\nend\n", {"block_data_statement -> \"BLOCK\" \"DATA\""}},
      // The label of END.
      {"label of END", "subroutine s\ngo to 10\n10 end\n", {"end_label -> label"}},
      {"label of END IF", "if (x) then\ny = 1\n20 end if\nend\n", {"if_end -> end_label \"END\" \"IF\""}},
      // Declarations.
      {"type declarations",
       "integer*4 i, j(3)*2\nreal(kind=8) :: x = 1.0\ncomplex(8) z\nlogical, save :: l\ndouble precision d\n"
       "character(len=10, kind=1) s\ncharacter(kind=1, len=*) t\ncharacter*(*) u\ntype(point) :: p\nend\n",
       {"type_specification -> numeric_keyword length_star \"int_constant\"", "character_selector -> \"(\" selector_item \",\" selector_item \")\"",
        "character_length_type -> character_keyword length_star length"}},
      // Every "," of an attribute list is followed by a keyword.
      {"attribute lists",
       "subroutine s(x, n)\nreal(dp), dimension(:), allocatable :: x\ninteger, intent(in), optional :: n\n"
       "real, intent(in out), target :: y\nend\n",
       {"attribute -> \"ALLOCATABLE\"", "attribute -> \"OPTIONAL\"", "free:intent -> \"name\" \"name\"", "attribute -> \"TARGET\""}},
      {"CHARACTER*len lists", "subroutine s\ncharacter*8, a\ncharacter*4, save :: b, c*2\nend\n",
       {"character_length_rest -> resolve_attribute_words \",\" entity_list",
        "character_length_rest -> resolve_attribute_words \",\" attribute_list \"::\" entity_list"}},
      {"derived type", "module m\ntype, public :: point\nprivate\nsequence\nreal :: x, y\ninteger, pointer :: n\n"
       "real, dimension(3) :: v = 0\ncharacter*4 name\nend type point\ntype empty\nend type\nend\n",
       {"type_statement -> \"TYPE\" \",\" access_word \"::\" \"name\"", "type_options -> \"PRIVATE\" \";\" \"SEQUENCE\" \";\"",
        "component_attribute -> \"POINTER\"", "component_attribute -> \"DIMENSION\" \"(\" array_spec \")\"",
        "component_tail -> \"=\" expr", "components -> "}},
      {"interface", "module m\ninterface gen\nfunction f(x)\nreal x\nend function\nsubroutine s\nend\n"
       "module procedure a, b\nend interface\ninterface operator(.plus.)\nend interface\ninterface\nend interface\nend\n",
       {"interface_body -> \"MODULE\" \"name\" name_list \";\"", "interface_statement -> \"INTERFACE\""},
       true},
      {"specification statements",
       "subroutine s(a, b, c)\nimplicit none\nparameter (n = 10, m = n * 2)\npublic\nprivate :: x, operator(.eq.)\n"
       "allocatable :: p(:), q\npointer r\ntarget :: t(3)\ndimension v(n, 0:m), w(*)\nexternal f, g\n"
       "intent(inout) :: a\noptional b\nintrinsic sin\nsave\nsave :: /blk/, z\nnamelist /nl/ a, b, /nm/ c\n"
       "equivalence (a(1), b), (c, d(2, 3))\ncommon /c1/ u, // v\nend\n",
       {"specification_statement -> \"DIMENSION\" array_names", "common_block_name -> \"//\"",
        "namelist_group -> \"/\" \"name\" \"/\" name_list \",\""}},
      {"common blocks", "common /a/ x, y(10) // z\ncommon / / w\nend\n", {"free:common_block_name -> \"/\" \"/\""}},
      {"data", "data a, b /1, 2/, (c(i), i = 1, 3) /3*0.0/\ndata s /'x'/, z /(1.0, 2.0)/, k /z'ff'/, n /-1/, r /-1.5_dp/\nend\n",
       {"data_implied_do -> \"(\" data_objects \",\" \"name\" \"=\" expr \",\" expr \")\"", "data_value -> repeat \"*\" data_constant"}},
      {"implicit lists",
       "implicit integer (i-n), real (a-h, o-z)\nimplicit integer (k) (a-z), character*8 (c)\n"
       "implicit character (len=4) (s), double precision (d), type(point) (p)\nend\n",
       {"implicit_spec -> implicit_type \"(\" implicit_items \")\" \"(\" implicit_items \")\"",
        "implicit_specs -> implicit_specs statement_words \",\" implicit_spec"}},
      {"implicit none", "implicit none\nend\n", {"implicit_statement -> \"IMPLICIT\" \"NONE\""}},
      // PARAMETER, FORMAT, ENTRY, DATA and assignments anywhere in a body.
      {"statements in any part",
       "subroutine s\nx = 1\nparameter (k = 2)\n10 format (i5)\nentry e(a)\ndata y /1/\ncall f\nentry g\nformat (a)\nz = 2\nend\n",
       {"entry_statement -> \"ENTRY\" \"name\" \"(\" dummy_list \")\" result_clause", "format_statement -> \"FORMAT\" \"(\" format_items \")\""}},
      {"statement function", "f() = 1\ng(x) = x + 1\nend\n", {"assignment -> \"name\" \"(\" \")\" \"=\" expr"}},
      // Executable statements.
      {"if construct",
       "if (a > b) then\nx = 1\nelse if (a < b) then\nx = 2\nelse\nx = 3\nend if\nend\n",
       {"else_if_statement -> \"ELSE\" \"name\" \"(\" expr else_if_condition_end \")\" \"THEN\"", "if_end -> \"ELSE\" \";\" statements end_label \"END\" \"IF\""}},
      {"named constructs",
       "outer: do i = 1, n\nchk: if (i > 2) then\ncycle outer\nend if chk\nsel: select case (i)\ncase (1, 3:4)\nexit outer\n"
       "case (:0, 9:)\ncase default\nend select sel\nend do outer\nend\n",
       {"do_statement -> construct_name \":\" \"DO\" loop", "select_statement -> construct_name \":\" \"SELECT\" \"name\" \"(\" expr \")\"",
        "case_end -> \"CASE\" case_selector \";\" statements case_end"}},
      {"do forms", "do 10 i = 1, 10, 2\n10 continue\ndo 20, j = 1, n\n20 continue\ndo while (x > 0)\nx = x - 1\nend do\n"
       "do\nexit\nenddo\nend\n",
       {"do_statement -> \"DO\" label loop", "loop_control -> designator", "executable_statement -> \"END_\" \"DO\""}},
      {"logical and arithmetic IF", "if (x) call s\nif (x > 0) y = 1\nif (x) 10, 20, 30\n10 continue\n20 continue\n30 end\n",
       {"logical_if_statement -> \"IF\" \"(\" expr condition_end \")\" action_statement", "arithmetic_if_statement -> \"IF\" \"(\" expr condition_end \")\" label \",\" label \",\" label"}},
      {"where", "where (a > 0) b = a\nwhere (a > 0)\nb = 1\nelsewhere\nb = 2\nend where\nend\n",
       {"where_construct -> \"WHERE\" \"(\" expr \")\" \";\" where_assignments \"ELSEWHERE\" \";\" where_assignments \"END\" \"WHERE\""}},
      {"action statements",
       "allocate (a(n), b(2, 3), stat = ier)\ndeallocate (a)\nnullify (p)\ncall s\ncall t()\ncall u(1, x = 2, *30)\n"
       "go to 30\ngo to (10, 20) k\ngo to (10, 20), k\ngo to l\ngo to l (10, 20)\nassign 30 to l\n"
       "p => q\npause\npause 'x'\nstop 1\nreturn\n10 continue\n20 continue\n30 end\n",
       {"allocation_list -> designator_list \",\" \"name\" \"=\" designator", "action_statement -> \"GO\" \"TO\" \"name\" \"(\" label_list \")\"",
        "assignment -> designator \"=>\" expr"}},
      {"input and output",
       "open (10, file = 'x', status = 'old', err = 99)\nclose (10)\nbackspace 10\nbackspace (10)\nrewind (unit = 10)\n"
       "endfile 10\ninquire (file = 'x', exist = l)\ninquire (iolength = n) a, b\nread (5, 100, err = 99, end = 99) x, (y(i), i = 1, 3)\n"
       "read (5, *) a\nread (5) b\nread 100, c\nread *, d\nwrite (6, '(a)') 'x', (a(i), b(i), i = 1, n), (1.0, 2.0)\n"
       "write (*, *)\nprint *, x\nprint 100\n100 format (1x, 2i5, f10.3, e12.4e2, 3(a, :, '/'), /, tr2, sp, bn, 1p, g10.2)\n99 end\n",
       {"position_unit -> \"(\" io_control \")\"", "short_format -> \"int_constant\"", "output_implied_do -> \"(\" expr \",\" output_items \",\" \"name\" \"=\" expr \",\" expr \")\""}},
      {"expressions",
       "x = a + b * c ** d ** e / f - g // h\nl = .not. a .and. b .or. c .eqv. d .neqv. e\nl = a < b .eq. c\n"
       "x = -a + (b, c) + (/ 1, 2, (i, i = 1, 3) /) + s(1:2) + t(i)%u(2)%v + 'ab'(1:1)\ny = .plus. a .plus. b\n"
       "z = (/ ((c(i, j), i = 1, 2), j = 1, 3), ((1, 2), k = 1, 2) /)\n"
       "x = 1_8 + 2.0_dp + 3.0d0 + .true._4 + 1_'c'\nend\n",
       {"expr -> expr \"**\" expr", "expr -> expr \".LT.\" expr", "expr -> \"defined_operator\" expr", "ac_implied_do -> \"(\" expr \",\" \"name\" \"=\" expr \",\" expr \")\"",
        "ac_implied_do -> \"(\" ac_implied_do \",\" \"name\" \"=\" expr \",\" expr \")\""}},
  };
  // The reference stays valid for the whole program, because the static outlives every caller.
  return forms;
}

// The free-form text in fixed form: blanks outside character constants
// removed, a leading label in columns 1 to 5, the statement from column 7.
inline std::string ToFixed(const std::string& free_text) {
  // std::getline drops each '\n', and the loop appends one to every output line, so a source whose
  // last line has no line feed still comes out with one.
  std::istringstream in(free_text);
  std::string line, out;
  while (std::getline(in, line)) {
    std::string squeezed;
    // Holds the quote character that opened the current character constant, or 0 outside one;
    // blanks are kept only while it is nonzero.
    char quote = 0;
    for (char c : line) {
      if (quote != 0) {
        squeezed += c;
        // Only the same quote character ends the constant, so a '"' inside '...' is kept as text.
        // A doubled quote closes the constant and at once reopens it, which keeps both characters:
        // 'it''s' comes out unchanged.
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        // The opening quote is kept in the output as well as remembered.
        quote = c;
        squeezed += c;
      } else if (c != ' ') {
        // Blanks outside constants are dropped, which glues keywords together: "end if" becomes
        // "endif" and "go to 30" becomes "goto30", the glued forms the fixed-form scanner must
        // resolve.
        squeezed += c;
      }
    }
    // Leading digits of the squeezed line are taken as the statement label: "10 format (i5)"
    // squeezes to "10format(i5)", giving 2 digits.
    size_t digits = 0;
    while (digits < squeezed.size() && std::isdigit(static_cast<unsigned char>(squeezed[digits]))) ++digits;
    // For an unlabelled statement this is empty and digits is 0, so the whole squeezed line
    // becomes the statement part.
    std::string label = squeezed.substr(0, digits);
    // The label is padded to six characters, so the statement starts in column 7: label "10" gets
    // four blanks, giving "10    format(i5)", and "x = 1" becomes six blanks then "x=1". A blank
    // source line becomes a line of six blanks.
    out += label + std::string(6 - label.size(), ' ') + squeezed.substr(digits) + "\n";
  }
  // The result has one output line for each input line, so line numbers in messages match the
  // free-form source.
  return out;
}

}  // namespace fortrantest

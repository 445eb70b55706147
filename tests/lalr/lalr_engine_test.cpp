// The shared LALR(1) engine over generated toy grammars: normal parses,
// precedence, the error reports and repairs, stack growth, the trial variant
// and randomised damaged inputs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "calc.h"
#include "kit/lalr_engine.h"
#include "longnames.h"
#include "loop.h"
#include "stmt.h"
#include "synthetic.h"
#include "trial.h"

namespace {

// ---------------------------------------------------------------------------
// Captured reports

struct Msg {
  int code;
  int cls;
  unsigned line;
  unsigned column;
  std::string text;
};

// Every report Capture receives during a test, in order; SetUp empties it, and tests that run
// several parses clear it before each one.
std::vector<Msg> g_msgs;

// Takes the place of the kit's message handler while routing is off.
void Capture(int by_code, int code, int cls, SourcePosition pos, int info_class, const void* info) {
  // Only a report whose info is text keeps it; any other info class leaves the text empty.
  std::string text = info_class == INFO_TEXT ? static_cast<const char*>(info) : "";
  // A report not issued by code is stored with code -1.
  g_msgs.push_back(Msg{by_code ? code : -1, cls, PositionLine(pos), PositionColumn(pos), text});
}

// Renders each report as "code/class@column[text] ", for failure output and for comparing the
// reports of two parses as one string.
std::string Describe(const std::vector<Msg>& msgs) {
  std::ostringstream out;
  for (const Msg& m : msgs) {
    out << m.code << "/" << m.cls << "@" << m.column;
    if (!m.text.empty()) out << "[" << m.text << "]";
    out << " ";
  }
  return out.str();
}

class LalrEngine : public ::testing::Test {
 protected:
  // The kit's handler and routing are global, so they are saved here and restored in TearDown;
  // routing 0 makes reports go to Capture.
  void SetUp() override {
    g_msgs.clear();
    saved_handler_ = pi_message_handler;
    saved_routing_ = pi_message_routing;
    pi_message_handler = Capture;
    pi_message_routing = 0;
  }
  void TearDown() override {
    pi_message_handler = saved_handler_;
    pi_message_routing = saved_routing_;
  }
  // Only the handler and routing are restored by TearDown; a test that changes pi_message_stream
  // must restore it itself.
  MessageHandler saved_handler_;
  unsigned char saved_routing_;
};

// ---------------------------------------------------------------------------
// Expression grammar: the inserted token takes the current token's position
// and value (as the Ada engine does).

struct CalcTraits {
  using Attribute = calc_test::Attr;
  using Context = calc_test::Context;
  // The engine reports, repairs and goes on after each error instead of stopping at the first one.
  static constexpr bool kStopAtFirstError = false;
  // Past the end it returns code 0 and counts the read without advancing next, so next never
  // exceeds tokens.size().
  static int NextToken(Context& c) {
    if (c.next < c.tokens.size()) {
      c.current = c.tokens[c.next++];
    } else {
      c.current = calc_test::Token{0, 0};
      ++c.reads_past_end;
    }
    return c.current.code;
  }
  static void TokenAttribute(Context& c, Attribute& a) {
    a.value = c.current.value;
    a.line = 1;
    // After reading the token at index i, next is i + 1, so the column is the 1-based index of the
    // current token: in "1<2<3;" the second "<" has index 3 and column 4.
    a.column = static_cast<int>(c.next);
  }
  static void InsertedAttribute(Context& c, int, Attribute& a) { TokenAttribute(c, a); }
  // Gives the same column as TokenAttribute, so reports and attributes of the current token agree.
  static SourcePosition Position(Context& c) { return MakePosition(1, static_cast<unsigned>(c.next)); }
  static int Reduce(Context& c, int production, Attribute* rhs, Attribute& lhs) {
    return calc::Reduce(production, rhs, lhs, c);
  }
};

// Splits text into calc tokens: a digit run becomes one NUM with its decimal value, "**" is
// checked before the single "*", and whitespace is dropped; "12**3" gives NUM 12, POWER, NUM 3.
std::vector<calc_test::Token> CalcTokens(const std::string& text) {
  std::vector<calc_test::Token> out;
  for (size_t i = 0; i < text.size();) {
    char ch = text[i];
    if (std::isspace(static_cast<unsigned char>(ch))) {
      ++i;
    } else if (std::isdigit(static_cast<unsigned char>(ch))) {
      long v = 0;
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) v = v * 10 + (text[i++] - '0');
      out.push_back({calc::NUM, v});
    } else if (text.compare(i, 2, "**") == 0) {
      out.push_back({calc::POWER, 0});
      i += 2;
    } else {
      static const std::string ops = "+-*/();<";
      static const int codes[] = {calc::PLUS, calc::MINUS, calc::STAR, calc::SLASH,
                                  calc::LPAREN, calc::RPAREN, calc::SEMI, calc::LESS};
      size_t k = ops.find(ch);
      // Any character outside the operator list becomes code 99.
      out.push_back({k == std::string::npos ? 99 : codes[k], 0});
      ++i;
    }
  }
  return out;
}

kit::LalrResult ParseCalc(calc_test::Context& ctx) {
  return kit::LalrParse<CalcTraits>(calc::kTables, ctx);
}

// Values show the grammar's binding: "8-3-2" is (8-3)-2 = 3, "2**3**2" is 2**9 = 512, "-2**2" is
// (-2)**2 = 4, and "1+2<2*2" compares 3 with 4 and gives 1.
TEST_F(LalrEngine, ExpressionsFollowPrecedenceAndAssociativity) {
  struct Case {
    const char* text;
    long value;
  } cases[] = {
      {"1+2*3;", 7},      {"(1+2)*3;", 9},   {"8-3-2;", 3},        {"2**3**2;", 512},
      {"-2**2;", 4},      {"100/10/5;", 2},  {"1+2<2*2;", 1},      {"2*3<1+1;", 0},
      {"-(2+3)*-2;", 10}, {"2*3**2-1;", 17}, {"((((7))));", 7},    {"1-2+3;", 2},
  };
  for (const Case& c : cases) {
    calc_test::Context ctx;
    ctx.tokens = CalcTokens(c.text);
    kit::LalrResult r = ParseCalc(ctx);
    EXPECT_EQ(r.end, kit::kLalrStopState) << c.text;
    EXPECT_EQ(r.errors, 0) << c.text;
    ASSERT_EQ(ctx.results.size(), 1u) << c.text;
    // Each case is one statement, so exactly one value is recorded.
    EXPECT_EQ(ctx.results[0], c.value) << c.text;
  }
  EXPECT_TRUE(g_msgs.empty()) << Describe(g_msgs);
}

TEST_F(LalrEngine, ProductionWithoutActionPassesItsRecordOn) {
  // expr -> atom has no action: the value of "num" reaches the line action
  // only through the synthesized record being left alone.
  calc_test::Context ctx;
  ctx.tokens = CalcTokens("41; 1; 1234567;");
  kit::LalrResult r = ParseCalc(ctx);
  EXPECT_EQ(r.errors, 0);
  // One value per statement, in input order.
  EXPECT_EQ(ctx.results, (std::vector<long>{41, 1, 1234567}));
}

// Traits that count the calls of Reduce, one of them letting the engine
// skip the call for a production without an action.
struct CountedCalcTraits : CalcTraits {
  // Both derived traits share this one counter, since ActionsOnlyCalcTraits inherits the static
  // member.
  static inline int calls = 0;
  static int Reduce(Context& c, int production, Attribute* rhs, Attribute& lhs) {
    ++calls;
    return calc::Reduce(production, rhs, lhs, c);
  }
};
struct ActionsOnlyCalcTraits : CountedCalcTraits {
  static constexpr bool kActionsOnly = true;
};

TEST_F(LalrEngine, ReductionsWithoutActionsMayGoWithoutTheCall) {
  // Inputs with errors and a 200-deep nesting are included so that skipping calls is compared
  // under repair and stack growth too.
  const std::string inputs[] = {"41; 1; 1234567;", "1+2*3; (1+2)*3;", "2**3**2; -2**2;", "1<2<3;",
                                "((1+;", "1 2 3;", std::string(200, '(') + "5;"};
  CountedCalcTraits::calls = 0;
  int skipped_calls = 0;
  for (const std::string& text : inputs) {
    SCOPED_TRACE(text.substr(0, 20));
    calc_test::Context all, skipping;
    all.tokens = skipping.tokens = CalcTokens(text);
    g_msgs.clear();
    kit::LalrResult a = kit::LalrParse<CountedCalcTraits>(calc::kTables, all);
    std::string all_messages = Describe(g_msgs);
    g_msgs.clear();
    int before = CountedCalcTraits::calls;
    kit::LalrResult b = kit::LalrParse<ActionsOnlyCalcTraits>(calc::kTables, skipping);
    // Calls made by the skipping parse are moved to skipped_calls and taken back off the shared
    // counter, so calls holds only the full parses' count.
    skipped_calls += CountedCalcTraits::calls - before;
    CountedCalcTraits::calls = before;
    EXPECT_EQ(a.end, b.end);
    EXPECT_EQ(a.errors, b.errors);
    EXPECT_EQ(all.results, skipping.results);
    // The reports must match one for one, text and column included.
    EXPECT_EQ(all_messages, Describe(g_msgs));
  }
  // Productions without actions were reduced without a call.
  EXPECT_GT(CountedCalcTraits::calls, skipped_calls);
  // A count above zero shows the skipping parse still calls Reduce for productions that have
  // actions.
  EXPECT_GT(skipped_calls, 0);
}

TEST_F(LalrEngine, NonAssociativeOperatorIsASyntaxError) {
  calc_test::Context ctx;
  ctx.tokens = CalcTokens("1<2<3;");
  kit::LalrResult r = ParseCalc(ctx);
  EXPECT_EQ(r.errors, 1);
  EXPECT_EQ(r.end, kit::kLalrStopState);
  ASSERT_GE(g_msgs.size(), 2u);
  EXPECT_EQ(g_msgs[0].code, MSG_SYNTAX_ERROR);
  // Tokens are 1, <, 2, <, 3, ; so the second "<" has index 3 and column 4.
  EXPECT_EQ(g_msgs[0].column, 4u);  // the second "<"
  // After "1<2" only operators that bind tighter, ";" and ")" can follow.
  EXPECT_EQ(g_msgs[1].text, "+ - * / ** ; ");
}

TEST_F(LalrEngine, StacksGrowPastTheirFirstCapacity) {
  struct Case {
    std::string text;
    long value;
  };
  std::string parens = std::string(300, '(') + "5" + std::string(300, ')') + ";";
  std::string minus;
  // An odd count of 301 unary minus signs leaves -1.
  for (int i = 0; i < 301; ++i) minus += "-";
  minus += "1;";
  std::string power = "2";
  // Every step raises to the power 1, so the chain stays 2 at any length.
  for (int i = 0; i < 250; ++i) power += "**1";
  power += ";";
  const Case cases[] = {{parens, 5}, {minus, -1}, {power, 2}};
  for (const Case& c : cases) {
    calc_test::Context ctx;
    ctx.tokens = CalcTokens(c.text);
    kit::LalrResult r = ParseCalc(ctx);
    EXPECT_EQ(r.errors, 0) << c.text.substr(0, 20);
    ASSERT_EQ(ctx.results.size(), 1u);
    EXPECT_EQ(ctx.results[0], c.value) << c.text.substr(0, 20);
  }
  EXPECT_TRUE(g_msgs.empty()) << Describe(g_msgs);
}

// Tokens are 250 "(", then 9 at column 251 and ";" at column 252; the single error is repaired by
// inserting one ")" per open level.
TEST_F(LalrEngine, RepairClosesEveryOpenParenthesisOfADeepStack) {
  calc_test::Context ctx;
  ctx.tokens = CalcTokens(std::string(250, '(') + "9;");
  kit::LalrResult r = ParseCalc(ctx);
  EXPECT_EQ(r.errors, 1);
  EXPECT_EQ(r.end, kit::kLalrStopState);
  ASSERT_EQ(ctx.results.size(), 1u);
  EXPECT_EQ(ctx.results[0], 9);
  // One syntax error report, one expected-tokens report, then one insertion report for each of the
  // 250 levels.
  ASSERT_EQ(g_msgs.size(), 2u + 250u) << Describe(g_msgs);
  EXPECT_EQ(g_msgs[0].code, MSG_SYNTAX_ERROR);
  EXPECT_EQ(g_msgs[1].code, MSG_EXPECTED_TOKENS);
  for (size_t i = 2; i < g_msgs.size(); ++i) {
    EXPECT_EQ(g_msgs[i].code, MSG_TOKEN_INSERTED);
    EXPECT_EQ(g_msgs[i].cls, MC_REPAIR);
    EXPECT_EQ(g_msgs[i].text, ")");
    EXPECT_EQ(g_msgs[i].column, 252u);  // at the ";" that did not fit
  }
}

// ---------------------------------------------------------------------------
// Statement grammar: the inserted token is marked and carries no value (as
// the Fortran driver's repair attribute).

struct StmtTraits {
  using Attribute = stmt_test::Attr;
  using Context = stmt_test::Context;
  static constexpr bool kStopAtFirstError = false;
  // current_index keeps the index before advancing; next rises to tokens.size() + 1 on the first
  // read past the end and stays there, which tests use as proof that end of input was read.
  static int NextToken(Context& c) {
    c.current_index = static_cast<int>(c.next);
    c.current = c.next < c.tokens.size() ? c.tokens[c.next] : 0;
    if (c.next <= c.tokens.size()) ++c.next;
    return c.current;
  }
  static SourcePosition Position(Context& c) {
    // The column is the 1-based index of the current token, so end of input on empty input has
    // column 1.
    return MakePosition(1, static_cast<unsigned>(c.current_index + 1));
  }
  // The third field marks the record: 0 for a scanned token, 1 for an inserted one, which the
  // Probe test reads as rhs[2].inserted.
  static void TokenAttribute(Context& c, Attribute& a) { a = Attribute{Position(c), c.current, 0}; }
  static void InsertedAttribute(Context& c, int terminal, Attribute& a) {
    a = Attribute{Position(c), terminal, 1};
  }
  static int Reduce(Context& c, int production, Attribute* rhs, Attribute& lhs) {
    return stmt::Reduce(production, rhs, lhs, c);
  }
};

// Turns whitespace-separated words into statement codes: keywords and punctuation map to their
// codes, a word starting with a digit is an INT, "#n" gives the raw code n (so "#200" is 200 and
// "#-3" is -3), and anything else is a NAME.
std::vector<int> StmtTokens(const std::string& text) {
  std::vector<int> out;
  std::istringstream in(text);
  std::string w;
  while (in >> w) {
    if (w == "CALL") out.push_back(stmt::CALL);
    else if (w == "END") out.push_back(stmt::END);
    else if (w == ";") out.push_back(stmt::SEMI);
    else if (w == "(") out.push_back(stmt::LPAREN);
    else if (w == ")") out.push_back(stmt::RPAREN);
    else if (w == ",") out.push_back(stmt::COMMA);
    else if (w == "=") out.push_back(stmt::ASSIGN);
    else if (w == "+") out.push_back(stmt::PLUS);
    else if (w == "*") out.push_back(stmt::STAR);
    else if (std::isdigit(static_cast<unsigned char>(w[0]))) out.push_back(stmt::INT);
    else if (w[0] == '#') out.push_back(std::stoi(w.substr(1)));  // a raw code
    else out.push_back(stmt::NAME);
  }
  return out;
}

// One expected report: its code, its column and its text.
struct Expected {
  int code;
  unsigned column;
  const char* text;
};

TEST_F(LalrEngine, SyntaxErrorReportsAndRepairs) {
  struct Case {
    const char* name;
    const char* input;
    int errors;
    std::vector<Expected> msgs;
    std::vector<std::string> trace;
  };
  const Case cases[] = {
      {"empty input: the shortest program is inserted",
       "",
       1,
       {{MSG_SYNTAX_ERROR, 1, ""},
        {MSG_EXPECTED_TOKENS, 1, "name END CALL "},
        {MSG_TOKEN_INSERTED, 1, "END"},
        {MSG_TOKEN_INSERTED, 1, ";"}},
       {"program"}},
      {"unclosed parenthesis: \")\" is inserted before \";\"",
       "CALL f ( x ; END ;",
       1,
       {{MSG_SYNTAX_ERROR, 5, ""}, {MSG_EXPECTED_TOKENS, 5, ", ) + * "}, {MSG_TOKEN_INSERTED, 5, ")"}},
       {"args", "call", "program"}},
      {"error at a restart point: nothing skipped, no restart message",
       "CALL f ( x END ;",
       1,
       {{MSG_SYNTAX_ERROR, 5, ""},
        {MSG_EXPECTED_TOKENS, 5, ", ) + * "},
        {MSG_TOKEN_INSERTED, 5, ")"},
        {MSG_TOKEN_INSERTED, 5, ";"}},
       {"args", "call", "program"}},
      {"skipped tokens: restart point at the token where parsing resumes",
       "x = = ) 1 + 2 ; END ;",
       1,
       {{MSG_SYNTAX_ERROR, 3, ""}, {MSG_EXPECTED_TOKENS, 3, "name int_constant ( "}, {MSG_RESTART_POINT, 5, ""}},
       {"+", "assign", "program"}},
      {"second error before any shift is repaired silently",
       "CALL f ( a + ; END ;",
       1,
       {{MSG_SYNTAX_ERROR, 6, ""},
        {MSG_EXPECTED_TOKENS, 6, "name int_constant ( "},
        {MSG_TOKEN_INSERTED, 6, "name"},
        {MSG_TOKEN_INSERTED, 6, ")"}},
       {"+", "args", "call", "program"}},
      {"two errors with a shift between them count twice",
       "x = 1 1 ; CALL ; END ;",
       2,
       {{MSG_SYNTAX_ERROR, 4, ""},
        {MSG_EXPECTED_TOKENS, 4, "; + * "},
        {MSG_RESTART_POINT, 5, ""},
        {MSG_SYNTAX_ERROR, 7, ""},
        {MSG_EXPECTED_TOKENS, 7, "name "},
        {MSG_TOKEN_INSERTED, 7, "name"}},
       {"assign", "call", "program"}},
      {"tokens after a complete program are skipped to the end of the input",
       "END ; x = 1",
       1,
       {{MSG_SYNTAX_ERROR, 3, ""}, {MSG_EXPECTED_TOKENS, 3, "_EndOfFile "}, {MSG_RESTART_POINT, 6, ""}},
       {"program"}},
      {"codes outside the terminal range are skipped",
       "x = #200 1 ; #-3 END ;",
       2,
       {{MSG_SYNTAX_ERROR, 3, ""},
        {MSG_EXPECTED_TOKENS, 3, "name int_constant ( "},
        {MSG_RESTART_POINT, 4, ""},
        {MSG_SYNTAX_ERROR, 6, ""},
        {MSG_EXPECTED_TOKENS, 6, "name END CALL "},
        {MSG_RESTART_POINT, 7, ""}},
       {"assign", "program"}},
  };
  // Each case checks the ending, error count, tokens read, every report in order and the action
  // trace, then parses again with reports discarded.
  for (const Case& c : cases) {
    g_msgs.clear();
    stmt_test::Context ctx;
    ctx.tokens = StmtTokens(c.input);
    kit::LalrResult r = kit::LalrParse<StmtTraits>(stmt::kTables, ctx);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(r.end, kit::kLalrStopState);
    EXPECT_EQ(r.errors, c.errors);
    // The last token read was end of input, code 0.
    EXPECT_EQ(ctx.current, 0);
    // next is tokens.size() + 1 only once end of input has been read.
    EXPECT_EQ(ctx.next, ctx.tokens.size() + 1) << "every token was read";
    ASSERT_EQ(g_msgs.size(), c.msgs.size()) << Describe(g_msgs);
    for (size_t i = 0; i < c.msgs.size(); ++i) {
      EXPECT_EQ(g_msgs[i].code, c.msgs[i].code) << i;
      EXPECT_EQ(g_msgs[i].line, 1u) << i;
      EXPECT_EQ(g_msgs[i].column, c.msgs[i].column) << i;
      EXPECT_EQ(g_msgs[i].text, c.msgs[i].text) << i;
      // The class expected follows from the code: syntax errors are errors, insertions are
      // repairs, and all other reports are information.
      const int cls = c.msgs[i].code == MSG_SYNTAX_ERROR     ? MC_ERROR
                      : c.msgs[i].code == MSG_TOKEN_INSERTED ? MC_REPAIR
                                                             : MC_INFORMATION;
      EXPECT_EQ(g_msgs[i].cls, cls) << i;
    }
    EXPECT_EQ(ctx.trace, c.trace);

    // Reports that go nowhere: the expected tokens are not worked out, and
    // the repair is the same.
    pi_message_handler = DiscardMessage;
    // With the discarding handler installed, the kit sees reports as not shown; after Capture is
    // back it sees them as shown.
    EXPECT_FALSE(MessagesShown());
    stmt_test::Context quiet;
    quiet.tokens = StmtTokens(c.input);
    kit::LalrResult q = kit::LalrParse<StmtTraits>(stmt::kTables, quiet);
    pi_message_handler = Capture;
    EXPECT_TRUE(MessagesShown());
    EXPECT_EQ(q.errors, r.errors);
    EXPECT_EQ(q.end, r.end);
    EXPECT_EQ(quiet.trace, c.trace);
    // The quiet parse must still repair the same way: same errors, ending, trace and tokens read.
    EXPECT_EQ(quiet.next, ctx.next);
  }
}

TEST_F(LalrEngine, ReportsReadAsTheKitPrintsThem) {
  // The kit's printer writes into a temporary file that is rewound and read back after the parse.
  FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  FILE* saved_stream = pi_message_stream;
  pi_message_stream = stream;
  pi_message_handler = PrintMessage;
  stmt_test::Context ctx;
  ctx.tokens = StmtTokens("x = = ) 1 ; END ;");
  kit::LalrResult r = kit::LalrParse<StmtTraits>(stmt::kTables, ctx);
  // TearDown restores only handler and routing, so the stream is put back here, before the file is
  // closed.
  pi_message_stream = saved_stream;
  EXPECT_EQ(r.errors, 1);
  std::rewind(stream);
  std::string printed;
  char buf[256];
  while (std::fgets(buf, sizeof buf, stream)) printed += buf;
  std::fclose(stream);
  // Each line holds line and column, the class name and the text; "x = = ) 1 ;" fails at the
  // second "=" (column 3) and resumes at "1" (column 5).
  EXPECT_EQ(printed,
            "   1,  3: Error       syntax error\n"
            "   1,  3: Information expected tokens: name int_constant ( \n"
            "   1,  5: Information restart point\n");
}

TEST_F(LalrEngine, InsertedTokensReachTheActionsWithTheRepairAttribute) {
  // "CALL f ( x ;": the inserted ")" is the third symbol of args -> ( list ).
  struct Probe : StmtTraits {
    // Returns 0 for every production, so only production 8 leaves a trace.
    static int Reduce(Context& c, int production, Attribute* rhs, Attribute& lhs) {
      if (production == 8) {  // args -> "(" list ")"
        c.trace.push_back(rhs[2].inserted ? "inserted" : "scanned");
        c.trace.push_back(std::to_string(rhs[2].code));
        c.trace.push_back(std::to_string(PositionColumn(rhs[2].pos)));
      }
      return 0;
    }
  };
  stmt_test::Context ctx;
  ctx.tokens = StmtTokens("CALL f ( x ; END ;");
  kit::LalrParse<Probe>(stmt::kTables, ctx);
  // The ";" is the fifth token, so the inserted ")" takes its column 5.
  EXPECT_EQ(ctx.trace, (std::vector<std::string>{"inserted", std::to_string(stmt::RPAREN), "5"}));
}

TEST_F(LalrEngine, ExpectedTokenTextKeepsWholeNamesWithin255Characters) {
  struct LongTraits : StmtTraits {
    static int Reduce(Context&, int, Attribute*, Attribute&) { return 0; }
  };
  stmt_test::Context ctx;  // empty input
  kit::LalrResult r = kit::LalrParse<LongTraits>(longnames::kTables, ctx);
  EXPECT_EQ(r.errors, 1);
  ASSERT_GE(g_msgs.size(), 2u);
  const std::string& text = g_msgs[1].text;
  // Five names of 50 characters and their blanks fill exactly 255; the next
  // short name would pass the limit and is left out with all after it.
  EXPECT_EQ(text.size(), 255u);
  // Each kept name takes 51 characters with its blank: names one to five end at 51, 102, 153, 204
  // and 255.
  EXPECT_EQ(text.substr(0, 51), std::string(longnames::kTables.TokenName[1]) + " ");
  // The fifth name starts at 4 * 51 = 204.
  EXPECT_EQ(text.substr(204), std::string(longnames::kTables.TokenName[5]) + " ");
  EXPECT_EQ(text.find("t6"), std::string::npos);
}

TEST_F(LalrEngine, ContinuationNeverLoopsOnALeftRecursiveList) {
  struct LoopTraits : StmtTraits {
    static int Reduce(Context&, int, Attribute*, Attribute&) { return 0; }
  };
  struct Case {
    std::vector<int> tokens;
    std::vector<std::string> inserted;
  } cases[] = {
      {{loop::A}, {"x", "b", "c"}},
      {{loop::A, loop::X, loop::X, loop::X}, {"b", "c"}},
      {{loop::A, loop::X, loop::B}, {"c"}},
      {{}, {"a", "x", "b", "c"}},
  };
  // Each case must end with one error and insert exactly the listed tokens; a continuation that
  // cycled through the list would insert more.
  for (const Case& c : cases) {
    g_msgs.clear();
    stmt_test::Context ctx;
    ctx.tokens = c.tokens;
    kit::LalrResult r = kit::LalrParse<LoopTraits>(loop::kTables, ctx);
    EXPECT_EQ(r.end, kit::kLalrStopState);
    EXPECT_EQ(r.errors, 1);
    std::vector<std::string> inserted;
    for (const Msg& m : g_msgs)
      if (m.code == MSG_TOKEN_INSERTED) inserted.push_back(m.text);
    EXPECT_EQ(inserted, c.inserted) << Describe(g_msgs);
  }
}

TEST_F(LalrEngine, DeepNestingWithAnErrorAtEveryLevelParsesToItsEnd) {
  // "CALL" "(" then an unknown code and "(" again, 3000 times: each unknown
  // code is an error one level deeper, skipped up to the next "(".
  const int n = 3000;
  stmt_test::Context ctx;
  ctx.tokens = {stmt::CALL};
  // One "(" and the code 2 per level, 3000 times, after a single CALL.
  for (int i = 0; i < n; ++i) ctx.tokens.insert(ctx.tokens.end(), {stmt::LPAREN, 2});
  kit::LalrResult r = kit::LalrParse<StmtTraits>(stmt::kTables, ctx);
  EXPECT_EQ(r.end, kit::kLalrStopState);
  // One error per code 2 and one more when end of input leaves the levels open.
  EXPECT_EQ(r.errors, n + 1);
  EXPECT_EQ(ctx.next, ctx.tokens.size() + 1);
  int errors = 0;
  int restarts = 0;
  int inserted_parens = 0;
  for (const Msg& m : g_msgs) {
    errors += m.code == MSG_SYNTAX_ERROR;
    restarts += m.code == MSG_RESTART_POINT;
    inserted_parens += m.code == MSG_TOKEN_INSERTED && m.text == ")";
  }
  EXPECT_EQ(errors, n + 1);
  // One restart per skipped code 2; the final error is repaired by insertions instead.
  EXPECT_EQ(restarts, n);  // the last one at the end of the input
  EXPECT_EQ(inserted_parens, n);
  EXPECT_EQ(ctx.trace.back(), "program");
}

TEST_F(LalrEngine, LongRightAssociativeChainWithAnErrorAtEveryOperandParsesToItsEnd) {
  // "1 ** 1 ** ... 1 ;" with an unknown code after every operand: each error
  // stands where ";" would close every level of the chain at once.
  const int n = 3000;
  calc_test::Context ctx;
  // Each group is a NUM, the code 42 and POWER; a last NUM, 42 and ";" close the input.
  for (int i = 0; i < n; ++i) ctx.tokens.insert(ctx.tokens.end(), {{calc::NUM, 1}, {42, 0}, {calc::POWER, 0}});
  ctx.tokens.insert(ctx.tokens.end(), {{calc::NUM, 1}, {42, 0}, {calc::SEMI, 0}});
  kit::LalrResult r = ParseCalc(ctx);
  EXPECT_EQ(r.end, kit::kLalrStopState);
  EXPECT_EQ(r.errors, n + 1);
  // The repaired chain of ones is still one statement with the value 1.
  EXPECT_EQ(ctx.results, std::vector<long>{1});
  int restarts = 0;
  for (const Msg& m : g_msgs) {
    restarts += m.code == MSG_RESTART_POINT;
    // Every error stands after an operand, where the same operators, ";" and "<" may follow.
    if (m.code == MSG_EXPECTED_TOKENS) { ASSERT_EQ(m.text, "+ - * / ** ; < "); }
  }
  // Every one of the n + 1 codes 42 is skipped with a restart.
  EXPECT_EQ(restarts, n + 1);
}

// ---------------------------------------------------------------------------
// Restart points after earlier errors on the same stack bottom

// The walk of the restart points from scratch: every configuration from the
// stack to the stop state, with the continuation set of each read state.
void FullRestartWalk(const kit::LalrTables& t, std::vector<uint16_t> stack, BitSet* set) {
  SetClear(set);
  BitSet scratch;
  ASSERT_TRUE(MakeSet(&scratch, t.last_terminal));
  int s = stack.back();
  for (;;) {
    // The continuation set of the current configuration is added before the stack is moved on by
    // the continuation terminal of its top.
    kit::ComputeContinuation(t, stack.data(), static_cast<int>(stack.size()) - 1, &scratch);
    SetUnion(set, &scratch);
    int n = kit::NextState(t, s, t.Continuation[s]);
    ASSERT_NE(n, 0);
    if (n <= t.last_read_state) {
      stack.push_back(static_cast<uint16_t>(n));
      s = n;
      continue;
    }
    int r = n;
    // A read-reduce state maps to its production through FinalToProd and takes one stack slot,
    // popped again with the production's right side; any state above that range is used as r as it
    // stands.
    if (n <= t.last_terminal_reduce_state) {
      r = t.FinalToProd[n];
      stack.push_back(static_cast<uint16_t>(r));
    }
    while (r != t.stop_state) {
      // A reduction must leave at least the bottom entry for the goto.
      ASSERT_LT(t.Length[r], static_cast<int>(stack.size()));
      stack.resize(stack.size() - t.Length[r]);
      n = kit::NextState(t, stack.back(), t.LeftHandSide[r]);
      ASSERT_NE(n, 0);
      stack.push_back(static_cast<uint16_t>(n));
      // Reductions chain until a goto lands on a read state, which is the next configuration to
      // walk.
      if (n <= t.last_read_state) break;
      r = t.FinalToProd[n];
    }
    // The walk ends once the stop production is reached.
    if (r == t.stop_state) break;
    s = n;
  }
  DeleteSet(&scratch);
}

// Drives a stack as the parse loop does (terminals that fit are shifted after
// their reductions) and notes the lowest top since the last syntax error.
struct StackDriver {
  const kit::LalrTables& t;
  std::vector<uint16_t> stack{1};
  int unchanged = -1;

  int Top() const { return static_cast<int>(stack.size()) - 1; }
  // Shifts a continuation terminal; one that ends the parse starts a new one.
  void Shift(int terminal) {
    for (;;) {
      const int s = kit::NextState(t, stack.back(), terminal);
      if (s <= t.last_read_state) {
        stack.push_back(static_cast<uint16_t>(s));
        return;
      }
      const bool shifted = s <= t.last_terminal_reduce_state;
      int r = s;
      if (shifted) {
        r = t.FinalToProd[s];
        // The slot of a read-reduce state holds 0; only its place counts, as the reduction pops it
        // with the rest of the right side.
        stack.push_back(0);  // the slot of a read-reduce state
      }
      for (;;) {
        if (r == t.stop_state) {
          // Reaching the stop production begins a new parse: the stack is back to state 1 and
          // nothing counts as unchanged.
          stack.assign(1, 1);
          unchanged = -1;
          return;
        }
        stack.resize(stack.size() - t.Length[r]);
        // min keeps -1 before the first error, since a top is never below 0.
        unchanged = std::min(unchanged, Top());
        const int g = kit::NextState(t, stack.back(), t.LeftHandSide[r]);
        stack.push_back(static_cast<uint16_t>(g));
        if (g <= t.last_read_state) break;
        r = t.FinalToProd[g];
      }
      // After a reduction without a shift the terminal is tried again on the new top.
      if (shifted) return;
    }
  }
};

// The restart points of a stack are also kept for the whole process: a
// walk answered from them leaves its object's memory of the walk before in
// place, which a later walk of the same object may reuse only over the
// entries unchanged since that walk. Half the passes have another walk go
// over the very stack first, so that the walk is answered from what it kept.
TEST_F(LalrEngine, RestartPointsReusedFromEarlierErrorsMatchTheFullWalk) {
  struct Grammar {
    const char* name;
    const kit::LalrTables& tables;
  } grammars[] = {{"stmt", stmt::kTables}, {"calc", calc::kTables}, {"loop", loop::kTables},
                  {"synthetic", synthetic::kTables}};
  // A fixed seed makes every run draw the same stacks and errors.
  std::mt19937 rng(1216);
  int reused_checks = 0;
  for (bool answered_first : {false, true})
  for (const Grammar& g : grammars) {
    const kit::LalrTables& t = g.tables;
    BitSet expected, got, fits;
    ASSERT_TRUE(MakeSet(&expected, t.last_terminal));
    ASSERT_TRUE(MakeSet(&got, t.last_terminal));
    ASSERT_TRUE(MakeSet(&fits, t.last_terminal));
    for (int round = 0; round < 20; ++round) {
      StackDriver d{t};
      kit::lalr_detail::RestartWalk walk;
      for (int step = 0; step < 400; ++step) {
        // Mostly tokens that fit, so that stacks grow deep between the errors;
        // sometimes the continuation terminal, which tends to close levels.
        std::vector<int> choices;
        kit::ComputeContinuation(t, d.stack.data(), d.Top(), &fits);
        for (int e = 1; e <= t.last_terminal; ++e)
          if (kit::LalrSetHas(&fits, e)) choices.push_back(e);
        // Six of ten draws shift a fitting terminal, two the top's continuation terminal if it
        // still fits, and the rest, or any draw that finds nothing to shift, make an error.
        const int dice = std::uniform_int_distribution<int>(0, 9)(rng);
        const int c = t.Continuation[d.stack.back()];
        if (dice < 6 && !choices.empty()) {
          d.Shift(choices[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(rng)]);
        } else if (dice < 8 && c != 0 && kit::IsContinuation(t, c, d.stack.data(), d.Top())) {
          d.Shift(c);
        } else {
          // A syntax error here.
          SCOPED_TRACE(std::string(g.name) + " round " + std::to_string(round) + " step " + std::to_string(step));
          // As the report of the error asks: the expected tokens, then the
          // restart points of the same stack.
          kit::ComputeContinuation(t, d.stack.data(), d.Top(), &expected);
          // The first answer of a walk after an error must equal the plain continuation set of the
          // stack.
          walk.Continuation(t, d.stack.data(), d.Top(), d.unchanged, &got);
          ASSERT_TRUE(SetEqual(&expected, &got));
          FullRestartWalk(t, d.stack, &expected);
          if (answered_first && std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
            kit::lalr_detail::RestartWalk other;
            // -1 tells the walk nothing is unchanged, so it computes from scratch.
            other.Compute(t, d.stack.data(), d.Top(), -1, &got);
          }
          // The reused walk must match the walk from scratch whether or not another object walked
          // the stack first.
          walk.Compute(t, d.stack.data(), d.Top(), d.unchanged, &got);
          ASSERT_TRUE(SetEqual(&expected, &got));
          reused_checks += d.unchanged >= 0;
          // After the error the whole stack counts as unchanged until reductions pop below its
          // top.
          d.unchanged = d.Top();
        }
      }
    }
    DeleteSet(&expected);
    DeleteSet(&got);
    DeleteSet(&fits);
  }
  // More than 500 checks must have run with entries kept from an earlier error.
  EXPECT_GT(reused_checks, 500);
}

// ---------------------------------------------------------------------------
// Trial variant: no reports, the first error rejects, an action accepts.

struct TrialTraits : StmtTraits {
  // The first error ends the parse as rejected, and no reports are issued.
  static constexpr bool kStopAtFirstError = true;
  static int Reduce(Context& c, int production, Attribute* rhs, Attribute& lhs) {
    return trial::Reduce(production, rhs, lhs, c);
  }
};

TEST_F(LalrEngine, TrialParseAcceptsOrRejectsWithoutReports) {
  struct Case {
    const char* input;
    kit::LalrEnd end;
    // The value of next after the parse; "" reads end of input, so 1, and "CALL x ;" is rejected
    // on its first token.
    size_t tokens_read;
  } cases[] = {
      {"x = 1 ;", kit::kLalrAccepted, 4},
      {"x ( i ) = y + 2 ;", kit::kLalrAccepted, 9},
      {"CALL x ;", kit::kLalrRejected, 1},
      {"x y = 1 ;", kit::kLalrRejected, 2},
      {"x = ;", kit::kLalrRejected, 3},
      {"", kit::kLalrRejected, 1},
  };
  for (const Case& c : cases) {
    stmt_test::Context ctx;
    ctx.tokens = StmtTokens(c.input);
    kit::LalrResult r = kit::LalrParse<TrialTraits>(trial::kTables, ctx);
    EXPECT_EQ(r.end, c.end) << c.input;
    EXPECT_EQ(ctx.next, c.tokens_read) << c.input;
  }
  EXPECT_TRUE(g_msgs.empty()) << Describe(g_msgs);
}

// Stacks kept from parse to parse: the same ends and the same tokens read as
// on fresh stacks, also after a parse that grew them far past the depth they
// are kept at, and after one that ended early deep down.
TEST_F(LalrEngine, KeptStacksParseAsFreshOnes) {
  std::vector<std::string> inputs = {"x = 1 ;", "x ( i ) = y + 2 ;", "CALL x ;", "x y = 1 ;", "x = ;", ""};
  std::string deep = "x = ";
  std::string closing;
  // Three times the kept depth, so kept stacks must grow far past what is kept.
  for (int i = 0; i < 3 * kit::kLalrKeptDepth; ++i) {
    deep += "( ";
    closing += ") ";
  }
  inputs.push_back(deep + "1 " + closing + ";");
  inputs.push_back(deep + "1 ;");  // rejected at the ";" deep down
  kit::LalrKeptStacks<TrialTraits::Attribute> kept;
  // A second round starts every parse with stacks used before.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& input : inputs) {
      SCOPED_TRACE(input.substr(0, 20));
      stmt_test::Context fresh_ctx, kept_ctx;
      fresh_ctx.tokens = kept_ctx.tokens = StmtTokens(input.c_str());
      kit::LalrResult fresh = kit::LalrParse<TrialTraits>(trial::kTables, fresh_ctx);
      // Passing kept reuses the stacks between parses; fresh_ctx parses without them.
      kit::LalrResult again = kit::LalrParse<TrialTraits>(trial::kTables, kept_ctx, &kept);
      EXPECT_EQ(again.end, fresh.end);
      EXPECT_EQ(again.errors, fresh.errors);
      EXPECT_EQ(kept_ctx.next, fresh_ctx.next);
    }
  }
  EXPECT_TRUE(g_msgs.empty()) << Describe(g_msgs);
}

// ---------------------------------------------------------------------------
// Damaged inputs always parse to their end.

std::vector<int> RandomStatements(std::mt19937& rng) {
  std::vector<int> out;
  std::uniform_int_distribution<int> pick(0, 9);
  std::function<void(int)> expr = [&](int depth) {
    // Past depth 4 only a leaf is chosen, so recursion stays bounded.
    int k = depth > 4 ? 0 : pick(rng);
    // Draws 0 to 3 give a NAME or INT, 4 to 6 a "+" or "*" between two expressions, and 7 to 9 a
    // parenthesised expression.
    if (k < 4) {
      out.push_back(k < 2 ? stmt::NAME : stmt::INT);
    } else if (k < 7) {
      expr(depth + 1);
      out.push_back(k == 4 ? stmt::PLUS : stmt::STAR);
      expr(depth + 1);
    } else {
      out.push_back(stmt::LPAREN);
      expr(depth + 1);
      out.push_back(stmt::RPAREN);
    }
  };
  int n = pick(rng);
  for (int i = 0; i < n; ++i) {
    if (pick(rng) < 5) {
      out.insert(out.end(), {stmt::NAME, stmt::ASSIGN});
      expr(0);
    } else {
      out.insert(out.end(), {stmt::CALL, stmt::NAME});
      // args from 0 to 3; any nonzero value writes parentheses around args - 1 expressions, so 1
      // gives "( )" and 3 gives two expressions separated by a comma.
      int args = pick(rng) % 4;
      if (args > 0) {
        out.push_back(stmt::LPAREN);
        for (int a = 1; a < args; ++a) {
          if (a > 1) out.push_back(stmt::COMMA);
          expr(0);
        }
        out.push_back(stmt::RPAREN);
      }
    }
    out.push_back(stmt::SEMI);
  }
  out.insert(out.end(), {stmt::END, stmt::SEMI});
  return out;
}

void Damage(std::mt19937& rng, std::vector<int>& tokens, const std::vector<int>& alphabet) {
  std::uniform_int_distribution<int> op(0, 5);
  // One to six edits: draw 0 truncates at the position, 1 erases, 2 and 3 insert, and 4 and 5
  // replace.
  int edits = std::uniform_int_distribution<int>(1, 6)(rng);
  for (int e = 0; e < edits; ++e) {
    // An empty stream uses position 0, where only insertion and truncation apply.
    size_t at = tokens.empty() ? 0 : std::uniform_int_distribution<size_t>(0, tokens.size() - 1)(rng);
    int sym = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
    switch (op(rng)) {
      case 0:
        tokens.resize(at);  // truncated
        break;
      case 1:
        if (!tokens.empty()) tokens.erase(tokens.begin() + at);
        break;
      case 2:
      case 3:
        tokens.insert(tokens.begin() + at, sym);
        break;
      default:
        if (!tokens.empty()) tokens[at] = sym;
        break;
    }
  }
}

TEST_F(LalrEngine, DamagedStatementStreamsParseToTheirEnd) {
  // Besides the statement codes, the alphabet has raw codes, 0 among them.
  const std::vector<int> alphabet = {stmt::NAME, stmt::INT,   stmt::SEMI,  stmt::END,  stmt::LPAREN, stmt::COMMA,
                                     stmt::RPAREN, stmt::ASSIGN, stmt::PLUS, stmt::STAR, stmt::CALL,   0,
                                     7,          125,         -1,          1000};
  std::mt19937 rng(20261216);
  for (int round = 0; round < 3000; ++round) {
    g_msgs.clear();
    stmt_test::Context ctx;
    ctx.tokens = RandomStatements(rng);
    Damage(rng, ctx.tokens, alphabet);
    // An end-of-input code inside the stream ends the input there.
    for (size_t i = 0; i < ctx.tokens.size(); ++i)
      if (ctx.tokens[i] == 0) ctx.tokens.resize(i);
    kit::LalrResult r = kit::LalrParse<StmtTraits>(stmt::kTables, ctx);
    ASSERT_EQ(r.end, kit::kLalrStopState) << "round " << round;
    // Every token and end of input were read.
    ASSERT_EQ(ctx.next, ctx.tokens.size() + 1) << "round " << round;
    int reported = 0;
    for (const Msg& m : g_msgs) reported += m.code == MSG_SYNTAX_ERROR;
    // Each counted error has exactly one syntax error report.
    ASSERT_EQ(reported, r.errors) << "round " << round;
    // Repair always completes the program, so its action runs last.
    ASSERT_EQ(ctx.trace.empty() ? "" : ctx.trace.back(), "program") << "round " << round;
  }
}

TEST_F(LalrEngine, DamagedExpressionStreamsParseToTheirEnd) {
  const std::vector<int> alphabet = {calc::NUM,   calc::PLUS,   calc::MINUS,  calc::STAR, calc::SLASH, calc::POWER,
                                     calc::LPAREN, calc::RPAREN, calc::SEMI, calc::LESS, 0,           42};
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    g_msgs.clear();
    calc_test::Context ctx;
    int n = std::uniform_int_distribution<int>(0, 60)(rng);
    for (int i = 0; i < n; ++i) {
      int code = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
      if (code == 0) break;
      // The value of each token is its index; a drawn 0 ends the stream there.
      ctx.tokens.push_back({code, i});
    }
    kit::LalrResult r = ParseCalc(ctx);
    ASSERT_EQ(r.end, kit::kLalrStopState) << "round " << round;
    // Calc reads past the end without advancing next, so next equals the token count.
    ASSERT_EQ(ctx.next, ctx.tokens.size()) << "round " << round;
    // End of input is read exactly once.
    ASSERT_EQ(ctx.reads_past_end, 1) << "round " << round;
    // Repair yields at least one complete statement even for empty or garbled input.
    ASSERT_GE(ctx.results.size(), 1u) << "round " << round;
  }
}

TEST_F(LalrEngine, DamagedStreamsOfALargeGrammarParseToTheirEnd) {
  // Sentences of a grammar of about 450 productions, a quarter intact, the rest
  // cut, with tokens dropped, doubled, replaced or inserted.
  struct PlainTraits : StmtTraits {
    static int Reduce(Context&, int, Attribute*, Attribute&) { return 0; }
  };
  // Each line holds a flag for intact sentences and then the token codes.
  std::ifstream in(LALR_SYNTHETIC_STREAMS);
  ASSERT_TRUE(in.good()) << LALR_SYNTHETIC_STREAMS;
  std::string line;
  int streams = 0;
  int damaged_with_errors = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    int intact = 0;
    words >> intact;
    stmt_test::Context ctx;
    for (int code; words >> code;) ctx.tokens.push_back(code);
    g_msgs.clear();
    kit::LalrResult r = kit::LalrParse<PlainTraits>(synthetic::kTables, ctx);
    ++streams;
    ASSERT_EQ(r.end, kit::kLalrStopState) << "stream " << streams;
    ASSERT_EQ(ctx.next, ctx.tokens.size() + 1) << "stream " << streams;
    int reported = 0;
    for (const Msg& m : g_msgs) reported += m.code == MSG_SYNTAX_ERROR;
    ASSERT_EQ(reported, r.errors) << "stream " << streams;
    // Intact sentences must parse without errors; damaged ones are counted when they report any.
    if (intact) ASSERT_EQ(r.errors, 0) << "stream " << streams << ": " << Describe(g_msgs);
    else damaged_with_errors += r.errors > 0;
  }
  EXPECT_GT(streams, 1000);
  // More than half of all streams must be damaged ones that produced errors.
  EXPECT_GT(damaged_with_errors, streams / 2);
}

}  // namespace

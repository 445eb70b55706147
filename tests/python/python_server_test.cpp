// End-to-end tests of quarnpython: each test starts the real program under a
// unique base name (a symlink in a fresh temporary directory), sends parse
// requests to its socket through the protocol test client, compares the
// decoded records and stops the server with the stop code.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protoclient/protoclient.h"
#include "protoclient/server_process.h"

using protoclient::Exchange;
using protoclient::ExchangeOptions;
using protoclient::IsListening;
using protoclient::Request;

namespace {

// The fixture's text, read here so that expected offsets can be looked up in it.
std::string ReadFile(const std::string& path) { return protoclient::ReadWholeFile(path); }

// One quarnpython process for the length of a test.
class PythonServer : public protoclient::ServerProcess {
 public:
  // Passes the program path and the base name to ServerProcess, which starts the server this
  // object stands for.
  PythonServer() : ServerProcess(QUARNPYTHON_PATH, "qpyt") {}

  // Writes source into a file of the temporary directory and parses it.
  Exchange ParseSource(const std::string& source, bool comments = false,
                       const std::string& file = "sample.py") {
    // WriteFile gives back the path of the written file, which becomes the request's file name;
    // with the default name, successive sources overwrite one file.
    return ParsePath(WriteFile(file, source), comments);
  }

  Exchange ParsePath(const std::string& path, bool comments = false) {
    Request request;
    // The comments field is set only when asked for. Comment records come back only with it set,
    // as CommentPositionsOnlyWhenAskedFor shows.
    if (comments) request.comments = 1;
    request.file_name = path;
    return Run(request);
  }

  static std::string Join(const std::vector<std::string>& lines) { return protoclient::JoinLines(lines); }
};

using protoclient::At;
using protoclient::Off;
using protoclient::Records;
using protoclient::RecordsOf;
using protoclient::Span;

class PythonServerTest : public testing::Test {
 protected:
  void TearDown() override {
    // Skips a server that a test has already stopped, as
    // StopCodeEndsTheServerAndLeavesItsSocketFile does, so Stop is not called a second time.
    if (server_.Running()) server_.Stop();
  }
  PythonServer server_;
};

// ---------------------------------------------------------------------------
// A whole module: imports, variables, a class with a dotted base, methods
// with visibility by name, parameters, self attributes, returns, a nested
// function, comments.

TEST_F(PythonServerTest, ModuleFixtureGivesEveryRecordInOrder) {
  const std::string path = std::string(FIXTURE_DIR) + "/shapes.py";
  const std::string s = ReadFile(path);
  ASSERT_FALSE(s.empty());
  Exchange ex = server_.ParsePath(path, /*comments=*/true);

  // Offsets from Off are 1-based and spans are inclusive. Each keyword offset starts a "second"
  // span, which ends one character before the next definition's keyword.
  const int class_kw = Off(s, "class Circle");
  const int init_kw = Off(s, "def __init__"), area_kw = Off(s, "def area"), scale_kw = Off(s, "def _scale");
  const int check_kw = Off(s, "def __check"), repr_kw = Off(s, "def __repr__"), fmt_kw = Off(s, "def fmt");
  const int make_kw = Off(s, "def make");
  // "return c" has eight characters, so adding 8 to its offset lands on the final newline, where
  // make's span ends.
  const std::string end_of_file = std::to_string(Off(s, "return c") + 8);  // the final newline

  // fmt, nested in __repr__, comes before __repr__'s record, as in the nested-function case below,
  // where an inner scope's record precedes its enclosing one. At's third argument picks the nth
  // occurrence, here the second and fifth "radius" in the text. Import spans begin one character
  // before the module path and end one after it.
  std::vector<std::string> expected = {
      "include name=\"path.py\" pos=" + Span(Off(s, "os.path") - 1, Off(s, "os.path") + 7) + " std=0",
      "include name=\"collections.py\" pos=" + Span(Off(s, "collections") - 1, Off(s, "collections") + 11) +
          " std=0",
      "variable name=\"LIMIT\" pos=" + At(s, "LIMIT") + " type=\" \"",
      "variable name=\"_cache\" pos=" + At(s, "_cache") + " type=\" \" const",
      "class-begin kind=class name=\"Circle\" pos=" + At(s, "Circle"),
      "super name=\"Shape\" vis=public",
      "super name=\"Named\" vis=public",
      "instvar name=\"count\" pos=" + At(s, "count") + " static type=\" \" vis=public",
      "instvar name=\"__secret\" pos=" + At(s, "__secret") + " static type=\" \" vis=private",
      "instvar name=\"radius\" pos=" + At(s, "radius", 2) + " type=\" \" vis=public",
      "instvar name=\"_name\" pos=" + At(s, "_name") + " type=\" \" vis=protected",
      "method-decl name=\"__init__\" pos=" + At(s, "__init__") +
          " params=(\"self\" \"self\", \"radius\" \"arg\", \"name\" \"arg\" default, \"*args\" \"*args\", "
          "\"**kw\" \"**kwd\") ret=\" \" second=" +
          Span(init_kw, area_kw - 1) + " virtual vis=public",
      "method-decl name=\"area\" pos=" + At(s, "area") + " params=(\"self\" \"self\") ret=\"*\" second=" +
          Span(area_kw, scale_kw - 1) + " virtual vis=public",
      "instvar name=\"radius\" pos=" + At(s, "radius", 5) + " type=\" \" vis=public",
      "method-decl name=\"_scale\" pos=" + At(s, "_scale") +
          " params=(\"self\" \"self\", \"k\" \"arg\") ret=\" \" second=" + Span(scale_kw, check_kw - 1) +
          " vis=protected",
      "method-decl name=\"__check\" pos=" + At(s, "__check") + " params=(\"self\" \"self\") ret=\" \" second=" +
          Span(check_kw, repr_kw - 1) + " vis=private",
      "function name=\"fmt\" pos=" + At(s, "fmt") +
          " params=(\"value\" \"arg\", \"width\" \"arg\" default) ret=\"*\" second=" +
          Span(fmt_kw, Off(s, "return fmt") - 1) + " inline",
      "method-decl name=\"__repr__\" pos=" + At(s, "__repr__") + " params=(\"self\" \"self\") ret=\"*\" second=" +
          Span(repr_kw, make_kw - 1) + " virtual vis=public",
      "class-end pos=" + Span(class_kw, make_kw - 1),
      "function name=\"make\" pos=" + At(s, "make") + " params=(\"r\" \"arg\") ret=\"*\" second=" +
          std::to_string(make_kw) + ".." + end_of_file + " inline",
      "comment pos=" + Span(1, Off(s, "\n") - 1),
      "comment pos=" + Span(Off(s, "# scale"), Off(s, "place") + 4),
  };
  // Records holds every record line of the answer in order; the whole answer is printed on
  // failure.
  EXPECT_EQ(Records(ex), expected) << PythonServer::Join(ex.lines);
  EXPECT_TRUE(ex.messages.empty());
}

// ---------------------------------------------------------------------------
// Small sources, one behaviour each; all through one server.

struct Case {
  const char* what;
  const char* source;
  const char* prefix;                  // only records whose line starts with this
  std::vector<std::string> expected;   // "@name" stands for the name's span, "@name#n" for its nth
};

// Replaces "@name" and "@name#n" in an expected line by the span of that
// occurrence of name in the source.
std::string Expand(const std::string& line, const std::string& source) {
  // Copies the line, replacing each "@name" or "@name#n" with At's span. For "pos=@a#2" the name
  // is "a" and n is 2, so the result is the span of the second "a" in the source; in a source
  // beginning with "class", this skips the "a" inside that keyword.
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '@') {
      out += line[i];
      continue;
    }
    // A name runs over letters, digits and underscores, so the scan stops at the first other
    // character, such as a blank or '#'.
    size_t j = i + 1;
    while (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_')) ++j;
    std::string name = line.substr(i + 1, j - i - 1);
    int nth = 1;
    if (j < line.size() && line[j] == '#') {
      size_t k = j + 1;
      while (k < line.size() && std::isdigit(static_cast<unsigned char>(line[k]))) ++k;
      nth = std::stoi(line.substr(j + 1, k - j - 1));
      j = k;
    }
    out += At(source, name, nth);
    // Steps back one because the loop's own increment then moves i onto j, the first character
    // after the reference.
    i = j - 1;
  }
  return out;
}

void RunCases(PythonServer& server, const std::vector<Case>& cases) {
  // Runs every case on the one server and, by default, through the same file name, so the cases
  // also check that nothing of one request reaches the next. SCOPED_TRACE names the failing case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Exchange ex = server.ParseSource(c.source);
    std::vector<std::string> expected;
    // Each case is expanded against its own source, since the same "@name" has different offsets
    // in different sources.
    for (const auto& e : c.expected) expected.push_back(Expand(e, c.source));
    // An empty prefix matches every record.
    EXPECT_EQ(RecordsOf(ex, c.prefix), expected) << PythonServer::Join(ex.lines);
    EXPECT_TRUE(ex.messages.empty()) << PythonServer::Join(ex.messages);
  }
}

// Visibility comes from the name: one leading underscore is protected and two are private. A name
// that both begins and ends with two underscores, and the two-letter _p, stay public and virtual.
// _p's position is written out because "@_p" would find the "_p" inside "_prot".
TEST_F(PythonServerTest, MethodVisibilityFollowsTheName) {
  // A "second" span runs from def to the character before the next def, taking in that line's
  // indentation: run's 14..37 ends on the four blanks before _prot's def at 38. The inner
  // function's 19..53 likewise stops before outer's return at 54, and its record precedes outer's.
  RunCases(server_, {
      {"public, protected, private, special and two-letter names",
       "class K:\n"
       "    def run(self): pass\n"
       "    def _prot(self): pass\n"
       "    def __priv(self): pass\n"
       "    def __init__(self): pass\n"
       "    def _p(self): pass\n",
       "method-decl",
       {"method-decl name=\"run\" pos=@run params=(\"self\" \"self\") ret=\" \" second=14..37 virtual vis=public",
        "method-decl name=\"_prot\" pos=@_prot params=(\"self\" \"self\") ret=\" \" second=38..63 vis=protected",
        "method-decl name=\"__priv\" pos=@__priv params=(\"self\" \"self\") ret=\" \" second=64..90 vis=private",
        "method-decl name=\"__init__\" pos=@__init__ params=(\"self\" \"self\") ret=\" \" second=91..119 "
        "virtual vis=public",
        "method-decl name=\"_p\" pos=124..125 params=(\"self\" \"self\") ret=\" \" second=120..138 virtual "
        "vis=public"}},
      {"a def directly in a class is a method, a def in a function a function",
       "def outer(a):\n"
       "    def inner(b):\n"
       "        return b\n"
       "    return inner\n",
       "",
       {"function name=\"inner\" pos=@inner params=(\"b\" \"arg\") ret=\"*\" second=19..53 inline",
        "function name=\"outer\" pos=@outer params=(\"a\" \"arg\") ret=\"*\" second=1..66 inline"}},
  });
}

TEST_F(PythonServerTest, VariablesAtModuleAndClassLevelOnly) {
  // Module-level names with a leading underscore are marked const. A comparison, a call's keyword
  // argument and an attribute target record nothing. Class-level names are static and follow the
  // same visibility rule, and no assignment inside a function or method is recorded.
  RunCases(server_, {
      {"module level: plain and underscore names; == is no assignment; keywords of a call are none",
       "total = 1\n_hidden = 2\ntotal == 3\nf(key=4)\nx.attr = 5\n",
       "",
       {"variable name=\"total\" pos=@total type=\" \"", "variable name=\"_hidden\" pos=@_hidden type=\" \" const"}},
      {"class level variables are static with visibility by name",
       "class K:\n    plain = 1\n    _prot = 2\n    __priv = 3\n    __dunder__ = 4\n",
       "instvar",
       {"instvar name=\"plain\" pos=@plain static type=\" \" vis=public",
        "instvar name=\"_prot\" pos=@_prot static type=\" \" vis=protected",
        "instvar name=\"__priv\" pos=@__priv static type=\" \" vis=private",
        "instvar name=\"__dunder__\" pos=@__dunder__ static type=\" \" vis=public"}},
      {"assignments inside functions and methods are no variables",
       "def f():\n    local = 1\nclass K:\n    def m(self):\n        other = 2\n",
       "variable",
       {}},
  });
}

TEST_F(PythonServerTest, SelfAttributesNeedTheWholeFirstParameter) {
  // An attribute counts only on the method's whole first parameter, whatever its name. s, sel and
  // selfish give nothing, nor does self in a method whose first parameter is this, nor a
  // comparison, nor a def outside a class. Attributes passed as call arguments are no targets,
  // even beside a keyword argument, while a parenthesised tuple target is. @a#2 and @c#2 skip the
  // a and the c of "class".
  RunCases(server_, {
      {"attributes of self, tuple targets, and a name that only shares a prefix with self",
       "class K:\n"
       "    def m(self):\n"
       "        self.a = 1\n"
       "        self.b, self.c = 2, 3\n"
       "        s.x = 4\n"
       "        sel.y = 5\n"
       "        selfish.z = 6\n"
       "        self.d == 7\n",
       "instvar",
       {"instvar name=\"a\" pos=@a#2 type=\" \" vis=public", "instvar name=\"b\" pos=@b type=\" \" vis=public",
        "instvar name=\"c\" pos=@c#2 type=\" \" vis=public"}},
      {"the first parameter under another name",
       "class K:\n    def m(this, v):\n        this.value = v\n        self.other = v\n",
       "instvar",
       {"instvar name=\"value\" pos=@value type=\" \" vis=public"}},
      {"attributes assigned outside methods are none",
       "def f(self):\n    self.a = 1\n",
       "instvar",
       {}},
      {"attributes passed before a keyword argument are no targets; a parenthesised tuple target is",
       "class K:\n"
       "    def m(self):\n"
       "        run(self.alpha, key=1)\n"
       "        self.go(self.beta, self.gamma, flag=True)\n"
       "        (self.delta, self.eps) = pair\n"
       "        wrap(inner(self.zeta), k=2)\n",
       "instvar",
       {"instvar name=\"delta\" pos=@delta type=\" \" vis=public",
        "instvar name=\"eps\" pos=@eps type=\" \" vis=public"}},
  });
}

TEST_F(PythonServerTest, ReturnWithAValueMarksTheFunction) {
  // Positions are written out because At would find single-letter names such as e or f earlier,
  // inside "def". A value after return, including a bracket or a quote with no blank before it,
  // gives ret="*". None, a bare return, a comment after return, and a call to returned give " ".
  RunCases(server_, {
      {"values, None, bare return and a name beginning with None",
       "def a():\n    return x\n"
       "def b():\n    return None\n"
       "def c():\n    return\n"
       "def d():\n    return Nonesuch\n"
       "def e():\n    return  # nothing\n"
       "def f():\n    return (1, 2)\n",
       "function",
       {"function name=\"a\" pos=5..5 ret=\"*\" second=1..22 inline",
        "function name=\"b\" pos=27..27 ret=\" \" second=23..47 inline",
        "function name=\"c\" pos=52..52 ret=\" \" second=48..67 inline",
        "function name=\"d\" pos=72..72 ret=\" \" second=68..96 inline",
        "function name=\"e\" pos=101..101 ret=\" \" second=97..127 inline",
        "function name=\"f\" pos=132..132 ret=\"*\" second=128..154 inline"}},
      {"a bracket or a quote right after return is a value; a longer name is not return",
       "def g():\n    return(x)\n"
       "def h():\n    return[1]\n"
       "def k():\n    return'k'\n"
       "def m():\n    returned(1)\n",
       "function",
       {"function name=\"g\" pos=5..5 ret=\"*\" second=1..23 inline",
        "function name=\"h\" pos=28..28 ret=\"*\" second=24..46 inline",
        "function name=\"k\" pos=51..51 ret=\"*\" second=47..69 inline",
        "function name=\"m\" pos=74..74 ret=\" \" second=70..94 inline"}},
  });
}

TEST_F(PythonServerTest, ImportsRecordTheFirstModule) {
  // Only the first module of a statement is recorded, named by its last component with ".py"
  // added: "import os, sys" gives os.py alone, and "from x.y import z" gives y.py. The span
  // reaches one character past each side of the module path: in "import a.b.c" the path is 8..12
  // and the record says 7..13.
  RunCases(server_, {
      {"dotted imports keep the last component; from-imports name the module",
       "import a.b.c\nimport os, sys\nfrom x.y import z\nfrom __future__ import annotations\n",
       "include",
       {"include name=\"c.py\" pos=7..13 std=0", "include name=\"os.py\" pos=20..23 std=0",
        "include name=\"y.py\" pos=33..37 std=0", "include name=\"__future__.py\" pos=51..62 std=0"}},
      {"blanks and a line continuation around the dots are no part of the name; the span covers them",
       "import a . b\nimport c.\\\n    d\n",
       "include",
       {"include name=\"b.py\" pos=7..13 std=0", "include name=\"d.py\" pos=20..30 std=0"}},
      {"raise ... from and yield from are no imports",
       "def g():\n    yield from source()\n    raise Bad() from err\n",
       "include",
       {}},
  });
}

TEST_F(PythonServerTest, BaseListNamesOnlyItsBases) {
  // A dotted base is named by its last component, and a subscripted base by the name before its
  // bracket. Names inside the brackets and the metaclass keyword give no base.
  RunCases(server_, {
      {"a dotted base is named by its last component",
       "class A(pkg.mod.Base, Other):\n    pass\n",
       "super",
       {"super name=\"Base\" vis=public", "super name=\"Other\" vis=public"}},
      {"keyword arguments and names inside brackets are no bases",
       "class A(Generic[T], Base, metaclass=abc.ABCMeta):\n    pass\n",
       "super",
       {"super name=\"Generic\" vis=public", "super name=\"Base\" vis=public"}},
  });
}

// ---------------------------------------------------------------------------
// Headers that used to leave the scanner collecting parameters, and lines
// whose indentation used to be lost or misread.

TEST_F(PythonServerTest, ParameterListsEndWithTheirClosingBracket) {
  // Each header is followed by code the scanner must read as ordinary statements again: "after"
  // must come back as a variable, and the later call's names must join no parameter list. A
  // trailing comma, the bare * marker and brackets inside defaults end no list early.
  RunCases(server_, {
      {"empty parameter list",
       "def f():\n    pass\nafter = 1\ng(a, b)\n",
       "",
       {"function name=\"f\" pos=5..5 ret=\" \" second=1..18 inline", "variable name=\"after\" pos=@after type=\" \""}},
      {"return annotation",
       "def f(a: int, b: str = 'x') -> Dict[str, int]:\n    pass\nafter = 1\ng(c, d)\n",
       "",
       {"function name=\"f\" pos=5..5 params=(\"a\" \"arg\", \"b\" \"arg\" default) ret=\" \" second=1..56 inline",
        "variable name=\"after\" pos=@after type=\" \""}},
      {"parameters on their own lines with a trailing comma",
       "def f(\n    a,\n    b=(1, 2),\n):\n    pass\nafter = g(c)\n",
       "",
       {"function name=\"f\" pos=5..5 params=(\"a\" \"arg\", \"b\" \"arg\" default) ret=\" \" second=1..40 inline",
        "variable name=\"after\" pos=@after type=\" \""}},
      {"keyword-only marker and defaults with nested brackets",
       "def f(a, *, b=g(x, y), c=[p, q]):\n    pass\n",
       "function",
       {"function name=\"f\" pos=5..5 params=(\"a\" \"arg\", \"b\" \"arg\" default, \"c\" \"arg\" default) "
        "ret=\" \" second=1..43 inline"}},
  });
}

// Annotations: a parameter's default may follow its annotation, and an
// annotated assignment declares its target, never a name of the annotation.

TEST_F(PythonServerTest, AnnotatedParametersKeepTheirDefaults) {
  // A default is recognised after an annotation, even one with brackets, while == is no default.
  // e, annotated "x == y", gets none; d and g get one. The p=1 inside field(...) leaves q without
  // a default.
  RunCases(server_, {
      {"defaults after annotations with brackets, == in an annotation or a default, a signed default",
       "def f(a: int, b: str = 'x', c: Dict[str, int] = None, d: bool=x == y,\n"
       "      e: x == y, *args: int, g: int=-1, **kw: Any) -> int:\n"
       "    pass\n",
       "",
       {"function name=\"f\" pos=5..5 params=(\"a\" \"arg\", \"b\" \"arg\" default, \"c\" \"arg\" default, "
        "\"d\" \"arg\" default, \"e\" \"arg\", \"*args\" \"*args\", \"g\" \"arg\" default, \"**kw\" \"**kwd\") "
        "ret=\" \" second=1..138 inline"}},
      {"a method's annotated parameters; a keyword argument inside a default marks nothing else",
       "class K:\n"
       "    def m(self, n: int = 0, o: Opt = field(p=1), q: int) -> None:\n"
       "        pass\n",
       "method-decl",
       {"method-decl name=\"m\" pos=@m params=(\"self\" \"self\", \"n\" \"arg\" default, \"o\" \"arg\" default, "
        "\"q\" \"arg\") ret=\" \" second=14..88 virtual vis=public"}},
  });
}

TEST_F(PythonServerTest, AnnotatedAssignmentsDeclareTheirTargets) {
  // An annotated assignment records its target only when it has a value: z and n, with bare
  // annotations, give nothing, and neither does an attribute target at module level. A second
  // statement after ';' counts. The condition of "if x:" gives no record, while the assignment
  // after it does. Inside the class, size and the method's local give nothing, while the self
  // attributes count.
  RunCases(server_, {
      {"module level: targets with and without values, after ';', keywords and conditions before ':'",
       "x: int = 5\n"
       "y: Dict[str, int] = {}\n"
       "z: int\n"
       "_w: str = 'a'; v: float = 1.0\n"
       "n: Annotated[int, Field(default=1)]\n"
       "obj.attr: int = 1\n"
       "if x: picked = 1\n"
       "else: fallback = 2\n",
       "",
       {"variable name=\"x\" pos=@x type=\" \"", "variable name=\"y\" pos=@y type=\" \"",
        "variable name=\"_w\" pos=@_w type=\" \" const", "variable name=\"v\" pos=@v type=\" \"",
        "variable name=\"picked\" pos=@picked type=\" \"",
        "variable name=\"fallback\" pos=@fallback type=\" \""}},
      {"class level and attributes of self; locals and bare annotations record nothing",
       "class P:\n"
       "    name: str = ''\n"
       "    _count: ClassVar[int] = 0\n"
       "    size: int\n"
       "    def m(self, w):\n"
       "        self.width: int = w\n"
       "        self.items: List[int] = []\n"
       "        local: int = 1\n",
       "instvar",
       {"instvar name=\"name\" pos=@name static type=\" \" vis=public",
        "instvar name=\"_count\" pos=@_count static type=\" \" vis=protected",
        "instvar name=\"width\" pos=@width type=\" \" vis=public",
        "instvar name=\"items\" pos=@items type=\" \" vis=public"}},
  });
}

TEST_F(PythonServerTest, IndentationClosesScopesAfterImportsAndBlankLines) {
  // A scope closes at the first line of lower indentation even when its last statement is an
  // import: f's span 1..23 ends before "after" at 24. Blank lines, lines of blanks only and a
  // comment at column one do not close the method, so self.b after them is still an attribute and
  // m's span runs to the file's end at 78.
  RunCases(server_, {
      {"an import as the last statement of a function",
       "def f():\n    import os\nafter = 1\n",
       "",
       {"include name=\"os.py\" pos=20..23 std=0", "function name=\"f\" pos=5..5 ret=\" \" second=1..23 inline",
        "variable name=\"after\" pos=@after type=\" \""}},
      {"blank, blank-with-spaces and comment-only lines keep the method open",
       "class K:\n    def m(self):\n        a = 1\n\n    \n# flush left\n        self.b = 2\n",
       "",
       {"class-begin kind=class name=\"K\" pos=@K", "instvar name=\"b\" pos=@b type=\" \" vis=public",
        "method-decl name=\"m\" pos=@m params=(\"self\" \"self\") ret=\" \" second=14..78 virtual vis=public",
        "class-end pos=1..78"}},
  });
}

TEST_F(PythonServerTest, CrLfFilesGiveTheSameRecordsAsLfFiles) {
  const std::string lf =
      "import os\n"
      "class K(Base):\n"
      "    x = 1\n"
      "\n"
      "    def m(self, a, \\\n"
      "          b):\n"
      "        self.v = a\n"
      "    \n"
      "        return a\n"
      "\n"
      "    def n(self):\n"
      "        return \n"
      "y = 2\n";
  // Inserts a CR before each LF, so every line of crlf ends in CR LF.
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  Exchange a = server_.ParseSource(lf, true, "lf.py");
  Exchange b = server_.ParseSource(crlf, true, "crlf.py");
  // The whole record lists must match, positions included, and the expected positions below are
  // offsets in lf, so the CR bytes add nothing to reported offsets. m returns a value across a
  // continued parameter list and blank lines. n's "return " with only a blank after it gives no
  // value.
  EXPECT_EQ(Records(a), Records(b));
  // The method stays open across the blank lines; n returns nothing.
  EXPECT_EQ(RecordsOf(b, "method-decl"),
            (std::vector<std::string>{
                "method-decl name=\"m\" pos=" + Span(Off(lf, "m("), Off(lf, "m(")) + " params=(\"self\" \"self\", \"a\" \"arg\", "
                "\"b\" \"arg\") ret=\"*\" second=" + Span(Off(lf, "def m"), Off(lf, "def n") - 1) +
                " virtual vis=public",
                "method-decl name=\"n\" pos=" + Span(Off(lf, "n("), Off(lf, "n(")) + " params=(\"self\" \"self\") ret=\" \" second=" +
                Span(Off(lf, "def n"), Off(lf, "y = 2") - 1) + " virtual vis=public"}));
  EXPECT_EQ(RecordsOf(b, "variable"), (std::vector<std::string>{"variable name=\"y\" pos=" + At(lf, "y") +
                                                                 " type=\" \""}));
}

// ---------------------------------------------------------------------------
// Long lines and large files: what the scanner looks ahead for on one line
// must answer for no other line or file, and large numbers of functions,
// parameters and comments keep every record.

TEST_F(PythonServerTest, LongLinesKeepTheRecordsAroundThem) {
  // Three thousand self attributes inside a list display are no targets. Those that count come
  // after the long lines: a tuple target continued onto the next line and an annotated attribute,
  // but not a call argument before a keyword. A line of 20000 blanks lies between the module
  // variables top and after.
  std::string s = "class K:\n    def m(self):\n        x = [";
  for (int i = 0; i < 3000; ++i) s += "self.u" + std::to_string(i) + ", ";
  s += "]\n        self.first, \\\n            self.second = 1, 2\n        d = {";
  for (int i = 0; i < 3000; ++i) s += "k" + std::to_string(i) + ": v, ";
  s += "}\n        self.third: int = 3\n        run(self.u0, key=1)\n";
  s += "top: int = 1\n" + std::string(20000, ' ') + "\nafter = 2\n";
  Exchange ex = server_.ParseSource(s);
  EXPECT_EQ(RecordsOf(ex, "instvar"),
            (std::vector<std::string>{"instvar name=\"first\" pos=" + At(s, "first") + " type=\" \" vis=public",
                                      "instvar name=\"second\" pos=" + At(s, "second") + " type=\" \" vis=public",
                                      "instvar name=\"third\" pos=" + At(s, "third") + " type=\" \" vis=public"}));
  EXPECT_EQ(RecordsOf(ex, "variable"),
            (std::vector<std::string>{"variable name=\"top\" pos=" + At(s, "top") + " type=\" \"",
                                      "variable name=\"after\" pos=" + At(s, "after") + " type=\" \""}));
  EXPECT_TRUE(ex.messages.empty());
}

TEST_F(PythonServerTest, LookAheadDoesNotCarryOverToTheNextFile) {
  // Files of nearly the same size, scanned one after the other: the second
  // has an "=" where the first's annotation ran to the line end.
  for (int round = 0; round < 3; ++round) {
    // The first file's annotation runs to its line end and gives no record, while the second's "="
    // makes it an assignment. Alternating three times checks that what was looked ahead for one
    // file answers nothing for the next.
    EXPECT_TRUE(RecordsOf(server_.ParseSource("v: ab\n"), "variable").empty());
    EXPECT_EQ(RecordsOf(server_.ParseSource("v: a=b\n"), "variable"),
              std::vector<std::string>{"variable name=\"v\" pos=1..1 type=\" \""});
  }
}

TEST_F(PythonServerTest, ManyFunctionsKeepTheirParameters) {
  std::string s;
  std::vector<std::string> expected;
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    // begin is the 1-based offset of the line's first character, and "def " takes four. So for i =
    // 0 the name f0 spans 5..6, and the "second" span 1..22 ends on the line's newline.
    const int begin = static_cast<int>(s.size()) + 1;
    s += "def f" + n + "(a, b" + n + "=1): pass\n";
    expected.push_back("function name=\"f" + n + "\" pos=" + Span(begin + 4, begin + 4 + static_cast<int>(n.size())) +
                       " params=(\"a\" \"arg\", \"b" + n + "\" \"arg\" default) ret=\" \" second=" +
                       Span(begin, static_cast<int>(s.size())) + " inline");
  }
  Exchange ex = server_.ParseSource(s);
  EXPECT_EQ(RecordsOf(ex, "function"), expected);
}

TEST_F(PythonServerTest, ManyCommentsKeepTheirPositions) {
  std::string s;
  std::vector<std::string> expected;
  for (int i = 0; i < 20000; ++i) {
    // Each comment spans from its '#' to the character before its newline: the first, "# c0", is
    // 1..4.
    const int begin = static_cast<int>(s.size()) + 1;
    s += "# c" + std::to_string(i) + "\n";
    expected.push_back("comment pos=" + Span(begin, static_cast<int>(s.size()) - 1));
  }
  Exchange ex = server_.ParseSource(s, true);
  EXPECT_EQ(RecordsOf(ex, "comment"), expected);
  // With the switch off, the same 20000 comments give no records.
  EXPECT_TRUE(RecordsOf(server_.ParseSource(s, false), "comment").empty());
}

// ---------------------------------------------------------------------------
// Comments, strings and the request's comment switch.

TEST_F(PythonServerTest, CommentPositionsOnlyWhenAskedFor) {
  const std::string s =
      "# first\n"
      "text = \"# not a comment\"\n"
      "doc = '''\n# inside a string\n'''\n"
      "def f():  # trailing\n"
      "    return 1\n";
  Exchange with = server_.ParseSource(s, true);
  // Only the first line and the trailing comment after def count; a '#' inside a quoted or
  // triple-quoted string is text. "# trailing" has ten characters, hence the end at its offset
  // plus 9.
  EXPECT_EQ(RecordsOf(with, "comment"),
            (std::vector<std::string>{"comment pos=1..7",
                                      "comment pos=" + Span(Off(s, "# trailing"), Off(s, "# trailing") + 9)}));
  Exchange without = server_.ParseSource(s, false);
  EXPECT_TRUE(RecordsOf(without, "comment").empty());
  // Without comments, the two assignments text and doc are still recorded; f is a function, not a
  // variable.
  EXPECT_EQ(RecordsOf(without, "variable").size(), 2u);
}

TEST_F(PythonServerTest, EscapedQuotesDoNotEndTripleQuotedStrings) {
  // An escaped quote followed by two more does not close a triple-quoted string, so the def and
  // class inside it give no records. An escaped backslash leaves the quotes after it free to close
  // the string.
  RunCases(server_, {
      {"an escaped quote before two more, in both kinds of triple-quoted string",
       "doc = \"\"\"He wrote \\\"\"\" here\ndef fake(): pass\n\"\"\"\n"
       "other = '''and \\''' there\nclass Fake: pass\n'''\n"
       "real = 1\n",
       "",
       {"variable name=\"doc\" pos=@doc type=\" \"", "variable name=\"other\" pos=@other type=\" \"",
        "variable name=\"real\" pos=@real type=\" \""}},
      {"an escaped backslash lets the quotes after it end the string",
       "s = \"\"\"ends here\\\\\"\"\"\nafter = 2\n",
       "",
       {"variable name=\"s\" pos=1..1 type=\" \"", "variable name=\"after\" pos=@after type=\" \""}},
  });
}

TEST_F(PythonServerTest, QuotedStringsEndOnTheirLine) {
  std::string escaped_quotes;
  for (int i = 0; i < 2000; ++i) escaped_quotes += "\\\"";
  const std::string many = "w = 0\n" + escaped_quotes + " z = 4\n";
  // many outlives the call, since the case holds only its c_str pointer. In the first case, the
  // string after u never closes on its line, so e after it is code; @e#2 skips the e in "open".
  RunCases(server_, {
      {"escaped quotes inside; a quote whose string does not end leaves the rest of its line code",
       "s = \"a\\\"b = 1\"\nt = 'c\\'d = 2'\nu = \"open \\\" e = 3\nv = 'x' + \"y\" + ''\n",
       "variable",
       {"variable name=\"s\" pos=@s type=\" \"", "variable name=\"t\" pos=@t type=\" \"",
        "variable name=\"u\" pos=@u type=\" \"", "variable name=\"e\" pos=@e#2 type=\" \"",
        "variable name=\"v\" pos=@v type=\" \""}},
      {"a line of escaped quotes, none of which starts a string",
       many.c_str(),
       "variable",
       {"variable name=\"w\" pos=1..1 type=\" \"", "variable name=\"z\" pos=@z type=\" \""}},
  });
}

// ---------------------------------------------------------------------------
// Requests that must not disturb the server or the next request.

TEST_F(PythonServerTest, MissingFileGivesOnlyTheMessage) {
  // dir() names the directory the tests write into, where no file of this name was written.
  Exchange ex = server_.ParsePath(server_.dir() + "/no-such-file.py");
  EXPECT_TRUE(Records(ex).empty()) << PythonServer::Join(ex.lines);
  EXPECT_EQ(ex.messages, std::vector<std::string>{"Can't open file"});
}

TEST(PythonServerStart, ServerThatCannotListenExitsWithStatusOne) {
  // A base name so long that the socket path cannot hold it: the server
  // cannot start and must end at once, without waiting for requests.
  char dir_template[] = "/tmp/qpystartXXXXXX";
  // mkdtemp fills in the XXXXXX in place and gives null, with errno set, when it fails.
  ASSERT_NE(mkdtemp(dir_template), nullptr) << std::strerror(errno);
  const std::string dir = dir_template;
  // Started through this symlink, the server takes the 120-character name as its base name.
  const std::string program = dir + "/" + std::string(120, 'q');
  ASSERT_EQ(symlink(QUARNPYTHON_PATH, program.c_str()), 0) << std::strerror(errno);
  pid_t pid = fork();
  if (pid == 0) {
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    // 127 marks a failed execl, so a program that never started cannot pass as the server's status
    // 1; _exit leaves the copied test state alone.
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  // waitpid has no timeout, so a server that kept waiting for requests would hang here.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
  unlink(program.c_str());
  rmdir(dir.c_str());
}

TEST_F(PythonServerTest, StopCodeEndsTheServerAndLeavesItsSocketFile) {
  // A request first, so that the stop comes to a server that has served.
  EXPECT_EQ(RecordsOf(server_.ParseSource("def f(): pass\n"), "function").size(), 1u);
  server_.Stop();  // exit status 0 is checked there
  // The server does not clean up after itself: the socket file stays, with
  // nobody listening on it any more.
  struct stat st {};
  // lstat checks the path itself, which must still be a socket file after the stop.
  ASSERT_EQ(lstat(server_.socket().c_str(), &st), 0) << std::strerror(errno);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_FALSE(IsListening(server_.socket()));
}

TEST_F(PythonServerTest, StateDoesNotLeakIntoTheNextRequest) {
  // Each of these ends in an open construct: a string, a parameter list, a
  // nested scope, an import.
  const std::vector<std::string> broken = {
      "x = '''never closed\ndef f(a): pass\n",
      "class K:\n    def m(self, a,",
      "def f():\n    def g():\n        class C:\n            y = (1,\n",
      "import",
  };
  const std::string good = "class K:\n    def m(self):\n        pass\nz = 1\n";
  // The reference is taken before any broken request. After each broken one, the good file must
  // give the same records, so no string, parameter list, scope or import left open carries over,
  // and the broken file itself draws no message.
  Exchange reference = server_.ParseSource(good, false, "good.py");
  for (const auto& source : broken) {
    SCOPED_TRACE(source);
    Exchange bad = server_.ParseSource(source, false, "broken.py");
    EXPECT_TRUE(bad.messages.empty());
    EXPECT_EQ(Records(server_.ParseSource(good, false, "good.py")), Records(reference));
  }
  // m's span 14..39 and the class's 1..39 both end on the character before z at 40.
  EXPECT_EQ(Records(reference), (std::vector<std::string>{
                                    "class-begin kind=class name=\"K\" pos=7..7",
                                    "method-decl name=\"m\" pos=18..18 params=(\"self\" \"self\") ret=\" \" "
                                    "second=14..39 virtual vis=public",
                                    "class-end pos=1..39", "variable name=\"z\" pos=40..40 type=\" \""}));
}

TEST_F(PythonServerTest, LongMatchesAndUnreadableFilesDoNotEndTheServer) {
  // A string, a comment and an unclosed quote each longer than any fixed
  // scanner buffer, then a definition after them.
  std::string s = "x = \"" + std::string(200000, 'a') + "\"\n";
  s += "# " + std::string(100000, 'c') + "\n";
  s += "y = '" + std::string(100000, 'b') + "\n";
  s += "def after(): pass\n";
  // The definition after the three long matches must still be recorded, with its span running to
  // the end of the file.
  Exchange ex = server_.ParseSource(s);
  EXPECT_EQ(RecordsOf(ex, "function"),
            (std::vector<std::string>{"function name=\"after\" pos=" + At(s, "after") + " ret=\" \" second=" +
                                      Span(Off(s, "def after"), static_cast<int>(s.size())) + " inline"}));
  EXPECT_TRUE(ex.messages.empty());

  // A directory is no regular file: the request reports it.
  Exchange dir = server_.ParsePath(server_.dir());
  EXPECT_TRUE(Records(dir).empty());
  EXPECT_EQ(dir.messages, std::vector<std::string>{"Can't open file"});

  // After both the long file and the directory, a small request is answered in full.
  Exchange next = server_.ParseSource("def f(): pass\n");
  EXPECT_EQ(RecordsOf(next, "function").size(), 1u);
}

TEST_F(PythonServerTest, ClientThatGoesAwayDoesNotEndTheServer) {
  // Far more records than the socket buffers hold, and nobody reading them.
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "def function_number_" + std::to_string(i) + "(a, b=1): pass\n";
  const std::string path = server_.dir() + "/many.py";
  // The temporary ofstream is closed at the end of this statement, so the file is complete before
  // the request names it.
  std::ofstream(path, std::ios::binary) << many;
  {
    std::string error;
    // A connection of its own, outside the server object, so that the answer is never read;
    // leaving the block closes it.
    auto conn = protoclient::Connection::Open(server_.socket(), protoclient::kServerWaitMs, &error);
    ASSERT_TRUE(conn) << error;
    Request request;
    request.generate_dir = server_.dir();
    request.file_name = path;
    ASSERT_TRUE(conn->Send(protoclient::EncodeRequest(request)));
  }  // closed before a byte of the answer is read

  Exchange next = server_.ParseSource("def f(): pass\n");
  EXPECT_EQ(RecordsOf(next, "function").size(), 1u);
  // The server takes the next request and is still running.
  EXPECT_TRUE(server_.Running());
}

TEST_F(PythonServerTest, ParameterStackBound) {
  // 399 parameters fit; the 400th reuses the last slot and is reported. The
  // next function starts with an empty stack again.
  struct Bound {
    int count;
    std::vector<std::string> messages;
    int recorded;
    const char* last;
  };
  // For 400 parameters the last slot is reused, so p399 replaces p398 as the last name recorded,
  // the count stays 399, and one message reports it.
  for (const Bound& b : std::vector<Bound>{{399, {}, 399, "p398"}, {400, {"param stack overflow"}, 399, "p399"}}) {
    SCOPED_TRACE(b.count);
    std::string s = "def big(";
    for (int i = 0; i < b.count; ++i) s += (i ? ", p" : "p") + std::to_string(i);
    s += "):\n    pass\ndef after(q):\n    pass\n";
    Exchange ex = server_.ParseSource(s);
    EXPECT_EQ(ex.messages, b.messages);
    std::vector<std::string> functions = RecordsOf(ex, "function");
    ASSERT_EQ(functions.size(), 2u) << PythonServer::Join(ex.lines);
    const std::string& big = functions[0];
    int params = 0;
    // Counts the '" "arg"' marker that follows each recorded name; since none of these parameters
    // has a default, each is counted once.
    for (size_t at = big.find("\" \"arg\""); at != std::string::npos; at = big.find("\" \"arg\"", at + 1)) ++params;
    EXPECT_EQ(params, b.recorded);
    EXPECT_NE(big.find(std::string("\"") + b.last + "\" \"arg\") ret="), std::string::npos) << big;
    // after's lone q shows that the next function starts with an empty stack.
    EXPECT_NE(functions[1].find("params=(\"q\" \"arg\") "), std::string::npos) << functions[1];
  }
}

TEST_F(PythonServerTest, NulBytesAndDeepNesting) {
  // A NUL byte is an ordinary character with an offset of its own.
  std::string nul("a = 1\n\0\nb = 2\n", 14);
  Exchange ex = server_.ParseSource(nul);
  EXPECT_EQ(Records(ex), (std::vector<std::string>{"variable name=\"a\" pos=1..1 type=\" \"",
                                                   "variable name=\"b\" pos=9..9 type=\" \""}));

  // Twenty nested functions: the innermost scopes share the last slot.
  std::string deep;
  // Function i is indented 4*i blanks, and the pass at 80 blanks lies deeper than f19. One "stack
  // overflow" message and 19 function records follow.
  for (int i = 0; i < 20; ++i) deep += std::string(4 * i, ' ') + "def f" + std::to_string(i) + "():\n";
  deep += std::string(80, ' ') + "pass\n";
  Exchange d = server_.ParseSource(deep);
  EXPECT_EQ(d.messages, std::vector<std::string>{"stack overflow"});
  EXPECT_EQ(RecordsOf(d, "function").size(), 19u);
}

// A file whose functions need more memory than the server may take (a
// std::bad_alloc once ended the server by SIGABRT, with no answer) is answered
// in part: the records sent are those of the file's first functions, each
// once and whole, with all its parameters, although memory ran out in the
// middle of handing one over; the message list says that the rest is
// missing, and the next request is answered in full.
TEST(PythonServerMemory, FileBeyondTheMemoryLeftIsAnsweredInPart) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator ends the process where an allocation would throw";
#endif
  // A server of its own rather than the fixture's, because its address-space limit must not reach
  // other tests; it is stopped explicitly at the end.
  PythonServer server;
  // Some ten times what the server takes at start; the file takes it 200 MB.
  struct rlimit limit = {rlim_t{64} << 20, rlim_t{64} << 20};
  // prlimit sets the limit on the running server from outside, after it has started.
  ASSERT_EQ(prlimit(server.pid(), RLIMIT_AS, &limit, nullptr), 0) << std::strerror(errno);
  std::string s;
  std::vector<std::string> all;
  for (int i = 0; i < 400000; ++i) {
    const std::string name = "f" + std::to_string(i);
    const std::string line = "def " + name + "(a, b=1): pass\n";
    const int at = static_cast<int>(s.size()) + 1;
    // The name spans at+4 to at+3 plus its length, and the "second" span covers the whole line,
    // its newline included.
    all.push_back("function name=\"" + name + "\" pos=" + Span(at + 4, at + 3 + static_cast<int>(name.size())) +
                  " params=(\"a\" \"arg\", \"b\" \"arg\" default) ret=\" \" second=" +
                  Span(at, at + static_cast<int>(line.size()) - 1) + " inline");
    s += line;
  }
  Exchange ex = server.ParseSource(s);
  EXPECT_EQ(ex.messages, std::vector<std::string>{"Out of memory: rest of file not parsed"});
  const std::vector<std::string> sent = Records(ex);
  ASSERT_FALSE(sent.empty());
  // Fewer records than functions shows that the answer is partial. This also keeps the
  // three-argument std::mismatch below within all.
  ASSERT_LT(sent.size(), all.size());
  // sent must be a prefix of all: each record once, whole, and in file order.
  const auto differ = std::mismatch(sent.begin(), sent.end(), all.begin());
  EXPECT_TRUE(differ.first == sent.end()) << "record " << differ.first - sent.begin() << ": " << *differ.first
                                          << "\nexpected: " << *differ.second;

  // A different file name, so nothing of the large file is read again.
  Exchange next = server.ParseSource("def f(a): pass\n", false, "small.py");
  EXPECT_EQ(Records(next), std::vector<std::string>{"function name=\"f\" pos=5..5 params=(\"a\" \"arg\") ret=\" \" "
                                                    "second=1..15 inline"});
  EXPECT_TRUE(next.messages.empty());
  server.Stop();
}

}  // namespace

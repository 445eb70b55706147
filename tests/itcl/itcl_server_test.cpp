// End-to-end tests of quarnitcl: each test starts the real program under a
// unique base name with its own QUARN_DIR (whose config/blt.in lists a few
// built-in commands), sends parse requests through the protocol test client
// and compares the decoded records and cross-reference entries.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <unistd.h>

#include <memory>

#include "itcl_server_fixture.h"

namespace {

// A procedure with a plain and a defaulted parameter whose body reads one
// and sets a new local: the parameters at their offsets, the read recorded,
// the locals hidden, the write to the new local unrecorded.
TEST_F(TclServerTest, ProcedureParametersLocalsAndReads) {
  const std::string s = "proc p {a {b 1}} {\n    set x $a\n}\n";
  Exchange ex = server_.ParseSource(s);
  int p = Off(s, "p ");
  EXPECT_EQ(Records(ex), (Lines{"function name=\"p\" pos=" + Span(p, p) +
                                " params=(\"a\" \"char\", \"b\" \"char\" default) ret=\"\" second=" +
                                Span(Off(s, "{\n"), Off(s, "}\n"))}))
      << Dump(Records(ex));
  EXPECT_EQ(server_.RefOf(), (Lines{"entry function name=\"p\" begin=" + N(p) + " vis=0 params=(\"a\" \"char\", \"b\" \"char\")",
                                    "member variable name=\"a\" begin=" + N(Off(s, "$a") + 1 - p) + " vis=1"}));
}

// Top-level code gathers into the procedure named after the file: its
// extent is the first word of the first top-level command; a definition
// closes it and it is not opened again, yet later top-level calls and
// option variables still go to it.
TEST_F(TclServerTest, TopLevelCodeGoesToTheGlobalScopeProcedure) {
  const std::string s = "set g 1\nfirst $g\nproc p {} {inner}\nlater -textvariable tv\nset h 2\n";
  Exchange ex = server_.ParseSource(s, "top.tcl");
  const int g0 = 1;
  EXPECT_EQ(Records(ex), (Lines{
                             "function name=\"top.tcl_GlobalScope\" pos=1..3 ret=\"\" second=1..3",
                             "variable name=\"g\" pos=" + At(s, "g") + " type=\"char\"",
                             "variable name=\"tv\" pos=" + In(s, " tv", "tv") + " type=\"char\"",
                             "function name=\"p\" pos=" + In(s, "p {", "p") + " ret=\"\" second=" +
                                 Span(Off(s, "{inner"), Off(s, "inner}") + 5),
                             "variable name=\"h\" pos=" + At(s, "h") + " type=\"char\"",
                         }))
      << Dump(Records(ex));
  EXPECT_EQ(server_.RefOf("top.tcl"),
            (Lines{
                "entry function name=\"top.tcl_GlobalScope\" begin=1 vis=0",
                "member variable name=\"g\" begin=" + N(Off(s, "g") - g0) + " vis=2",
                "member variable name=\"g\" begin=" + N(Off(s, "$g") + 1 - g0) + " vis=1",
                CallAt("first", Off(s, "first") - g0),
                CallAt("later", Off(s, "later") - g0),
                "entry function name=\"p\" begin=" + N(Off(s, "p {")) + " vis=0",
                CallAt("inner", Off(s, "inner") - Off(s, "p {")),
            }))
      << Dump(server_.RefOf("top.tcl"));
}

struct CallCase {
  const char* script;
  // Each call as its name and the nth occurrence of that name in the script.
  std::vector<std::pair<std::string, int>> calls;
};

// Script words of the commands that hold scripts are walked with the
// offsets of the file; everything else in them records no call.
TEST_F(TclServerTest, ScriptWordsAreWalkedAtTheirOffsets) {
  const CallCase cases[] = {
      {"if {$c} {c1} elseif {$d} then {c2} else {c3}", {{"c1", 1}, {"c2", 1}, {"c3", 1}}},
      {"if {$c} {c1} {c2}", {{"c1", 1}, {"c2", 1}}},
      {"if {[c1] && ($c eq \"w\")} {c2} elseif {\"a\"<$d} {c3}", {{"c1", 1}, {"c2", 1}, {"c3", 1}}},
      {"if {$c} then {c1} elseif {$d} {c2}", {{"c1", 1}, {"c2", 1}}},
      {"while {[more]} {\n  c1 x\n}", {{"more", 1}, {"c1", 1}}},
      {"for {set i 0} {$i < 3} {incr i} {c1}", {{"c1", 1}}},
      {"foreach x $list {c1}", {{"c1", 1}}},
      {"foreach a $l b $m {c1}", {{"c1", 1}}},
      {"switch -exact -- $x a {c1} b - c {c2} default {c3}", {{"c1", 1}, {"c2", 1}, {"c2", 1}, {"c3", 1}}},
      {"switch $x {\n  a {c1}\n  b -\n  c {\n    c2 y\n  }\n}", {{"c1", 1}, {"c2", 1}, {"c2", 1}}},
      {"switch $x {a c1 b {c2}}", {{"c1", 1}, {"c2", 1}}},
      {"switch -nocase $x a {c1}", {}},
      {"switch $x {a {c1}", {}},
      {"catch {c1} err", {{"c1", 1}}},
      {"eval {c1 x}", {{"c1", 1}}},
      {"eval c1 x y", {{"c1", 1}}},
      {"after 100 {c1}", {{"c1", 1}}},
      {"after idle c1 x", {{"c1", 1}}},
      {"after 100", {}},
      {"set v [c1 [c2]]", {{"c2", 1}, {"c1", 1}}},
      {"puts \"a [c1] b $v\"", {{"c1", 1}}},
      {"time {c1} 10", {{"c1", 1}}},
      {"bind .w <Key> {c1 %W}", {{"c1", 1}}},
      {"wm protocol . WM_DELETE_WINDOW {c1}", {{"c1", 1}}},
      {"wm title . {c1}", {}},
      {"button .b -command {c1} -yscrollcommand {c2 set}", {{"button", 1}, {"c1", 1}, {"c2", 1}}},
      {"set z 0; namespace code {c1}", {{"c1", 1}}},
      {"set z 0; namespace inscope ::ns {c1}", {{"c1", 1}}},
      {"namespace export c1 c2", {}},
      {"$cmd c1", {}},
      {"::abs::c1 x", {}},
      {"puts x; list c1; 9lives", {}},
      {"c1 x;c2 y ; # c3\nc4", {{"c1", 1}, {"c2", 1}, {"c4", 1}}},
      {"c1   \t\nc2 \n\n  c3", {{"c1", 1}, {"c2", 1}, {"c3", 1}}},
      {"while 1 {c1 a \\\n    \t b; c2 [c3 {$x [c4]}]}", {{"c1", 1}, {"c3", 1}, {"c2", 1}}},
      {"c1 {\n} \\\n  c2\n  c3", {{"c1", 1}, {"c3", 1}}},
  };
  for (const CallCase& c : cases) {
    const std::string s = c.script;
    Exchange ex = server_.ParseSource(s);
    Lines expected;
    for (const auto& call : c.calls) expected.push_back(CallAt(call.first, Off(s, call.first, call.second) - 1));
    EXPECT_EQ(Only(server_.RefOf(), "member function"), expected) << s << "\n" << Dump(server_.RefOf());
  }
}

// A command whose name is qualified calls its last part with the qualifier
// as the class text.
TEST_F(TclServerTest, QualifiedCommandCallsItsLastPart) {
  const std::string s = "Obj::step 1\n::a::b::run\n";
  server_.ParseSource(s);
  EXPECT_EQ(Only(server_.RefOf(), "member"),
            (Lines{"member method-impl name=\"step\" begin=" + N(Off(s, "step") - 1) + " vis=0 class=\"Obj\""}));
}

// Reads and writes, with their flags: plain references (append, array,
// unset, trace), writes and reads that look the name up (set, gets, scan,
// regexp, regsub, foreach), every "$" read. References to the procedure's
// own parameters and locals are left out by the model; "$" reads are all
// kept.
TEST_F(TclServerTest, ReadsAndWritesOfVariables) {
  const std::string s =
      "proc p {a} {\n"
      "  global g\n"
      "  variable nv\n"
      "  set g 1\n"
      "  set a(1) $g\n"
      "  append g x\n"
      "  incr a(2)\n"
      "  lappend nv y\n"
      "  array set g {}\n"
      "  info exists a(3)\n"
      "  unset a(4) g\n"
      "  gets $f g\n"
      "  catch {} a(5)\n"
      "  scan $s %d g\n"
      "  regexp -nocase -- {x} $s g a\n"
      "  regsub -all {x} $s {} a(6)\n"
      "  regsub -unknown {x} $s {} g\n"
      "  foreach a {g $h nv(7)} {}\n"
      "  return a\n"
      "  set new 1\n"
      "  trace variable g w cb\n"
      "  tkwait variable nv\n"
      "  return missing\n"
      "  puts $a$nv\n"
      "}\n";
  server_.ParseSource(s);
  const int p = Off(s, "p {");
  auto ref = [&](const char* name, const std::string& needle, int vis) {
    return "member variable name=\"" + std::string(name) + "\" begin=" + N(OffIn(s, needle, name) - p) +
           " vis=" + N(vis);
  };
  const int r = 1, w = 2;
  EXPECT_EQ(server_.RefOf(),
            (Lines{
                "entry function name=\"p\" begin=" + N(p) + " vis=0 params=(\"a\" \"char\")",
                ref("g", "set g 1", w),
                ref("g", "$g", r),
                ref("g", "append g", w),
                ref("g", "set g {}", r),
                ref("g", "(4) g", r),
                ref("f", "$f", r),
                ref("g", "$f g", w),
                ref("s", "$s %d", r),
                ref("g", "%d g", w),
                ref("s", "$s g", r),
                ref("g", "$s g", w),
                ref("s", "$s {} a(6)", r),
                ref("s", "$s {} g", r),
                ref("g", "{g $h", r),
                ref("g", "variable g w", r),
                CallAt("cb", Off(s, "cb") - p),
                ref("a", "$a$nv", r),
                ref("nv", "$a$nv", r),
            }))
      << Dump(server_.RefOf());
}


// "namespace eval NAME script" declares NAME and walks the script inside
// it; the other subcommands of Tcl 8 declare nothing and walk nothing.
TEST_F(TclServerTest, NamespaceEvalDeclaresItsNameAndOtherSubcommandsNothing) {
  const std::string s =
      "namespace eval ::geo {\n  variable count\n  proc area {r} {calc $r}\n}\n"
      "namespace eval geo2 variable one\n"
      "namespace export a b\nnamespace import ::geo::*\nnamespace current\nnamespace upvar ::geo count c\n"
      "namespace eval\nnamespace\n";
  Exchange ex = server_.ParseSource(s);
  EXPECT_EQ(Records(ex), (Lines{
                             "class-begin kind=class name=\"::geo\" pos=" + At(s, "::geo"),
                             "instvar name=\"count\" pos=" + At(s, "count") + " type=\"char\" vis=private",
                             "function name=\"area\" pos=" + At(s, "area") +
                                 " params=(\"r\" \"char\") ret=\"\" second=" + Span(Off(s, "{calc"), Off(s, "$r}") + 2),
                             "class-end pos=" + Span(Off(s, "{\n"), Off(s, "}\n", 2)),
                             "class-begin kind=class name=\"geo2\" pos=" + At(s, "geo2"),
                             "instvar name=\"one\" pos=" + At(s, "one") + " type=\"char\" vis=private",
                             "class-end pos=" + At(s, "one"),
                         }))
      << Dump(Records(ex));
}

// The end of a {name default} element is its matching brace, so braces in
// a default make no parameters of their own.
TEST_F(TclServerTest, BracedDefaultsEndAtTheirMatchingBrace) {
  const std::string s = "proc p {a {b {}} {c {x {y}}} args} {}\n";
  Exchange ex = server_.ParseSource(s);
  EXPECT_EQ(Records(ex),
            (Lines{"function name=\"p\" pos=" + In(s, "p {", "p") +
                   " params=(\"a\" \"char\", \"b\" \"char\" default, \"c\" \"char\" default, \"args\" \"char\") "
                   "ret=\"\" second=" + In(s, "args} {}", "{}")}))
      << Dump(Records(ex));
}

// A definition word without the words it needs is a top-level call; the
// global scope is made for it, and opens with the next top-level command.
TEST_F(TclServerTest, DefinitionWithoutItsWordsIsACallInTheGlobalScope) {
  const std::string s = "proc p\nset x 1\n";
  Exchange ex = server_.ParseSource(s, "null.tcl");
  EXPECT_EQ(Records(ex), (Lines{"function name=\"null.tcl_GlobalScope\" pos=1..4 ret=\"\" second=1..4",
                                "variable name=\"x\" pos=" + At(s, "x") + " type=\"char\""}))
      << Dump(Records(ex));
  EXPECT_EQ(server_.RefOf("null.tcl"), (Lines{"entry function name=\"null.tcl_GlobalScope\" begin=1 vis=0",
                                              CallAt("proc", 0),
                                              "member variable name=\"x\" begin=" + N(Off(s, "x") - 1) + " vis=2"}));
}

// global declares visible variables; -variable and -textvariable name
// visible variables (an array by its name, a substituted name none);
// -command walks its script.
TEST_F(TclServerTest, GlobalAndOptionVariables) {
  const std::string s =
      "proc p {} {\n  global ga gb\n  checkbutton .c -variable st(on) -textvariable $v -command {doit 1}\n}\n"
      "label .l -textvariable tv\n";
  Exchange ex = server_.ParseSource(s);
  EXPECT_EQ(Records(ex), (Lines{
                             "function name=\"p\" pos=" + In(s, "p {", "p") + " ret=\"\" second=" +
                                 Span(Off(s, "{\n"), Off(s, "}\nlabel")),
                             "variable name=\"ga\" pos=" + At(s, "ga") + " type=\"char\"",
                             "variable name=\"gb\" pos=" + At(s, "gb") + " type=\"char\"",
                             "variable name=\"st\" pos=" + At(s, "st") + " type=\"char\"",
                             "function name=\"t.tcl_GlobalScope\" pos=" + At(s, "label") + " ret=\"\" second=" +
                                 At(s, "label"),
                             "variable name=\"tv\" pos=" + In(s, " tv", "tv") + " type=\"char\"",
                         }))
      << Dump(Records(ex));
  const int p = OffIn(s, "p {", "p");
  EXPECT_EQ(Only(server_.RefOf(), "member"),
            (Lines{"member variable name=\"v\" begin=" + N(OffIn(s, "$v", "v") - p) + " vis=1",
                   CallAt("checkbutton", Off(s, "checkbutton") - p), CallAt("doit", Off(s, "doit") - p),
                   CallAt("label", 0)}));
}

// Variable substitution: braced names, lone dollars, array indices with
// their own variables, qualified names recorded by their last part.
TEST_F(TclServerTest, DollarReferences) {
  const std::string s = "puts ${a b}c$ $- $x($i,[f $j]) $ns::v $::ns::w $::u \"$q\\$r\" {$no} {*}$args\n";
  server_.ParseSource(s);
  auto read = [&](const std::string& needle, const std::string& name) {
    return "member variable name=\"" + name + "\" begin=" + N(OffIn(s, needle, name) - 1) + " vis=1";
  };
  EXPECT_EQ(Only(server_.RefOf(), "member"), (Lines{
                                                 read("{a b}", "a b"),
                                                 read("$i", "i"),
                                                 read("$j", "j"),
                                                 CallAt("f", Off(s, "f $j") - 1),
                                                 read("$x", "x"),
                                                 read("$ns::v", "v"),
                                                 read("$::ns::w", "w"),
                                                 read("$::u", "u"),
                                                 read("$q", "q"),
                                                 read("$args", "args"),
                                             }))
      << Dump(server_.RefOf());
}


// Comments anywhere a command may begin, a backslash-newline (also before
// a CRLF) continuing one; a comment ends before its newline, so its
// carriage return belongs to it. CRLF line ends count as two characters;
// UTF-8 bytes are ordinary ones.
TEST_F(TclServerTest, CommentsCrlfAndUtf8KeepExactOffsets) {
  const std::string s =
      "# first\r\nset x 1 ;# second\r\n  # third \\\r\n  continued\r\nproc \xc3\xa4nd {\xc3\xb6} {\r\n"
      "  # inner\r\n  puts $\xc3\xb6\r\n}\r\ncall\xc3\xa9 1\r\n#last";
  Exchange ex = server_.Parse(server_.WriteFile("t.tcl", s), "", /*comments=*/true);
  auto comment = [&](const std::string& text, const std::string& upto) {
    return "comment pos=" + Span(Off(s, text), Off(s, upto) - 1);
  };
  const int p = Off(s, "\xc3\xa4nd");
  // The decoder shows bytes above 127 as \x escapes.
  EXPECT_EQ(Records(ex), (Lines{
                             "function name=\"t.tcl_GlobalScope\" pos=" + At(s, "set") + " ret=\"\" second=" +
                                 At(s, "set"),
                             "variable name=\"x\" pos=" + At(s, "x") + " type=\"char\"",
                             "function name=\"\\xc3\\xa4nd\" pos=" + Span(p, p + 3) +
                                 " params=(\"\\xc3\\xb6\" \"char\") ret=\"\" second=" +
                                 Span(Off(s, "{\r\n"), Off(s, "}\r\ncall")),
                             comment("# first", "\nset"),
                             comment("# second", "\n  # third"),
                             comment("# third", "\nproc"),
                             comment("# inner", "\n  puts"),
                             "comment pos=" + Span(Off(s, "#last"), static_cast<int>(s.size())),
                         }))
      << Dump(Records(ex));
  EXPECT_EQ(Only(server_.RefOf(), "member"),
            (Lines{"member variable name=\"x\" begin=" + N(Off(s, "x") - Off(s, "set")) + " vis=2",
                   CallAt("call\\xc3\\xa9", Off(s, "call") - Off(s, "set")),
                   "member variable name=\"\\xc3\\xb6\" begin=" + N(Off(s, "$\xc3\xb6") + 1 - p) + " vis=1"}))
      << Dump(server_.RefOf());
}

// Without a built-in list every command is a call; with one, its names are
// none.
TEST(TclServerBuiltins, BuiltinListDecidesWhatIsACall) {
  const std::string s = "puts a\nlist b\nexpr 1\nllength x\nmine c\n";
  for (bool with_list : {true, false}) {
    TclServer server(with_list ? QUARN_FIXTURE_DIR : "/nonexistent");
    server.ParseSource(s);
    Lines expected;
    for (const char* name : {"puts", "list", "expr", "llength", "mine"}) {
      if (!with_list || std::string(name) == "mine") expected.push_back(CallAt(name, Off(s, name) - 1));
    }
    EXPECT_EQ(Only(server.RefOf(), "member"), expected);
    server.Stop();
  }
}

// "-E" routes the request's messages into its message list, for that
// request only; files that cannot be read as regular files give one
// "cannot access file" message and nothing else.
TEST_F(TclServerTest, UnreadableFilesAndMessageRouting) {
  std::string fifo = server_.dir() + "/pipe.tcl";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string directory = server_.dir() + "/sub.tcl";
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  for (const std::string& path : {server_.dir() + "/missing.tcl", directory, fifo}) {
    Exchange routed = server_.Parse(path, "-x -E");
    EXPECT_TRUE(Records(routed).empty()) << Dump(Records(routed));
    EXPECT_EQ(routed.messages, (Lines{"I   0,  0: Error       cannot access file: " + path}));
    Exchange unrouted = server_.Parse(path, "-xE");
    EXPECT_TRUE(unrouted.messages.empty()) << Dump(unrouted.messages);
    unrouted = server_.Parse(path);
    EXPECT_TRUE(unrouted.messages.empty()) << Dump(unrouted.messages);
  }
  // The server goes on serving.
  EXPECT_EQ(Records(server_.ParseSource("proc p {} {}")).size(), 1u);
}

// A file larger than the memory the server may still take is one it cannot
// access (the allocation failing once ended the server); the next request
// is answered.
TEST(TclServerMemory, FileLargerThanTheMemoryLeftCannotBeAccessed) {
#if defined(__SANITIZE_ADDRESS__)
  // The address space is the sanitizer's: its allocator bounds a block.
  const char* inherited = std::getenv("ASAN_OPTIONS");
  const std::string options = inherited != nullptr ? inherited : "";
  setenv("ASAN_OPTIONS", (options + ":allocator_may_return_null=1:max_allocation_size_mb=256").c_str(), 1);
  TclServer server;
  if (inherited != nullptr) {
    setenv("ASAN_OPTIONS", options.c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
#else
  TclServer server;
  struct rlimit limit = {512u << 20, 512u << 20};
  ASSERT_EQ(prlimit(server.pid(), RLIMIT_AS, &limit, nullptr), 0);
#endif
  // 1.5 GB without a byte on the disk.
  const std::string big = server.dir() + "/big.tcl";
  int fd = open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t{1536} << 20), 0);
  close(fd);
  Exchange ex = server.Parse(big, "-x -E");
  EXPECT_TRUE(Records(ex).empty()) << Dump(Records(ex));
  EXPECT_EQ(ex.messages, (Lines{"I   0,  0: Error       cannot access file: " + big}));
  EXPECT_EQ(Records(server.ParseSource("proc p {} {}")).size(), 1u);
  EXPECT_TRUE(server.Running());
  server.Stop();
}

// A name longer than the identifier table holds (65,535 bytes) is recorded
// cut to that length, with nothing on standard error; the next request is
// answered.
TEST(TclServerLimits, NameLongerThanTheIdentifierTableHoldsIsCut) {
  std::unique_ptr<TclServer> started;
  protoclient::StderrFile errors([&] { started = std::make_unique<TclServer>(); });
  TclServer& server = *started;

  const std::string name(70000, 'x');
  Lines records = Records(server.ParseSource("proc " + name + " {} {}\n"));
  ASSERT_EQ(records.size(), 1u);
  const std::string expected = "function name=\"" + name.substr(0, 65535) + "\" pos=6..70005 ret=\"\" second=70010..70011";
  const std::string& got = records[0];
  EXPECT_TRUE(got == expected) << (got.size() > 200 ? got.substr(0, 100) + " ... " + got.substr(got.size() - 100) : got);
  EXPECT_EQ(Records(server.ParseSource("proc p {} {}")).size(), 1u);
  server.Stop();
  EXPECT_EQ(errors.Text(), "");
}

// A server whose memory is bounded: by its address space (mb), or in the
// sanitizer build, whose allocator takes address space of its own, by the
// sanitizer's limit on resident memory.
std::unique_ptr<TclServer> BoundedServer(unsigned mb) {
#if defined(__SANITIZE_ADDRESS__)
  (void)mb;
  const char* inherited = std::getenv("ASAN_OPTIONS");
  const std::string options = inherited != nullptr ? inherited : "";
  setenv("ASAN_OPTIONS", (options + ":hard_rss_limit_mb=1024").c_str(), 1);
  auto server = std::make_unique<TclServer>();
  if (inherited != nullptr) {
    setenv("ASAN_OPTIONS", options.c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
#else
  auto server = std::make_unique<TclServer>();
  struct rlimit limit = {rlim_t{mb} << 20, rlim_t{mb} << 20};
  EXPECT_EQ(prlimit(server->pid(), RLIMIT_AS, &limit, nullptr), 0);
#endif
  return server;
}

// Bodies nested in the joined words of eval, after and namespace eval (900
// levels in 0.5 MB) were each walked in a copy of their text: the copies held
// at once took hundreds of times the file and ended the server
// (std::bad_alloc); bounded, they left the inner levels of several words
// unwalked. Every level is walked to the innermost here, in a server that may
// hold 128 MB; it answers each file, and a normal request after them. A
// level's script counts from the first of its joined words, with one blank
// between words: where the file has "} {" and the newline that begins the
// next word, the script has one blank, and where an empty word is dropped,
// the body counts from the empty word's text.
TEST(TclServerMemory, NestedJoinedWordsAreWalkedInBoundedMemory) {
  auto server = BoundedServer(128);
  const int levels = 900;
  const std::string pad = "puts {" + std::string(600, 'x') + "}\n";
  const struct {
    std::string opener;  // of each level, closed by "}"
    int shorter;         // characters fewer per level in the script than in the file
  } shapes[] = {
      {"eval {} {\n", 4},
      {"after 10 {} {\n", 4},
      {"eval {set w 1;} {\n", 3},
      {"namespace eval n {set w 1;} {\n", 3},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.opener);
    std::string s;
    for (int i = 0; i < levels; ++i) s += shape.opener + pad;
    s += "proc inner {} {}\n" + std::string(levels, '}');
    Exchange ex = server->Parse(server->WriteFile("t.tcl", s), "-E");
    EXPECT_TRUE(ex.messages.empty()) << Dump(ex.messages);
    ASSERT_TRUE(server->Running());
    const int inner = Off(s, "inner") - levels * shape.shorter;
    EXPECT_EQ(Only(Records(ex), "function name=\"inner\""),
              (Lines{"function name=\"inner\" pos=" + Span(inner, inner + 4) + " ret=\"\" second=" +
                     Span(inner + 9, inner + 10)}));
  }
  EXPECT_EQ(Records(server->ParseSource("proc p {} {}")).size(), 1u);
  server->Stop();
}

// Procedures inside joined words nested a few levels deep, as eval with a
// command before its body builds them, or with a word after it: each level's
// joined words hold nearly the rest of the file (here mostly a comment), and
// copying them at each level gave up after three or four levels, recording
// none of the procedures. Every one is recorded, at the offsets of its
// level's script, with no message. A level's script has one blank where the
// file has "} {" and the newline that begins the body (three characters
// fewer), or begins after the body's newline (one fewer).
TEST(TclServerMemory, ProceduresInsideNestedJoinedWordsAreAllRecorded) {
  auto server = BoundedServer(512);
  const int procedures = 2000;
  const struct {
    std::string opener;  // of each level
    std::string closer;
    int levels;
    size_t comment;
    int shorter;  // characters fewer per level in the script than in the file
  } shapes[] = {
      {"eval {set w 1;} {\n", "}\n", 3, 1300000, 3},
      {"eval {set w 1;} {\n", "}\n", 4, 600000, 3},
      {"eval {set w 1;} {\n", "}\n", 100, 100000, 3},
      {"eval {\n", "} {x}\n", 3, 1300000, 1},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.opener + " " + std::to_string(shape.levels) + " levels");
    std::string s;
    for (int i = 0; i < shape.levels; ++i) s += shape.opener;
    for (int i = 0; i < procedures; ++i) s += "proc p" + N(i) + " {x} {set y $x}\n";
    s += "# " + std::string(shape.comment, 'x') + "\n";
    for (int i = 0; i < shape.levels; ++i) s += shape.closer;
    Exchange ex = server->Parse(server->WriteFile("t.tcl", s), "-E");
    ASSERT_TRUE(ex.ok);
    EXPECT_TRUE(ex.messages.empty()) << Dump(ex.messages);
    Lines found = Only(Records(ex), "function name=\"p");
    ASSERT_EQ(found.size(), static_cast<size_t>(procedures));
    for (int i : {0, procedures - 1}) {
      const std::string name = "p" + N(i);
      const int at = Off(s, "proc " + name + " ") + 5 - shape.shorter * shape.levels;
      const int body = at + static_cast<int>(name.size()) + 5;
      EXPECT_EQ(found[static_cast<size_t>(i)],
                "function name=\"" + name + "\" pos=" + Span(at, at + static_cast<int>(name.size()) - 1) +
                    " params=(\"x\" \"char\") ret=\"\" second=" + Span(body, body + 9));
    }
  }
  server->Stop();
}

// Where the words beside a body are longer than their source (substituted
// variables), the join is still a copy, and the copies a request holds at
// once stay bounded (twice the file and 1 MiB): here each level copies some
// 700 KB, and of eight levels in each of two nests in a file of 1.4 MB, five
// are walked. The request says so once, however many walks the bound stops;
// the next request, within the bound, says nothing.
TEST(TclServerMemory, CopiesBeyondTheBoundAreToldOnce) {
  auto server = BoundedServer(512);
  const int levels = 8;
  const int walked = 5;
  std::string nest;
  for (int i = 1; i <= levels; ++i) nest += "eval $a $b {;\nproc p" + N(i) + " {} {}\n";
  nest += "# " + std::string(700000, 'x') + "\n" + std::string(levels, '}') + "\n";
  Exchange ex = server->Parse(server->WriteFile("t.tcl", nest + nest), "-E");
  EXPECT_EQ(ex.messages, (Lines{"I   0,  0: Restriction joined words too long to copy: script not walked"}));
  Lines names, expected;
  for (const std::string& line : Only(Records(ex), "function name=\"p"))
    names.push_back(line.substr(0, line.find(" pos")));
  for (int nests = 0; nests < 2; ++nests) {
    for (int i = 1; i <= walked; ++i) expected.push_back("function name=\"p" + N(i) + "\"");
  }
  EXPECT_EQ(names, expected);
  ex = server->Parse(server->WriteFile("small.tcl", "eval $a $b {;\nproc q {} {}\n}\n"), "-E");
  EXPECT_TRUE(ex.messages.empty()) << Dump(ex.messages);
  EXPECT_EQ(Only(Records(ex), "function name=\"q").size(), 1u);
  server->Stop();
}

// Words after those of an outer level's joined words are walked again at
// every level inside it (eval {eval {...} {x}} {x}: one more word x at each
// level), so that 900 levels closed by ten such words each, a file of 28 KB,
// would take the walk 400 MB. The words a request joins beside the longest ones may
// be at most 64 Ki and an eighth of its file's length more: a join beyond
// that is not walked, the rest of the file is, and the request says so once.
// An eval of 87,000 words, walked once more, stays within.
TEST(TclServerMemory, WordsWalkedAgainAtEveryLevelAreBounded) {
  auto server = BoundedServer(256);
  std::string again = "proc first {} {}\n";
  for (int i = 0; i < 900; ++i) again += "eval {\n";
  again += "proc inner {} {}\n";
  for (int i = 0; i < 900; ++i) again += "} {x x x x x x x x x x}\n";
  std::string once = "proc first {} {}\neval c1";
  for (int i = 0; i < 87000; ++i) once += " a";
  once += "\n";
  const struct {
    std::string text;
    Lines messages;
    Lines names;
  } cases[] = {
      {again + "proc last {} {}\n",
       {"I   0,  0: Restriction joined words walked again too often: script not walked"},
       {"first", "last"}},
      {once + "proc last {} {}\n", {}, {"first", "last"}},
  };
  for (const auto& c : cases) {
    Exchange ex = server->Parse(server->WriteFile("t.tcl", c.text), "-E");
    EXPECT_EQ(ex.messages, c.messages);
    Lines names;
    for (const std::string& line : Only(Records(ex), "function name=\"")) {
      const std::string name = line.substr(15, line.find('"', 15) - 15);
      if (name.find("GlobalScope") == std::string::npos) names.push_back(name);
    }
    EXPECT_EQ(names, c.names);
    ASSERT_TRUE(server->Running());
  }
  server->Stop();
}

// A walk that needs more memory than the server may take is answered as a
// file that cannot be accessed, where the allocation failing ended the
// server; what the walk made is given back and the next request answered.
// Here the walk keeps the match of every brace of one word nested 2 million
// deep (16 MB and more) in a server that may hold 32 MB.
TEST(TclServerMemory, WalkBeyondTheMemoryLeftCannotBeAccessed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator ends the process where an allocation would throw";
#endif
  auto server = BoundedServer(32);
  const int deep = 2 << 20;
  const std::string path =
      server->WriteFile("deep.tcl", "proc p {} {}\nset y " + std::string(deep, '{') + std::string(deep, '}') + "\n");
  Exchange ex = server->Parse(path, "-E");
  EXPECT_EQ(ex.messages, (Lines{"I   0,  0: Error       cannot access file: " + path}));
  EXPECT_TRUE(Records(ex).empty()) << Dump(Records(ex));
  ASSERT_TRUE(server->Running());
  EXPECT_EQ(Records(server->ParseSource("proc p {} {}")).size(), 1u);
  server->Stop();
}

// Requests share nothing: the same file parsed before and after another
// gives the same answer, and the other sees none of its symbols.
TEST_F(TclServerTest, RequestsShareNothing) {
  const std::string a = "namespace eval n { proc p {x} { set y $x } }\nset g 1\ncall\n";
  const std::string b = "proc q {} {}\n";
  Exchange first = server_.ParseSource(a, "a.tcl");
  Lines first_ref = server_.RefOf("a.tcl");
  Exchange other = server_.ParseSource(b, "b.tcl");
  EXPECT_EQ(Records(other), (Lines{"function name=\"q\" pos=6..6 ret=\"\" second=11..12"}));
  EXPECT_TRUE(server_.RefOf("b.tcl").empty());
  Exchange again = server_.ParseSource(a, "a.tcl");
  EXPECT_EQ(Records(again), Records(first));
  EXPECT_EQ(server_.RefOf("a.tcl"), first_ref);
}

// A malformed script ends its walk at the bad command; what came before
// stays. Nesting far beyond the limit ends the walk of that script the
// same way, without exhausting the stack, and the request says so once.
TEST_F(TclServerTest, MalformedAndDeeplyNestedScriptsKeepEarlierRecords) {
  const int deep = 100000;
  const std::string brackets = "set x " + std::string(deep, '[') + "c" + std::string(deep, ']') + "\n";
  const std::string braces = "set y " + std::string(deep, '{') + std::string(deep, '}') + "\n";
  // Bodies nested twice as deep as the limit show the cut.
  const int deep_bodies = 2000;
  std::string bodies;
  for (int i = 0; i < deep_bodies; ++i) bodies += "if 1 {";
  bodies += std::string(deep_bodies, '}') + "\n";
  std::string indices = "puts ";
  for (int i = 0; i < deep; ++i) indices += "$a(";
  indices += std::string(deep, ')') + "\n";
  // An open bracket goes on over the newline: the next command is walked
  // inside it before the end of the text fails it.
  const struct {
    std::string text;
    bool walked_after;  // the command after it is still walked
    bool too_deep;      // the nesting limit cut the walk
  } cases[] = {
      {"proc b {} {\n  c1\n", false, false}, {"puts \"abc\n", false, false}, {"puts {a}b\n", false, false},
      {"puts [c1\n", true, false},           {"puts ${ab\n", false, false},   {brackets, false, true},
      {braces, true, false},                 {bodies, true, true},            {indices, false, true},
  };
  for (const auto& c : cases) {
    const std::string s = "proc before {} {}\n" + c.text + "proc after {} {}\n";
    Exchange ex = server_.Parse(server_.WriteFile("t.tcl", s), "-E");
    Lines told;
    if (c.too_deep) told.push_back("I   0,  0: Restriction script nested deeper than 1000 levels not walked");
    EXPECT_EQ(ex.messages, told) << c.text.substr(0, 40);
    Lines names;
    for (const std::string& line : Records(ex)) {
      if (line.rfind("function name=\"before\"", 0) == 0 || line.rfind("function name=\"after\"", 0) == 0)
        names.push_back(line.substr(0, line.find(" pos")));
    }
    Lines expected{"function name=\"before\""};
    if (c.walked_after) expected.push_back("function name=\"after\"");
    EXPECT_EQ(names, expected) << c.text.substr(0, 40);
  }
}

// A NUL byte is an ordinary character wherever it stands: the walk goes on
// past it, in the file and in the bodies that hold one, and the offsets after
// it stay those of the file.
TEST_F(TclServerTest, NulBytesDoNotEndTheWalk) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    bool inner;  // a call of inner after the NUL is recorded
  } cases[] = {
      {"# comment \0 more\n"s, false},
      {"puts \"a\0b\"\n"s, false},
      {"puts a\0b\n"s, false},
      {"set v {a\0b}\n"s, false},
      {"proc p {} {\n  # comment \0\n  inner\n}\n"s, true},
      {"if 1 {puts \"\0\"; inner}\n"s, true},
      {"switch $x {\n  a {# \0\n    inner}\n}\n"s, true},
      {"eval puts \"\0\" \\; inner\n"s, true},
  };
  for (const auto& c : cases) {
    const std::string s = "proc before {} {}\n" + c.text + "proc after {} {}\n";
    Exchange ex = server_.ParseSource(s);
    const int after = Off(s, "after");
    EXPECT_EQ(Records(ex).back(), "function name=\"after\" pos=" + Span(after, after + 4) + " ret=\"\" second=" +
                                      Span(after + 9, after + 10))
        << Dump(Records(ex));
    bool inner = false;
    for (const std::string& line : server_.RefOf()) inner = inner || line.find("name=\"inner\"") != std::string::npos;
    EXPECT_EQ(inner, c.inner) << Dump(server_.RefOf());
  }
}

// Each of the five signals ends the server with status 0 and removes its
// socket file.
TEST(TclServerSignals, CleanExitOnEachSignal) {
  for (int sig : {SIGHUP, SIGQUIT, SIGPIPE, SIGINT, SIGTERM}) {
    TclServer server;
    server.ParseSource("proc p {} {}");
    server.Signal(sig);
    EXPECT_EQ(server.WaitExit(), 0) << sig;
    EXPECT_NE(access(server.socket().c_str(), F_OK), 0) << sig;
  }
}

}  // namespace

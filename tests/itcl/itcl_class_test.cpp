// End-to-end tests of quarnitcl's [incr Tcl] classes: class records with
// their bases and members, method declarations and their implementations
// after the file's records, body and configbody written where they stand,
// protections, and the qualified names of the itcl and itk commands.

#include "itcl_server_fixture.h"

namespace {

// Records of methods; pos is the name's "b..e".
std::string Decl(const std::string& name, const std::string& pos, const std::string& vis,
                 const std::string& params = "") {
  return "method-decl name=\"" + name + "\" pos=" + pos + params + " ret=\"\" vis=" + vis;
}
std::string Impl(const std::string& cls, const std::string& name, const std::string& pos, const std::string& params,
                 int body_start, int body_end) {
  return "method-impl class=\"" + cls + "\" name=\"" + name + "\" pos=" + pos + params +
         " ret=\"\" second=" + Span(body_start, body_end);
}

// A class with two bases: the class record named as written, a super record
// per base, the members in order; each method with a body, the constructor
// and the destructor give implementations naming the class, after the
// file's records and in the order of their definitions, with parameters and
// the references of their bodies.
TEST_F(TclServerTest, ClassWithBasesMethodsConstructorAndDestructor) {
  const std::string s =
      "itcl::class ns::C {\n"
      "    inherit A B\n"
      "    constructor {a} { init $a }\n"
      "    destructor { bye }\n"
      "    method m {x {y 1}} { work $x }\n"
      "    public method pm {}\n"
      "    protected method prm {} {p2}\n"
      "}\n";
  Exchange ex = server_.ParseSource(s, "c.itk");
  const std::string xy = " params=(\"x\" \"char\", \"y\" \"char\" default)";
  const std::string a = " params=(\"a\" \"char\")";
  const std::string mpos = In(s, "m {x", "m");
  EXPECT_EQ(Records(ex), (Lines{
                             "class-begin kind=class name=\"ns::C\" pos=" + At(s, "ns::C"),
                             "super name=\"A\" vis=public",
                             "super name=\"B\" vis=public",
                             Decl("constructor", At(s, "constructor"), "public", a),
                             Decl("destructor", At(s, "destructor"), "public"),
                             Decl("m", mpos, "private", xy),
                             Decl("pm", At(s, "pm"), "public"),
                             Decl("prm", At(s, "prm"), "protected"),
                             "class-end pos=" + Span(Off(s, "{\n"), static_cast<int>(s.size()) - 1),
                             Impl("ns::C", "constructor", At(s, "constructor"), a, Off(s, "{ init"),
                                  Off(s, "$a }") + 3),
                             Impl("ns::C", "destructor", At(s, "destructor"), "", Off(s, "{ bye"), Off(s, "bye }") + 4),
                             Impl("ns::C", "m", mpos, xy, Off(s, "{ work"), Off(s, "$x }") + 3),
                             Impl("ns::C", "prm", At(s, "prm"), "", Off(s, "{p2}"), Off(s, "{p2}") + 3),
                         }))
      << Dump(Records(ex));
  const int ctor = Off(s, "constructor"), m = Off(s, "m {x");
  EXPECT_EQ(server_.RefOf("c.itk"),
            (Lines{
                "entry method-impl name=\"constructor\" begin=" + N(ctor) + " vis=0 class=\"ns::C\"" + a,
                "member variable name=\"a\" begin=" + N(OffIn(s, "$a", "a") - ctor) + " vis=1",
                CallAt("init", Off(s, "init") - ctor),
                "entry method-impl name=\"destructor\" begin=" + N(Off(s, "destructor")) + " vis=0 class=\"ns::C\"",
                CallAt("bye", Off(s, "bye") - Off(s, "destructor")),
                "entry method-impl name=\"m\" begin=" + N(m) +
                    " vis=0 class=\"ns::C\" params=(\"x\" \"char\", \"y\" \"char\")",
                "member variable name=\"x\" begin=" + N(OffIn(s, "$x", "x") - m) + " vis=1",
                CallAt("work", Off(s, "work") - m),
                "entry method-impl name=\"prm\" begin=" + N(Off(s, "prm")) + " vis=0 class=\"ns::C\"",
                CallAt("p2", Off(s, "p2") - Off(s, "prm")),
            }))
      << Dump(server_.RefOf("c.itk"));
}

struct MemberCase {
  const char* body;     // the class body
  const char* members;  // its member records, "name:kind:vis" separated by blanks
};

// Variables, commons and methods with and without protection words;
// protection blocks give their protection to every declaration in them,
// procedures of the class included; an explicit word inside a block wins.
TEST_F(TclServerTest, ProtectionsOfVariablesCommonsAndMethods) {
  const MemberCase cases[] = {
      {"variable v", "v:var:private"},
      {"common c", "c:static:private"},
      {"public variable pv", "pv:var:public"},
      {"protected variable qv", "qv:var:protected"},
      {"private common rc", "rc:static:private"},
      {"protected common pc", "pc:static:protected"},
      {"public x", "x:var:public"},
      {"public x 0 {cfg}", "x:var:public"},
      {"method m", "m:decl:private"},
      {"private method m {} {}", "m:decl:private"},
      {"public proc p {} {}", "p:decl:public"},
      {"proc p {} {}", "p:function:"},
      {"private {\n  method m {} {}\n  variable v\n  common c\n  proc p {}\n}",
       "m:decl:private v:var:private c:static:private p:decl:private"},
      {"protected { method m {} ; variable v; public variable w }", "m:decl:protected v:var:protected w:var:public"},
      {"public \"variable v\"", "v:var:public"},
      {"protected {}", ""},
  };
  for (const MemberCase& c : cases) {
    const std::string s = std::string("class C {\n") + c.body + "\n}\n";
    Exchange ex = server_.ParseSource(s);
    Lines expected{"class-begin kind=class name=\"C\" pos=" + At(s, "C")};
    std::string members = c.members;
    size_t at = 0;
    // Each member is looked up after the previous one in the text.
    int from = Off(s, "{\n");
    while (at < members.size()) {
      size_t end = members.find(' ', at);
      if (end == std::string::npos) end = members.size();
      std::string m = members.substr(at, end - at);
      at = end + 1;
      std::string name = m.substr(0, m.find(':'));
      std::string kind = m.substr(m.find(':') + 1, m.rfind(':') - m.find(':') - 1);
      std::string vis = m.substr(m.rfind(':') + 1);
      // The name as a whole word: followed by a blank, newline, ";" or "}".
      size_t pos = from;
      for (;;) {
        pos = s.find(name, pos);
        if (pos == std::string::npos || std::string(" \n;}\"").find(s[pos + name.size()]) != std::string::npos) break;
        ++pos;
      }
      ASSERT_NE(pos, std::string::npos) << name;
      from = static_cast<int>(pos + name.size());
      const std::string span = Span(static_cast<int>(pos) + 1, static_cast<int>(pos + name.size()));
      if (kind == "decl") {
        expected.push_back("method-decl name=\"" + name + "\" pos=" + span + " ret=\"\" vis=" + vis);
      } else if (kind == "function") {
        expected.push_back("function name=\"" + name + "\" pos=" + span + " ret=\"\" second=" +
                           Span(static_cast<int>(pos) + 6, static_cast<int>(pos) + 7));
      } else {
        expected.push_back("instvar name=\"" + name + "\" pos=" + span + (kind == "static" ? " static" : "") +
                           " type=\"char\" vis=" + vis);
      }
    }
    expected.push_back("class-end pos=" + Span(Off(s, "{\n"), static_cast<int>(s.size()) - 1));
    Lines records = Records(ex);
    // Implementations follow the class; only the members are compared here.
    while (!records.empty() && records.back().rfind("method-impl", 0) == 0) records.pop_back();
    EXPECT_EQ(records, expected) << s << "\n" << Dump(Records(ex));
  }
}

// body and configbody outside the class: the implementation is written as
// soon as the command is met, under the class text of its qualified name,
// adds nothing to the scope around it, and closes the global scope as a
// definition does; references inside it belong to it.
TEST_F(TclServerTest, BodyAndConfigbodyAreWrittenWhereTheyStand) {
  const std::string s =
      "set g 0\n"
      "itcl::body ns::C::m {a {b {}}} { call $a }\n"
      "::itcl::configbody C::opt { conf }\n"
      "body plain {} { calc }\n"
      "set h 1\n";
  Exchange ex = server_.ParseSource(s, "b.tcl");
  EXPECT_EQ(Records(ex),
            (Lines{
                Impl("ns::C", "m", In(s, "m {a", "m"), " params=(\"a\" \"char\", \"b\" \"char\" default)",
                     Off(s, "{ call"), Off(s, "$a }") + 3),
                Impl("C", "opt", At(s, "opt"), "", Off(s, "{ conf"), Off(s, "conf }") + 5),
                "function name=\"plain\" pos=" + At(s, "plain") + " ret=\"\" second=" +
                    Span(Off(s, "{ calc"), Off(s, "calc }") + 5),
                "function name=\"b.tcl_GlobalScope\" pos=1..3 ret=\"\" second=1..3",
                "variable name=\"g\" pos=" + At(s, "g") + " type=\"char\"",
                "variable name=\"h\" pos=" + At(s, "h") + " type=\"char\"",
            }))
      << Dump(Records(ex));
  const int m = Off(s, "m {a"), opt = Off(s, "opt"), plain = Off(s, "plain");
  EXPECT_EQ(server_.RefOf("b.tcl"),
            (Lines{
                "entry method-impl name=\"m\" begin=" + N(m) +
                    " vis=0 class=\"ns::C\" params=(\"a\" \"char\", \"b\" \"char\")",
                "member variable name=\"a\" begin=" + N(OffIn(s, "$a", "a") - m) + " vis=1",
                CallAt("call", Off(s, "call") - m),
                "entry method-impl name=\"opt\" begin=" + N(opt) + " vis=0 class=\"C\"",
                CallAt("conf", Off(s, "conf }") - opt),
                "entry function name=\"plain\" begin=" + N(plain) + " vis=0",
                CallAt("calc", Off(s, "calc") - plain),
                "entry function name=\"b.tcl_GlobalScope\" begin=1 vis=0",
                "member variable name=\"g\" begin=" + N(Off(s, "g") - 1) + " vis=2",
            }))
      << Dump(server_.RefOf("b.tcl"));
}

// itcl_class is the old form of class and says so in the message list;
// usual records nothing, qualified or not.
TEST_F(TclServerTest, OldStyleClassAndUsual) {
  const std::string s = "itcl_class Old {\n  method om {} {omc}\n  usual\n  itk::usual Other\n}\n";
  Exchange ex = server_.ParseSource(s, "old.tcl");
  EXPECT_EQ(ex.messages, (Lines{"W Old style CLASS definition in: old.tcl"}));
  EXPECT_EQ(Records(ex), (Lines{
                             "class-begin kind=class name=\"Old\" pos=" + At(s, "Old"),
                             Decl("om", At(s, "om"), "private"),
                             "class-end pos=" + Span(Off(s, "{\n"), static_cast<int>(s.size()) - 1),
                             Impl("Old", "om", At(s, "om"), "", Off(s, "{omc}"), Off(s, "{omc}") + 4),
                         }))
      << Dump(Records(ex));
  EXPECT_TRUE(server_.ParseSource("usual\n::itk::usual x\n").messages.empty());
  EXPECT_TRUE(server_.RefOf().empty()) << Dump(server_.RefOf());
}

// Two classes in a file: each implementation names its own class. The
// class name of one request does not reach the next.
TEST_F(TclServerTest, EachImplementationNamesItsClass) {
  const std::string s =
      "class A {\n  method a {} {}\n}\nclass B {\n  constructor {} {}\n  method b {} {}\n}\n"
      "namespace eval N {\n  method n {} {}\n}\n";
  Exchange ex = server_.ParseSource(s, "two.tcl");
  Lines impls;
  for (const std::string& line : Records(ex)) {
    if (line.rfind("method-impl", 0) == 0) impls.push_back(line.substr(0, line.find(" pos")));
  }
  EXPECT_EQ(impls, (Lines{"method-impl class=\"A\" name=\"a\"", "method-impl class=\"B\" name=\"constructor\"",
                          "method-impl class=\"B\" name=\"b\"", "method-impl class=\"N\" name=\"n\""}))
      << Dump(Records(ex));
  const std::string next = "method late {} {}\n";
  Exchange later = server_.ParseSource(next, "next.tcl");
  for (const std::string& line : Records(later)) EXPECT_EQ(line.find("class="), std::string::npos) << line;
  EXPECT_EQ(Records(later).back(), "function name=\"late\" pos=" + At(next, "late") + " ret=\"\" second=" +
                                       Span(Off(next, "{}", 2), Off(next, "{}", 2) + 1));
}

// Since [incr Tcl] 3 its commands are written in the namespace itcl, and
// usual in itk; with or without a leading "::" they are those commands,
// also as definition words that close the global scope.
TEST_F(TclServerTest, QualifiedItclCommandsAreTheCommandsTheyName) {
  for (const char* prefix : {"itcl::", "::itcl::"}) {
    const std::string s = "set a 1\n" + std::string(prefix) + "class C {\n  method m {} {}\n}\n" + prefix +
                          "body C::m {} {}\n" + prefix + "configbody C::o {}\n::itk::usual C\nitk::usual\nset b 2\n";
    Exchange ex = server_.ParseSource(s);
    const std::string m = In(s, "m {}", "m");
    EXPECT_EQ(Records(ex), (Lines{
                               Impl("C", "m", In(s, "C::m", "m"), "", Off(s, "{}", 4), Off(s, "{}", 4) + 1),
                               Impl("C", "o", In(s, "C::o", "o"), "", Off(s, "{}", 5), Off(s, "{}", 5) + 1),
                               "function name=\"t.tcl_GlobalScope\" pos=1..3 ret=\"\" second=1..3",
                               "variable name=\"a\" pos=" + At(s, "a") + " type=\"char\"",
                               "class-begin kind=class name=\"C\" pos=" + In(s, "C {", "C"),
                               Decl("m", m, "private"),
                               "class-end pos=" + Span(Off(s, "{\n"), Off(s, "{}\n}") + 3),
                               "variable name=\"b\" pos=" + In(s, "b 2", "b") + " type=\"char\"",
                               Impl("C", "m", m, "", Off(s, "{}", 2), Off(s, "{}", 2) + 1),
                           }))
        << prefix << "\n" << Dump(Records(ex));
    EXPECT_EQ(Only(server_.RefOf(), "member"), (Lines{"member variable name=\"a\" begin=4 vis=2"}))
        << Dump(server_.RefOf());
  }
}

// itk_option walks a script only in its seven-word define form, the last
// word; an initial value, add and remove are no scripts.
TEST_F(TclServerTest, ItkOptionWalksOnlyTheConfigScript) {
  const std::string s =
      "proc p {} {\n"
      "  itk_option define -orient orient Orient horizontal\n"
      "  itk_option define -command command Command {} {configured}\n"
      "  itk_option add hull.width\n"
      "  itk_option remove hull.height\n"
      "}\n";
  server_.ParseSource(s);
  EXPECT_EQ(Only(server_.RefOf(), "member"), (Lines{CallAt("configured", Off(s, "configured") - Off(s, "p {}"))}))
      << Dump(server_.RefOf());
}

struct MalformedCase {
  const char* script;
  std::vector<std::string> records;  // decoded records up to the first " pos"
  std::vector<std::string> calls;    // names of the call references
};

// Class commands without the words they need record what their rows make
// of them and never end the server: a class command of another length is a
// call; a definition without its name records nothing; a body without its
// body takes its last word as the body.
TEST_F(TclServerTest, MalformedClassCommands) {
  const MalformedCase cases[] = {
      {"class C", {"function name=\"t.tcl_GlobalScope\""}, {"class"}},
      {"class C a b", {"function name=\"t.tcl_GlobalScope\""}, {"class"}},
      {"itcl_class C", {"function name=\"t.tcl_GlobalScope\""}, {"itcl_class"}},
      {"itcl::class", {"function name=\"t.tcl_GlobalScope\""}, {"class"}},
      {"body", {}, {}},
      {"configbody", {}, {}},
      {"body C::m {x}", {"method-impl class=\"C\" name=\"m\""}, {"x"}},
      {"body C::m", {"method-impl class=\"C\" name=\"m\""}, {"m"}},
      {"class C {method; method m; constructor; destructor; common; variable; inherit; private; public method; "
       "protected variable; itk_option}",
       {"class-begin kind=class name=\"C\"", "method-decl name=\"m\"", "class-end"},
       {}},
      {"proc p {} {method; constructor {} {x}; itk_option}",
       {"function name=\"p\"", "function name=\"constructor\"", "function name=\"constructor\""},
       {"x"}},
  };
  for (const MalformedCase& c : cases) {
    const std::string s = c.script;
    Exchange ex = server_.ParseSource(s);
    Lines records;
    for (const std::string& line : Records(ex)) records.push_back(line.substr(0, line.find(" pos")));
    EXPECT_EQ(records, Lines(c.records.begin(), c.records.end())) << s << "\n" << Dump(Records(ex));
    Lines calls;
    for (const std::string& line : Only(server_.RefOf(), "member")) {
      if (line.rfind("member variable", 0) == 0) continue;
      size_t name = line.find('"') + 1;
      calls.push_back(line.substr(name, line.find('"', name) - name));
    }
    EXPECT_EQ(calls, Lines(c.calls.begin(), c.calls.end())) << s << "\n" << Dump(server_.RefOf());
  }
  EXPECT_EQ(Records(server_.ParseSource("proc p {} {}")).size(), 1u);
}

}  // namespace

// The project and file registry: descriptions building the project tree with
// its files, unit names and options, and the two searches.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit/server.h"
#include "kit/sysutil.h"
#include "model_util.h"
#include "unit_util.h"

namespace {

using Lines = std::vector<std::string>;

// Counts how often the registry calls each of the four callbacks MakeRegistry gives it, compared
// as a whole against each case.
struct Counts {
  int prescans = 0;
  int parses = 0;
  int frees = 0;
  int compares = 0;
  bool operator==(const Counts& o) const {
    return prescans == o.prescans && parses == o.parses && frees == o.frees && compares == o.compares;
  }
};

// Lets gtest print a Counts when an EXPECT_EQ on it fails.
std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << "{prescans " << c.prescans << ", parses " << c.parses << ", frees " << c.frees << ", compares "
             << c.compares << "}";
}

// Options records are the option texts; a file's unit names are its lines
// "unit NAME". The prescanner must never be handed a file it cannot read.
std::unique_ptr<ProjectRegistry> MakeRegistry(Counts* counts, std::vector<std::string>* prescanned) {
  // The callbacks are, in order, the prescanner returning a file's unit names, the options parser,
  // the options release and the options comparison.
  return std::unique_ptr<ProjectRegistry>(new ProjectRegistry(
      [counts, prescanned](const char* path) {
        ++counts->prescans;
        prescanned->push_back(path);
        StringList* names = new StringList;
        std::ifstream in(path);
        // ADD_FAILURE does not stop the callback; an unreadable file still gets an empty name
        // list.
        if (!in) ADD_FAILURE() << "prescan of a file that cannot be read: " << path;
        std::string line;
        while (std::getline(in, line))
          if (line.compare(0, 5, "unit ") == 0) names->Append(line.substr(5).c_str(), 1);
        return names;
      },
      [counts](const char* text) -> void* {
        ++counts->parses;
        // The options are a heap copy of the text, released only through the free callback below.
        return new std::string(text);
      },
      [counts](void* options) {
        ++counts->frees;
        delete static_cast<std::string*>(options);
      },
      [counts](void* a, void* b) {
        ++counts->compares;
        // Returns 0 for equal texts and 1 otherwise, so only equality matters.
        return *static_cast<std::string*>(a) == *static_cast<std::string*>(b) ? 0 : 1;
      }));
}

// name[options]{files}(sub-projects); a file is its path, "@0" when it could
// not be examined, and ":" with its unit names. Every unit name must have
// its entry, and the table must hold nothing else.
std::string Dump(ProjectNode* node, const lmtest::SourceDir& dir) {
  // Example: root R1 with project P1, options -8 and file a.ada declaring A dumps as
  // R1(P1[-8]{$D/a.ada:A}).
  std::string out = node->Name();
  if (node->Options() != nullptr) out += "[" + *static_cast<std::string*>(node->Options()) + "]";
  std::vector<std::string> files;
  uint32_t entries = 0;
  node->ForEachFile([&](const ProjectFile& f) {
    // Unit-name entries share the table with files; only file entries are printed, and their names
    // are reached through each file.
    if ((f.state & ProjectFile::kFile) == 0) return;
    std::string text = dir.Relative(f.path);
    // A default stamp means the file could not be examined when it was listed.
    if (f.stamp == FileStamp()) text += "@0";
    std::string names;
    if (f.names != nullptr) {
      for (const char* n = f.names->First(); n != nullptr; n = f.names->Next()) {
        names += (names.empty() ? ":" : ",") + std::string(n);
        const ProjectFile* u = node->Lookup(n);
        // The newest entry of the name; another file may declare it too.
        if (u == nullptr || (u->state & ~ProjectFile::kListed) != ProjectFile::kUnitName) names += "!";
        ++entries;
      }
    }
    // A file entry with bits other than kFile and kListed shows as "~state".
    if ((f.state & ~ProjectFile::kListed) != ProjectFile::kFile) text += "~state";
    files.push_back(text + names);
    ++entries;
  });
  // entries counts one per file and one per unit name it lists; "!table" shows a table holding
  // more or fewer than that.
  if (entries != node->TableSize()) out += "!table";
  // Sorting hides the table's iteration order, which the expected strings must not depend on.
  std::sort(files.begin(), files.end());
  if (!files.empty()) {
    out += "{";
    for (size_t i = 0; i < files.size(); ++i) out += (i ? " " : "") + files[i];
    out += "}";
  }
  if (!node->Children().empty()) {
    out += "(";
    // Sub-projects keep the order of Children() and are dumped recursively inside the parentheses.
    for (size_t i = 0; i < node->Children().size(); ++i) out += (i ? " " : "") + Dump(node->Children()[i], dir);
    out += ")";
  }
  return out;
}

class ProjectRegistryTest : public ::testing::Test {
 protected:
  lmtest::SourceDir dir;
  lmtest::MessageCapture messages;
  Counts counts;
  std::vector<std::string> prescanned;
  // Declared after counts and prescanned, so the addresses the callbacks capture already belong to
  // built members.
  std::unique_ptr<ProjectRegistry> registry = MakeRegistry(&counts, &prescanned);
  // Each write takes the next time, so a rewritten file always looks newer than the stamp the
  // registry took before.
  time_t next_time = 1000;

  void Write(const std::string& name, const std::string& text) { dir.Write(name, text, next_time++); }
  void WriteFiles() {
    Write("a.ada", "unit A\n");
    Write("b.ada", "unit B\n");
    Write("c.ada", "unit C\nunit D\n");
  }
  // The lines as one description text ("$D" standing for the directory).
  void Read(const Lines& lines) {
    std::string text;
    for (const std::string& l : lines) text += dir.Absolute(l) + "\n";
    // ReadProjectDescription takes a writable, null-terminated buffer, so the text is copied into
    // one.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    ReadProjectDescription(registry.get(), buffer.data());
  }
  std::string Tree() {
    std::string out;
    for (ProjectNode* root : registry->Children()) out += (out.empty() ? "" : " ") + Dump(root, dir);
    return out;
  }
  std::string Unit(const char* name) {
    const char* path = FindUnitFile(registry.get(), name);
    return path != nullptr ? dir.Relative(path) : "none";
  }
  std::string Options(const std::string& name) {
    void* options = FindFileOptions(registry.get(), dir.Path(name).c_str());
    return options != nullptr ? *static_cast<std::string*>(options) : "none";
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    // Messages are made relative so the expectations can write $D.
    for (const std::string& m : messages.Take()) out.push_back(dir.Relative(m));
    return out;
  }
};

std::string NameOf(ProjectNode* node) { return node != nullptr ? node->Name() : ""; }

TEST_F(ProjectRegistryTest, DescriptionsBuildTheTreeWithFilesUnitsAndOptions) {
  struct Case {
    const char* what;
    // Descriptions read one after another; a step "!write NAME TEXT"
    // rewrites a file with a new time instead ("|" for a line feed).
    std::vector<Lines> steps;
    const char* tree;
    const char* root;
    const char* project;
    Counts counts;
    Lines messages;
  };
  // The first M makes P1 and the second, with file and options now given, commits them; the
  // expected root R1 shows a colon works as the separator after S.
  const Lines first = {"S:R1", "M P1 R1", "I $D", "F a.ada", "G -8", "M P1 R1"};
  // Counts read {prescans, parses, frees, compares}.
  const Case cases[] = {
      {"the first M makes the project, the second commits options and file",
       {first}, "R1(P1[-8]{$D/a.ada:A})", "R1", "", {1, 1, 0, 0}, {}},
      {"a file no longer listed leaves with its unit names",
       {first, {"R R1", "G -8", "M P1 R1"}}, "R1(P1[-8])", "R1", "", {1, 2, 1, 1}, {}},
      {"the same options are parsed and freed again, the entries stay",
       {first, {"R R1", "I $D", "F a.ada", "G -8", "M P1 R1"}}, "R1(P1[-8]{$D/a.ada:A})", "R1", "", {1, 2, 1, 1}, {}},
      {"changed options drop the entries before the files are added again",
       {first, {"R R1", "I $D", "F a.ada", "G -b-", "M P1 R1"}}, "R1(P1[-b-]{$D/a.ada:A})", "R1", "", {2, 2, 1, 1},
       {}},
      {"without an options text the options stay",
       {first, {"R R1", "I $D", "F a.ada", "M P1 R1"}}, "R1(P1[-8]{$D/a.ada:A})", "R1", "", {1, 1, 0, 0}, {}},
      {"a changed file is prescanned again",
       {first, {"!write a.ada unit X|unit Y"}, {"R R1", "I $D", "F a.ada", "G -8", "M P1 R1"}},
       "R1(P1[-8]{$D/a.ada:X,Y})", "R1", "", {2, 2, 1, 1}, {}},
      {"a file of two units", {{"S R1", "I $D", "F c.ada", "M P1 R1"}}, "R1(P1{$D/c.ada:C,D})", "R1", "",
       {1, 0, 0, 0}, {}},
      {"prefix and options stay in force for the later lines",
       {{"S R1", "I $D", "G -8", "F a.ada", "M P1 R1", "F b.ada", "M P2 R1"}},
       "R1(P1[-8]{$D/a.ada:A} P2[-8]{$D/b.ada:B})", "R1", "", {2, 2, 0, 0}, {}},
      {"R of an unknown root stops", {{"S R1", "R NOSUCH", "S R2"}}, "R1", "R1", "", {}, {}},
      {"A before any P does nothing", {{"S R1", "M P1 R1", "A $D/a.ada"}}, "R1(P1)", "R1", "", {}, {}},
      {"A adds to the current project without the prefix",
       {{"S R1", "M P1 R1", "P P1", "I /elsewhere", "A $D/a.ada"}}, "R1(P1{$D/a.ada:A})", "R1", "P1",
       {1, 0, 0, 0}, {}},
      {"P of an unknown project clears the project and stops",
       {{"S R1", "M P1 R1", "P P1", "P NOPE", "M P2 R1"}}, "R1(P1)", "R1", "", {}, {}},
      {"P without a root stops", {{"P P1", "S R1"}}, "", "", "", {}, {}},
      {"S replaces a root of the same name",
       {first, {"S R1", "M P2 R1", "S R2"}}, "R1(P2) R2", "R2", "", {1, 1, 1, 0}, {}},
      {"E deletes a tree and the selection inside it",
       {{"S R1", "M P1 R1", "M P2 P1", "M P3 R1", "P P2", "E P1 R1", "M P4 R1"}}, "R1(P3 P4)", "R1", "", {}, {}},
      {"E of a root clears the current root",
       {{"S R1", "S R2", "R R1", "E R1", "M Q R2"}}, "R2(Q)", "", "", {}, {}},
      {"E with an unknown parent stops", {{"S R1", "E P1 NOPE", "M P3 R1"}}, "R1", "R1", "", {}, {}},
      {"M with an unknown parent stops", {{"S R1", "M P1 NOPE", "M P3 R1"}}, "R1", "R1", "", {}, {}},
      {"M without parent finds the project anywhere, else makes a root",
       {{"S R1", "M P1 R1", "I $D", "F a.ada", "M P1", "F b.ada", "M R3"}}, "R1(P1{$D/a.ada:A}) R3{$D/b.ada:B}",
       "R1", "", {2, 0, 0, 0}, {}},
      {"empty lines and other tags are ignored", {{"S R1", "", "X anything", "M P1 R1"}}, "R1(P1)", "R1", "", {}, {}},
      {"a one-character line has an empty argument", {{"S R1", "G", "M P1 R1"}}, "R1(P1[])", "R1", "",
       {0, 1, 0, 0}, {}},
      {"a file that cannot be examined is kept unprescanned",
       {{"S R1", "I $D", "F gone.ada", "M P1 R1"}}, "R1(P1{$D/gone.ada@0})", "R1", "", {},
       {"E Cannot access file $D/gone.ada"}},
      {"and dropped when it still cannot be examined",
       {{"S R1", "I $D", "F gone.ada", "M P1 R1"}, {"R R1", "I $D", "F gone.ada", "M P1 R1"}}, "R1(P1)", "R1", "",
       {}, Lines(2, "E Cannot access file $D/gone.ada")},
      {"and prescanned once it can",
       {{"S R1", "I $D", "F gone.ada", "M P1 R1"},
        {"!write gone.ada unit G"},
        {"R R1", "I $D", "F gone.ada", "M P1 R1"}},
       "R1(P1{$D/gone.ada:G})", "R1", "", {1, 0, 0, 0}, {"E Cannot access file $D/gone.ada"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old registry is destroyed before the counts are cleared, so its option frees are not
    // charged to the new case.
    registry.reset();
    counts = Counts();
    prescanned.clear();
    registry = MakeRegistry(&counts, &prescanned);
    // gone.ada is created by one case and must be absent when the next begins.
    dir.Remove("gone.ada");
    // Rewriting the three files gives them fresh, later times in every case.
    WriteFiles();
    for (const Lines& step : c.steps) {
      // Example: "!write a.ada unit X|unit Y" writes "unit X\nunit Y\n" into a.ada.
      if (step.size() == 1 && step[0].compare(0, 7, "!write ") == 0) {
        std::string rest = step[0].substr(7);
        std::string text = rest.substr(rest.find(' ') + 1);
        std::replace(text.begin(), text.end(), '|', '\n');
        Write(rest.substr(0, rest.find(' ')), text + "\n");
        continue;
      }
      Read(step);
    }
    EXPECT_EQ(Tree(), c.tree);
    // CurrentRoot and CurrentProject are what the description left selected, empty when nothing
    // is.
    EXPECT_EQ(NameOf(registry->CurrentRoot()), c.root);
    EXPECT_EQ(NameOf(registry->CurrentProject()), c.project);
    EXPECT_EQ(counts, c.counts);
    EXPECT_EQ(Messages(), c.messages);
  }
}

TEST_F(ProjectRegistryTest, FindUnitFileSearchesThroughParentsAndNeverAcrossRoots) {
  Write("x.ada", "unit X\n");
  Write("z.ada", "unit Z\n");
  Write("w.ada", "unit W\n");
  Write("y.ada", "unit Y\n");
  // R1 holds P1 with x.ada, P1 holds P2 with z.ada, R1 also holds P3 with w.ada, and R2 holds Q1
  // with y.ada; each M takes only the files listed since the one before.
  Read({"S R1", "I $D", "F x.ada", "M P1 R1", "F z.ada", "M P2 P1", "F w.ada", "M P3 R1", "S R2", "F y.ada",
        "M Q1 R2"});
  EXPECT_EQ(Unit("X"), "none");  // no current project
  struct Case {
    Lines select;
    const char* unit;
    const char* file;
  };
  const Case cases[] = {
      {{"R R1", "P P2"}, "X", "$D/x.ada"},  // in the parent
      {{}, "Z", "$D/z.ada"},                // its own
      {{}, "W", "$D/w.ada"},                // in a sub-project of an ancestor
      {{}, "Y", "none"},                    // in another root
      {{}, "NOSUCH", "none"},
      {{"P P1"}, "Z", "$D/z.ada"},          // in a sub-project
      {{"R R2", "P Q1"}, "X", "none"},
      {{}, "Y", "$D/y.ada"},
      {{"R R1", "P P2", "E P1 R1"}, "X", "none"},  // the current project deleted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    // An empty selection keeps the project an earlier case chose, so the cases depend on their
    // order.
    if (!c.select.empty()) Read(c.select);
    EXPECT_EQ(Unit(c.unit), c.file);
  }
}

TEST_F(ProjectRegistryTest, FindFileOptionsSearchesEveryRoot) {
  WriteFiles();
  // The options text -E from R2 is still in force when c.ada is listed for Q3 under R3, and
  // selecting R1 and P1 last does not narrow the search.
  Read({"S R1", "I $D", "G -8", "F a.ada", "M P1 R1", "S R2", "G -E", "F b.ada", "M Q1 R2", "S R3", "M Q2 R3",
        "F c.ada", "M Q3 Q2", "R R1", "P P1"});
  EXPECT_EQ(Options("b.ada"), "-E");
  // The same question asked twice must give the same answer.
  EXPECT_EQ(Options("b.ada"), "-E");
  EXPECT_EQ(Options("a.ada"), "-8");
  EXPECT_EQ(Options("c.ada"), "-E");  // the text stays in force up to M Q3
  EXPECT_EQ(Options("unlisted.ada"), "none");
  // R4 gives no options text, so its file has none.
  Read({"S R4", "I $D", "F x.ada", "M Q4 R4"});  // no options text in this one
  EXPECT_EQ(Options("x.ada"), "none");
}

// Two listed files in one bucket, the newer nearer the head: when the older
// one is no longer listed, its removal must not take the newer one along.
TEST_F(ProjectRegistryTest, ACommitDropsOnlyTheUnlistedFilesOfABucket) {
  // A probe table of 31 buckets is used to find two file names whose full paths share a bucket.
  StringHashTable probe(31);
  std::string older, newer;
  // The first name becomes older, and later names are tried until one lands in its bucket.
  for (int i = 0; i < 500 && newer.empty(); ++i) {
    std::string name = "f" + std::to_string(i) + ".ada";
    if (older.empty()) {
      older = name;
    } else if (probe.BucketOf(dir.Path(name).c_str()) == probe.BucketOf(dir.Path(older).c_str())) {
      newer = name;
    }
  }
  ASSERT_FALSE(newer.empty());
  Write(older, "unit OLD\n");
  Write(newer, "unit NEW\n");
  Read({"S R1", "I $D", "F " + older, "M P1 R1"});
  // Listing both puts the newer one in the bucket alongside the older one.
  Read({"R R1", "I $D", "F " + older, "F " + newer, "M P1 R1", "P P1"});
  EXPECT_EQ(Unit("OLD"), "$D/" + older);
  // Only the older file is missing from this list, so the commit must remove it alone.
  Read({"R R1", "I $D", "F " + newer, "M P1 R1"});
  EXPECT_EQ(Tree(), "R1(P1{$D/" + newer + ":NEW})");
  EXPECT_EQ(Unit("NEW"), "$D/" + newer);
  EXPECT_EQ(Unit("OLD"), "none");
  // Each file is prescanned once; listing an unchanged file again does not prescan it.
  EXPECT_EQ(counts.prescans, 2);
}

// Two files of one project declare the same unit; the newer one answers.
// Whichever of them leaves, the unit leads to the one still listed.
TEST_F(ProjectRegistryTest, AUnitDeclaredByTwoFilesLeadsToTheOneStillListed) {
  Write("a.ada", "unit A\n");
  Write("dup.ada", "unit A\nunit DUP\n");
  struct Case {
    Lines listed;
    const char* file;
  };
  const Case cases[] = {
      {{"F a.ada", "F dup.ada"}, "$D/dup.ada"},
      {{"F a.ada"}, "$D/a.ada"},                 // the newer one leaves
      {{"F a.ada", "F dup.ada"}, "$D/dup.ada"},
      {{"F dup.ada"}, "$D/dup.ada"},              // the older one leaves
      {{}, "none"},
  };
  // P1 is made and selected once; each case lists its files again under R1 and commits P1.
  Read({"S R1", "M P1 R1", "P P1"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Lines lines = {"R R1", "I $D"};
    lines.insert(lines.end(), c.listed.begin(), c.listed.end());
    lines.push_back("M P1 R1");
    Read(lines);
    EXPECT_EQ(Unit("A"), c.file);
    // No "!" in the dump means every unit name still leads to a unit-name entry and the table size
    // matches.
    EXPECT_EQ(Tree().find('!'), std::string::npos) << Tree();
  }
}

// Nothing of the description text is kept: it is overwritten and freed
// before the registry is asked anything.
TEST_F(ProjectRegistryTest, TheDescriptionTextCanBeFreedAfterReading) {
  WriteFiles();
  std::string text = dir.Absolute("S R1\nI $D\nG -8 -DX\nF c.ada\nM P1 R1\nP P1\n");
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  ReadProjectDescription(registry.get(), copy);
  // The copy is overwritten and freed before any query, so the answers below cannot come from its
  // bytes.
  std::memset(copy, 'x', text.size());
  std::free(copy);
  // The options text keeps its inner space, "-8 -DX" being one options value.
  EXPECT_EQ(Tree(), "R1(P1[-8 -DX]{$D/c.ada:C,D})");
  EXPECT_EQ(NameOf(registry->CurrentProject()), "P1");
  EXPECT_EQ(Unit("D"), "$D/c.ada");
  EXPECT_EQ(Options("c.ada"), "-8 -DX");
}

// The description comes from the environment through the kit's query, and
// the report of a listed file that cannot be examined travels in the
// request's message list when messages are routed there.
TEST(ProjectDescriptionQueryTest, AQueriedDescriptionIsAppliedAndFreed) {
  lmtest::SourceDir dir;
  dir.Write("a.ada", "unit A\n", 1000);
  // The answer carries the real directory path, since it does not pass through Absolute.
  const Lines answer = {"S R1", "I " + dir.path(), "F a.ada", "F gone.ada", "G -8", "M P1 R1", "P P1"};
  // The lambda runs in the forked child, so the registry and its counts live there; only the
  // messages come back.
  lmtest::Served served = lmtest::ServeOnce(
      [] {
        Counts counts;
        std::vector<std::string> prescanned;
        std::unique_ptr<ProjectRegistry> registry = MakeRegistry(&counts, &prescanned);
        pi_message_routing = 1;
        // The query is answered with the lines handed to ServeOnce, and the text is freed right
        // after it is read.
        char* text = pi_query(1);
        ReadProjectDescription(registry.get(), text);
        std::free(text);
        const char* file = FindUnitFile(registry.get(), "A");
        void* options = FindFileOptions(registry.get(), file);
        // The summary message carries the results out of the child.
        pi_add_message(form("A in %s with %s after %d prescan", file != nullptr ? file : "none",
                            options != nullptr ? static_cast<std::string*>(options)->c_str() : "none",
                            counts.prescans));
      },
      answer);
  ASSERT_TRUE(served.ok);
  // Two messages: the report for gone.ada and the summary.
  ASSERT_EQ(served.messages.size(), 2u);
  EXPECT_EQ(served.messages[0].front(), 'I');
  EXPECT_NE(served.messages[0].find("Error"), std::string::npos);
  EXPECT_EQ(dir.Relative(served.messages[0].substr(served.messages[0].find("Cannot"))),
            "Cannot access file $D/gone.ada");
  // One prescan: gone.ada cannot be examined, so only a.ada is prescanned.
  EXPECT_EQ(dir.Relative(served.messages[1]), "A in $D/a.ada with -8 after 1 prescan");
}

}  // namespace

// The empty layer, the in-memory layer's key walking, combinations, the
// environment and system layers, and the decorators. No map file is loaded in
// this program: the mapper answers every key unchanged.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ClassManager.h"
#include "Container.h"
#include "PotPrefs.h"
#include "prefs_test_util.h"

using prefstest::Parse;
using prefstest::Text;

namespace {

// Keys are passed as string Pots.
Pot K(const char* key) { return PotString(Pot(key)); }

// Holds one reference of a new preference object for the test's scope.
template <class T>
struct Held {
    explicit Held(T* p) : p(p) { p->Ref(); }
    ~Held() { p->Unref(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* operator->() const { return p; }
    T* get() const { return p; }
    T* p;
};

// Builds a named in-memory layer from parsed text. The caller must hold it or hand it to a layer
// that does.
PotPrefsImpl* LayerOf(const char* name, const char* text) { return new PotPrefsImpl(Pot(name), Parse(text)); }

}  // namespace

// The base layer answers nothing. Set answers an int 0 rather than an old value, Get and RemoveAt
// answer null, and it counts as read-only.
TEST(EmptyLayer, AnswersNothingAndStoresNothing) {
    Held<PotPrefs> empty(new PotPrefs());
    EXPECT_EQ(empty->Set(K("a"), Pot(5)).Type(), ePotInt);
    EXPECT_EQ(empty->Set(K("a"), Pot(5)).AsInt(), 0);
    EXPECT_TRUE(empty->Get(K("a")).IsNull());
    EXPECT_TRUE(empty->RemoveAt(K("a")).IsNull());
    EXPECT_TRUE(empty->GetIndex(K("")).IsNull());
    EXPECT_TRUE(empty->IsReadOnly());
    EXPECT_FALSE(empty->CanSet(K("a")));
    EXPECT_FALSE(empty->CanRemoveAt(K("a")));
    // GetDict builds a new empty dictionary on each call, so two calls give distinct objects.
    PotDict d1 = empty->GetDict(K("a")), d2 = empty->GetDict(K("a"));
    EXPECT_EQ(d1.Type(), ePotStruct);
    EXPECT_EQ(d1.SlotCount(), 0);
    EXPECT_FALSE(d1.IsSame(d2));  // a new one each time
    EXPECT_EQ(empty->GetArray(K("a")).Type(), ePotArray);
    EXPECT_EQ(empty->GetArray(K("a")).Len(), 0);
    EXPECT_EQ(empty->GetName(), "");
    EXPECT_EQ(empty->GetInfo(), "");
    // Its layer iterator is at its end at once.
    Iter layers(empty->GetLayers());
    EXPECT_EQ(layers(), nullptr);
}

TEST(MemoryLayer, WalksDottedKeys) {
    Held<PotPrefsImpl> layer(new PotPrefsImpl(Pot("mem")));
    EXPECT_FALSE(layer->IsReadOnly());
    // Keys are split at dots, and each part names a nested dictionary created as needed. Set
    // answers the old value: null for a new key, 1 when 2 replaces it.
    EXPECT_TRUE(layer->Set(K("System.AbortLevel"), Pot(1)).IsNull());
    EXPECT_EQ(layer->Get(K("System.AbortLevel")).AsInt(), 1);
    EXPECT_EQ(Text(layer->GetIndex(K("System"))), "array (\n\t\"AbortLevel\"\n)\n");
    // GetIndex lists the names in the dictionary the key leads to. The empty key lists the top
    // level, and a missing key answers null.
    EXPECT_EQ(Text(layer->GetIndex(K(""))), "array (\n\t\"System\"\n)\n");
    EXPECT_TRUE(layer->GetIndex(K("Missing")).IsNull());
    EXPECT_EQ(Text(layer->Get(K(""))), "struct (\n\tSystem : struct (\n\t\tAbortLevel : 1\n\t)\n)\n");
    // The empty key of GetDict names an entry with the empty name.
    EXPECT_TRUE(layer->GetDict(K("")).IsNull());
    EXPECT_EQ(layer->Set(K("System.AbortLevel"), Pot(2)).AsInt(), 1);

    // A value on the way is replaced by a dictionary.
    layer->Set(K("Text"), Pot("plain"));
    // Going through "Text" replaces its string with a dictionary that holds Inner.
    layer->Set(K("Text.Inner"), Pot(3));
    EXPECT_EQ(layer->Get(K("Text")).Type(), ePotStruct);
    EXPECT_EQ(layer->Get(K("Text.Inner")).AsInt(), 3);

    // Empty components count: "a..b" walks through an entry named "", and
    // the index of "a." is that of "a" itself.
    layer->Set(K("a..b"), Pot(4));
    EXPECT_EQ(layer->Get(K("a..b")).AsInt(), 4);
    EXPECT_EQ(Text(layer->GetIndex(K("a."))), "array (\n\t\"\"\n)\n");
    EXPECT_EQ(Text(layer->GetIndex(K("a.."))), "array (\n\t\"b\"\n)\n");

    // Null removes the entry and answers the old value.
    EXPECT_EQ(layer->Set(K("System.AbortLevel"), Pot()).AsInt(), 2);
    EXPECT_TRUE(layer->Get(K("System.AbortLevel")).IsNull());
    EXPECT_EQ(layer->GetIndex(K("System")).Len(), 0);

    // Removal: the old value; nothing reported for a missing path.
    EXPECT_EQ(layer->RemoveAt(K("Text.Inner")).AsInt(), 3);
    EXPECT_TRUE(layer->RemoveAt(K("Nowhere.AbortLevel")).IsNull());
}

// GetDict and GetArray answer deep copies. Changing the copy's nested array or adding a slot
// leaves the layer as it was. Here missing paths answer null, unlike the empty layer's empty
// containers.
TEST(MemoryLayer, DictAndArrayAreDeepCopies) {
    Held<PotPrefsImpl> layer(LayerOf("mem", "struct ( W : struct ( x : array ( 1, 2 ) ) )"));
    PotDict copy = layer->GetDict(K("W"));
    PotArray(copy.At(PotSlot("x"))).Append(Pot(3));
    copy.AtSlotPut(PotSlot("y"), Pot(1));
    EXPECT_EQ(Text(layer->Get(K("W"))), "struct (\n\tx : array (\n\t\t1,\n\t\t2\n\t)\n)\n");
    PotArray array = layer->GetArray(K("W.x"));
    array.Append(Pot(9));
    EXPECT_EQ(layer->Get(K("W.x")).Len(), 2);
    EXPECT_TRUE(layer->GetDict(K("W.missing")).IsNull());
    EXPECT_TRUE(layer->GetArray(K("Nope.x")).IsNull());
}

TEST(Combination, ReadsFirstWritesFirstWritableMergesAll) {
    // A combination without layers answers nothing and is read-only. GetIndex gives an empty array
    // rather than null.
    Held<CompPotPrefs> empty(new CompPotPrefs(Pot("")));
    EXPECT_TRUE(empty->Get(K("x")).IsNull());
    EXPECT_EQ(empty->Set(K("x"), Pot(1)).AsInt(), 0);
    EXPECT_TRUE(empty->IsReadOnly());
    EXPECT_FALSE(empty->CanSet(K("x")));
    EXPECT_EQ(empty->GetIndex(K("")).Len(), 0);
    EXPECT_EQ(empty->GetIndex(K("")).Type(), ePotArray);
    EXPECT_EQ(empty->GetDict(K("")).SlotCount(), 0);
    EXPECT_EQ(empty->GetArray(K("")).Len(), 0);

    Held<CompPotPrefs> comp(new CompPotPrefs(Pot("both")));
    comp->AddLayer(new PotPrefs(), false);  // read-only, skipped by writes
    comp->AddLayer(LayerOf("one", "struct ( D : struct ( x : 1, a : 0, b : 0 ), L : array ( 1, 2 ) )"), false);
    comp->AddLayer(LayerOf("two",
                           "struct ( D : struct ( x : 2, y : 3, b : 0, c : 0 ), L : array ( 2, 3 ), "
                           "Only : 7 )"),
                   false);
    EXPECT_EQ(comp->GetName(), "both");
    // Get answers from the first layer that holds the key: D.x comes from "one", Only from "two".
    EXPECT_EQ(comp->Get(K("D.x")).AsInt(), 1);
    EXPECT_EQ(comp->Get(K("Only")).AsInt(), 7);
    // GetIndex merges the names in layer order, each once: x, a, b from "one", then y, c from
    // "two".
    EXPECT_EQ(Text(comp->GetIndex(K("D"))), "array (\n\t\"x\",\n\t\"a\",\n\t\"b\",\n\t\"y\",\n\t\"c\"\n)\n");
    PotDict merged = comp->GetDict(K("D"));
    EXPECT_EQ(merged.At(PotSlot("x")).AsInt(), 1);
    EXPECT_EQ(merged.At(PotSlot("y")).AsInt(), 3);
    // Merged arrays keep each value once: (1,2) and (2,3) give (1,2,3).
    EXPECT_EQ(Text(comp->GetArray(K("L"))), "array (\n\t1,\n\t2,\n\t3\n)\n");
    // Layers without the key add nothing.
    EXPECT_EQ(comp->GetDict(K("Missing")).SlotCount(), 0);
    EXPECT_EQ(comp->GetArray(K("Missing")).Len(), 0);
    EXPECT_EQ(comp->GetIndex(K("Missing")).Len(), 0);

    // A write goes to the first writable layer and wins over the second.
    comp->Set(K("Only"), Pot(8));
    EXPECT_EQ(comp->Get(K("Only")).AsInt(), 8);
    // Layers count from 0 with the empty layer first, so layer 2 is "two", which keeps its 7.
    EXPECT_EQ(comp->LayerAt(2)->Get(K("Only")).AsInt(), 7);
    EXPECT_FALSE(comp->IsReadOnly());
    EXPECT_TRUE(comp->CanSet(K("new")));

    // Removal is only possible where the first writable layer holds the key.
    EXPECT_FALSE(comp->CanRemoveAt(K("D.c")));
    EXPECT_TRUE(comp->CanRemoveAt(K("D.a")));
    EXPECT_EQ(comp->RemoveAt(K("D.a")).AsInt(), 0);

    int count = 0;
    Iter layers(comp->GetLayers());
    while (layers()) count++;
    // The iterator yields all three layers, the read-only empty one included.
    EXPECT_EQ(count, 3);
}

// The key's text, dots included, is the variable name. A variable set to the empty value answers
// an empty string rather than null, and Set changes nothing and answers 0.
TEST(EnvironmentLayer, AnswersVariablesByKeyText) {
    Held<EnvPrefs> env(new EnvPrefs());
    ::setenv("Quarn.Test.Value", "", 1);
    ::unsetenv("Quarn.Test.Unset");
    EXPECT_EQ(env->GetName(), "EnvPrefs");
    EXPECT_TRUE(env->IsReadOnly());
    EXPECT_EQ(env->Get(K("Quarn.Test.Value")).Type(), ePotString);
    EXPECT_EQ(env->Get(K("Quarn.Test.Value")), "");
    EXPECT_TRUE(env->Get(K("Quarn.Test.Unset")).IsNull());
    EXPECT_EQ(env->Set(K("Quarn.Test.Value"), Pot(1)).AsInt(), 0);

    // Behind a layer that lacks the key, the empty text reaches the caller.
    Held<CompPotPrefs> comp(new CompPotPrefs(Pot("")));
    comp->AddLayer(new PotPrefsImpl(Pot("mem")), false);
    comp->AddLayer(new EnvPrefs(), true);
    // The environment's empty text is passed on rather than treated as a missing key.
    EXPECT_EQ(comp->Get(K("Quarn.Test.Value")).Type(), ePotString);
    ::unsetenv("Quarn.Test.Value");

    Held<SysPrefs> sys(new SysPrefs());
    EXPECT_EQ(sys->GetName(), "System Preferences");
    // The system layer answers null for HOME here.
    EXPECT_TRUE(sys->Get(K("HOME")).IsNull());
}

// Captures standard output around a piece of a test.
class StdoutCapture {
public:
    // Flushing first keeps output buffered earlier out of the file. File descriptor 1 is saved and
    // then pointed at a temporary file.
    StdoutCapture() {
        std::fflush(stdout);
        file = std::tmpfile();
        saved = ::dup(1);
        ::dup2(::fileno(file), 1);
    }
    // Take must be called once for each capture, since only it restores descriptor 1. It flushes,
    // restores the saved descriptor, and reads the file from its start.
    std::string Take() {
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
        std::string text;
        std::rewind(file);
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
        std::fclose(file);
        return text;
    }

private:
    FILE* file;
    int saved;
};

TEST(Decorators, TraceLinesByteForByte) {
    // Trace lines carry the given name followed by "Prefs::".
    Held<TracePotPrefs> trace(new TracePotPrefs(new PotPrefsImpl(Pot("mem")), Pot("User")));
    StdoutCapture out;
    trace->Set(K("a.b"), Pot(1));  // tracing is off: nothing
    // Setting "Env.trace" through the decorator switches tracing on, and that Set is itself traced
    // with "<--" and the value. Get is traced with "-->". The container answers follow "->" with
    // their text and an extra newline, and "nil" stands for a missing value.
    trace->Set(K("Env.trace"), Pot(1));
    trace->Get(K("a.b"));
    trace->GetIndex(K("a"));
    trace->GetDict(K("a"));
    trace->GetArray(K("x"));
    trace->RemoveAt(K("a.b"));
    trace->Store();
    trace->Set(K("Env.trace"), Pot(0));  // switching off is not traced
    trace->Get(K("a"));
    EXPECT_EQ(out.Take(),
              "UserPrefs::Set('Env.trace')<--1\n"
              "UserPrefs::Get('a.b')-->1\n"
              "UserPrefs::GetIndex('a')->array (\n\t\"b\"\n)\n"
              "UserPrefs::GetDict('a')->struct (\n\tb : 1\n)\n\n"
              "UserPrefs::GetArray('x')->nil\n\n"
              "UserPrefs::RemoveAt('a.b')\n"
              "UserPrefs::Store()\n");
    // The tracing switch is shared state, off again after "Env.trace" is set to 0.
    EXPECT_FALSE(TracePotPrefs::Tracing());
}

TEST(Decorators, ForwardAndFallBackToTheEmptyLayer) {
    // A plain decorator forwards each call to its target and takes the target's name.
    Held<PotPrefsDecorator> plain(new PotPrefsDecorator(LayerOf("inner", "struct ( a : 1 )")));
    EXPECT_EQ(plain->Get(K("a")).AsInt(), 1);
    EXPECT_EQ(plain->GetName(), "inner");
    EXPECT_FALSE(plain->IsReadOnly());
    plain->Set(K("b"), Pot(2));
    EXPECT_EQ(plain->GetTarget()->Get(K("b")).AsInt(), 2);

    // Without a target it falls back to the empty layer: Get answers null, Set is dropped and
    // CanSet is false.
    plain->SetTarget(nullptr);
    EXPECT_TRUE(plain->Get(K("a")).IsNull());
    EXPECT_EQ(plain->GetDict(K("a")).SlotCount(), 0);
    plain->Set(K("a"), Pot(3));
    EXPECT_TRUE(plain->Get(K("a")).IsNull());
    EXPECT_FALSE(plain->CanSet(K("a")));
}

// Each class is looked up by name and checked for its superclass and recorded source path. The
// header on disk must hold the class declaration at the recorded line.
TEST(PrefsClasses, RegisteredWithTheirDeclarations) {
    struct Case {
        const char* name;
        const char* super;
        const char* file;
    } cases[] = {
        {"PotPrefs", "RefCounted", "PotPrefs"},
        {"PotPrefsImpl", "PotPrefs", "PotPrefs"},
        {"FilePrefs", "PotPrefsImpl", "FilePrefs"},
        {"MultiFilePrefs", "FilePrefs", "FilePrefs"},
        {"CompPotPrefs", "PotPrefs", "PotPrefs"},
        {"EnvPrefs", "PotPrefs", "PotPrefs"},
        {"SysPrefs", "PotPrefs", "PotPrefs"},
        {"PotPrefsDecorator", "PotPrefs", "PotPrefs"},
        {"ConvertPotPrefs", "PotPrefsDecorator", "PotPrefs"},
        {"TracePotPrefs", "PotPrefsDecorator", "PotPrefs"},
        {"PotPrefsMapper", "Object", "PotPrefsMapper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ET_Class* cl = ET_ClassManager::Instance()->Find(c.name);
        ASSERT_NE(cl, nullptr);
        ASSERT_NE(cl->Super(), nullptr);
        EXPECT_STREQ(cl->Super()->Name(), c.super);
        EXPECT_EQ(cl->SourcePath(), std::string("Libs/PotPrefs/impl/body/") + c.file);
        std::ifstream header(std::string(QUARN_SOURCE_DIR) + "/Libs/PotPrefs/impl/public/" + c.file + ".h");
        ASSERT_TRUE(header.good());
        std::string line;
        // The loop reads HeaderLine lines, so line ends as that line, counting from 1.
        for (int i = 0; i < cl->HeaderLine() && std::getline(header, line); i++) {
        }
        EXPECT_EQ(line.rfind("class " + std::string(c.name) + " : public " + c.super, 0), 0u) << line;
        Object* proto = cl->Proto();
        ASSERT_NE(proto, nullptr);
        // The prototype answers its own class.
        EXPECT_EQ(proto->IsA(), cl);
    }
}

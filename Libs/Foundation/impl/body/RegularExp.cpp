// ET_RegularExp: patterns in Emacs syntax over the C library's GNU regex.
#include "RegularExp.h"

#include <regex.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Error.h"
#include "ObjectMemory.h"
#include "Stream.h"
#include "Strings.h"

ET_DEFINE_CLASS(ET_RegularExp, Matcher, "Libs/Foundation/impl/body/RegularExp",
                "Libs/Foundation/impl/public/RegularExp", __LINE__, 18, false)

SmartRegularExp gFloatPattern("\\(+\\|-\\)?[0-9]*\\(\\.[0-9]*\\)?\\([eE]\\(+\\|-\\)?[0-9]*\\)?");
SmartRegularExp gIntegerPattern("\\(+\\|-\\)?[0-9]*");

namespace {

constexpr int kInitialCodeArea = 40;
constexpr int kFastmapSize = 256;

int Clamp(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

int TextLength(const char* text, int length) {
    if (length == -1) return text ? int(std::strlen(text)) : 0;
    return length < 0 ? 0 : length;
}

// The caller's block seen as the library's fixed registers.
struct Registers {
    re_registers regs;
    explicit Registers(RegExpRegisters* block) {
        regs.num_regs = RegExpRegisters::kCount;
        regs.start = block ? block->start : nullptr;
        regs.end = block ? block->end : nullptr;
    }
    re_registers* Get() { return regs.start ? &regs : nullptr; }
};

static_assert(sizeof(regoff_t) == sizeof(int), "register block holds the library's offsets");

// The C library's compiler has no bound of its own, and some short patterns
// take it gigabytes or minutes: each '+' copies what it repeats (an a with
// twenty '+' after it takes gigabytes), and assertions (^, $, \b, \B, \<,
// \>, \`, \') near repetitions multiply its work (a \b in a repeated group
// six deep takes seconds). A pattern read from a stream is compiled only when
// it keeps clear of those shapes, which keeps the compiler to a few
// megabytes and well under a second:
// - no repetition operator right after another (a**, a+?);
// - no assertion inside a repeated item or group;
// - at most kMaxStreamNodes nodes and kMaxStreamJoints groups, alternatives
//   and repetitions (where the compiler's work grows faster than the
//   pattern), counting twice what each '+' repeats;
// - with any assertion, at most kMaxStreamAssertions of them and at most
//   kMaxStreamNodesAsserting nodes.
// The pattern is read as the compiler reads Emacs syntax.
constexpr long kMaxStreamNodes = 4096;
constexpr long kMaxStreamJoints = 256;
constexpr long kMaxStreamNodesAsserting = 64;
constexpr int kMaxStreamAssertions = 4;

// One open group while the pattern is walked (the whole pattern is the first).
struct GroupWalk {
    long nodes = 0;           // of the group so far, its alternatives together
    long joints = 0;          // its groups, alternatives and repetitions so far
    long last = 0;            // nodes of its last item
    long last_joints = 0;     // joints of its last item
    bool repeatable = false;  // an item stands before the next operator
    bool repeated = false;    // the last token was a repetition operator
    bool asserting = false;   // an assertion lies in the group
    bool last_asserting = false;
    bool at_start = true;     // at the start of the group or of an alternative
};

// The end of a bracket expression that begins at text[i] ('[').
std::size_t BracketEnd(const char* text, std::size_t length, std::size_t i) {
    std::size_t j = i + 1;
    if (j < length && text[j] == '^') j++;
    if (j < length && text[j] == ']') j++;
    while (j < length && text[j] != ']') {
        char kind = j + 1 < length ? text[j + 1] : 0;
        if (text[j] == '[' && (kind == ':' || kind == '.' || kind == '=')) {
            std::size_t k = j + 2;
            while (k + 1 < length && !(text[k] == kind && text[k + 1] == ']')) k++;
            j = k + 2;
        } else {
            j++;
        }
    }
    return j + 1;
}

bool WithinCompileBound(const char* text, std::size_t length) {
    std::vector<GroupWalk> groups(1);
    int assertions = 0;
    auto item = [&](long nodes, long joints, bool asserting) {
        GroupWalk& g = groups.back();
        g.nodes += nodes + 1;
        g.joints += joints;
        g.last = nodes;
        g.last_joints = joints;
        g.repeatable = true;
        g.repeated = false;
        g.last_asserting = asserting;
        g.asserting = g.asserting || asserting;
        g.at_start = false;
    };
    auto close_group = [&]() {
        GroupWalk inner = groups.back();
        groups.pop_back();
        item(inner.nodes + 2, inner.joints + 1, inner.asserting);
    };
    for (std::size_t i = 0; i < length;) {
        GroupWalk& g = groups.back();
        if (g.nodes > kMaxStreamNodes || g.joints > kMaxStreamJoints) return false;
        char c = text[i];
        if (c == '\\' && i + 1 < length) {
            char d = text[i + 1];
            i += 2;
            if (d == '(') {
                groups.emplace_back();
            } else if (d == ')' && groups.size() > 1) {
                close_group();
            } else if (d == '|') {
                g.nodes++;
                g.joints++;
                g.repeatable = g.repeated = false;
                g.at_start = true;
            } else if (std::strchr("bB<>`'", d) != nullptr) {
                assertions++;
                item(d == 'b' || d == 'B' ? 3 : 1, 0, true);
            } else {
                item(1, 0, false);
            }
            continue;
        }
        bool at_end = i + 1 == length || (text[i + 1] == '\\' && i + 2 < length &&
                                          (text[i + 2] == ')' || text[i + 2] == '|'));
        if ((c == '^' && g.at_start) || (c == '$' && at_end)) {
            assertions++;
            item(1, 0, true);
            i++;
        } else if ((c == '*' || c == '+' || c == '?') && g.repeatable) {
            if (g.repeated || g.last_asserting) return false;
            long grown = c == '+' ? 2 * g.last + 1 : g.last + 1;
            long grown_joints = c == '+' ? 2 * g.last_joints + 1 : g.last_joints + 1;
            g.nodes += grown - g.last;
            g.joints += grown_joints - g.last_joints;
            g.last = grown;
            g.last_joints = grown_joints;
            g.repeated = true;
            i++;
        } else if (c == '[') {
            i = BracketEnd(text, length, i);
            item(1, 0, false);
        } else {
            item(1, 0, false);
            i++;
        }
    }
    while (groups.size() > 1) close_group();
    long nodes = groups.back().nodes;
    if (nodes > kMaxStreamNodes || groups.back().joints > kMaxStreamJoints) return false;
    if (assertions == 0) return true;
    return assertions <= kMaxStreamAssertions && nodes <= kMaxStreamNodesAsserting;
}

}  // namespace

ET_RegularExp::ET_RegularExp(const char* p, bool fold, bool fast) {
    pattern = StrSave(p ? p : "");
    caseFold = fold ? 1 : 0;
    fastmap = fast ? 1 : 0;
    Compile();
}

ET_RegularExp::ET_RegularExp(const ET_RegularExp& other) : Matcher(other) {
    MayNotUse("RegularExp(const RegularExp&)");
}

ET_RegularExp& ET_RegularExp::operator=(const ET_RegularExp& other) {
    if (&other != this) MayNotUse("operator= (const RegularExp&)");
    return *this;
}

ET_RegularExp::~ET_RegularExp() {
    FreeBuffer();
    std::free(pattern);
    pattern = nullptr;
}

void ET_RegularExp::FreeBuffer() {
    if (buffer == nullptr) return;
    regfree(buffer);
    std::free(buffer);
    buffer = nullptr;
}

// A fresh buffer for the case-fold setting, compiled in Emacs syntax. The
// code area, fastmap and translate table come from malloc, as regfree frees
// them.
void ET_RegularExp::Compile() {
    FreeBuffer();
    buffer = static_cast<re_pattern_buffer*>(std::calloc(1, sizeof(re_pattern_buffer)));
    buffer->buffer = static_cast<decltype(buffer->buffer)>(std::malloc(kInitialCodeArea));
    buffer->allocated = kInitialCodeArea;
    buffer->fastmap = static_cast<char*>(std::malloc(kFastmapSize));
    if (caseFold) {
        unsigned char* table = static_cast<unsigned char*>(std::malloc(256));
        for (int c = 0; c < 256; c++) table[c] = (c >= 'a' && c <= 'z') ? (unsigned char)(c - 'a' + 'A') : (unsigned char)c;
        buffer->translate = table;
    }
    const char* text = Pattern();
    reg_syntax_t saved = re_syntax_options;
    re_syntax_options = RE_SYNTAX_EMACS;
    compileError = re_compile_pattern(text, std::strlen(text), buffer);
    re_syntax_options = saved;
    // Searches hand in the caller's block of ten registers, never more.
    buffer->regs_allocated = REGS_FIXED;
    if (compileError == nullptr && fastmap) re_compile_fastmap(buffer);
}

void ET_RegularExp::SetPattern(const char* p, bool fold, bool fast) {
    if (p == nullptr) p = "";
    if (buffer != nullptr && pattern != nullptr && std::strcmp(p, pattern) == 0 && caseFold == (fold ? 1 : 0) &&
        fastmap == (fast ? 1 : 0))
        return;
    strreplace(&pattern, p);
    caseFold = fold ? 1 : 0;
    fastmap = fast ? 1 : 0;
    Compile();
}

int ET_RegularExp::Match(const char* text, int start, int length, RegExpRegisters* regs) {
    if (buffer == nullptr || compileError != nullptr) return -1;
    length = TextLength(text, length);
    start = Clamp(start, 0, length);
    Registers r(regs);
    return re_match(buffer, text ? text : "", length, start, r.Get());
}

int ET_RegularExp::Match2(const char* text1, const char* text2, int length1, int length2, int start, int stop,
                          RegExpRegisters* regs) {
    if (buffer == nullptr || compileError != nullptr) return -1;
    length1 = TextLength(text1, length1);
    length2 = TextLength(text2, length2);
    int total = length1 + length2;
    start = Clamp(start, 0, total);
    stop = Clamp(stop, 0, total);
    Registers r(regs);
    return re_match_2(buffer, text1 ? text1 : "", length1, text2 ? text2 : "", length2, start, r.Get(), stop);
}

int ET_RegularExp::Search(const char* text, int* matchLength, int start, int length, int range,
                          RegExpRegisters* regs) {
    if (matchLength) *matchLength = 0;
    if (buffer == nullptr || compileError != nullptr) return -1;
    length = TextLength(text, length);
    start = Clamp(start, 0, length > 0 ? length - 1 : 0);
    range = Clamp(range, 0, length - start);
    const char* t = text ? text : "";
    Registers r(regs);
    int pos = re_search(buffer, t, length, start, range, r.Get());
    // The library does not say how long the match it found is: match there.
    if (pos >= 0 && matchLength) *matchLength = re_match(buffer, t, length, pos, nullptr);
    return pos;
}

int ET_RegularExp::SearchBackward(const char* text, int* matchLength, int start, int length, int range,
                                  RegExpRegisters* regs) {
    if (matchLength) *matchLength = 0;
    if (buffer == nullptr || compileError != nullptr) return -1;
    length = TextLength(text, length);
    start = Clamp(start, 0, length);
    range = Clamp(range, 0, start);
    const char* t = text ? text : "";
    Registers r(regs);
    int pos = re_search(buffer, t, length, start, -range, r.Get());
    if (pos >= 0 && matchLength) *matchLength = re_match(buffer, t, length, pos, nullptr);
    return pos;
}

int ET_RegularExp::Search2(const char* text1, int length1, const char* text2, int length2, int start, int range,
                           RegExpRegisters* regs, int* matchLength) {
    if (matchLength) *matchLength = 0;
    if (buffer == nullptr || compileError != nullptr) return -1;
    length1 = TextLength(text1, length1);
    length2 = TextLength(text2, length2);
    int total = length1 + length2;
    start = Clamp(start, 0, total > 0 ? total - 1 : 0);
    range = Clamp(range, 0, total - start);
    const char* t1 = text1 ? text1 : "";
    const char* t2 = text2 ? text2 : "";
    int stop = start + range;
    Registers r(regs);
    int pos = re_search_2(buffer, t1, length1, t2, length2, start, range, r.Get(), stop);
    if (pos >= 0 && matchLength) *matchLength = re_match_2(buffer, t1, length1, t2, length2, pos, nullptr, stop);
    return pos;
}

int ET_RegularExp::SearchBackward2(const char* text1, int length1, const char* text2, int length2, int start,
                                   int range, RegExpRegisters* regs, int* matchLength) {
    if (matchLength) *matchLength = 0;
    if (buffer == nullptr || compileError != nullptr) return -1;
    length1 = TextLength(text1, length1);
    length2 = TextLength(text2, length2);
    int total = length1 + length2;
    start = Clamp(start, 0, total > 0 ? total - 1 : 0);
    range = Clamp(range, 0, start + 1);
    const char* t1 = text1 ? text1 : "";
    const char* t2 = text2 ? text2 : "";
    // As in the one-text searches, a match may run to the end of both texts.
    int stop = total;
    Registers r(regs);
    int pos = re_search_2(buffer, t1, length1, t2, length2, start, -range, r.Get(), stop);
    if (pos >= 0 && matchLength) *matchLength = re_match_2(buffer, t1, length1, t2, length2, pos, nullptr, stop);
    return pos;
}

bool ET_RegularExp::MatchString(const char* text, int start) {
    if (text == nullptr || *text == '\0') return false;
    return Match(text, start, -1, nullptr) > 0;
}

const char* ET_RegularExp::WordPatternFormat() { return "\\<%s\\>"; }

OStream& ET_RegularExp::PrintOn(OStream& os) {
    Object::PrintOn(os);
    os.PutString(Pattern());
    return os << ' ' << unsigned(caseFold) << ' ' << unsigned(fastmap) << ' ';
}

IStream& ET_RegularExp::ReadFrom(IStream& is) {
    Object::ReadFrom(is);
    char* text = nullptr;
    int length = 0;
    is.GetString(&text, &length);
    strreplace(&pattern, text ? text : "");
    ZeroFilledFree(text);
    unsigned fold = 0, fast = 0;
    is >> fold >> fast;
    caseFold = fold ? 1 : 0;
    fastmap = fast ? 1 : 0;
    if (!WithinCompileBound(pattern, std::strlen(pattern))) {
        // Not compiled: the read fails like that of any malformed entry,
        // and the object it made goes with it.
        FreeBuffer();
        compileError = "Regular expression too big";
        is.SetState(cStreamFail);
        return is;
    }
    Compile();
    return is;
}

void ET_RegularExp::InspectorString(char* out, int length) const {
    if (out == nullptr || length <= 0) return;
    // Cut to the buffer, always terminated.
    std::snprintf(out, std::size_t(length), "%s", Pattern());
}

// ---- SmartRegularExp --------------------------------------------------------

SmartRegularExp::SmartRegularExp(const SmartRegularExp&) {
    ReportMayNotUse("SmartRegularExp::SmartRegularExp(const SmartRegularExp&)");
}

SmartRegularExp& SmartRegularExp::operator=(const SmartRegularExp& other) {
    if (&other != this) ReportMayNotUse("SmartRegularExp::operator= (const SmartRegularExp&)");
    return *this;
}

SmartRegularExp::~SmartRegularExp() {
    delete compiled;
    compiled = nullptr;
}

ET_RegularExp* SmartRegularExp::Get() {
    if (compiled == nullptr) compiled = new ET_RegularExp(pattern, true, true);
    return compiled;
}

const char* SplitNegation(const char* pattern, bool* negated) {
    if (negated) *negated = false;
    if (pattern == nullptr) return nullptr;
    if (pattern[0] == '!') {
        if (negated) *negated = true;
        return pattern + 1;
    }
    if (pattern[0] == '\\' && pattern[1] == '!') return pattern + 1;
    return pattern;
}

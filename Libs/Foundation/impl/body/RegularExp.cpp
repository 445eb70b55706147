// ET_RegularExp: patterns in Emacs syntax over the C library's GNU regex.
#include "RegularExp.h"

#include <regex.h>

#include <algorithm>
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
// take it gigabytes or minutes. What blows up is the shape, not the length:
// - each '+' copies what it repeats, so stacked or nested '+' double the
//   pattern again and again (an a with twenty '+' after it takes gigabytes);
// - a repetition of what may match the empty text (\(a*\)*, \(a?\)?), or an
//   alternation where two alternatives may (\(a*\|b*\)), lets the moves that
//   read nothing meet again; after an assertion (^, $, \b, \B, \<, \>, \`,
//   \') the compiler then copies them over and over (^ before twenty
//   \(a*\)? takes a gigabyte);
// - assertions that follow one another with only what may match the empty
//   text between them (\b[a-z]*\b[a-z]*...) multiply each other's copies;
// - a back-reference under a repetition makes matching explode.
// Length only adds up: the sets of moves that read nothing grow with the
// square of a run of optional parts or of an alternation's size, and every
// assertion copies what it reaches. A pattern read from a stream is compiled
// only when it keeps clear of the shapes above and when an estimate of that
// work stays within a budget, which holds the compiler to tens of
// milliseconds and some megabytes.
// The pattern is read as the compiler reads Emacs syntax: no intervals (\{
// is a brace), no character classes in brackets ([[:] is a bracket of '['
// and ':'), '^' an assertion only where a branch starts and '$' only where
// one ends, and a repetition operator a plain character where nothing
// repeatable stands before it (at a branch's start or after an assertion).
constexpr std::size_t kMaxStreamPatternLength = 65536;
constexpr long kMaxStreamNodes = 32768;         // compiled nodes, each '+' copying what it repeats
constexpr int kMaxStreamNesting = 256;          // groups within groups
constexpr int kMaxStreamAssertionRun = 4;       // assertions in a row with nothing read between them
constexpr double kMaxStreamCompileSteps = 1 << 20;

// The end of a bracket expression that begins at text[i] ('['): a first ']'
// (after an optional '^') belongs to it, and so does a ']' inside a
// collating element ([. .]) or an equivalence class ([= =]).
std::size_t BracketEnd(const char* text, std::size_t length, std::size_t i) {
    std::size_t j = i + 1;
    if (j < length && text[j] == '^') j++;
    if (j < length && text[j] == ']') j++;
    while (j < length && text[j] != ']') {
        char kind = j + 1 < length ? text[j + 1] : 0;
        if (text[j] == '[' && (kind == '.' || kind == '=')) {
            std::size_t k = j + 2;
            while (k + 1 < length && !(text[k] == kind && text[k + 1] == ']')) k++;
            j = k + 2;
        } else {
            j++;
        }
    }
    return j + 1;
}

class PatternShape {
public:
    // True when the compiler's work on the pattern stays within the bounds.
    bool Bounded(const char* text, std::size_t length) {
        if (length > kMaxStreamPatternLength) return false;
        int root = Parse(text, length);
        return root >= 0 && Measure(root);
    }

private:
    enum Kind : unsigned char {
        kChar, kAssertion, kBackReference, kSequence, kAlternation, kGroup, kStar, kPlus, kOptional
    };

    struct Item {
        Kind kind = kChar;
        bool empty = false;        // may match the empty text
        bool backReference = false;  // one lies within
        long nodes = 0;            // of the compiled form (saturating)
        std::vector<int> parts;
    };

    // A node of the compiled form: one that reads a character, or one that
    // moves on without reading (to one or two others).
    struct Node {
        bool reads;
        bool asserts;
        int next[2];
    };

    std::vector<Item> items;
    std::vector<Node> nodes;

    int Make(Kind kind) {
        items.emplace_back();
        items.back().kind = kind;
        return int(items.size()) - 1;
    }

    static long Sum(long a, long b) { return std::min(a + b, 4 * kMaxStreamNodes); }

    // Completes an item from its parts; false when it has a shape that
    // blows up.
    bool Finish(int at) {
        Item& it = items[std::size_t(at)];
        switch (it.kind) {
        case kChar:
            it.nodes = 1;
            break;
        case kAssertion:
            it.nodes = 1;
            it.empty = true;
            break;
        case kBackReference:
            it.nodes = 1;
            it.empty = true;
            it.backReference = true;
            break;
        case kSequence:
            it.empty = true;
            for (int p : it.parts) {
                const Item& part = items[std::size_t(p)];
                it.empty = it.empty && part.empty;
                it.backReference = it.backReference || part.backReference;
                it.nodes = Sum(it.nodes, part.nodes);
            }
            break;
        case kAlternation: {
            int empties = 0;
            it.nodes = long(it.parts.size()) - 1;
            for (int p : it.parts) {
                const Item& part = items[std::size_t(p)];
                empties += part.empty ? 1 : 0;
                it.backReference = it.backReference || part.backReference;
                it.nodes = Sum(it.nodes, part.nodes);
            }
            if (empties > 1) return false;
            it.empty = empties == 1;
            break;
        }
        case kGroup: {
            const Item& inner = items[std::size_t(it.parts[0])];
            it.empty = inner.empty;
            it.backReference = inner.backReference;
            it.nodes = Sum(inner.nodes, 2);
            break;
        }
        case kStar:
        case kPlus:
        case kOptional: {
            const Item& operand = items[std::size_t(it.parts[0])];
            if (operand.kind == kStar || operand.kind == kPlus || operand.kind == kOptional) return false;
            if (operand.empty || operand.backReference) return false;
            it.nodes = it.kind == kPlus ? Sum(Sum(operand.nodes, operand.nodes), 1) : Sum(operand.nodes, 1);
            it.empty = it.kind != kPlus;
            break;
        }
        }
        return it.nodes <= kMaxStreamNodes;
    }

    // The items of the pattern; the root, or -1 when a part is refused.
    int Parse(const char* text, std::size_t length) {
        struct Open {
            int alternation;
            int sequence;
        };
        std::vector<Open> open;
        auto begin = [&]() {
            int alternation = Make(kAlternation);
            int sequence = Make(kSequence);
            items[std::size_t(alternation)].parts.push_back(sequence);
            open.push_back(Open{alternation, sequence});
        };
        // Closes the innermost open group into an item of the one around it.
        auto close = [&]() {
            Open inner = open.back();
            open.pop_back();
            if (!Finish(inner.sequence) || !Finish(inner.alternation)) return false;
            int group = Make(kGroup);
            items[std::size_t(group)].parts.push_back(inner.alternation);
            if (!Finish(group)) return false;
            items[std::size_t(open.back().sequence)].parts.push_back(group);
            return true;
        };
        auto add = [&](Kind kind) {
            int item = Make(kind);
            Finish(item);
            items[std::size_t(open.back().sequence)].parts.push_back(item);
        };
        begin();
        for (std::size_t i = 0; i < length;) {
            char c = text[i];
            if (c == '\\' && i + 1 < length) {
                char d = text[i + 1];
                i += 2;
                if (d == '(') {
                    if (int(open.size()) > kMaxStreamNesting) return -1;
                    begin();
                } else if (d == ')' && open.size() > 1) {
                    if (!close()) return -1;
                } else if (d == '|') {
                    if (!Finish(open.back().sequence)) return -1;
                    int next = Make(kSequence);
                    items[std::size_t(open.back().alternation)].parts.push_back(next);
                    open.back().sequence = next;
                } else if (std::strchr("bB<>`'", d) != nullptr) {
                    add(kAssertion);
                } else if (d >= '1' && d <= '9') {
                    add(kBackReference);
                } else {
                    add(kChar);
                }
                continue;
            }
            const std::vector<int>& sequence = items[std::size_t(open.back().sequence)].parts;
            bool starts = sequence.empty();
            int last = starts ? -1 : sequence.back();
            bool ends = i + 1 == length ||
                        (text[i + 1] == '\\' && i + 2 < length && (text[i + 2] == ')' || text[i + 2] == '|'));
            if ((c == '^' && starts) || (c == '$' && ends)) {
                add(kAssertion);
                i++;
            } else if ((c == '*' || c == '+' || c == '?') && !starts && items[std::size_t(last)].kind != kAssertion) {
                int repeated = Make(c == '*' ? kStar : (c == '+' ? kPlus : kOptional));
                items[std::size_t(repeated)].parts.push_back(last);
                if (!Finish(repeated)) return -1;
                items[std::size_t(open.back().sequence)].parts.back() = repeated;
                i++;
            } else {
                i = c == '[' ? BracketEnd(text, length, i) : i + 1;
                add(kChar);
            }
        }
        while (open.size() > 1)
            if (!close()) return -1;
        if (!Finish(open.back().sequence) || !Finish(open.back().alternation)) return -1;
        return open.back().alternation;
    }

    int NewNode(bool reads, bool asserts, int a = -1, int b = -1) {
        nodes.push_back(Node{reads, asserts, {a, b}});
        return int(nodes.size()) - 1;
    }

    // The compiled form of an item followed by the node next; its entry.
    int Build(int at, int next) {
        const Item& it = items[std::size_t(at)];
        switch (it.kind) {
        case kChar:
        case kBackReference:
            return NewNode(true, false);
        case kAssertion:
            return NewNode(false, true, next);
        case kSequence: {
            int entry = next;
            for (std::size_t k = it.parts.size(); k-- > 0;) entry = Build(items[std::size_t(at)].parts[k], entry);
            return entry;
        }
        case kAlternation: {
            std::size_t count = it.parts.size();
            int entry = Build(it.parts[count - 1], next);
            for (std::size_t k = count - 1; k-- > 0;) {
                int branch = Build(items[std::size_t(at)].parts[k], next);
                entry = NewNode(false, false, branch, entry);
            }
            return entry;
        }
        case kGroup: {
            int end = NewNode(false, false, next);
            int inner = Build(it.parts[0], end);
            return NewNode(false, false, inner);
        }
        case kStar:
        case kOptional: {
            int loop = NewNode(false, false);
            int operand = it.parts[0];
            int body = Build(operand, it.kind == kStar ? loop : next);
            nodes[std::size_t(loop)].next[0] = body;
            nodes[std::size_t(loop)].next[1] = next;
            return loop;
        }
        case kPlus: {
            int operand = it.parts[0];
            int loop = NewNode(false, false);
            int body = Build(operand, loop);
            nodes[std::size_t(loop)].next[0] = body;
            nodes[std::size_t(loop)].next[1] = next;
            return Build(operand, loop);
        }
        }
        return next;
    }

    // Builds the compiled form and estimates the compiler's work on it:
    // the nodes each node reaches without reading (their sets), and for each
    // assertion what it reaches, with the assertions there reaching on in
    // turn (its copies). The shapes refused before leave no loop and no two
    // ways to one node among the moves that read nothing, so that the counts
    // are exact sums over the moves.
    bool Measure(int root) {
        Build(root, NewNode(true, false));
        const std::size_t n = nodes.size();
        const long kSaturated = 1L << 40;
        std::vector<long> reach(n, 0), copies(n, 0), below(n, 0);
        std::vector<int> run(n, 0);
        std::vector<unsigned char> state(n, 0);   // 0 new, 1 open, 2 done
        std::vector<int> stack;
        double sets = 0, copied = 0;
        for (std::size_t first = 0; first < n; first++) {
            if (state[first] != 0) continue;
            stack.push_back(int(first));
            while (!stack.empty()) {
                int v = stack.back();
                const Node& node = nodes[std::size_t(v)];
                if (state[std::size_t(v)] == 0) {
                    state[std::size_t(v)] = 1;
                    if (!node.reads)
                        for (int t : node.next) {
                            if (t < 0) continue;
                            if (state[std::size_t(t)] == 1) return false;   // a loop that reads nothing
                            if (state[std::size_t(t)] == 0) stack.push_back(t);
                        }
                    continue;
                }
                stack.pop_back();
                if (state[std::size_t(v)] == 2) continue;
                state[std::size_t(v)] = 2;
                long r = 1, c = 0;
                int longest = 0;
                if (!node.reads)
                    for (int t : node.next) {
                        if (t < 0) continue;
                        r = std::min(r + reach[std::size_t(t)], kSaturated);
                        c = std::min(c + below[std::size_t(t)], kSaturated);
                        longest = std::max(longest, run[std::size_t(t)]);
                    }
                reach[std::size_t(v)] = r;
                if (node.asserts) {
                    copies[std::size_t(v)] = std::min(r + c, kSaturated);
                    c = std::min(c + copies[std::size_t(v)], kSaturated);
                    longest++;
                }
                below[std::size_t(v)] = c;
                run[std::size_t(v)] = longest;
                if (longest > kMaxStreamAssertionRun) return false;
                sets += double(r);
                copied += double(copies[std::size_t(v)]);
            }
        }
        // Weighed by what the compiler spends on each (measured): the sets,
        // the copies, their search among all nodes, and the nodes.
        double steps = sets + 64 * copied + copied * double(n) / 16 + 8 * double(n);
        return steps <= kMaxStreamCompileSteps;
    }
};

bool WithinCompileBound(const char* text, std::size_t length) {
    PatternShape shape;
    return shape.Bounded(text, length);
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

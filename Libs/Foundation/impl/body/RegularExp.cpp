// ET_RegularExp: patterns in Emacs syntax over the C library's GNU regex.
#include "RegularExp.h"

#include <regex.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>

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

#pragma once

#include "Matcher.h"

struct re_pattern_buffer;

// The match registers of a search: register 0 is the whole match, register n
// the n-th group; -1 for a register that took part in no match.
struct RegExpRegisters {
    static constexpr int kCount = 10;
    int start[kCount];
    int end[kCount];
};

// A regular expression in Emacs syntax (groups \( \), alternatives \|),
// compiled by the C library's GNU regex. A pattern that does not compile keeps
// its error text and matches nothing.
class ET_RegularExp : public Matcher {
    ET_DECLARE_CLASS(ET_RegularExp)
public:
    explicit ET_RegularExp(const char* pattern = nullptr, bool caseFold = false, bool fastmap = false);
    explicit ET_RegularExp(ProtoTag p) : Matcher(p) {}
    // Copies are not allowed: reported, nothing copied.
    ET_RegularExp(const ET_RegularExp& other);
    ET_RegularExp& operator=(const ET_RegularExp& other);
    ~ET_RegularExp() override;

    // Recompiles only when the text or a flag changed; null counts as "".
    void SetPattern(const char* pattern, bool caseFold = false, bool fastmap = false);

    using Matcher::Match;
    // Length of the match that begins exactly at start, or negative (-1 none,
    // -2 an internal failure). Length -1 is the text's own length.
    int Match(const char* text, int start = 0, int length = -1, RegExpRegisters* regs = nullptr);
    // The same over text1 followed by text2; the match ends at stop at most.
    int Match2(const char* text1, const char* text2, int length1, int length2, int start, int stop,
               RegExpRegisters* regs = nullptr);
    // First position from start to start + range where a match begins, or -1;
    // its length into *matchLength.
    int Search(const char* text, int* matchLength, int start = 0, int length = -1, int range = 2147483647,
               RegExpRegisters* regs = nullptr);
    // From start down to start - range.
    int SearchBackward(const char* text, int* matchLength, int start, int length = -1, int range = 2147483647,
                       RegExpRegisters* regs = nullptr);
    // Over text1 followed by text2; a match ends at start + range at most.
    int Search2(const char* text1, int length1, const char* text2, int length2, int start, int range,
                RegExpRegisters* regs = nullptr, int* matchLength = nullptr);
    // Backward from start; a match may run to the end of both texts.
    int SearchBackward2(const char* text1, int length1, const char* text2, int length2, int start, int range,
                        RegExpRegisters* regs = nullptr, int* matchLength = nullptr);

    const char* CompileError() const { return compileError; }
    const char* Pattern() const { return pattern ? pattern : ""; }
    bool CaseFold() const { return caseFold != 0; }
    bool Fastmap() const { return fastmap != 0; }

    // True when a non-empty prefix of the text from start matches.
    bool MatchString(const char* text, int start) override;
    // The format that makes a word into a pattern matching it as a whole word.
    virtual const char* WordPatternFormat();

    OStream& PrintOn(OStream& os) override;
    IStream& ReadFrom(IStream& is) override;
    void InspectorString(char* buffer, int length) const override;

private:
    void Compile();
    void FreeBuffer();

    re_pattern_buffer* buffer = nullptr;
    char* pattern = nullptr;
    const char* compileError = nullptr;
    unsigned char caseFold = 0;
    unsigned char fastmap = 0;
};

// A pattern compiled on first use (case folding, with fastmap).
class SmartRegularExp {
public:
    explicit SmartRegularExp(const char* pattern) : pattern(pattern) {}
    // Copies are not allowed: reported, nothing copied.
    SmartRegularExp(const SmartRegularExp& other);
    SmartRegularExp& operator=(const SmartRegularExp& other);
    virtual ~SmartRegularExp();

    ET_RegularExp* Get();

private:
    const char* pattern = nullptr;
    ET_RegularExp* compiled = nullptr;
};

// Optional sign, digits, fraction and exponent; optional sign and digits.
extern SmartRegularExp gFloatPattern;
extern SmartRegularExp gIntegerPattern;

// The pattern proper of a pattern that may start with "!" (negated); "\!"
// protects a literal leading exclamation mark.
const char* SplitNegation(const char* pattern, bool* negated);

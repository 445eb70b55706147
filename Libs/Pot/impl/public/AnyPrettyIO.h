#pragma once

// AnyPrettyIO: the indented text form of value trees in which preference and
// store files are written.
#include <string>

#include "PotFormat.h"

class AnyPrettyScanner;

class AnyPrettyIOReader : public PotFormatReader {
public:
    AnyPrettyIOReader();
    ~AnyPrettyIOReader() override;
    // Reads the whole stream, then parses it.
    Pot Read(IStream& stream, PotContextImpl* context) override;
    const char* Name() override { return "AnyPrettyIO"; }
    // The same parse over a text in memory (length -1: up to its NUL).
    Pot Parse(const char* text, int length, PotContextImpl* context);

    bool HasErrors() const { return !errorText.empty(); }
    Pot Errors() const;
    const std::string& ErrorText() const { return errorText; }

    // Token kinds besides single characters (their own codes).
    enum Kind { kEnd = 0, kNil = 1, kIdent = 2, kString = 3, kInt = 4, kFloat = 5, kBool = 6, kUnterminated = 7 };

private:
    friend class AnyPrettyScanner;
    Pot ParseAll(PotContextImpl* context);
    void Next();
    bool IsWord(const char* word) const;
    bool Value(Pot* value, int depth);
    bool ArrayBody(Pot* value, int depth);
    void SlotsBody(Pot& dict, int depth);
    void Definition(int depth);
    // Parses an import clause; true with the file name when it named one.
    bool ImportClause(Pot* name);
    void Error(const char* message, long offset = -1);

    std::string source;
    int kind = kEnd;
    std::string token;
    long tokenStart = 0;
    long position = 0;
    std::string errorText;
    AnyPrettyScanner* scanner;
};

// Writer flag bits.
enum AnyPrettyFlags : int {
    cAnyPrettyPbf = 1,        // PotToText: write PBF instead
    cAnyPrettyNoHeader = 2,   // PotToText: no header line
    cAnyPrettyNils = 4,       // write slots whose value is null
    cAnyPrettyErrors = 8,     // write error values in full
    cAnyPrettySparse = 16     // leave out null, false, 0, 0.0 and "" slots
};

class AnyPrettyIOWriter : public PotFormatWriter {
public:
    explicit AnyPrettyIOWriter(int flags) : flags(flags) {}
    void WritePot(OStream& stream, const Pot& value) override;
    const char* Name() override { return "AnyPrettyIO"; }
    virtual void WriteQuoted(const char* text, int length);
    virtual void WriteName(const char* text);
    virtual void WriteString(const Pot& value);
    virtual void WriteError(const Pot& value);
    virtual void WriteInt(const Pot& value);
    virtual void WriteDouble(const Pot& value);
    virtual void WriteArray(const Pot& value);
    virtual void WriteStruct(const Pot& value);
    virtual void WriteFrame(const Pot& value);
    virtual void WriteFrameDesc(const Pot& value);
    virtual void WriteSlotDesc(const Pot& value);
    virtual bool WriteSlot(const Pot& key, const Pot& value, int keyWidth);

    // Values nested this deep are written as a recursion message.
    static constexpr int kMaxDepth = 256;

private:
    void Value(const Pot& value);
    void Dict(const Pot& value, const Pot& typeName);
    void Separate();
    void NewLine();
    void Text(const char* text);

    int flags;
    int depth = 0;
    bool atLineStart = true;
    OStream* out = nullptr;
    // Output gathered in memory and handed to the stream in large pieces.
    std::string* sink = nullptr;
};

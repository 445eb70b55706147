#pragma once

// Readers and writers of value texts, the holder through which a read hands
// back its error text, and the one read entry that picks the format.
#include "Pot.h"

class IStream;
class OStream;
class PotContextImpl;

// A read's error text: one value, null when there is none.
class PotReadErrors {
public:
    virtual ~PotReadErrors();
    virtual bool HasError();
    virtual Pot Message();
    // Replaces an earlier message.
    virtual void SetMessage(const Pot& message);
    virtual void Clear();

private:
    Pot message;
};

class PotFormatReader {
public:
    PotFormatReader() = default;
    PotFormatReader(const PotFormatReader&) = delete;
    PotFormatReader& operator=(const PotFormatReader&) = delete;
    virtual ~PotFormatReader();
    virtual Pot Read(IStream& stream, PotContextImpl* context) = 0;
    virtual const char* Name() = 0;
    // True when Name gives a name equal to the given one.
    virtual bool Accepts(const char* name);

    PotContextImpl* context = nullptr;
    int registered = 0;
    int depth = 0;
    PotReadErrors* errors = nullptr;
    // The line of the text at which the stream handed to Read starts (the
    // read entry takes comment and header lines first), and whether a
    // carriage return ended a line before it; for the line numbers of
    // messages.
    int startLine = 1;
    bool startAfterCR = false;

protected:
    // The message to the holder, when there is one.
    void Report(const char* message);
};

class PotFormatWriter {
public:
    PotFormatWriter() = default;
    PotFormatWriter(const PotFormatWriter&) = delete;
    PotFormatWriter& operator=(const PotFormatWriter&) = delete;
    virtual ~PotFormatWriter();
    virtual void WritePot(OStream& stream, const Pot& value) = 0;
    virtual const char* Name();
};

// The table of registered readers (ten places).
class PotReaderRegistry {
public:
    static constexpr int kSize = 10;
    // Stores the reader in the first empty place or the place of a reader of
    // the same name; a full table takes no further reader.
    static void Register(PotFormatReader* reader);
    static PotFormatReader* At(int index);
};

class PotReader {
public:
    // Skips leading comment lines, then picks the reader: the one named after
    // a "//Any:" cookie, the PBF decoder for a 0xF1 byte, else AnyPrettyIO.
    static Pot Read(IStream& stream, PotContextImpl* context, PotReadErrors* errors);
};

// The older text format's reader, "QuarnAnyIO".
class QuarnPotReader : public PotFormatReader {
public:
    Pot Read(IStream& stream, PotContextImpl* context) override;
    const char* Name() override { return "QuarnAnyIO"; }
    virtual Pot ReadPot(IStream& stream);
    virtual Pot ReadArray(IStream& stream);
    virtual Pot ReadDict(IStream& stream);
    virtual Pot ReadFrame(IStream& stream);
    virtual Pot ReadFrameDesc(IStream& stream);
    virtual Pot ReadSlotDesc(IStream& stream);
    virtual Pot ReadInt(IStream& stream);
    virtual Pot ReadDouble(IStream& stream);
    virtual Pot ReadStr(IStream& stream);
    virtual void SetContext(PotContextImpl* context);
    virtual Pot ErrorHandler(const char* name);

    // Array indexes "/N" above this are refused.
    static constexpr int kMaxIndex = 1000000;

private:
    // Reads the next key and value of a dict or frame body into *key and
    // *value; false at the close character, after a failure, or at an
    // unexpected end (which it reports).
    bool ReadSlot(IStream& stream, int close, Pot* key, Pot* value);

    bool failed = false;
};

// Stream routines of the readers.
int PotSkipBlanks(IStream& stream);
// A word of letters, digits, '/' and ':' (at most 99) in a shared buffer;
// *stop (when given) receives the character that ended it (consumed), EOF at
// the end.
const char* PotReadWord(IStream& stream, int* stop = nullptr);
void PotSkipCommentLines(IStream& stream);

// Files are read only when they are regular files of at most this size.
constexpr long kPotMaxFileSize = 64L * 1024 * 1024;
// An IStream on a regular file (opened without blocking); none, with a reason
// in *why when given, for a missing file, a FIFO, a device, a directory or a
// file over kPotMaxFileSize.
IStream* PotOpenFile(const char* path, const char** why = nullptr);

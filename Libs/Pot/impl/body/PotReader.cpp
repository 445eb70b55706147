// The read entry that picks a value format, the table of registered readers,
// the older QuarnAnyIO text reader and the stream routines they share.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "AnyPrettyIO.h"
#include "CLib.h"
#include "Error.h"
#include "PotContext.h"
#include "PotConvert.h"
#include "PotImplFactory.h"
#include "PotPbf.h"
#include "Stream.h"

// --- error holder and base classes ---

PotReadErrors::~PotReadErrors() = default;
// An error is recorded exactly when the message holds a value; Clear puts back the null Pot, so
// one holder can serve several reads in turn.
bool PotReadErrors::HasError() { return !message.IsNull(); }
Pot PotReadErrors::Message() { return message; }
void PotReadErrors::SetMessage(const Pot& value) { message = value; }
void PotReadErrors::Clear() { message = Pot(); }

PotFormatReader::~PotFormatReader() = default;

// A reader takes a format name only on an exact, case-sensitive match with its own Name(); a null
// on either side never matches.
bool PotFormatReader::Accepts(const char* name) {
    const char* own = Name();
    return own && name && std::strcmp(own, name) == 0;
}

// Messages go nowhere unless PotReader::Read has attached an error holder for the read in
// progress.
void PotFormatReader::Report(const char* message) {
    if (errors)
        errors->SetMessage(Pot(message));
}

PotFormatWriter::~PotFormatWriter() = default;
// The default name for writers that give none of their own.
const char* PotFormatWriter::Name() { return "?"; }

// --- registry ---

namespace {

// A function-local static, zeroed before first use, so registering works at any point of start-up;
// empty slots are null, and the first null ends the list that Read searches.
PotFormatReader** Table() {
    static PotFormatReader* table[PotReaderRegistry::kSize] = {};
    return table;
}

// Registers the two built-in readers the first time any read starts; later calls return at once.
// The flag is set before registering, and nothing here frees the objects.
void FillRegistry() {
    static bool filled = false;
    if (filled)
        return;
    filled = true;
    PotReaderRegistry::Register(new QuarnPotReader);
    PotReaderRegistry::Register(new AnyPrettyIOReader);
}

// The six characters isspace accepts in the C locale, tested directly.
bool IsBlank(int c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }
// Letters and digits below 0x80, plus '/' and ':', so a header such as "//Any:X" reads as one
// word; EOF and bytes of 0x80 and up never count.
bool IsWordChar(int c) { return (c >= 0 && c < 0x80 && std::isalnum(c)) || c == '/' || c == ':'; }

// The next character, EOF at the end or after a failure. With a record of
// what was taken, the character is added to it (and removed again when it is
// put back), so that the lines taken can be counted.
int Get(IStream& stream, std::string* taken = nullptr) {
    char c;
    stream.GetChar(c);
    // Any non-zero stream state counts as the end; nothing is recorded then, which is why Unget
    // ignores EOF too.
    if (stream.State())
        return EOF;
    if (taken)
        taken->push_back(c);
    // Returned as unsigned so that a byte 0xFF stays distinct from EOF.
    return (unsigned char)c;
}

void Unget(IStream& stream, int c, std::string* taken = nullptr) {
    if (c == EOF)
        return;
    stream.PutBack(char(c));
    // Keeps the record in step with the stream: a character put back no longer counts as taken.
    if (taken && !taken->empty())
        taken->pop_back();
}

int SkipBlanks(IStream& stream, std::string* taken) {
    int c;
    do
        c = Get(stream, taken);
    while (c != EOF && IsBlank(c));
    return c;
}

// The word lives in one static buffer that the next call overwrites. The character that ends it is
// consumed and handed back in *stop. A 120-character word gives its first 99; the 100th comes back
// as stop and the rest stays in the stream. A first character that is no word character gives an
// empty word.
const char* ReadWord(IStream& stream, int* stop, std::string* taken) {
    static char word[100];
    int n = 0;
    int c = Get(stream, taken);
    while (c != EOF && IsWordChar(c) && n < 99) {
        word[n++] = char(c);
        c = Get(stream, taken);
    }
    word[n] = 0;
    if (stop)
        *stop = c;
    return word;
}

// Skips lines whose first significant character is '!' or '#', each up to and including its line
// feed; after the first such line, a line counts only when the marker is its very first character.
void SkipCommentLines(IStream& stream, std::string* taken) {
    int c = SkipBlanks(stream, taken);
    while (c == '!' || c == '#') {
        do
            c = Get(stream, taken);
        while (c != EOF && c != '\n');
        c = Get(stream, taken);
    }
    Unget(stream, c, taken);
    // Leaves the stream at the next significant character, put back so the caller can look at it.
    Unget(stream, SkipBlanks(stream, taken), taken);
}

// Where a format reader starts after the text taken before it: its line, and
// whether a carriage return has ended a line already (line feeds then only
// finish the pair, as the text reader counts them).
void StartAfter(PotFormatReader* reader, const std::string& taken) {
    int line = 1;
    bool sawCR = false;
    for (char c : taken) {
        if (c == '\r') {
            line++;
            sawCR = true;
        } else if (c == '\n' && !sawCR) {
            line++;
        }
    }
    reader->startLine = line;
    reader->startAfterCR = sawCR;
}

}  // namespace

// Slots are scanned in order, and the reader takes the first slot that is empty or held by another
// reader accepting its name, so a later reader of the same name replaces the earlier one. Meeting
// the same object first changes nothing; a table full of other names leaves the reader out and its
// registered flag untouched.
void PotReaderRegistry::Register(PotFormatReader* reader) {
    PotFormatReader** table = Table();
    for (int i = 0; i < kSize; i++) {
        if (table[i] == nullptr || (table[i] != reader && reader->Name() && table[i]->Accepts(reader->Name()))) {
            table[i] = reader;
            reader->registered = 1;
            return;
        }
        if (table[i] == reader)
            return;
    }
}

// Indices outside the table give null, the same stop mark an empty slot gives.
PotFormatReader* PotReaderRegistry::At(int index) {
    return index >= 0 && index < kSize ? Table()[index] : nullptr;
}

// --- stream routines ---

int PotSkipBlanks(IStream& stream) { return SkipBlanks(stream, nullptr); }

const char* PotReadWord(IStream& stream, int* stop) { return ReadWord(stream, stop, nullptr); }

void PotSkipCommentLines(IStream& stream) { SkipCommentLines(stream, nullptr); }

// Returns a new stream, owned by the caller, for a regular file of at most kPotMaxFileSize bytes.
// Otherwise the descriptor is closed, null is returned and *why, when given, gets a short reason;
// a null path is reported as "cannot be opened".
IStream* PotOpenFile(const char* path, const char** why) {
    const char* reason = nullptr;
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer, which the regular-file test
    // then refuses; O_NOCTTY keeps a terminal device from becoming the controlling terminal.
    int fd = path ? ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) : -1;
    struct stat st;
    if (fd < 0)
        reason = "cannot be opened";
    else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        reason = "is not a regular file";
    else if (st.st_size > kPotMaxFileSize)
        reason = "is too large";
    if (reason) {
        if (fd >= 0)
            ::close(fd);
        if (why)
            *why = reason;
        return nullptr;
    }
    // Regular files never block; reads go on in the ordinary mode.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return new IStream(fd, static_cast<OStream*>(nullptr));
}

// --- the read entry ---

Pot PotReader::Read(IStream& stream, PotContextImpl* context, PotReadErrors* errors) {
    FillRegistry();
    if (errors)
        errors->Clear();
    // What is taken here (comment lines, the header line) is kept, so that
    // the reader's messages count their lines from the start of the text.
    std::string taken;
    // Comment lines and blanks are skipped and the first significant character is only looked at,
    // so each branch below still finds it in the stream.
    SkipCommentLines(stream, &taken);
    int c = SkipBlanks(stream, &taken);
    Unget(stream, c, &taken);
    const char* failure = nullptr;
    // A header starts with '/' or '@'. When the first word is not "//Any:" plus a name, the rest
    // of its line is dropped and the next word must be. A line starting with '@' reads an empty
    // word (the '@' ends it and is consumed), so its header comes from the following line.
    if (c == '/' || c == '@') {
        std::string word = ReadWord(stream, nullptr, &taken);
        // A word shorter than six characters compares fewer characters and so fails.
        if (word.compare(0, 6, "//Any:") != 0) {
            int skip;
            do
                skip = Get(stream, &taken);
            while (skip != EOF && skip != '\n');
            word = ReadWord(stream, nullptr, &taken);
        }
        if (word.compare(0, 6, "//Any:") != 0) {
            failure = "PotReader::Read cooky is wrong";
        } else {
            // "//Any:X" gives the name "X"; the search ends at the first empty slot of the table.
            std::string name = word.substr(6);
            // The blanks after the header go into taken as well, so the reader's first line is
            // counted past them.
            Unget(stream, SkipBlanks(stream, &taken), &taken);
            for (int i = 0; i < PotReaderRegistry::kSize && PotReaderRegistry::At(i); i++) {
                PotFormatReader* reader = PotReaderRegistry::At(i);
                if (reader->Accepts(name.c_str())) {
                    reader->errors = errors;
                    // Registered readers are shared objects: their start position is saved and put
                    // back around the read, and the error holder is detached afterwards, so a
                    // later read without a holder reports nowhere.
                    int line = reader->startLine;
                    bool afterCR = reader->startAfterCR;
                    StartAfter(reader, taken);
                    Pot value = reader->Read(stream, context);
                    reader->startLine = line;
                    reader->startAfterCR = afterCR;
                    reader->errors = nullptr;
                    return value;
                }
            }
            failure = "PotReader::Read no reader found";
        }
    } else if (c == 0xF1) {
        // A first byte of 0xF1 marks binary text: the whole remaining stream, the put-back 0xF1
        // included, goes to the PBF decoder. A null result is reported as "PBF: " plus the
        // decoder's reason; text the PBF test rejects gives "Unknown format!".
        PotString text = PotReadWholeStream(stream);
        const char* bytes = text.AsString();
        if (text.Length() >= 2 && PbfIsEncoded(bytes)) {
            std::string why;
            Pot value = PbfDecode(bytes, text.Length(), context, &why);
            if (value.Impl() == nullptr && errors)
                errors->SetMessage(Pot(("PBF: " + why).c_str()));
            return value;
        }
        failure = "Unknown format!";
    } else {
        // Text with no header is read by a fresh AnyPrettyIOReader, not the registered one,
        // starting at the line after the skipped comments.
        AnyPrettyIOReader reader;
        reader.errors = errors;
        StartAfter(&reader, taken);
        return reader.Read(stream, context);
    }
    // Reached only for a bad header, an unknown reader name or unknown binary text; the result is
    // null.
    if (errors)
        errors->SetMessage(Pot(failure));
    return Pot();
}

// --- QuarnAnyIO ---

namespace {

// The character after a word: its own ending character unless that was a
// blank, then the next significant one.
int AfterWord(IStream& stream, int stop) { return IsBlank(stop) ? PotSkipBlanks(stream) : stop; }

}  // namespace

void QuarnPotReader::SetContext(PotContextImpl* readContext) { context = readContext; }

// Goes through ReportError rather than the attached error holder, and yields null.
Pot QuarnPotReader::ErrorHandler(const char* name) {
    ReportError("PotError", "QuarnPotReader::ErrorHandler Can not find FrameDesc %s in Symtab", name);
    return Pot();
}

Pot QuarnPotReader::Read(IStream& stream, PotContextImpl* readContext) {
    // The context serves ReadFrame and ReadFrameDesc during this read only; failed and depth start
    // fresh for each read, and the context is null again afterwards.
    SetContext(readContext);
    failed = false;
    depth = 0;
    Pot value = ReadPot(stream);
    depth = 0;
    SetContext(nullptr);
    return value;
}

Pot QuarnPotReader::ReadPot(IStream& stream) {
    // Once failed is set, every later call returns null without touching the stream, so the loops
    // of arrays, dictionaries and frames unwind quickly.
    if (failed)
        return Pot();
    if (depth >= kPotMaxNesting) {
        failed = true;
        Report("QuarnPotReader values nest too deep");
        return Pot();
    }
    depth++;
    int c = PotSkipBlanks(stream);
    // Only before the outermost value: the header and schema name are handled here, and empty
    // input gives null without a failure.
    if (depth == 1) {
        if (c == EOF) {
            depth--;
            return Pot();
        }
        // A reader used directly must find its own header. The skip above took the first '/', and
        // the word after it must be "/Pot:" plus Name(), so the text starts "//Pot:" and the name.
        // A mismatch returns null silently with failed unset; an alphabetic word after the header
        // is skipped.
        if (!registered) {
            int stop = EOF;
            std::string header = std::string("/Pot:") + Name();
            if (c != '/' || header != PotReadWord(stream, &stop)) {
                depth = 0;
                return Pot();
            }
            c = AfterWord(stream, stop);
            if (c != EOF && c < 0x80 && std::isalpha(c)) {
                Unget(stream, c);
                PotReadWord(stream, &stop);
                c = AfterWord(stream, stop);
            }
        }
        // A word starting with a letter or digit here is a schema file name and must stop at '.';
        // the word after the dot is skipped too, and reading goes on with the next significant
        // character.
        if (c != EOF && c < 0x80 && std::isalnum(c)) {
            Unget(stream, c);
            int stop = EOF;
            PotReadWord(stream, &stop);
            if (stop != '.') {
                failed = true;
                Report("QuarnPotReader '.' expected for schema filename");
                depth--;
                return Pot();
            }
            PotReadWord(stream, &stop);
            c = AfterWord(stream, stop);
        }
    }
    PotImplFactory* factory = PotImplFactory::Instance();
    Pot value;
    bool known = true;
    switch (c) {
    case 'T':
    case 'F': {
        // The value is fixed by the first letter and the rest of TRUE or FALSE is optional: "T",
        // "TR" and "TRUE" all give true. Matched letters stay consumed and the first mismatch is
        // put back, so "TRX" takes the R and leaves X.
        const char* rest = c == 'T' ? "RUE" : "ALSE";
        value = Pot(factory->MakeBool(c == 'T'));
        int next = Get(stream);
        if (next == rest[0]) {
            for (int i = 1; rest[i]; i++) {
                next = Get(stream);
                if (next != rest[i]) {
                    Unget(stream, next);
                    break;
                }
            }
        } else {
            Unget(stream, next);
        }
        break;
    }
    case 'N': {
        value = Pot(factory->SharedNull());
        int next = Get(stream);
        // After "NU" two more characters are taken unchecked, as in "NULL"; any other character
        // after N is put back.
        if (next == 'U') {
            Get(stream);
            Get(stream);
        } else {
            Unget(stream, next);
        }
        break;
    }
    // A proxy with no pointer, not owned; nothing more is read for it.
    case 'P':
        value = PotProxy(nullptr, false);
        break;
    case 'D':
        value = ReadDouble(stream);
        break;
    // The opener is put back because each of these readers skips to it by itself.
    case '"':
        Unget(stream, c);
        value = ReadStr(stream);
        break;
    case '[':
        Unget(stream, c);
        value = ReadArray(stream);
        break;
    case '{':
        Unget(stream, c);
        value = ReadDict(stream);
        break;
    case '<':
        Unget(stream, c);
        value = ReadFrame(stream);
        break;
    case '#':
        Unget(stream, c);
        value = ReadFrameDesc(stream);
        break;
    case '!':
        Unget(stream, c);
        value = ReadSlotDesc(stream);
        break;
    default:
        // A digit or minus sign starts an integer. Any other character fails the read; it stays
        // consumed, and no trailing blanks are skipped.
        if (c == '-' || (c >= '0' && c <= '9')) {
            Unget(stream, c);
            value = ReadInt(stream);
        } else {
            known = false;
            failed = true;
            Report("QuarnPotReader::ReadPot() Default Executed");
        }
        break;
    }
    // Trailing blanks are skipped and the next character put back, so callers see closers such as
    // ']' or '}' at once.
    if (known)
        Unget(stream, PotSkipBlanks(stream));
    depth--;
    return value;
}

Pot QuarnPotReader::ReadInt(IStream& stream) {
    int n = 0;
    stream >> n;
    return Pot(n);
}

Pot QuarnPotReader::ReadDouble(IStream& stream) {
    double d = 0.0;
    stream >> d;
    return Pot(d);
}

Pot QuarnPotReader::ReadStr(IStream& stream) {
    PotSkipBlanks(stream);   // the opening quote
    std::string text;
    for (;;) {
        int c = Get(stream);
        if (c == EOF)
            break;
        if (c == '"')
            return Pot(text.c_str(), int(text.size()));
        if (c == 0)
            break;
        if (c == '\\') {
            c = Get(stream);
            if (c == EOF)
                break;
            if (c == '"' || c == '\\')
                text.push_back(char(c));
            continue;
        }
        text.push_back(char(c));
    }
    failed = true;
    Report("QuarnPotReader::ReadStr eof or !good");
    return Pot();
}

// Elements go to positions 0, 1, 2 and on, unless "/N" sets the position of the next one: "[ a /5
// b c ]" puts a at 0, b at 5 and c at 6. A null element leaves its position empty but still uses
// it up.
Pot QuarnPotReader::ReadArray(IStream& stream) {
    PotSkipBlanks(stream);   // '['
    PotArray array(Pot(PotImplFactory::Instance()->MakeArray(1)));
    int i = 0;
    for (;;) {
        int c = PotSkipBlanks(stream);
        if (c == ']' || failed)
            break;
        if (c == EOF) {
            failed = true;
            Report("QuarnPotReader::ReadPot() Default Executed");
            break;
        }
        if (c == '/') {
            int stop = EOF;
            // The stop character is put back unless it is a blank, since it may already start the
            // element, as in "/5\"x\"".
            long index = CLib::Atoi(PotReadWord(stream, &stop));
            if (!IsBlank(stop))
                Unget(stream, stop);
            if (index < 0 || index > kMaxIndex) {
                failed = true;
                Report("QuarnPotReader array index out of range");
                break;
            }
            i = int(index);
        } else {
            Unget(stream, c);
        }
        // Also catches the counter stepping past kMaxIndex after the last element.
        if (i > kMaxIndex) {
            failed = true;
            Report("QuarnPotReader array index out of range");
            break;
        }
        Pot element = ReadPot(stream);
        if (!element.IsNull())
            array.AtPut(i, element);
        i++;
    }
    // One element gives that element, not an array: "[ 7 ]" reads as the integer 7, and an array
    // of length 0 as null.
    if (array.Len() > 1)
        return array;
    return array.Len() == 1 ? array.At(0) : Pot();
}

namespace {

// String keys are used as they are; any other value by its AsString text.
PotSlot KeyOf(const Pot& key) { return key.Type() == ePotString ? PotSlot(key) : PotSlot(key.AsString()); }

}  // namespace

// Returns false when the closer is reached (and consumed), after a failure, or at EOF, which fails
// the read; otherwise reads a key and then a value.
bool QuarnPotReader::ReadSlot(IStream& stream, int close, Pot* key, Pot* value) {
    int c = PotSkipBlanks(stream);
    if (c == close || failed)
        return false;
    if (c == EOF) {
        failed = true;
        Report("QuarnPotReader::ReadPot() Default Executed");
        return false;
    }
    Unget(stream, c);
    *key = ReadPot(stream);
    *value = ReadPot(stream);
    return true;
}

// Once the read fails no more slots are stored, but the dictionary built so far is still returned;
// failed tells the caller.
Pot QuarnPotReader::ReadDict(IStream& stream) {
    PotSkipBlanks(stream);   // '{'
    PotDict dict;
    Pot key, value;
    while (ReadSlot(stream, '}', &key, &value)) {
        if (!failed)
            dict.AtSlotPut(KeyOf(key), value);
    }
    return dict;
}

// The name value, as a string, names the frame's descriptor; slots whose value reads as null are
// not stored.
Pot QuarnPotReader::ReadFrame(IStream& stream) {
    PotSkipBlanks(stream);   // '<'
    Pot name = ReadPot(stream);
    if (failed)
        return Pot();
    PotFrame frame(context, Pot(name.AsString()));
    Pot key, value;
    while (ReadSlot(stream, '>', &key, &value)) {
        if (!failed && !value.IsNull())
            frame.AtSlotPut(KeyOf(key), value);
    }
    return frame;
}

Pot QuarnPotReader::ReadFrameDesc(IStream& stream) {
    PotSkipBlanks(stream);   // '#'
    Pot name = ReadPot(stream);
    // Everything after the name up to and including the closing '#' is skipped.
    int c;
    do
        c = Get(stream);
    while (c != EOF && c != '#');
    if (failed)
        return Pot();
    return PotFrameDesc(context, Pot(name.AsString()));
}

Pot QuarnPotReader::ReadSlotDesc(IStream& stream) {
    PotSkipBlanks(stream);   // '!'
    // The position number comes before the name, as in "!3 \"a\"".
    unsigned position = 0;
    stream >> position;
    Pot name = ReadPot(stream);
    if (failed)
        return Pot();
    return PotSlotDesc(name.AsString(), int(position));
}

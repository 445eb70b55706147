// The AnyPrettyIO reader: tokens from the generated scanner, a recursive
// parse of values, definitions and imports, and positioned error messages.
#include <cstdio>
#include <cstring>
#include <vector>

#include "AnyPrettyIO.h"
#include "AnyPrettyScanner.h"
#include "CLib.h"
#include "PotContext.h"
#include "PotImplFactory.h"
#include "PotNumText.h"
#include "PotPbf.h"
#include "Stream.h"
#include "Strings.h"

// Reentrant entry points of the generated scanner. Each takes the opaque handle that
// anypretty_lex_init_extra creates, so two readers never share scanner globals.
typedef void* yyscan_t;
struct yy_buffer_state;
int anypretty_lex_init_extra(AnyPrettyScanState* state, yyscan_t* scanner);
int anypretty_lex_destroy(yyscan_t scanner);
int anypretty_lex(yyscan_t scanner);
yy_buffer_state* anypretty__scan_bytes(const char* bytes, int length, yyscan_t scanner);
void anypretty__delete_buffer(yy_buffer_state* buffer, yyscan_t scanner);
char* anypretty_get_text(yyscan_t scanner);
int anypretty_get_leng(yyscan_t scanner);

// One scanner state per reader: a reader may scan while another reads an
// imported file.
class AnyPrettyScanner {
public:
    // The scanner gets a pointer to the member state as its extra data. Start() later reads
    // state.start from it as the offset of the current token, so state must live as long as
    // scanner, which it does as a member.
    AnyPrettyScanner() { anypretty_lex_init_extra(&state, &scanner); }
    ~AnyPrettyScanner() {
        Stop();
        anypretty_lex_destroy(scanner);
    }
    // Any buffer of an earlier scan is released and the state is reset first, so offsets from a
    // previous text cannot carry over into this one.
    void Start(const std::string& text) {
        Stop();
        state = AnyPrettyScanState();
        buffer = anypretty__scan_bytes(text.data(), int(text.size()), scanner);
    }
    int Next() { return anypretty_lex(scanner); }
    const char* Text() { return anypretty_get_text(scanner); }
    int Length() { return anypretty_get_leng(scanner); }
    // Offset in the source where the last matched token begins; Next adds Length() to it for the
    // position after the token.
    long Start() const { return state.start; }

private:
    // Clearing the pointer lets the destructor and the next Start call Stop again without deleting
    // the same buffer twice.
    void Stop() {
        if (buffer)
            anypretty__delete_buffer(buffer, scanner);
        buffer = nullptr;
    }
    yyscan_t scanner = nullptr;
    yy_buffer_state* buffer = nullptr;
    AnyPrettyScanState state;
};

namespace {

PotImplFactory* Factory() { return PotImplFactory::Instance(); }

// Single-character tokens have as kind their byte read as unsigned char (see AnyPrettyTokChar in
// Next), so '(' is kind 40.
bool IsChar(int kind, char c) { return kind == (unsigned char)c; }

}  // namespace

AnyPrettyIOReader::AnyPrettyIOReader() : scanner(new AnyPrettyScanner) {}

AnyPrettyIOReader::~AnyPrettyIOReader() { delete scanner; }

Pot AnyPrettyIOReader::Errors() const { return Pot(errorText.c_str(), int(errorText.size())); }

// The loop repeats only after a NUL token, which is reported and skipped. String tokens leave the
// switch for the NUL check and unescaping below, while every other token returns straight away.
void AnyPrettyIOReader::Next() {
    for (;;) {
        int tok = scanner->Next();
        tokenStart = scanner->Start();
        position = tokenStart + scanner->Length();
        const char* text = scanner->Text();
        int length = scanner->Length();
        switch (tok) {
        case AnyPrettyTokEnd:
            kind = kEnd;
            token.clear();
            // At the end both offsets point just past the last byte, so "Unexpected end of file"
            // errors land after the text.
            tokenStart = position = long(source.size());
            return;
        case AnyPrettyTokNul:
            Error("NUL byte in text");
            continue;
        case AnyPrettyTokString:
            // The quotes are dropped, so "hi" with length 4 gives the token hi.
            token.assign(text + 1, std::size_t(length - 2));
            kind = kString;
            break;
        case AnyPrettyTokUnterminatedLF:
        case AnyPrettyTokUnterminatedEnd:
            // Only the opening quote is dropped, plus the line feed when the string ran into one.
            // For "ab followed by a line feed, length 4 minus 2 gives ab; for "ab at the end of
            // the text, 3 minus 1 gives ab.
            token.assign(text + 1, std::size_t(length - (tok == AnyPrettyTokUnterminatedLF ? 2 : 1)));
            Error("Unterminated string");
            kind = kString;
            break;
        case AnyPrettyTokChar:
            token.assign(text, 1);
            kind = (unsigned char)text[0];
            return;
        default:
            token.assign(text, std::size_t(length));
            kind = tok;
            return;
        }
        // Strings: a NUL would cut the text short, so it is refused.
        std::size_t nul = token.find('\0');
        if (nul != std::string::npos) {
            Error("NUL byte in text");
            token.resize(nul);
        }
        // Only terminated strings are unescaped. StrUnescape rewrites the bytes in place, so the
        // size is taken again from the terminating NUL.
        if (tok == AnyPrettyTokString) {
            StrUnescape(&token[0]);
            token.resize(std::strlen(token.c_str()));
        }
        return;
    }
}

// Only identifiers match, so a quoted "import" or "define" is an ordinary string and not a
// keyword.
bool AnyPrettyIOReader::IsWord(const char* word) const { return kind == kIdent && token == word; }

// Appends one positioned message to errorText. Once the text exceeds 2000 characters further
// messages are dropped. A negative offset means the start of the current token, and offsets beyond
// the text are clamped to its end.
void AnyPrettyIOReader::Error(const char* message, long offset) {
    if (errorText.size() > 2000)
        return;
    if (offset < 0)
        offset = tokenStart;
    long size = long(source.size());
    if (offset > size)
        offset = size;
    const char* src = source.data();
    // Counting continues from startLine. With CR LF endings, "a\r\nb" puts b one line below a with
    // lineStart 3, because the line feed after the carriage return adds no line.
    int line = startLine;
    long lineStart = 0;
    bool sawCR = startAfterCR;
    for (long i = 0; i < offset; i++) {
        if (src[i] == '\r') {
            line++;
            lineStart = i + 1;
            sawCR = true;
        } else if (src[i] == '\n') {
            // After a carriage return has ended a line, line feeds only
            // finish the pair.
            if (!sawCR)
                line++;
            lineStart = i + 1;
        }
    }
    long lineEnd = offset;
    while (lineEnd < size && src[lineEnd] != '\n' && src[lineEnd] != '\r')
        lineEnd++;
    // A message reads "3: ERROR Unterminated string:", then the whole source line, then a caret
    // line. The caret line copies tabs and blanks out everything else, so the caret sits under the
    // offset in any tab width.
    char head[64];
    std::snprintf(head, sizeof head, "%d: ERROR ", line);
    errorText += head;
    errorText += message;
    errorText += ":\n";
    // The line as it stands, a NUL shown as a blank.
    for (long i = lineStart; i < lineEnd; i++)
        errorText += src[i] ? src[i] : ' ';
    errorText += '\n';
    for (long i = lineStart; i < offset; i++)
        errorText += src[i] == '\t' ? '\t' : ' ';
    errorText += "^ ";
    errorText += message;
    errorText += '\n';
}

// Reads 4096-byte chunks until the stream answers 0 or less. Past kPotMaxFileSize the source is
// emptied before the error, so the message has no line text, and a null Pot is returned.
Pot AnyPrettyIOReader::Read(IStream& stream, PotContextImpl* readContext) {
    source.clear();
    char chunk[4096];
    for (;;) {
        long n = stream.Read(chunk, sizeof chunk);
        if (n <= 0)
            break;
        source.append(chunk, std::size_t(n));
        if (long(source.size()) > kPotMaxFileSize) {
            source.clear();
            errorText.clear();
            Error("Text too large");
            if (errors)
                errors->SetMessage(Errors());
            return Pot();
        }
    }
    return ParseAll(readContext);
}

// A null text parses an empty source, and a negative length means the text ends at its NUL.
Pot AnyPrettyIOReader::Parse(const char* text, int length, PotContextImpl* readContext) {
    if (text == nullptr)
        source.clear();
    else
        source.assign(text, length < 0 ? std::strlen(text) : std::size_t(length));
    return ParseAll(readContext);
}

// Parses import . file ( "name" ). On success the token after ')' is current. On failure the
// offending token stays current; a missing '(' fails without a message.
bool AnyPrettyIOReader::ImportClause(Pot* name) {
    Next();   // "import"
    if (!IsChar(kind, '.')) {
        Error("'.' expected!");
        return false;
    }
    Next();
    if (!IsWord("file")) {
        Error("'file' expected!");
        return false;
    }
    Next();
    if (!IsChar(kind, '('))
        return false;
    Next();
    if (kind != kString) {
        Error("string expected!");
        return false;
    }
    *name = Pot(token.c_str(), int(token.size()));
    Next();
    if (!IsChar(kind, ')')) {
        Error("')' expected!");
        return false;
    }
    Next();
    return true;
}

// Parses define NAME as VALUE ; and enters the value into the context's index manager, warning
// when the name is already there. Without a context the value is parsed and dropped. On an error
// the offending token stays for the caller's loop.
void AnyPrettyIOReader::Definition(int depth) {
    Next();   // "define"
    if (kind != kIdent) {
        Error("Identifier expected!");
        return;
    }
    Pot name(token.c_str(), int(token.size()));
    Next();
    if (!IsWord("as")) {
        Error("'as' expected!");
        return;
    }
    Next();
    Pot value;
    if (!Value(&value, depth))
        return;
    if (!IsChar(kind, ';')) {
        Error("';' expected!");
        return;
    }
    PotIndexManager* index = context ? context->IndexManager() : nullptr;
    if (index) {
        if (index->HasIndex(name))
            Error(foundation::form("Overwriting define %s", name.AsString()));
        index->SetIndex(name, value);
    }
    Next();
}

// The array is stored in *value before it is filled, so a failed element still leaves the elements
// read so far. Commas are optional and at most one is skipped per element: array(1 2) and
// array(1,) parse, while array(1,,2) reports an unexpected ','.
bool AnyPrettyIOReader::ArrayBody(Pot* value, int depth) {
    PotArray array(Pot(Factory()->MakeArray(1)));
    *value = array;
    for (;;) {
        if (IsChar(kind, ','))
            Next();
        if (IsChar(kind, ')')) {
            Next();
            return true;
        }
        Pot element;
        if (!Value(&element, depth + 1))
            return false;
        array.Append(element);
    }
}

// Keys may be identifiers or strings. A missing ':' is reported and the token in its place is
// skipped anyway. The loop stops at ')' or at the first bad key or value, and the final Next
// consumes that token.
void AnyPrettyIOReader::SlotsBody(Pot& dict, int depth) {
    PotDict slots(dict);
    for (;;) {
        if (IsChar(kind, ','))
            Next();
        if (IsChar(kind, ')'))
            break;
        if (kind != kIdent && kind != kString) {
            if (kind == kEnd)
                Error("Unexpected end of file!");
            else
                Error(foundation::form("Unexpected Token '%.200s'", token.c_str()));
            break;
        }
        PotSlot key(Pot(token.c_str(), int(token.size())));
        Next();
        if (!IsChar(kind, ':'))
            Error("Expected ':'!");
        Next();
        Pot value;
        if (!Value(&value, depth + 1))
            break;
        slots.AtSlotPut(key, value);
    }
    Next();
}

// On return *value holds the parsed value and the token after it is current. Depth counts
// enclosing arrays and slot lists, and beyond kPotMaxNesting the rest of the text is skipped.
bool AnyPrettyIOReader::Value(Pot* value, int depth) {
    *value = Pot();
    if (depth > kPotMaxNesting) {
        Error("Values nest too deep");
        // Skip the rest: a deeper parse could only fail again.
        while (kind != kEnd)
            Next();
        return false;
    }
    switch (kind) {
    case kNil:
        *value = Pot(Factory()->SharedNull());
        Next();
        return true;
    // Only the first letter is tested, so a token starting with 't' is true and any other is
    // false.
    case kBool:
        *value = Pot(Factory()->MakeBool(token[0] == 't'));
        Next();
        return true;
    case kInt:
        *value = Pot(Factory()->MakeInt(CLib::Atoi(token.c_str())));
        Next();
        return true;
    case kFloat:
        *value = Pot(Factory()->MakeDouble(PotParseDouble(token.c_str())));
        Next();
        return true;
    case kString:
    case kIdent: {
        bool isString = kind == kString;
        long nameStart = tokenStart;
        Pot name(token.c_str(), int(token.size()));
        if (!isString && (token == "array" || token == "struct")) {
            bool isArray = token == "array";
            Next();
            if (!IsChar(kind, '(')) {
                Error("Expected '('!");
                return false;
            }
            Next();
            if (isArray)
                return ArrayBody(value, depth);
            *value = Pot(Factory()->MakeDict());
            SlotsBody(*value, depth);
            return true;
        }
        // A name or string followed by '(' starts a frame of that type with slots. A string alone
        // stays a string, and an identifier without a context stays its own text.
        Next();
        if (IsChar(kind, '(')) {
            Next();
            *value = Pot(Factory()->MakeFrame(context, name));
            SlotsBody(*value, depth);
            return true;
        }
        if (isString || context == nullptr) {
            *value = name;
            return true;
        }
        PotIndexManager* index = context->IndexManager();
        if (index)
            *value = index->GetIndex(name);
        // HasIndex tells a name defined as nil apart from an unknown one. The error points at the
        // name, since Next has already moved tokenStart.
        if (value->IsNull() && (index == nullptr || !index->HasIndex(name))) {
            Error(foundation::form("Undefined name %s", name.AsString()), nameStart);
            *value = Pot();
        }
        return true;
    }
    case kEnd:
        Error("Unexpected end of file!");
        return false;
    // The unknown token is consumed so that ParseAll's loop always advances.
    default:
        Error(foundation::form("Unexpected Token '%.200s'", token.c_str()));
        *value = Pot();
        Next();
        return false;
    }
}

// With a context, a first scan collects the leading import clauses, and each named file is
// imported only after that scan ends. The text is then scanned again from the start, skipping the
// same clauses. Two or more top-level values give an array, one gives that value, and none gives a
// null Pot.
Pot AnyPrettyIOReader::ParseAll(PotContextImpl* readContext) {
    errorText.clear();
    tokenStart = position = 0;
    context = readContext;
    if (context) {
        std::vector<Pot> names;
        scanner->Start(source);
        Next();
        while (IsWord("import")) {
            Pot name;
            if (ImportClause(&name))
                names.push_back(name);
        }
        for (const Pot& name : names)
            context->Import(name);
    }
    scanner->Start(source);
    Next();
    while (IsWord("import")) {
        Pot name;
        ImportClause(&name);
    }
    PotArray results(Pot(Factory()->MakeArray(1)));
    int count = 0;
    while (kind != kEnd) {
        if (IsWord("define")) {
            Definition(0);
            continue;
        }
        if (IsWord("import")) {
            // The position is saved because ImportClause moves tokenStart past the clause it
            // consumes.
            long at = tokenStart;
            Pot name;
            ImportClause(&name);
            Error("Import is not at the beginning of file", at);
            continue;
        }
        Pot value;
        if (Value(&value, 0)) {
            results.Append(value);
            count++;
        }
    }
    // The context is cleared so the reader does not keep it past this call.
    context = nullptr;
    Pot result;
    if (count > 1)
        result = results;
    else if (count == 1)
        result = results.At(0);
    if (!errorText.empty() && errors)
        errors->SetMessage(Errors());
    return result;
}

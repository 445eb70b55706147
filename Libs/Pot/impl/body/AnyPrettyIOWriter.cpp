// The AnyPrettyIO writer: indented text that the reader reads back.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "AnyPrettyIO.h"
#include "PotNumText.h"
#include "PotSlotsView.h"
#include "Stream.h"

namespace {

// Words the reader takes as keywords where a name may stand; written quoted.
bool IsKeyword(const char* text) {
    static const char* const kWords[] = {"nil", "NULL", "true", "false", "array", "struct", "define", "import"};
    for (const char* word : kWords)
        if (std::strcmp(text, word) == 0)
            return true;
    return false;
}

// A bare name starts with an ASCII letter or '_' and goes on with ASCII letters, digits or '_',
// and it is not a keyword. So x_1 is bare, while 1x, a-b, true and the empty string are written
// quoted.
bool IsBareName(const char* text) {
    unsigned char c = (unsigned char)text[0];
    if (!(std::isalpha(c) && c < 0x80) && c != '_')
        return false;
    for (const char* p = text + 1; *p; p++) {
        c = (unsigned char)*p;
        if (!(c < 0x80 && (std::isalnum(c) || c == '_')))
            return false;
    }
    return !IsKeyword(text);
}

}  // namespace

void AnyPrettyIOWriter::Text(const char* text) { sink->append(text); }

// Puts a blank before each item unless it opens a line, so items after the indent tabs start
// without one.
void AnyPrettyIOWriter::Separate() {
    if (!atLineStart)
        sink->push_back(' ');
    atLineStart = false;
}

// Starts a line indented with one tab per depth. Once the buffer passes 65536 bytes it is flushed
// to out, so long output is not held whole.
void AnyPrettyIOWriter::NewLine() {
    sink->push_back('\n');
    sink->append(std::size_t(depth), '\t');
    atLineStart = true;
    if (sink->size() > 65536) {
        out->Write(sink->data(), long(sink->size()));
        sink->clear();
    }
}

// The buffer and stream of any write in progress are saved and restored, so a nested call returns
// the writer to them. The last flush adds a final line feed.
void AnyPrettyIOWriter::WritePot(OStream& stream, const Pot& value) {
    std::string buffer;
    std::string* outer = sink;
    sink = &buffer;
    OStream* outerStream = out;
    out = &stream;
    depth = 0;
    atLineStart = true;
    Value(value);
    buffer.push_back('\n');
    stream.Write(buffer.data(), long(buffer.size()));
    sink = outer;
    out = outerStream;
}

// At kMaxDepth the value is replaced by a quoted error string, which reads back as a plain string.
void AnyPrettyIOWriter::Value(const Pot& value) {
    if (depth >= kMaxDepth) {
        Separate();
        char text[80];
        std::snprintf(text, sizeof text, "\"<<Error: recursion level overrun : %d>>\"", depth);
        Text(text);
        return;
    }
    switch (value.Type()) {
    case ePotNull:
        Separate();
        Text("nil");
        break;
    case ePotBool:
        Separate();
        Text(value.AsBool() ? "true" : "false");
        break;
    case ePotInt:
        WriteInt(value);
        break;
    case ePotDouble:
        WriteDouble(value);
        break;
    case ePotString:
        WriteString(value);
        break;
    case ePotArray:
        WriteArray(value);
        break;
    case ePotStruct:
        WriteStruct(value);
        break;
    case ePotFrame:
        WriteFrame(value);
        break;
    case ePotFrameDesc:
        WriteFrameDesc(value);
        break;
    case ePotSlotDesc:
        WriteSlotDesc(value);
        break;
    case ePotProxy:
        Separate();
        Text("PROXY()");
        break;
    default:
        WriteError(value);
        break;
    }
}

// A line feed becomes a backslash followed by a real line feed. Other bytes outside 0x20 to 0x7E
// become \x with two lowercase hex digits, so byte 0xE9 gives \xe9. The explicit length keeps NUL
// bytes as \x00.
void AnyPrettyIOWriter::WriteQuoted(const char* text, int length) {
    Separate();
    std::string& o = *sink;
    o.push_back('"');
    for (int i = 0; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        switch (c) {
        case '\b': o += "\\b"; break;
        case '\t': o += "\\t"; break;
        case '\n': o += "\\\n"; break;
        case '\v': o += "\\v"; break;
        case '\f': o += "\\f"; break;
        case '\r': o += "\\r"; break;
        case '"': o += "\\\""; break;
        case '\\': o += "\\\\"; break;
        default:
            if (c >= 0x20 && c <= 0x7E) {
                o.push_back(char(c));
            } else {
                static const char kHex[] = "0123456789abcdef";
                o += "\\x";
                o.push_back(kHex[c >> 4]);
                o.push_back(kHex[c & 15]);
            }
        }
    }
    o.push_back('"');
}

void AnyPrettyIOWriter::WriteName(const char* text) {
    if (IsBareName(text)) {
        Separate();
        Text(text);
    } else {
        WriteQuoted(text, int(std::strlen(text)));
    }
}

void AnyPrettyIOWriter::WriteString(const Pot& value) {
    PotString text(value);
    WriteQuoted(value.AsString(), text.Length());
}

// Without cAnyPrettyErrors an error value is written as nil. With it, the value is written as a
// POT_ERROR frame whose TYPE and VALUE slots are padded to the width 5.
void AnyPrettyIOWriter::WriteError(const Pot& value) {
    if (!(flags & cAnyPrettyErrors)) {
        Separate();
        Text("nil");
        return;
    }
    PotError error(value);
    WriteName("POT_ERROR");
    Separate();
    Text("(");
    depth++;
    WriteSlot(Pot("TYPE"), error.Type(), 5);
    Text(",");
    WriteSlot(Pot("VALUE"), error.Value(), 5);
    depth--;
    NewLine();
    Text(")");
}

void AnyPrettyIOWriter::WriteInt(const Pot& value) {
    Separate();
    char text[16];
    char* end = text + sizeof text;
    char* p = end;
    int v = value.AsInt();
    // The magnitude is taken in unsigned arithmetic, so the most negative int still works:
    // -2147483648 gives m = 2147483648. Digits are filled from the end, and 16 bytes hold the 11
    // characters at most.
    unsigned m = v < 0 ? 0u - unsigned(v) : unsigned(v);
    do {
        *--p = char('0' + m % 10);
        m /= 10;
    } while (m);
    if (v < 0)
        *--p = '-';
    sink->append(p, std::size_t(end - p));
}

void AnyPrettyIOWriter::WriteDouble(const Pot& value) {
    double d = value.AsDouble();
    Separate();
    // Infinities as numbers beyond the range, which read back as infinite;
    // not-a-number has no number text and is written as nil.
    if (std::isnan(d)) {
        Text("nil");
        return;
    }
    if (std::isinf(d)) {
        Text(d > 0 ? "1e999" : "-1e999");
        return;
    }
    char text[64];
    PotFormatDouble(d, text, sizeof text);
    // A text of digits with at most a leading '-' gets ".0", so 3 is written 3.0 and reads back as
    // a float. A text like 1e+20 already has a non-digit and is left as it is.
    const char* p = text[0] == '-' ? text + 1 : text;
    bool digitsOnly = *p != 0;
    for (; *p; p++)
        if (*p < '0' || *p > '9')
            digitsOnly = false;
    Text(text);
    if (digitsOnly)
        Text(".0");
}

// Each element goes on its own line one tab deeper, with the comma after the one before. An empty
// array comes out as "array ( )", because the closing Separate is not at a line start.
void AnyPrettyIOWriter::WriteArray(const Pot& value) {
    Separate();
    Text("array (");
    depth++;
    int n = value.Len();
    for (int i = 0; i < n; i++) {
        if (i)
            Text(",");
        NewLine();
        Value(value.At(i));
    }
    depth--;
    if (n > 0)
        NewLine();
    Separate();
    Text(")");
}

void AnyPrettyIOWriter::Dict(const Pot& value, const Pot& typeName) {
    // A frame's name is quoted where it would read as a keyword.
    if (value.Type() == ePotStruct) {
        Separate();
        Text("struct");
    } else {
        WriteName(typeName.AsString());
    }
    Separate();
    Text("(");
    depth++;
    // Keys in the order of the value library's string sort (bytes compared
    // as signed characters), each with the value at its position.
    PotSlotsView slots(value.Impl());
    // The key width is the longest key of all slots, skipped ones included, so the colons of the
    // written slots line up.
    int n = slots.Count();
    struct Entry {
        Pot key;
        int position;
        int length;
    };
    std::vector<Entry> entries;
    entries.reserve(std::size_t(n));
    int width = 0;
    for (int i = 0; i < n; i++) {
        Pot key = slots.Key(i);
        int length = int(std::strlen(key.AsString()));
        entries.push_back(Entry{key, i, length});
        if (length > width)
            width = length;
    }
    // The comparison uses signed bytes, so a key starting with a byte of 0x80 or more sorts before
    // any ASCII key.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const signed char* x = reinterpret_cast<const signed char*>(a.key.AsString());
        const signed char* y = reinterpret_cast<const signed char*>(b.key.AsString());
        while (*x && *x == *y) {
            x++;
            y++;
        }
        return *x < *y;
    });
    bool written = false;
    for (const Entry& e : entries) {
        if (written)
            Text(",");
        // A comma goes before a slot only when the slot just before it was written. The reader
        // takes commas as optional, so skipped slots leave text it still reads.
        written = WriteSlot(e.key, slots.Value(e.position), width);
    }
    depth--;
    if (n > 0)
        NewLine();
    Separate();
    Text(")");
}

void AnyPrettyIOWriter::WriteStruct(const Pot& value) { Dict(value, Pot("struct")); }

void AnyPrettyIOWriter::WriteFrame(const Pot& value) { Dict(value, PotFrame(value).TypeName()); }

// Frame descriptions are written as nil, while slot descriptions below write nothing at all.
void AnyPrettyIOWriter::WriteFrameDesc(const Pot&) {
    Separate();
    Text("nil");
}

void AnyPrettyIOWriter::WriteSlotDesc(const Pot&) {}

bool AnyPrettyIOWriter::WriteSlot(const Pot& key, const Pot& value, int keyWidth) {
    int type = value.Type();
    if (!(flags & cAnyPrettyNils) && type == ePotNull)
        return false;
    if (flags & cAnyPrettySparse) {
        if (type == ePotNull || (type == ePotBool && !value.AsBool()) || (type == ePotInt && value.AsInt() == 0) ||
            (type == ePotDouble && value.AsDouble() == 0.0) || (type == ePotString && PotString(value).Length() == 0))
            return false;
    }
    NewLine();
    const char* name = key.AsString();
    WriteName(name);
    // With keyWidth 5, key id gets 3 blanks, then " :", then the value after its own blank: "id
    // : 7".
    int pad = keyWidth - int(std::strlen(name));
    if (pad > 0)
        sink->append(std::size_t(pad), ' ');
    Text(" :");
    Value(value);
    return true;
}

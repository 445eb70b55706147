// PBF: the compact byte form of value trees, its decoder and its dump.
#include "PotPbf.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "CLib.h"
#include "PotFrameDescRegistry.h"
#include "PotImpl.h"
#include "PotImplFactory.h"
#include "PotNumText.h"
#include "PotSlotsView.h"

namespace {

// In a tag byte, the sign bit marks a negative integer or a true bool, and the mask bit says that
// a mask byte follows. The low 6 bits hold the item code.
constexpr unsigned char kSign = 0x80;
constexpr unsigned char kMask = 0x40;
constexpr std::size_t kBlock = 16384;

// --- encoding ---

// The output grows in blocks; its size is a full-width count, so outputs of
// any length fit.
class PbfOutput {
public:
    // The buffer is freed only if Finish has not taken it.
    ~PbfOutput() { CLib::Free(data); }
    void Byte(unsigned char b) {
        Reserve(1);
        data[length++] = char(b);
    }
    void Bytes(const char* bytes, std::size_t n) {
        Reserve(n);
        std::memcpy(data + length, bytes, n);
        length += n;
    }
    // The finished buffer with its terminator; the caller owns it.
    char* Finish(std::size_t* size) {
        Reserve(1);
        data[length] = 0;
        if (size)
            *size = length;
        char* out = data;
        data = nullptr;
        return out;
    }

private:
    // Room is kept strictly above length + n. The first growth asks for kBlock (16384) bytes. Each
    // later step adds half the current size plus kBlock; once 16384 is reached, the next size is
    // 16384 + 8192 + 16384 = 40960.
    void Reserve(std::size_t n) {
        if (length + n < capacity)
            return;
        std::size_t want = capacity ? capacity : kBlock;
        while (length + n >= want)
            want += want / 2 + kBlock;
        data = static_cast<char*>(CLib::ReAlloc(data, long(want)));
        capacity = want;
    }
    char* data = nullptr;
    std::size_t capacity = 0;
    std::size_t length = 0;
};

// A magnitude is written big-endian in the fewest bytes k (1 to 4), after a tag whose code is 3 +
// k. For example, 256 gives bytes 01 00, so the output is tag 0x45, mask 0x02, then 01. And -1
// gives tag 0x84, then 01.
void WriteInt(PbfOutput& out, int value) {
    if (value == 0) {
        // Zero is written as its own tag, with no bytes after it.
        out.Byte(cPBF_int_0);
        return;
    }
    unsigned char sign = value < 0 ? kSign : 0;
    // Negating in unsigned arithmetic gives INT_MIN the magnitude 0x80000000 without signed
    // overflow.
    std::uint32_t m = value < 0 ? std::uint32_t(0) - std::uint32_t(value) : std::uint32_t(value);
    int k = m > 0xFFFFFF ? 4 : m > 0xFFFF ? 3 : m > 0xFF ? 2 : 1;
    unsigned char bytes[4];
    for (int i = 0; i < k; i++)
        bytes[i] = (unsigned char)(m >> (8 * (k - 1 - i)));
    unsigned char mask = 0;
    // Each zero byte after the first sets its bit in the mask and is left out. The first byte is
    // nonzero because k is minimal, so for a nonzero value no byte written is 0.
    for (int i = 1; i < k; i++)
        if (bytes[i] == 0)
            mask |= (unsigned char)(1 << i);
    out.Byte((unsigned char)(sign | (mask ? kMask : 0) | (3 + k)));
    if (mask)
        out.Byte(mask);
    for (int i = 0; i < k; i++)
        if (i == 0 || bytes[i] != 0)
            out.Byte(bytes[i]);
}

// A string item is the string tag, then its length as an integer item, then the raw bytes.
void WriteStringItem(PbfOutput& out, const char* text, std::size_t n) {
    out.Byte(cPBF_string);
    WriteInt(out, int(n));
    out.Bytes(text, n);
}

// Object numbers by object address: open addressing, doubled when half full.
class PbfNumbers {
public:
    // The table starts with 1024 slots, and shift 54 makes Hash take the top 10 bits of the
    // product, so every index falls in [0, 1024).
    PbfNumbers() : slots(std::size_t(1) << kStartBits), shift(64 - kStartBits) {}
    // The number of the object, or -1 after giving it the next number.
    int FindOrAdd(PotImpl* object) {
        std::size_t mask = slots.size() - 1;
        std::size_t i = Hash(object);
        // Growing at half full guarantees an empty slot, so the linear probe always stops.
        while (slots[i].object) {
            if (slots[i].object == object)
                return slots[i].number;
            i = (i + 1) & mask;
        }
        // Numbers go 0, 1, 2, … in the order objects are first met, which is the order in which
        // the decoder fills its table.
        slots[i] = Slot{object, used++};
        if (std::size_t(used) * 2 > slots.size())
            Grow();
        return -1;
    }

private:
    static constexpr int kStartBits = 10;
    struct Slot {
        PotImpl* object;
        int number;
    };
    // Multiplicative hashing: the top bits of the address times an odd
    // constant near 2^64 / golden ratio. Every bit of the address moves the
    // place, so objects at any spacing (neighbours of one size, blocks on
    // page boundaries) spread evenly and runs of linear probing stay short.
    std::size_t Hash(PotImpl* p) const {
        std::uint64_t a = reinterpret_cast<std::uintptr_t>(p);
        return std::size_t((a * 0x9E3779B97F4A7C15ull) >> shift);
    }
    // The table doubles and the shift drops by one, so the hash covers the new size. Entries keep
    // their numbers and are only re-placed.
    void Grow() {
        std::vector<Slot> old(slots.size() * 2);
        old.swap(slots);
        shift--;
        std::size_t mask = slots.size() - 1;
        for (const Slot& s : old) {
            if (s.object == nullptr)
                continue;
            std::size_t i = Hash(s.object);
            while (slots[i].object)
                i = (i + 1) & mask;
            slots[i] = s;
        }
    }
    std::vector<Slot> slots;
    int shift;
    int used = 0;
};

class PbfEncoder {
public:
    PbfOutput out;
    bool ok = true;

    // Once ok is false, nothing more is written, and PbfEncode then returns null.
    void Item(const Pot& value, int depth) {
        if (!ok)
            return;
        if (depth > kPotMaxNesting) {
            ok = false;
            return;
        }
        int type = value.Type();
        switch (type) {
        case ePotError:
        case ePotNull:
            // Errors are written as null, so they come back as null.
            out.Byte(cPBF_null);
            return;
        case ePotBool:
            // The sign bit carries true.
            out.Byte(value.AsBool() ? (kSign | cPBF_bool) : cPBF_bool);
            return;
        case ePotInt:
            WriteInt(out, value.AsInt());
            return;
        case ePotDouble: {
            char text[64];
            // The value is written as text with 6 significant digits. The inner string item is
            // written directly, so on both sides it takes no object number.
            PotFormatDouble(value.AsDouble(), text, sizeof text);
            out.Byte(cPBF_double_ascii);
            WriteStringItem(out, text, std::strlen(text));
            return;
        }
        case ePotString:
        case ePotArray:
        case ePotStruct:
        case ePotFrame:
            break;
        default:
            // An unknown type writes a message to stderr and emits no item.
            std::fprintf(stderr, "[pot_pbf1] unknown typecode %d %X\n", type, unsigned(type));
            return;
        }
        PotImpl* object = value.Impl();
        int number = numbers.FindOrAdd(object);
        // Meeting the same object again writes a reference to its number instead of its contents,
        // so a shared object stays shared after decoding.
        if (number >= 0) {
            out.Byte(cPBF_ref);
            WriteInt(out, number);
            return;
        }
        switch (type) {
        case ePotString: {
            const char* text = value.AsString();
            WriteStringItem(out, text, std::strlen(text));
            return;
        }
        case ePotArray:
            out.Byte(cPBF_array);
            // Items are written last to first because the decoder pops them from a stack. The
            // first item it pops is item 0, so appending restores the original order.
            for (int i = value.Len() - 1; i >= 0; i--)
                Item(value.At(i), depth + 1);
            out.Byte(cPBF_append);
            return;
        case ePotStruct:
            out.Byte(cPBF_dict);
            Slots(value, depth);
            out.Byte(cPBF_put);
            return;
        default:
            out.Byte(cPBF_frame);
            // The descriptor name comes directly after the frame tag and is numbered after the
            // frame, which is what FrameName and BeginContainer expect.
            Item(PotFrame(value).TypeName(), depth + 1);
            Slots(value, depth);
            out.Byte(cPBF_frameput);
            return;
        }
    }

private:
    // Keys and values by position: the keys come in position order.
    void Slots(const Pot& dict, int depth) {
        // Each slot is written as its value and then its key, in reverse position order. For {a:1,
        // b:2} this gives 2 "b" 1 "a". The decoder pops "a" with 1 first, then "b" with 2.
        PotSlotsView slots(dict.Impl());
        for (int i = slots.Count() - 1; i >= 0; i--) {
            Pot slotValue = slots.Value(i);
            // Slots holding null are left out and do not come back.
            if (slotValue.Type() == ePotNull)
                continue;
            Item(slotValue, depth + 1);
            Item(slots.Key(i), depth + 1);
        }
    }

    // Strings, arrays, structs and frames by identity, numbered in the order
    // met. (Any structure that keeps the numbers will do; this one has no
    // size limit.)
    PbfNumbers numbers;
};

// --- decoding ---

class PbfDecoder {
public:
    PbfDecoder(const char* text, std::size_t length, RefCounted* context)
        : in(reinterpret_cast<const unsigned char*>(text)), end(length), context(context) {}

    Pot Run(std::string* error);

private:
    // An entry records a container that is open, from its begin tag until its end tag.
    struct Open {
        Pot container;
        int code;      // the begin tag's item code
        int number;    // its object number
    };

    // Only the first failure message is kept. Returning false lets callers write return Fail(…).
    bool Fail(const char* message) {
        if (failure == nullptr)
            failure = message;
        return false;
    }
    bool ReadByte(unsigned char* b) {
        if (pos >= end)
            return Fail("input ends inside an item");
        *b = in[pos++];
        return true;
    }
    bool ReadInt(int* value);
    bool ReadString(Pot* text);
    bool ReadDouble();
    bool BeginContainer(int code);
    bool EndContainer(int code);
    bool BackReference();
    bool FrameName(Pot* name);
    // An object's number is its index in the table, and its open flag starts at 0.
    int AddObject(const Pot& object) {
        table.push_back(object);
        open.push_back(0);
        return int(table.size() - 1);
    }

    const unsigned char* in;
    std::size_t end;
    std::size_t pos = 0;
    RefCounted* context;
    const char* failure = nullptr;
    // Every numbered object stays referenced until the decode ends, so a
    // back-reference never reaches a released object.
    std::vector<Pot> table;
    // This runs parallel to table. It holds 1 while that numbered container lies between its begin
    // and end tags.
    std::vector<char> open;
    // Values; a null handle marks where a container's items begin.
    std::vector<Pot> values;
    std::vector<Open> containers;
};

// This mirrors WriteInt. Bytes whose bit is set in the mask are not read and count as 0. For
// example, 0x45 0x02 0x01 reads 01 and a masked 00, giving 256. A code outside the integer range
// reads no bytes and yields 0.
bool PbfDecoder::ReadInt(int* value) {
    unsigned char tag, mask = 0, b;
    if (!ReadByte(&tag))
        return false;
    if ((tag & kMask) && !ReadByte(&mask))
        return false;
    int code = tag & 0x3F;
    std::uint32_t m = 0;
    if (code >= cPBF_int_8 && code <= cPBF_int_32) {
        int k = code - 3;
        for (int i = 0; i < k; i++) {
            b = 0;
            if ((i == 0 || !(mask & (1 << i))) && !ReadByte(&b))
                return false;
            m = (m << 8) | b;
        }
    }
    // Magnitudes past 2^31 wrap as the 32-bit arithmetic of the format does.
    std::uint32_t r = (tag & kSign) ? std::uint32_t(0) - m : m;
    *value = int(r);
    return true;
}

bool PbfDecoder::ReadString(Pot* text) {
    // The caller has already checked the tag, so it is skipped here.
    pos++;   // the tag
    int n;
    if (!ReadInt(&n))
        return false;
    // The length check keeps the copy inside the input. After ReadInt succeeds, pos is at most
    // end, so end - pos cannot wrap.
    if (n < 0 || std::size_t(n) > end - pos)
        return Fail("string length runs past the input");
    *text = Pot(PotImplFactory::Instance()->MakeString(reinterpret_cast<const char*>(in + pos), n));
    pos += std::size_t(n);
    return true;
}

bool PbfDecoder::ReadDouble() {
    // After the double tag, a string item must follow. Its text is parsed in the C locale, and
    // that string is never numbered.
    pos++;
    if (pos >= end || (in[pos] & 0x3F) != cPBF_string)
        return Fail("a double holds no string item");
    Pot text;
    if (!ReadString(&text))
        return false;
    values.push_back(Pot(PotImplFactory::Instance()->MakeDouble(PotParseDouble(text.AsString()))));
    return true;
}

bool PbfDecoder::BeginContainer(int code) {
    // The depth limit counts the containers that are currently open.
    if (int(containers.size()) >= kPotMaxNesting)
        return Fail("containers nest too deep");
    pos++;
    PotImplFactory* factory = PotImplFactory::Instance();
    Pot container;
    int number;
    if (code == cPBF_frame) {
        // The frame's number is reserved before its name is read, because the encoder numbers the
        // frame before the name. A back-reference that reaches this slot while it is still empty
        // pushes nothing.
        number = AddObject(Pot());   // reserved: the frame comes before its name
        open[std::size_t(number)] = 1;
        Pot name;
        if (!FrameName(&name))
            return false;
        container = Pot(factory->MakeFrame(context, name));
        table[std::size_t(number)] = container;
    } else {
        container = Pot(code == cPBF_array ? factory->MakeArray(1) : factory->MakeDict());
        number = AddObject(container);
        open[std::size_t(number)] = 1;
    }
    // The null handle marks where this container's items begin on the value stack.
    values.push_back(Pot());
    containers.push_back(Open{container, code, number});
    return true;
}

// The one item after a frame's begin tag: its descriptor name.
bool PbfDecoder::FrameName(Pot* name) {
    // The name is either a new string item, which takes the next number, or a reference to an
    // earlier string. Anything else fails.
    if (pos >= end)
        return Fail("input ends inside an item");
    int code = in[pos] & 0x3F;
    if (code == cPBF_string) {
        if (!ReadString(name))
            return false;
        AddObject(*name);
        return true;
    }
    if (code == cPBF_ref) {
        pos++;
        int n;
        if (!ReadInt(&n))
            return false;
        if (n >= 0 && std::size_t(n) < table.size() && table[std::size_t(n)].Type() == ePotString) {
            *name = table[std::size_t(n)];
            return true;
        }
    }
    return Fail("a frame name is not a string");
}

bool PbfDecoder::EndContainer(int code) {
    // The end tag's distance from cPBF_append picks the matching begin code. The zero entries fill
    // the codes that lie between the end tags.
    static const int kBegin[] = {cPBF_array, 0, cPBF_dict, 0, cPBF_frame};
    if (containers.empty() || containers.back().code != kBegin[code - cPBF_append])
        return Fail("an end tag without its open container");
    Open top = containers.back();
    containers.pop_back();
    // Clearing the flag allows later back-references to this container.
    open[std::size_t(top.number)] = 0;
    pos++;
    if (code == cPBF_append) {
        // For an array, the values are appended until the marker is reached, and the marker is
        // then removed below.
        while (values.back().Impl() != nullptr) {
            top.container.Impl()->pot_Append(values.back());
            values.pop_back();
        }
    } else {
        // For a dict or frame, the loop pops a key and then its value until it pops the marker.
        // Each key must be a string with a value beneath it that is not the marker.
        for (;;) {
            Pot key = values.back();
            values.pop_back();
            if (key.Impl() == nullptr)
                break;
            if (values.back().Impl() == nullptr || key.Type() != ePotString)
                return Fail("a slot without its value or with a key that is no string");
            top.container.Impl()->pot_AtSlotPut(PotSlot(key), values.back());
            values.pop_back();
        }
    }
    if (code == cPBF_append)
        values.pop_back();   // the marker
    // The finished container becomes one value of the enclosing container, or the result.
    values.push_back(top.container);
    return true;
}

bool PbfDecoder::BackReference() {
    pos++;
    int n;
    if (!ReadInt(&n))
        return false;
    if (n < 0)
        return Fail("a back-reference to a negative number");
    // An unfilled number pushes nothing.
    if (std::size_t(n) >= table.size() || table[std::size_t(n)].Impl() == nullptr)
        return true;   // an unfilled number pushes nothing
    // A reference to a container that is still open would put the container inside itself, so it
    // fails.
    if (open[std::size_t(n)])
        return Fail("a back-reference to a container still open");
    values.push_back(table[std::size_t(n)]);
    return true;
}

Pot PbfDecoder::Run(std::string* error) {
    PotImplFactory* factory = PotImplFactory::Instance();
    // Only the first two header bytes are checked. The byte-order byte and the fourth byte are
    // passed over.
    if (end < 4 || !PbfIsEncoded(reinterpret_cast<const char*>(in))) {
        Fail("no PBF header");
    } else {
        pos = 4;
    }
    // The marker of the bottom: the result must stand above it.
    values.push_back(Pot());
    bool ok = failure == nullptr;
    // Decoding stops at the end of the input, at a 0 byte, or at the first failure.
    while (ok && pos < end && in[pos] != 0) {
        unsigned char tag = in[pos];
        int code = tag & 0x3F;
        int n;
        switch (code) {
        case cPBF_null:
            values.push_back(Pot(factory->SharedNull()));
            pos++;
            break;
        case cPBF_bool:
            values.push_back(Pot(factory->MakeBool((tag & kSign) != 0)));
            pos++;
            break;
        case cPBF_int_0:
            values.push_back(Pot(factory->MakeInt(0)));
            pos++;
            break;
        case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11:
            ok = ReadInt(&n);
            if (ok)
                values.push_back(Pot(factory->MakeInt(n)));
            break;
        case cPBF_double_ascii:
            ok = ReadDouble();
            break;
        case cPBF_string: {
            Pot text;
            ok = ReadString(&text);
            if (ok) {
                AddObject(text);
                values.push_back(text);
            }
            break;
        }
        case cPBF_array:
        case cPBF_dict:
        case cPBF_frame:
            ok = BeginContainer(code);
            break;
        case cPBF_append:
        case cPBF_put:
        case cPBF_frameput:
            ok = EndContainer(code);
            break;
        case cPBF_ref:
            ok = BackReference();
            break;
        default:
            ok = Fail("an item code the format does not use");
            break;
        }
    }
    if (ok && !containers.empty())
        ok = Fail("input ends inside a container");
    // There must be at least one value above the bottom marker. If there are several top-level
    // items, the last one is the result.
    if (ok && values.size() < 2)
        ok = Fail("no value");
    Pot result;
    if (ok)
        result = values.back();
    // The error text is set only when decoding fails.
    if (!ok && error)
        *error = failure;
    // Release the values first, then the numbered objects.
    values.clear();
    containers.clear();
    return result;
}

}  // namespace

// The header is 0xF1, 0x51, a byte-order byte and 0xFF. The byte-order byte is 0x01 on a
// little-endian host, where the first byte of a 16-bit 1 is 1, and 0x03 otherwise. The result is
// null for a tree nested past kPotMaxNesting. Otherwise the caller owns a terminated buffer, and
// *length, when given, excludes the terminator.
char* PbfEncode(const Pot& value, std::size_t* length) {
    PbfEncoder encoder;
    encoder.out.Byte(0xF1);
    encoder.out.Byte(0x51);
    std::uint16_t probe = 1;
    bool little = *reinterpret_cast<unsigned char*>(&probe) == 1;
    encoder.out.Byte(little ? 0x01 : 0x03);
    encoder.out.Byte(0xFF);
    encoder.Item(value, 0);
    if (!encoder.ok)
        return nullptr;
    return encoder.out.Finish(length);
}

Pot PbfDecode(const char* text, long length, RefCounted* context, std::string* error) {
    if (text == nullptr) {
        // A null text gives null together with the error "no input".
        if (error)
            *error = "no input";
        return Pot();
    }
    // A negative length means the text is NUL-terminated.
    std::size_t n = length >= 0 ? std::size_t(length) : std::strlen(text);
    // The encoding ends at its first NUL.
    const void* nul = std::memchr(text, 0, n);
    if (nul)
        n = std::size_t(static_cast<const char*>(nul) - text);
    PbfDecoder decoder(text, n, context);
    return decoder.Run(error);
}

Pot PbfDecode(const char* text, RefCounted* context) { return PbfDecode(text, -1, context, nullptr); }

bool PbfIsEncoded(const char* text) {
    // The second byte must have a high nibble of 0x5, so 0x51 matches. text[1] is read only after
    // text[0] has matched, so it is not past the terminator.
    return text && (unsigned char)text[0] == 0xF1 && ((unsigned char)text[1] & 0xF0) == 0x50;
}

namespace {

const char* CodeName(unsigned char b) {
    static const char* const kNames[] = {
        nullptr, "cPBF_null", "cPBF_bool false", "cPBF_int_0", "cPBF_int_8 = ", "cPBF_int_16 = ",
        "cPBF_int_24 = ", "cPBF_int_32 = ", nullptr, nullptr, nullptr, nullptr, "cPBF_double_ascii", nullptr,
        "cPBF_string", "cPBF_array", "cPBF_append", "cPBF_dict", "cPBF_put", "cPBF_frame", "cPBF_frameput",
        "cPBF_framedesc", "cPBF_framedescput", "cPBF_ref"};
    // A true bool carries the sign bit, so it has its own name.
    if (b == (kSign | cPBF_bool))
        return "cPBF_bool TRUE";
    int code = b & 0x3F;
    // Integer tags carry a sign and a mask bit; every other tag stands alone.
    if (code >= cPBF_int_0 && code <= cPBF_int_32)
        return kNames[code];
    // Bytes past cPBF_ref have no name. The dump shows such bytes as raw characters, which is how
    // string contents appear as text.
    return b <= cPBF_ref ? kNames[b] : nullptr;
}

}  // namespace

std::string PbfDumpText(const char* buffer) {
    std::string out;
    char hex[8];
    const unsigned char* in = reinterpret_cast<const unsigned char*>(buffer);
    // The buffer is read up to its first NUL.
    std::size_t n = std::strlen(buffer);
    for (std::size_t i = 0; i < 4 && i < n; i++) {
        std::snprintf(hex, sizeof hex, "%02X", in[i]);
        out += hex;
    }
    out += " HEADER";
    int number = 0;
    for (std::size_t i = 4; i < n; i++) {
        unsigned char b = in[i];
        const char* name = CodeName(b);
        if (name == nullptr) {
            out += char(b);
            continue;
        }
        int code = b & 0x3F;
        switch (code) {
        case cPBF_array: out += "\n====================ARRAY====================="; break;
        case cPBF_dict: out += "\n==================DICITONARY=================="; break;
        case cPBF_frame: out += "\n====================FRAME====================="; break;
        case cPBF_framedesc: out += "\n==================FRAMEDESC===================="; break;
        default: break;
        }
        std::snprintf(hex, sizeof hex, "%02X", b);
        out += "\n";
        out += hex;
        out += " ";
        out += name;
        if (code >= cPBF_int_8 && code <= cPBF_int_32) {
            // The integer's bytes after the tag are printed as hex and skipped, so they are not
            // read as tags.
            for (int k = 0; k < code - 3 && i + 1 < n; k++) {
                std::snprintf(hex, sizeof hex, "%02X ", in[++i]);
                out += hex;
            }
        }
        if (code == cPBF_string || code == cPBF_array || code == cPBF_dict || code == cPBF_frame ||
            code == cPBF_framedesc) {
            // Strings and containers are numbered in the order they appear, like the decoder's
            // table, and only the low 8 bits are shown.
            std::snprintf(hex, sizeof hex, " #%02X# ", unsigned(number++) & 0xFFu);
            out += hex;
        }
        switch (code) {
        case cPBF_append: out += "\n--------------------array---------------------"; break;
        case cPBF_put: out += "\n------------------dictionary------------------"; break;
        case cPBF_frameput: out += "\n--------------------frame---------------------"; break;
        case cPBF_framedescput: out += "\n------------------framedesc--------------------"; break;
        default: break;
        }
    }
    out += "\n";
    return out;
}

void PbfDump(const char* buffer) {
    std::string text = PbfDumpText(buffer);
    // The dump goes to stdout.
    std::fwrite(text.data(), 1, text.size(), stdout);
}

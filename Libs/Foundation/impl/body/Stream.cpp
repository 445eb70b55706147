// The typed object streams: OStream and IStream over a StreamBuf, their
// object tables, texts and byte blocks, filters and the process-wide streams.
#include "Stream.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>

#include "CharTable.h"
#include "Filters.h"
#include "ObjArray.h"

namespace {

// Streams that have an object table, for ForgetObject. Plain pointers,
// constant-initialised: usable while static objects are built and destroyed.
StreamBase* gWithTable = nullptr;

// The white-space class of the character table: tab, newline, vertical tab,
// form feed, return and blank.
inline bool IsWhite(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// Only the ASCII digits count, whatever the locale; callers pass a byte as unsigned char or EOF,
// and EOF gives false.
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

// Object -> table index: open addressing over a power-of-two array of table
// indexes (-1 empty), linear probing. An entry holds only the index; its key
// is the object in that table slot, so an entry whose slot changed since
// (forgotten, replaced) matches nothing and acts as removed.
class ObjectIndex : public ZeroFilled {
public:
    // Resize(64) sets up the first 64 empty entries and enters whatever the table already holds.
    explicit ObjectIndex(ET_ObjArray* table) : table(table) { Resize(64); }
    ~ObjectIndex() { ZeroFilledFree(entries); }
    ObjectIndex(const ObjectIndex&) = delete;
    ObjectIndex& operator=(const ObjectIndex&) = delete;

    // Probing starts at the key's slot and stops at the first empty entry. Put keeps at least a
    // quarter of the entries empty, so the loop always ends. An entry whose table slot now holds
    // another object is stepped over rather than ending the search, so objects entered after it
    // stay reachable.
    int Find(const Object* key) const {
        if (key == nullptr) return -1;
        for (std::size_t i = Slot(key);; i = (i + 1) & mask) {
            int v = entries[i];
            if (v < 0) return -1;
            if (KeyAt(v) == key) return v;
        }
    }
    // Enters key under value (the table slot value holds key), or moves its
    // entry there.
    void Put(const Object* key, int value) {
        // An entry pointing at the same table index, or at a slot holding the same key, is
        // overwritten in place, so entering a key again moves its entry instead of adding a second
        // one. Stale entries are never reused here; only Resize drops them.
        std::size_t i = Slot(key);
        for (;; i = (i + 1) & mask) {
            int v = entries[i];
            if (v < 0) break;
            if (v == value || KeyAt(v) == key) {
                entries[i] = value;
                return;
            }
        }
        entries[i] = value;
        // Growth comes at three quarters full: with 64 entries, the 48th used entry (48 * 4 = 192
        // = 64 * 3) doubles the array to 128, and Resize counts used afresh from the table.
        if (++used * 4 >= (mask + 1) * 3) Resize((mask + 1) * 2);
    }

private:
    // An index past the table's end reads as no object, so such an entry matches no key.
    const Object* KeyAt(int v) const { return v < table->Count() ? table->SlotAt(v) : nullptr; }
    // The objects of one 512-byte stretch of memory (objects made one after
    // the other usually lie side by side) share one 16-slot group of the
    // table, so a stream of many objects touches few cache lines; Fibonacci
    // hashing (the top bits of the product) scatters the groups.
    std::size_t Slot(const Object* key) const {
        auto a = std::uint64_t(reinterpret_cast<std::uintptr_t>(key));
        // a >> 9 numbers the 512-byte stretch, and the top bits of its product pick the group. (a
        // >> 5) & 15 then picks one of the 16 slots by the 32-byte block within the stretch. The
        // mask keeps the sum inside the array.
        std::uint64_t group = ((a >> 9) * 0x9E3779B97F4A7C15ull) >> shift;
        return std::size_t(group + ((a >> 5) & 15)) & mask;
    }
    // Rebuilt from the table in index order (the table is read straight
    // through, and each object keeps its lowest index); forgotten and
    // replaced objects drop out.
    void Resize(std::size_t capacity) {
        ZeroFilledFree(entries);
        entries = static_cast<int*>(ZeroFilledAlloc(capacity * sizeof *entries));
        for (std::size_t i = 0; i < capacity; i++) entries[i] = -1;
        mask = capacity - 1;
        shift = 64;
        // shift is 64 minus log2 of the capacity: for 64 entries the loop runs at 64, 32, 16, 8, 4
        // and 2, leaving 58, so the product's top 6 bits give a group. The mask also needs the
        // capacity to be a power of two.
        for (std::size_t c = capacity; c > 1; c >>= 1) shift--;
        used = 0;
        for (int v = 0; v < table->Count(); v++) {
            const Object* key = table->SlotAt(v);
            // The table is read upward and a key already found is skipped, so an object entered
            // under several indexes keeps its lowest one. Empty and forgotten slots are left out.
            if (key && key != StreamBase::Forgotten() && Find(key) < 0) Put(key, v);
        }
    }
    ET_ObjArray* table;
    int* entries = nullptr;
    std::size_t mask = 0;
    int shift = 64;
    std::size_t used = 0;
};

// ---- StreamBase ----------------------------------------------------------------

StreamBase::StreamBase(StreamBuf* buffer, bool owns, bool indexed)
    : indexed(indexed), ownsBuffer(owns ? 1 : 0), buf(buffer) {}

// Only a stream that has built its table sits on the list of streams with tables, so only such a
// stream unlinks itself. The buffer is flushed and closed in every case, but deleted only when the
// stream owns it.
StreamBase::~StreamBase() {
    if (table) {
        if (prevWithTable) prevWithTable->nextWithTable = nextWithTable;
        else gWithTable = nextWithTable;
        if (nextWithTable) nextWithTable->prevWithTable = prevWithTable;
        delete table;
        delete index;
        table = nullptr;
        index = nullptr;
    }
    if (buf) {
        buf->FlushClose();
        if (ownsBuffer) delete buf;
    }
    buf = nullptr;
}

// The table is made on first use. The stream then goes to the head of the list ForgetObject walks.
// Only streams built as indexed get an ObjectIndex: output streams are, input streams are not.
ET_ObjArray* StreamBase::ObjectTable() {
    if (table == nullptr) {
        table = new ET_ObjArray(10, 0);
        if (indexed) index = new ObjectIndex(table);
        nextWithTable = gWithTable;
        if (gWithTable) gWithTable->prevWithTable = this;
        gWithTable = this;
    }
    return table;
}

// With an index the answer is the object's lowest index. Without one it is the first slot holding
// it, found by a linear scan.
int StreamBase::TableIndexOf(const Object* object) const {
    if (index) return index->Find(object);
    return TableIndexFrom(object, 0);
}

// The index knows only the lowest index, so an object lying both below from and at or after it is
// reported as absent. The linear scan stops at entries, one past the highest slot ever filled.
int StreamBase::TableIndexFrom(const Object* object, int from) const {
    if (index) {
        int i = index->Find(object);
        return i >= from ? i : -1;
    }
    if (table == nullptr || object == nullptr) return -1;
    int last = entries < table->Count() ? entries : table->Count();
    for (int i = from < 0 ? 0 : from; i < last; i++)
        if (table->SlotAt(i) == object) return i;
    return -1;
}

int StreamBase::TableIndexOfOrAdd(Object* object) {
    // A reader enters the objects it makes, each once: it looks nothing up.
    int i = index ? index->Find(object) : -1;
    return i >= 0 ? i : TableAdd(object);
}

// firstFree only moves forward and skips slots that TablePut has already filled further on. A
// forgotten slot still holds the reserved value, so it is not handed out again.
int StreamBase::TableAdd(Object* object) {
    ET_ObjArray* t = ObjectTable();
    int i;
    while (firstFree < t->Count() && t->SlotAt(firstFree) != nullptr) firstFree++;
    i = firstFree++;
    t->AtPutAndExpand(i, object);
    if (index) index->Put(object, i);
    filled++;
    if (entries < i + 1) entries = i + 1;
    return i;
}

// An index read from input is accepted only up to kIndexSlack beyond the number of filled slots,
// or up to the buffer's position. This bounds how far one number can make the table grow.
bool StreamBase::IndexInReach(int i) const {
    return i >= 0 && (i <= filled + kIndexSlack || (buf && i <= buf->Tell()));
}

// filled grows only when an empty slot gets an object. When the object is already known under
// another index, repeatedEntries is set, and the index moves only when the new index is lower.
// This keeps the lowest-index rule Resize also follows.
bool StreamBase::TablePut(int i, Object* object) {
    if (!IndexInReach(i)) return false;
    ET_ObjArray* t = ObjectTable();
    Object* old = i < t->Count() ? t->SlotAt(i) : nullptr;
    if (!old && object) filled++;
    t->AtPutAndExpand(i, object);
    if (!index) return true;
    // An entry of the replaced object no longer matches it.
    if (object) {
        int known = index->Find(object);
        if (known >= 0 && known != i) repeatedEntries = true;
        if (known < 0 || known > i) index->Put(object, i);
    }
    if (entries < i + 1) entries = i + 1;
    return true;
}

// A forgotten slot reports present, with the reserved value as the object.
Object* StreamBase::TableAt(int i, bool* present) {
    *present = false;
    if (table == nullptr || i < 0 || i >= table->Count()) return nullptr;
    Object* o = table->SlotAt(i);
    *present = o != nullptr;
    return o;
}

// The table, seen as an object, is never entered into itself. Without an index, TableIndexOf finds
// only the first slot, so the full sweep is what clears the later ones.
void StreamBase::TableForget(Object* object) {
    if (table == nullptr || object == table) return;
    int i = TableIndexOf(object);
    if (i < 0) return;
    // The index entry matches nothing once the slot holds the reserved value.
    table->AtPut(i, Forgotten());
    // Malformed input can enter one object under several indexes: every
    // entry goes.
    if (repeatedEntries || !index)
        for (int i = 0; i < table->Count(); i++)
            if (table->SlotAt(i) == object) table->AtPut(i, Forgotten());
}

// The single-slot shortcut is used only when neither an index nor repeated entries can leave the
// object elsewhere in the table.
void StreamBase::TableForgetAt(int i, Object* object) {
    if (index || repeatedEntries) {
        TableForget(object);
        return;
    }
    if (table && i >= 0 && i < table->Count() && table->SlotAt(i) == object) table->AtPut(i, Forgotten());
}

// Every stream that has built a table drops the object, so later lookups in any of them no longer
// find it.
void ForgetObject(Object* object) {
    for (StreamBase* s = gWithTable; s; s = s->nextWithTable) s->TableForget(object);
}

// ---- filters -------------------------------------------------------------------

void PushFilter(StreamBase& stream, StreamBuf* filter) {
    // The filter becomes the stream's buffer and passes on to the old one, so everything written
    // or read goes through it first. A null filter changes nothing.
    if (filter == nullptr) return;
    filter->SetNext(stream.Buffer());
    stream.SetBuffer(filter);
}

// A buffer with no next is not a pushed filter, and nothing is popped. A filter still holding
// unread input is dropped without the flush and close that finish an output filter.
void PopFilter(StreamBase& stream) {
    StreamBuf* filter = stream.Buffer();
    if (filter == nullptr || filter->Next() == nullptr) return;
    bool failed = false;
    if (!filter->HoldsUnread()) {
        failed = filter->Overflow(EOF) == EOF;
        filter->Close();
        if (auto* f = dynamic_cast<FilterBuf*>(filter)) failed = failed || f->Failed();
    }
    stream.SetBuffer(filter->Next());
    delete filter;
    // A reader starts over after the filtered value; a writer keeps its
    // failure, so that nobody takes a failed write for a complete one.
    if (dynamic_cast<IStream*>(&stream)) stream.ClearState(0);
    else if (failed) stream.SetState(cStreamBad);
}

// ---- OStream -------------------------------------------------------------------

OStream::OStream(StreamBuf* buffer, bool owns) : StreamBase(buffer, owns, true) {}

OStream::OStream(int fd) : StreamBase(new FileBuf(fd), true, true) {}

OStream::OStream(int fd, char* memory, int size) : StreamBase(new FileBuf(fd, memory, size), true, true) {}

OStream::OStream(int size, char* memory) : StreamBase(new StreamBuf(size, memory, 0, false), true, true) {}

OStream::OStream(const char* path) : StreamBase(new FileBuf(path, FileBuf::eCreate), true, true) {
    // A file that does not open sets cStreamFail, and every later Put and Write then does nothing.
    if (!static_cast<FileBuf*>(Buffer())->IsOpen()) SetState(cStreamFail);
}

// The flush runs before StreamBase's destructor closes the buffer.
OStream::~OStream() { Flush(); }

// vsnprintf returns the full length. The "%g" and pointer forms used here fit in 64 bytes, and a
// negative result makes Write do nothing.
void OStream::PutNumber(const char* fmt, ...) {
    char text[64];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    Write(text, n);
}

// Twelve bytes hold the ten digits of 4294967295 and a sign. Digits are written from the end
// backwards: 305 gives '5', then '0', then '3'. The do-while writes "0" for zero.
void OStream::PutDecimal(bool negative, std::uint32_t magnitude) {
    char text[12];
    char* p = text + sizeof text;
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (negative) *--p = '-';
    Write(p, long(text + sizeof text - p));
}

OStream& OStream::Put(int code, long value) {
    if (State() != 0) return *this;
    switch (code) {
    case cTypeChar:
    case cTypeUChar:
        if (Buffer()->Store((unsigned char)value) == EOF) SetState(cStreamFail);
        break;
    case cTypeShort:
    case cTypeInt:
    case cTypeLong: {
        // "%d" of the 16- or 32-bit value.
        std::int32_t v = code == cTypeShort ? std::int32_t(short(value)) : std::int32_t(value);
        PutDecimal(v < 0, v < 0 ? 0u - std::uint32_t(v) : std::uint32_t(v));
        break;
    }
    case cTypeUShort: PutDecimal(false, (unsigned short)value); break;
    case cTypeUInt:
    case cTypeULong: PutDecimal(false, std::uint32_t(value)); break;
    default:
        // The codes of texts, streams and pointers take an address.
        return Put(code, reinterpret_cast<const void*>(value));
    }
    return *this;
}

OStream& OStream::Put(int code, const void* value) {
    if (State() != 0) return *this;
    switch (code) {
    case cTypeFloat:
    case cTypeDouble:
        // Both codes read a double: operator<< for float widens its value before passing its
        // address.
        if (value) PutNumber("%g", *static_cast<const double*>(value));
        break;
    case cTypeText:
    case cTypeUText:
        if (value) Write(value, long(std::strlen(static_cast<const char*>(value))));
        break;
    case cTypeStream:
    case cTypeStreamRest: {
        auto* other = static_cast<StreamBase*>(const_cast<void*>(value));
        if (other == nullptr || other == this || other->Buffer() == nullptr) break;
        const char* bytes;
        long n;
        // The other stream's remaining bytes come in chunks of up to 4096. A short write stops the
        // copy and leaves this stream bad.
        while ((n = other->Buffer()->DirectFill(&bytes, 4096)) > 0)
            if (Write(bytes, n) != n) break;
        break;
    }
    case cTypeOStream: {
        auto* other = static_cast<OStream*>(const_cast<void*>(value));
        if (other == nullptr || other == this || other->Buffer() == nullptr) break;
        StreamBuf* b = other->Buffer();
        // Only what the other stream's buffer holds between Start and Used is copied.
        Write(b->Start(), b->Used());
        other->ClearState(0);
        break;
    }
    case cTypePointer:
        PutNumber("0x%08lx", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(value)));
        break;
    default:
        // Integer codes handed over as a pointer go back to the long overload. Any other code
        // writes nothing.
        if (code >= cTypeChar && code <= cTypeULong) return Put(code, long(reinterpret_cast<std::intptr_t>(value)));
        break;
    }
    return *this;
}

// A partial write marks the stream bad and returns the count that went out. Once any state is set,
// every later write is a no-op.
long OStream::Write(const void* bytes, long n) {
    if (n <= 0 || State() != 0 || bytes == nullptr) return 0;
    long k = Buffer()->PutSome(static_cast<const char*>(bytes), n);
    if (k != n) SetState(cStreamBad);
    return k;
}

OStream& OStream::Form(const char* fmt, ...) {
    if (State() != 0) return *this;
    char text[4096];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (n < 0) {
        SetState(cStreamBad);
        return *this;
    }
    // vsnprintf reports the untruncated length, so output longer than 4095 bytes is cut to what
    // the buffer holds.
    if (n > int(sizeof text) - 1) n = int(sizeof text) - 1;
    Write(text, n);
    return *this;
}

OStream& OStream::Flush() {
    if (Buffer() && Buffer()->Overflow(EOF) == EOF) SetState(cStreamBad);
    return *this;
}

OStream& OStream::PutBigEndian(int n, long value) {
    if (n > 8) n = 8;
    // The highest byte comes first: n = 2 with 0x1234 stores 0x12, then 0x34. n of zero or less
    // stores nothing, and Store's result is not checked.
    for (int i = n - 1; i >= 0; i--) Buffer()->Store(int((unsigned long)value >> (8 * i)) & 255);
    return *this;
}

OStream& OStream::Seek(long position, bool relative) {
    // A zero relative move skips the flush. Otherwise buffered bytes are flushed first, so they
    // land at the old position.
    if (relative && position == 0) return *this;
    Flush();
    Buffer()->SetPosition(position, relative);
    return *this;
}

long OStream::Tell() const { return Buffer()->Tell(); }

OStream& OStream::PutString(const char* text, int length) {
    if (State() != 0) return *this;
    if (text == nullptr) {
        Write("-1 ", 3);
        return *this;
    }
    // The default length counts the terminating zero, so "ab" is written as 3 followed by a quote
    // and three encoded bytes. GetString reads this form back through StringLiteralDecoder.
    if (length < 0) length = int(std::strlen(text)) + 1;
    Put(cTypeInt, length);
    Write(" \"", 2);
    PushFilter(*this, new StringLiteralEncoder);
    Write(text, length);
    PopFilter(*this);
    return *this;
}

OStream& OStream::PutBytes(const void* bytes, int length) {
    if (State() != 0) return *this;
    if (bytes == nullptr) {
        Write("-1 ", 3);
        return *this;
    }
    // Same form as PutString, but with '<' and hex digits closed by ">", which GetString's
    // HexDecoder(">") expects.
    if (length < 0) length = int(std::strlen(static_cast<const char*>(bytes))) + 1;
    Put(cTypeInt, length);
    Write(" <", 2);
    PushFilter(*this, new HexEncoder(">"));
    Write(bytes, length);
    PopFilter(*this);
    return *this;
}

// ---- IStream -------------------------------------------------------------------

IStream::IStream(StreamBuf* buffer, OStream* tie, bool owns) : StreamBase(buffer, owns, false), tie(tie) {}

// Input streams build no ObjectIndex, so TableIndexOfOrAdd always adds, and TableIndexOf scans.
IStream::IStream(int size, char* memory) : StreamBase(new StreamBuf(size, memory, size, false), true, false) {}

IStream::IStream(int fd, OStream* tie) : StreamBase(new FileBuf(fd), true, false), tie(tie) {}

IStream::IStream(const char* path) : StreamBase(new FileBuf(path, FileBuf::eRead), true, false) {
    if (!static_cast<FileBuf*>(Buffer())->IsOpen()) SetState(cStreamFail);
}

IStream::IStream(const char* path, int mode, int size) : StreamBase(new FileBuf(path, mode, size), true, false) {
    if (!static_cast<FileBuf*>(Buffer())->IsOpen()) SetState(cStreamFail);
}

IStream::~IStream() = default;

// The tied output is flushed before every read. Any state already set, end of input included,
// turns into cStreamFail, and the read is refused.
bool IStream::Ready() {
    if (tie) tie->Flush();
    if (State() != 0) {
        SetState(cStreamFail);
        return false;
    }
    return true;
}

IStream& IStream::SkipWhite() {
    if (!Ready()) return *this;
    StreamBuf* b = Buffer();
    for (;;) {
        const char* p = b->ReadPos();
        const char* e = b->ReadEnd();
        while (p < e && IsWhite((unsigned char)*p)) p++;
        b->SetReadPos(p);
        if (p < e) return *this;
        if (b->Underflow() == EOF) break;
    }
    SetState(cStreamEnd);
    return *this;
}

bool IStream::GetNumber(bool wide, std::uint64_t* magnitude, bool* negative) {
    StreamBuf* b = Buffer();
    int c = b->Peek();
    *negative = false;
    // A sign is consumed even when no digit follows, and the read then fails.
    if (c == '+' || c == '-') {
        *negative = c == '-';
        c = b->Advance();
    }
    if (!IsDigit(c)) {
        SetState(cStreamFail);
        return false;
    }
    // Unsigned arithmetic: a long digit string wraps instead of overflowing.
    std::uint64_t v = 0;
    for (;;) {
        const char* p = b->ReadPos();
        const char* e = b->ReadEnd();
        while (p < e && IsDigit((unsigned char)*p)) {
            v = v * 10 + std::uint64_t(*p++ - '0');
            // A narrow read keeps the value modulo 2^32: "4294967297" gives 1. The first non-digit
            // is left unread.
            if (!wide) v &= 0xFFFFFFFFu;
        }
        b->SetReadPos(p);
        if (p < e || b->Underflow() == EOF) break;
    }
    *magnitude = v;
    return true;
}

bool IStream::GetAddress(std::uintptr_t* address) {
    SkipWhite();
    if (State() != 0) {
        SetState(cStreamFail);
        return false;
    }
    std::uint64_t v;
    bool negative;
    // A negative address is refused.
    if (!GetNumber(true, &v, &negative) || negative) {
        SetState(cStreamFail);
        return false;
    }
    *address = std::uintptr_t(v);
    return true;
}

IStream& IStream::Get(int code, void* value, std::size_t size) {
    SkipWhite();
    // Every typed read skips white space first. End of input there makes the read fail.
    if (State() != 0) {
        SetState(cStreamFail);
        return *this;
    }
    StreamBuf* b = Buffer();
    int c = b->Peek();
    if (c == EOF) {
        SetState(cStreamFail);
        return *this;
    }
    switch (code) {
    case cTypeChar:
    case cTypeUChar:
        *static_cast<char*>(value) = char(c);
        b->Take();
        break;
    case cTypeShort:
    case cTypeUShort:
    case cTypeInt:
    case cTypeUInt:
    case cTypeLong:
    case cTypeULong: {
        std::uint64_t m;
        bool negative;
        if (!GetNumber(false, &m, &negative)) break;
        std::uint32_t v = std::uint32_t(m);
        // Negation is done on the 32-bit pattern before narrowing, so "-1" read as cTypeUInt gives
        // 4294967295, and "70000" read as a short gives 4464. Long and unsigned long receive only
        // 32 bits.
        if (negative) v = 0u - v;
        switch (code) {
        case cTypeShort: *static_cast<short*>(value) = short(v); break;
        case cTypeUShort: *static_cast<unsigned short*>(value) = (unsigned short)v; break;
        case cTypeInt: *static_cast<int*>(value) = int(std::int32_t(v)); break;
        case cTypeUInt: *static_cast<unsigned*>(value) = v; break;
        case cTypeLong: *static_cast<long*>(value) = long(std::int32_t(v)); break;
        default: *static_cast<unsigned long*>(value) = v; break;
        }
        break;
    }
    case cTypeFloat:
    case cTypeDouble: {
        char text[256];
        int n = 0;
        // The number is gathered into text and then handed to strtod: "-.5e3" keeps all six
        // characters and gives -500. At least one mantissa digit is needed, and more than 255
        // characters fail instead of being cut.
        bool digits = false, overlong = false;
        auto keep = [&](int ch) {
            if (n < int(sizeof text) - 1) text[n++] = char(ch);
            else overlong = true;
            return b->Advance();
        };
        if (c == '+' || c == '-') c = keep(c);
        while (IsDigit(c)) c = keep(c), digits = true;
        if (c == '.') {
            c = keep(c);
            while (IsDigit(c)) c = keep(c), digits = true;
        }
        if (digits && (c == 'e' || c == 'E')) {
            c = keep(c);
            if (c == EOF) {
                SetState(cStreamFail);
                break;
            }
            if (c == '+' || c == '-') c = keep(c);
            while (IsDigit(c)) c = keep(c);
        }
        if (!digits || overlong) {
            SetState(cStreamFail);
            break;
        }
        text[n] = '\0';
        double d = std::strtod(text, nullptr);
        if (code == cTypeFloat) *static_cast<float*>(value) = float(d);
        else *static_cast<double*>(value) = d;
        break;
    }
    case cTypeText:
    case cTypeUText: {
        char* out = static_cast<char*>(value);
        if (out == nullptr || size == 0) {
            SetState(cStreamFail);
            break;
        }
        std::size_t n = 0;
        while (c != EOF && !IsWhite(c)) {
            // size counts the terminating zero, so at most size - 1 characters are stored.
            if (n + 1 >= size) {
                // The word does not fit: fail, never write past the buffer.
                out[n] = '\0';
                SetState(cStreamFail);
                return *this;
            }
            out[n++] = char(c);
            c = b->Advance();
        }
        out[n] = '\0';
        break;
    }
    case cTypeStream: {
        auto* other = static_cast<StreamBase*>(value);
        if (other == nullptr || other == this || other->Buffer() == nullptr) break;
        const char* bytes;
        long n;
        // The rest of this input is copied into the other stream's buffer in chunks of up to 4096,
        // stopping at the first short write.
        while ((n = b->DirectFill(&bytes, 4096)) > 0)
            if (other->Buffer()->PutBytes(bytes, n) != n) break;
        break;
    }
    default:
        break;
    }
    return *this;
}

IStream& IStream::GetChar(char& c) {
    // Unlike operator>> for char, which goes through Get, white space is not skipped here.
    if (!Ready()) return *this;
    int ch = Buffer()->Take();
    if (ch == EOF) SetState(cStreamBad);
    else c = char(ch);
    return *this;
}

IStream& IStream::Peek(char& c) {
    if (!Ready()) return *this;
    int ch = Buffer()->Peek();
    if (ch == EOF) SetState(cStreamBad);
    else c = char(ch);
    return *this;
}

long IStream::Read(void* buffer, long n) {
    if (!Ready()) return 0;
    if (n <= 0 || buffer == nullptr) {
        SetState(cStreamFail);
        return 0;
    }
    long k = Buffer()->GetBytes(static_cast<char*>(buffer), n);
    // A short read keeps what arrived and marks the stream bad.
    if (k < n) SetState(cStreamBad);
    return k;
}

long IStream::GetDirect(const char** bytes, long n) {
    *bytes = nullptr;
    if (!Ready()) return 0;
    long k = Buffer()->DirectFill(bytes, n);
    if (k < n) SetState(cStreamBad);
    return k > 0 ? k : 0;
}

IStream& IStream::GetLine(char* buffer, int length, char delimiter) {
    // Leading white space is skipped. The delimiter stops the read and stays unread. Reaching the
    // end sets cStreamEnd, though the text read so far is kept.
    SkipWhite();
    if (State() != 0) {
        SetState(cStreamBad);
        return *this;
    }
    if (buffer == nullptr || length <= 0) {
        SetState(cStreamFail);
        return *this;
    }
    StreamBuf* b = Buffer();
    int n = 0, c;
    while (n < length - 1 && (c = b->Peek()) != EOF && c != (unsigned char)delimiter) {
        buffer[n++] = char(c);
        b->Take();
    }
    buffer[n] = '\0';
    if (b->Peek() == EOF) SetState(cStreamEnd);
    return *this;
}

int IStream::GetByte() {
    if (!Ready()) return -1;
    int c = Buffer()->Take();
    if (c == EOF) SetState(cStreamBad);
    return c;
}

// On failure GetByte's -1 becomes 255, so the caller has to check the state.
unsigned IStream::GetUByte() { return unsigned(GetByte()) & 255u; }

// Bytes come highest first: 0x01 0x02 give 258. Four bytes with the top bit set give a negative
// int, and a missing byte makes the result 0.
int IStream::GetBigEndian(int n) {
    if (n < 1 || n > 4) {
        SetState(cStreamFail);
        return 0;
    }
    unsigned v = 0;
    for (int i = 0; i < n; i++) {
        int c = GetByte();
        if (c < 0) return 0;
        v = v << 8 | unsigned(c);
    }
    return int(v);
}

int IStream::ReadHexByte() {
    int v = 0, digits = 0;
    while (digits < 2 && State() == 0) {
        int c = GetByte();
        if (c < 0) break;
        int d = CharIs(c, eCharHexDigit) ? CharDigitValue(c) : -1;
        // Bytes that are not hex digits are skipped, so "a 3" reads as 0xa3, which is 163.
        if (d < 0) continue;
        v = v * 16 + d;
        digits++;
    }
    return v;
}

IStream& IStream::PutBack(char) {
    // The character is ignored: the buffer steps back over the byte it last gave out.
    Buffer()->PutBack();
    return *this;
}

IStream& IStream::Seek(long position, int whence) {
    // whence follows the usual 0 (absolute), 1 (relative) and 2 (from end). A zero relative move
    // changes nothing.
    if (whence == 2) Buffer()->SeekEnd(position, 2);
    else if (!(whence == 1 && position == 0)) Buffer()->SetPosition(position, whence == 1);
    return *this;
}

long IStream::Tell() const { return Buffer()->Tell(); }

OStream* IStream::Tie(OStream* t) {
    OStream* old = tie;
    tie = t;
    return old;
}

IStream& IStream::GetString(char** text, int* length) {
    if (text) *text = nullptr;
    if (length) *length = 0;
    char first = 0;
    // The first non-white byte is read and put back only to choose the form: a digit or '-' means
    // a length follows, anything else means a bare word.
    Get(cTypeChar, &first);
    if (State() != 0) return *this;
    PutBack(first);
    char* block = nullptr;
    int n = 0;
    if (IsDigit((unsigned char)first) || first == '-') {
        int len = 0;
        Get(cTypeInt, &len);
        if (State() != 0) return *this;
        // A length of -1, as written for a null text, returns with no text and length 0.
        if (len == 0) {
            // An empty text written with its length: take its "" along.
            StreamBuf* b = Buffer();
            while (IsWhite(b->Peek())) b->Take();
            if (b->Peek() == '"') {
                b->Take();
                if (b->Peek() == '"') b->Take();
                else b->PutBack();
            }
        }
        if (len <= 0) return *this;
        char delimiter = 0;
        Get(cTypeUChar, &delimiter);
        if (State() != 0) return *this;
        StreamBuf* filter = nullptr;
        if (delimiter == '"') filter = new StringLiteralDecoder;
        else if (delimiter == '<') filter = new HexDecoder(">");
        else if (delimiter != '[') {
            SetState(cStreamFail);
            return *this;
        }
        if (filter) PushFilter(*this, filter);
        // The block grows as the bytes arrive: a length from the stream
        // allocates nothing on its own.
        long capacity = len < 4096 ? len : 4096;
        block = static_cast<char*>(ZeroFilledAlloc(std::size_t(capacity) + 1));
        long got = 0;
        while (got < len) {
            if (got == capacity) {
                long grown = capacity * 2 < len ? capacity * 2 : len;
                block = static_cast<char*>(ZeroFilledRealloc(block, std::size_t(grown) + 1));
                capacity = grown;
            }
            long k = Buffer()->GetBytes(block + got, capacity - got);
            if (k <= 0) break;
            got += k;
        }
        block[got] = '\0';
        if (filter) PopFilter(*this);
        // A short text is freed, and the caller gets none.
        if (got < len) {
            ZeroFilledFree(block);
            SetState(cStreamBad);
            return *this;
        }
        n = len;
    } else {
        // A bare word is limited to 1002 characters; a longer one fails in Get.
        char word[1003];
        Get(cTypeText, word, sizeof word);
        if (State() != 0) return *this;
        n = int(std::strlen(word));
        block = static_cast<char*>(ZeroFilledAlloc(std::size_t(n) + 1));
        std::memcpy(block, word, std::size_t(n));
    }
    if (text) *text = block;
    else ZeroFilledFree(block);
    if (length) *length = n;
    return *this;
}

// ---- process-wide streams ------------------------------------------------------

OStream& StdOut() {
    static OStream out(1);
    return out;
}

OStream& StdErr() {
    static OStream err(2);
    return err;
}

IStream& StdIn() {
    // The input reads through descriptor 0, tied to the standard output so that output is flushed
    // before each read.
    static IStream in(0, &StdOut());
    return in;
}

namespace {
// Built by this file's static initialiser, like the rest of the library's
// static objects.
struct StandardStreams {
    // Calling each accessor builds all three streams during static initialisation, not on their
    // first use.
    StandardStreams() {
        StdOut();
        StdErr();
        StdIn();
    }
} gStandardStreams;
}  // namespace

// ---- operators -----------------------------------------------------------------

OStream& operator<<(OStream& os, char c) { return os.Put(cTypeChar, long(c)); }
OStream& operator<<(OStream& os, unsigned char c) { return os.Put(cTypeUChar, long(c)); }
OStream& operator<<(OStream& os, short v) { return os.Put(cTypeShort, long(v)); }
OStream& operator<<(OStream& os, unsigned short v) { return os.Put(cTypeUShort, long(v)); }
OStream& operator<<(OStream& os, int v) { return os.Put(cTypeInt, long(v)); }
OStream& operator<<(OStream& os, unsigned v) { return os.Put(cTypeUInt, long(v)); }
OStream& operator<<(OStream& os, long v) { return os.Put(cTypeLong, v); }
OStream& operator<<(OStream& os, unsigned long v) { return os.Put(cTypeULong, long(v)); }
// A bool goes out as 0 or 1. operator>> for bool reads it back into an unsigned first.
OStream& operator<<(OStream& os, bool v) { return os.Put(cTypeUInt, long(v ? 1 : 0)); }
OStream& operator<<(OStream& os, float v) {
    double d = v;
    return os.Put(cTypeFloat, &d);
}
OStream& operator<<(OStream& os, double v) { return os.Put(cTypeDouble, &v); }
OStream& operator<<(OStream& os, const char* text) { return os.Put(cTypeText, static_cast<const void*>(text)); }
OStream& operator<<(OStream& os, const unsigned char* text) {
    return os.Put(cTypeUText, static_cast<const void*>(text));
}
OStream& operator<<(OStream& os, IStream& other) { return os.Put(cTypeStreamRest, static_cast<const void*>(&other)); }
OStream& operator<<(OStream& os, OStream& other) { return os.Put(cTypeOStream, static_cast<const void*>(&other)); }
// A pointer is written through StorePtr, while an object reference is written by its own PrintOn.
OStream& operator<<(OStream& os, Object* object) { return StorePtr(object, os); }
OStream& operator<<(OStream& os, Object& object) { return object.PrintOn(os); }

IStream& operator>>(IStream& is, char& c) { return is.Get(cTypeChar, &c); }
IStream& operator>>(IStream& is, unsigned char& c) { return is.Get(cTypeUChar, &c); }
IStream& operator>>(IStream& is, short& v) { return is.Get(cTypeShort, &v); }
IStream& operator>>(IStream& is, unsigned short& v) { return is.Get(cTypeUShort, &v); }
IStream& operator>>(IStream& is, int& v) { return is.Get(cTypeInt, &v); }
IStream& operator>>(IStream& is, unsigned& v) { return is.Get(cTypeUInt, &v); }
IStream& operator>>(IStream& is, long& v) { return is.Get(cTypeLong, &v); }
IStream& operator>>(IStream& is, unsigned long& v) { return is.Get(cTypeULong, &v); }
IStream& operator>>(IStream& is, bool& v) {
    unsigned u = 0;
    is.Get(cTypeUInt, &u);
    // The value is also taken when the number ran to the end of input, so a bool that is the last
    // item still reads.
    if (is.Good() || is.State() == cStreamEnd) v = u != 0;
    return is;
}
IStream& operator>>(IStream& is, float& v) { return is.Get(cTypeFloat, &v); }
IStream& operator>>(IStream& is, double& v) { return is.Get(cTypeDouble, &v); }
IStream& operator>>(IStream& is, OStream& other) { return is.Get(cTypeStream, &other); }
// Reading into an existing object is left to its ReadFrom.
IStream& operator>>(IStream& is, Object& object) { return object.ReadFrom(is); }

// The interned string table: one string object per text.
#include "SimplePotStringTable.h"

#include <cstdio>
#include <cstring>

#include "MathUtils.h"
#include "SimplePotImpl.h"

namespace {

// Created on the first call to Instance and never released here, so every caller shares one table
// for the life of the process.
SimplePotStringTable* gTable = nullptr;

// Equal when the stored string has the length and its first length
// characters agree with the text (the comparison stops at a NUL).
bool SameText(SimplePotStringImpl* s, const char* text, int length) {
    return s->Length() == length && std::strncmp(s->Text(), text, size_t(length)) == 0;
}

}  // namespace

// A negative length means the text runs to its NUL. Each byte is mixed in by multiplying by
// 1000003 and XOR-ing. The length is XOR-ed in at the end, so texts whose bytes mix to the same
// value but differ in length still differ. The empty text hashes to 0.
uint32_t HashText(const char* text, int length) {
    if (length < 0)
        length = int(std::strlen(text));
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    // The first byte only when there is one: a text cut from a larger buffer
    // hashes by its own bytes, so an empty one is always the same string.
    uint32_t h = length > 0 ? uint32_t(p[0]) << 7 : 0;
    for (int i = 0; i < length; i++)
        h = (h * 1000003u) ^ p[i];
    return h ^ uint32_t(length);
}

SimplePotStringTable* SimplePotStringTable::Instance() {
    if (gTable == nullptr)
        gTable = new SimplePotStringTable(2000);
    return gTable;
}

// The slot array holds capacity entries, all zeroed by the trailing (), so an unused slot reads as
// nullptr.
SimplePotStringTable::SimplePotStringTable(int size) : capacity(NextPrime(size)) {
    slots = new SimplePotStringImpl*[size_t(capacity)]();
}

// Linear probing: the search starts at hash mod capacity, steps one slot at a time and wraps at
// the end. It returns the first slot that is empty or holds the same text. InsertAt keeps the
// table below two thirds full, so a probe reaches an empty slot before it has tried every slot.
// The finds and collisions counters feed DumpStatistics.
int SimplePotStringTable::FindSlot(const char* text, int length) {
    finds++;
    uint32_t start = HashText(text, length) % uint32_t(capacity);
    int position = int(start);
    for (int probes = 0; probes < capacity; probes++) {
        SimplePotStringImpl* s = slots[position];
        if (s == nullptr || SameText(s, text, length))
            return position;
        collisions++;
        if (++position == capacity)
            position = 0;
    }
    return 0;
}

// A null text is treated as the empty text. A text already present is returned as the same object,
// so equal texts share one string. Otherwise a new string is built for the empty slot FindSlot
// chose, with length passed to its operator new.
SimplePotStringImpl* SimplePotStringTable::Intern(const char* text, int length) {
    if (text == nullptr) {
        text = "";
        length = 0;
    }
    if (length < 0)
        length = int(std::strlen(text));
    int position = FindSlot(text, length);
    if (SimplePotStringImpl* found = slots[position])
        return found;
    return InsertAt(position, new (length) SimplePotStringImpl(text, length));
}

// Like Intern but never inserts: the answer is nullptr when the text is absent, because FindSlot
// then stops on an empty slot.
SimplePotStringImpl* SimplePotStringTable::LookupText(const char* text, int length) {
    if (text == nullptr) {
        text = "";
        length = 0;
    }
    if (length < 0)
        length = int(std::strlen(text));
    return slots[FindSlot(text, length)];
}

// An occupied slot is kept as it is, so inserting a text twice adds nothing. Growth starts once
// count reaches two thirds of capacity. With capacity 2003, that happens at the 1335th string.
SimplePotStringImpl* SimplePotStringTable::InsertAt(int position, SimplePotStringImpl* string) {
    if (slots[position] == nullptr) {
        slots[position] = string;
        count++;
    }
    SimplePotStringImpl* result = slots[position];
    if (count >= (2 * capacity) / 3) {
        // The new string has no holder yet: a reference keeps it out of the purge.
        result->pot_Ref();
        Rehash();
        result->pot_Unref();
    }
    return result;
}

// Every string no one references is deleted first. The table is then sized for what is left at
// NextPrime(3 * count), about one third full. For example, 1335 strings with 300 unreferenced
// leave 1035, and the new capacity is NextPrime(3105). Survivors are reinserted by the same
// probing; their texts are already distinct, so no text comparison is needed.
void SimplePotStringTable::Rehash() {
    for (int i = 0; i < capacity; i++) {
        SimplePotStringImpl* s = slots[i];
        if (s && s->pot_RefCnt() == 0) {
            delete s;
            slots[i] = nullptr;
            count--;
        }
    }
    int newCapacity = NextPrime(3 * count);
    SimplePotStringImpl** old = slots;
    int oldCapacity = capacity;
    slots = new SimplePotStringImpl*[size_t(newCapacity)]();
    capacity = newCapacity;
    for (int i = 0; i < oldCapacity; i++) {
        SimplePotStringImpl* s = old[i];
        if (s == nullptr)
            continue;
        int position = int(HashText(s->Text(), s->Length()) % uint32_t(capacity));
        while (slots[position] != nullptr && slots[position] != s)
            if (++position == capacity)
                position = 0;
        slots[position] = s;
    }
    delete[] old;
}

// Writes the table's counters and ratios to stderr.
void SimplePotStringTable::DumpStatistics() const {
    std::fprintf(stderr, "\n*** Dynamic Pointer Array:\n");
    std::fprintf(stderr, "number of strings:    %8d\n", count);
    std::fprintf(stderr, "used storage:         %8d ptrs\n", capacity);
    std::fprintf(stderr, "used up to:           %8d %%\n", count * 100 / capacity);
    std::fprintf(stderr, "collisions per find:  %11.2f\n", double(collisions) / double(finds));
    std::fprintf(stderr, "find:                 %8d\n", finds);
    std::fprintf(stderr, "cachehits:            %8d\n", cachehits);
    std::fprintf(stderr, "fixed:                %8d\n", fixes);
    std::fprintf(stderr, "moves per fix:        %11.2f\n", double(moves) / double(fixes));
}

#pragma once

#include <cstdint>

class SimplePotStringImpl;

// The process-wide table that makes string values unique per text, so that
// string equality and slot lookup compare identities. Open addressing with
// linear probing; the table holds plain pointers. A string whose count falls
// to 0 stays (and is handed out again) until the next growth purges it, so
// no code may keep an unreferenced string across another Intern.
class SimplePotStringTable {
public:
    // The table, made with a requested size of 2000 on first use.
    static SimplePotStringTable* Instance();

    // The unique string of the text (none: the empty text; length < 0: up to
    // the NUL). A new string starts with count 0.
    SimplePotStringImpl* Intern(const char* text, int length);
    // The string of the text when it is in the table, else none.
    SimplePotStringImpl* LookupText(const char* text, int length);
    // Prints the statistics block on standard error.
    void DumpStatistics() const;

    int Count() const { return count; }
    int Capacity() const { return capacity; }

private:
    explicit SimplePotStringTable(int size);
    int FindSlot(const char* text, int length);
    SimplePotStringImpl* InsertAt(int position, SimplePotStringImpl* string);
    void Rehash();

    int count = 0;
    int capacity = 0;
    SimplePotStringImpl** slots = nullptr;
    int collisions = 0;
    int finds = 0;
    int fixes = 0;
    int moves = 0;
    int cachehits = 0;
};

// Hash of a text (length < 0: up to the NUL).
uint32_t HashText(const char* text, int length);

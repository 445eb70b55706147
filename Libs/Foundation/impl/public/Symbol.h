#pragma once

#include "Class.h"

// One-word handle of an interned text: every distinct text is stored once in
// a process-wide sorted table, so symbols compare by address. The empty
// symbol holds null (and differs from the interned empty text "").
class ET_Symbol {
public:
    ET_Symbol() = default;
    ET_Symbol(const char* text) : text(Intern(text)) {}
    ET_Symbol(const ET_Symbol&) = default;
    ET_Symbol& operator=(const ET_Symbol&) = default;

    const char* AsString() const { return text; }
    const char* Str() const { return text; }

    bool operator==(const ET_Symbol& other) const { return text == other.text; }
    bool operator!=(const ET_Symbol& other) const { return text != other.text; }

    // The interned copy of text (made on first use), null for null.
    static const char* Intern(const char* text);
    // The interned copy of text, or null when it was never interned.
    static const char* Lookup(const char* text);
    // Number of interned texts and the table's length (0 before first use).
    static int InternedCount();
    static int TableCapacity();
    // The interned text at a position of the sorted table (null outside it).
    static const char* InternedAt(int i);

    // The type descriptor "ET_Symbol".
    static ET_Class* TypeRecord();

private:
    const char* text = nullptr;
};

// A symbol in an object stream is its text with the NUL (PutString); reading
// interns the text read.
OStream& operator<<(OStream& os, const ET_Symbol& symbol);
IStream& operator>>(IStream& is, ET_Symbol& symbol);

// Registered owner of the symbol table; one static instance lives from start-up
// to exit.
class ET_SymbolTable : public Object {
    ET_DECLARE_CLASS(ET_SymbolTable)
public:
    ET_SymbolTable() = default;
    explicit ET_SymbolTable(ProtoTag p) : Object(p) {}
    ~ET_SymbolTable() override;
};

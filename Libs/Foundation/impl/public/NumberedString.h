#pragma once

#include "OrdColl.h"

// A text with a number (not registered).
class NumberedString : public Object {
public:
    struct Adopt {};
    // Keeps a copy of text.
    NumberedString(int number, const char* text);
    // Takes text over; it must come from malloc (the destructor frees it).
    NumberedString(int number, char* text, Adopt);
    ~NumberedString() override;
    NumberedString(const NumberedString&) = delete;
    NumberedString& operator=(const NumberedString&) = delete;

    // False for null or another class; else the texts compare equal.
    bool IsEqual(const Object* other) const override;

    const char* Text() const { return text ? text : ""; }
    int Number() const { return number; }

private:
    char* text = nullptr;
    int number = 0;
};

// An ordered collection of NumberedStrings (not registered).
class NumberedStringList : public ET_OrdCollection {
public:
    explicit NumberedStringList(int capacity = 1) : ET_OrdCollection(capacity) {}
    ~NumberedStringList() override;

    // The text of the first element with that number, else "".
    const char* TextOf(int number);
};

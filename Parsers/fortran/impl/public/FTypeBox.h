#pragma once

// The type text of a variable, a function result or an implicit rule: an
// interned text (ET_Symbol::Intern), so equal texts are the same pointer. A
// box is a small value that each owner holds by itself; taking the type of
// another object copies the box. An empty box (null text) means "no type".
class FTypeBox {
public:
    FTypeBox() = default;
    // A box of the interned text; an empty box for null.
    static FTypeBox Of(const char* text);

    const char* Text() const { return text; }
    bool IsSet() const { return text != nullptr; }
    // The text begins with CHARACTER (CHARACTER, CHARACTER*10, ...).
    bool IsCharacter() const;
    bool operator==(const FTypeBox& other) const { return text == other.text; }
    bool operator!=(const FTypeBox& other) const { return text != other.text; }

private:
    const char* text = nullptr;
};

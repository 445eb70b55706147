/*
 * Pairs of seconds and milliseconds with arithmetic, comparison, text and stream operators. Every
 * ET_Date result of an operator goes through the two-argument constructor, so it comes out
 * normalised, while ET_Time's operators combine the fields one by one with no carrying between
 * them. Type() answers the class record of each type.
 */
#pragma once

// Seconds and milliseconds. ET_Date keeps its values normalised (by rules
// that callers rely on, surprising as some results are: (5, -300) is
// (5, 300)); ET_Time works on both fields independently. Plain value types,
// registered as "ET_Date" and "ET_Time".

class ET_Class;
class IStream;
class OStream;

class ET_Date {
public:
    ET_Date() = default;
    // The only ET_Date constructor that takes values; each binary operator and the negation build
    // their result through it, so every result passes the normalisation.
    ET_Date(int seconds, int milliseconds);

    int Seconds() const { return seconds; }
    int Milliseconds() const { return milliseconds; }

    friend ET_Date operator+(const ET_Date& a, const ET_Date& b) {
        return ET_Date(a.seconds + b.seconds, a.milliseconds + b.milliseconds);
    }
    friend ET_Date operator-(const ET_Date& a, const ET_Date& b) {
        return ET_Date(a.seconds - b.seconds, a.milliseconds - b.milliseconds);
    }
    friend ET_Date operator*(const ET_Date& a, const ET_Date& b) {
        // Field by field, not a product of durations: (2, 3) * (4, 5) hands (8, 15) to the
        // constructor.
        return ET_Date(a.seconds * b.seconds, a.milliseconds * b.milliseconds);
    }
    // Division by a zero field is left to the caller, as for ints.
    friend ET_Date operator/(const ET_Date& a, const ET_Date& b) {
        return ET_Date(a.seconds / b.seconds, a.milliseconds / b.milliseconds);
    }
    ET_Date operator-() const { return ET_Date(-seconds, -milliseconds); }
    friend bool operator==(const ET_Date& a, const ET_Date& b) {
        return a.seconds == b.seconds && a.milliseconds == b.milliseconds;
    }
    friend bool operator!=(const ET_Date& a, const ET_Date& b) { return !(a == b); }
    // Lexicographic: seconds decide first and milliseconds only break a tie, so (1, 900) < (2, 0).
    friend bool operator<(const ET_Date& a, const ET_Date& b) {
        return a.seconds < b.seconds || (a.seconds == b.seconds && a.milliseconds < b.milliseconds);
    }
    friend bool operator>(const ET_Date& a, const ET_Date& b) { return b < a; }
    friend bool operator<=(const ET_Date& a, const ET_Date& b) { return !(b < a); }
    friend bool operator>=(const ET_Date& a, const ET_Date& b) { return !(a < b); }

    // "%d.%d" (milliseconds not padded) in the library's rotating form buffer.
    const char* AsString() const;
    static ET_Class* Type();

private:
    // A friend, so reading may set the private fields without going through the constructor.
    friend IStream& operator>>(IStream& is, ET_Date& d);
    int seconds = 0;
    int milliseconds = 0;
};

class ET_Time {
public:
    ET_Time() = default;
    // Stores both values as given, with no normalisation: (1, 1500) stays (1, 1500).
    ET_Time(int seconds, int milliseconds) : seconds(seconds), milliseconds(milliseconds) {}

    int Seconds() const { return seconds; }
    int Milliseconds() const { return milliseconds; }

    // Each compound operator changes both fields on their own and answers a copy of the result;
    // the binary forms apply them to their by-value first argument.
    ET_Time operator+=(const ET_Time& t) { seconds += t.seconds; milliseconds += t.milliseconds; return *this; }
    ET_Time operator-=(const ET_Time& t) { seconds -= t.seconds; milliseconds -= t.milliseconds; return *this; }
    ET_Time operator*=(const ET_Time& t) { seconds *= t.seconds; milliseconds *= t.milliseconds; return *this; }
    ET_Time operator/=(const ET_Time& t) { seconds /= t.seconds; milliseconds /= t.milliseconds; return *this; }
    friend ET_Time operator+(ET_Time a, const ET_Time& b) { return a += b; }
    friend ET_Time operator-(ET_Time a, const ET_Time& b) { return a -= b; }
    friend ET_Time operator*(ET_Time a, const ET_Time& b) { return a *= b; }
    friend ET_Time operator/(ET_Time a, const ET_Time& b) { return a /= b; }
    friend bool operator==(const ET_Time& a, const ET_Time& b) {
        return a.seconds == b.seconds && a.milliseconds == b.milliseconds;
    }
    friend bool operator!=(const ET_Time& a, const ET_Time& b) { return !(a == b); }
    // The orderings hold only when they hold for both fields.
    friend bool operator<(const ET_Time& a, const ET_Time& b) {
        // Not a total order: with a = (1, 5) and b = (2, 3), none of a < b, a > b, a <= b or a >=
        // b holds, yet a != b.
        return a.seconds < b.seconds && a.milliseconds < b.milliseconds;
    }
    friend bool operator>(const ET_Time& a, const ET_Time& b) {
        return a.seconds > b.seconds && a.milliseconds > b.milliseconds;
    }
    friend bool operator<=(const ET_Time& a, const ET_Time& b) {
        return a.seconds <= b.seconds && a.milliseconds <= b.milliseconds;
    }
    friend bool operator>=(const ET_Time& a, const ET_Time& b) {
        return a.seconds >= b.seconds && a.milliseconds >= b.milliseconds;
    }

    const char* AsString() const;
    static ET_Class* Type();

private:
    int seconds = 0;
    int milliseconds = 0;
};

OStream& operator<<(OStream& os, const ET_Date& d);
IStream& operator>>(IStream& is, ET_Date& d);
OStream& operator<<(OStream& os, const ET_Time& t);
IStream& operator>>(IStream& is, ET_Time& t);

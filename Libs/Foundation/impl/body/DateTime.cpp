// ET_Date and ET_Time: seconds and milliseconds.
#include "DateTime.h"

#include <cstdio>

#include "Class.h"
#include "Stream.h"
#include "Strings.h"

namespace {

// Shared source path for both type descriptors below.
constexpr const char* kPath = "Libs/Foundation/impl/body/DateTime";

// These printers ignore arg and isPointer. A null value leaves the buffer unwritten.
void PrintDate(char* buffer, std::size_t size, const void* value, int, bool) {
    if (value != nullptr) std::snprintf(buffer, size, "%s", static_cast<const ET_Date*>(value)->AsString());
}

void PrintTime(char* buffer, std::size_t size, const void* value, int, bool) {
    if (value != nullptr) std::snprintf(buffer, size, "%s", static_cast<const ET_Time*>(value)->AsString());
}

// These descriptors register themselves with the class manager during static initialisation.
ET_Class gDateType("ET_Date", int(sizeof(ET_Date)), kPath, 53, PrintDate);
ET_Class gTimeType("ET_Time", int(sizeof(ET_Time)), kPath, 77, PrintTime);

}  // namespace

// Seconds and milliseconds are normalised so that overflowing milliseconds carry into seconds.
// ET_Date(5, 2500) gives seconds 7 and milliseconds 500; ET_Date(0, -300) keeps 0 and -300.
ET_Date::ET_Date(int s, int ms) : seconds(s) {
    const long long negated = -static_cast<long long>(ms);   // also for INT_MIN
    if (s > 0) {
        if (ms >= 1000) {
            seconds = s + ms / 1000;
            milliseconds = ms % 1000;
        } else if (ms >= 0) {
            milliseconds = ms;
        } else {
            seconds = int(s - negated / 1000);
            milliseconds = int(negated % 1000);
        }
    } else {
        if (ms <= -1000) {
            seconds = int(s - negated / 1000);
            milliseconds = int(negated % 1000);
        } else if (ms <= 0) {
            milliseconds = ms;
        } else {
            seconds = s + ms / 1000;
            milliseconds = ms % 1000;
        }
    }
}

ET_Class* ET_Date::Type() { return &gDateType; }
ET_Class* ET_Time::Type() { return &gTimeType; }

// Example: seconds 7 and milliseconds 500 read as "7.500".
const char* ET_Date::AsString() const { return foundation::form("%d.%d", seconds, milliseconds); }
const char* ET_Time::AsString() const { return foundation::form("%d.%d", seconds, milliseconds); }

// Each field is followed by a space, so the next value written stays separate when read back.
OStream& operator<<(OStream& os, const ET_Date& d) {
    return os << long(d.Seconds()) << ' ' << long(d.Milliseconds()) << ' ';
}

// If either read fails, d keeps its previous value.
IStream& operator>>(IStream& is, ET_Date& d) {
    long s = 0, ms = 0;
    is >> s >> ms;
    // Taken as stored, not normalised again.
    if (!is.Fail()) {
        d.seconds = int(s);
        d.milliseconds = int(ms);
    }
    return is;
}

OStream& operator<<(OStream& os, const ET_Time& t) {
    return os << long(t.Seconds()) << ' ' << long(t.Milliseconds()) << ' ';
}

IStream& operator>>(IStream& is, ET_Time& t) {
    long s = 0, ms = 0;
    is >> s >> ms;
    // Unlike ET_Date, the value read passes through ET_Time's constructor.
    if (!is.Fail()) t = ET_Time(int(s), int(ms));
    return is;
}

#pragma once

// Version texts of the kit. Two are read: the protocol version that names the
// socket and answers the version query, and the cross-reference file version.
class VersionString {
 public:
  constexpr explicit VersionString(const char* text) : text_(text) {}
  virtual ~VersionString() {}
  // Points this version string at a text (none stays none) and returns it.
  const char* Set(const char* text) {
    text_ = text;
    return text_;
  }
  const char* Text() const { return text_; }

 private:
  const char* text_;
};

// The eight version strings; [1] is the protocol version, [3] the
// cross-reference file version.
extern VersionString gVersionStrings[8];

// Points the first seven version strings at their table entries again.
void InitVersionStrings();

// "V0.30" unless a program set it otherwise.
const char* ProtocolVersion();
// "V0.31".
const char* RefFileVersion();

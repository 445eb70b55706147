#pragma once

// Token positions in a fixture's Fortran source, as the scanners give them:
// 1-based character positions, first and last inclusive.

#include <string>

#include "kit/idents.h"

namespace fmodel {

struct Tok {
  int level = 0;
  Ident id = kNoIdent;
  int first = 0;
  int last = 0;
};

class Source {
 public:
  Source(std::string text, int level) : text_(std::move(text)), level_(level) {}

  // The nth whole-word occurrence of word (letters, digits and '_' around it
  // do not count), entered in the identifier table. A missing word is a
  // broken fixture: the server reports it and sends nothing for the request.
  Tok W(const std::string& word, int nth = 1) const;
  // Position of the last character of the nth whole-word occurrence.
  int Last(const std::string& word, int nth = 1) const { return W(word, nth).last; }
  int First(const std::string& word, int nth = 1) const { return W(word, nth).first; }
  int level() const { return level_; }

 private:
  std::string text_;
  int level_;
};

// Set when a fixture asked for a word its source does not hold.
extern std::string g_fixture_error;

}  // namespace fmodel

#pragma once

// Damaged Fortran sources for the repair tests: a free-form text cut into
// lexical pieces, then pieces deleted, repeated and swapped at random.

#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace fortrantest {

// Lexical pieces of a free-form text: words, numbers and dotted operators,
// character constants, single other characters and line ends.
inline std::vector<std::string> Pieces(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    size_t j = i + 1;
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.') {
      while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_' || text[j] == '.')) ++j;
    } else if (c == '\'') {
      while (j < text.size() && text[j] != '\'' && text[j] != '\n') ++j;
      if (j < text.size() && text[j] == '\'') ++j;
    } else if (c == ' ') {
      ++i;
      continue;
    }
    out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

inline std::string Join(const std::vector<std::string>& pieces) {
  std::string out;
  for (const std::string& p : pieces) out += p == "\n" ? p : p + " ";
  return out;
}

// The pieces with one to three changes: a piece deleted, a piece of the
// original inserted, or two pieces swapped.
inline std::vector<std::string> Damaged(const std::vector<std::string>& pieces, std::mt19937& random) {
  std::vector<std::string> damaged = pieces;
  if (pieces.empty()) return damaged;
  int changes = 1 + static_cast<int>(random() % 3);
  for (int k = 0; k < changes; ++k) {
    size_t a = random() % damaged.size();
    size_t b = random() % damaged.size();
    switch (random() % 3) {
      case 0:
        if (damaged.size() > 1) damaged.erase(damaged.begin() + static_cast<long>(a));
        break;
      case 1:
        damaged.insert(damaged.begin() + static_cast<long>(a), pieces[b % pieces.size()]);
        break;
      default:
        std::swap(damaged[a], damaged[b]);
        break;
    }
  }
  return damaged;
}

}  // namespace fortrantest

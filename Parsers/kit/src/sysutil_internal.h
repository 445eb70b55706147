#pragma once

#include <initializer_list>
#include <string>

namespace kit {

// The joining rule of ConcatPathNames without its length bound: parts joined
// with '/', a trailing '/' dropped unless the result is "/", blanks trimmed.
std::string JoinPathNames(std::initializer_list<const char*> parts);

}  // namespace kit

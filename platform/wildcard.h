// DOS wildcard matching of one name against a search pattern.
#pragma once

#include <string_view>

namespace dos {

bool has_wildcards(std::string_view pattern);

// Compares the name part and the extension part (after the last dot) of
// each, ignoring the case of ASCII letters (other letters are compared as
// given: pass keys, unicode::name_key, to ignore their case).  "*"
// matches the rest of its part and what follows it there is ignored; "?"
// matches any one character, or none at the end of its part.  A
// character is a code point when both are UTF-8, else a byte.  A pattern
// without a dot has an empty extension.
bool wild_match(std::string_view pattern, std::string_view name);

}  // namespace dos

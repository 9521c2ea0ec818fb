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

// As wild_match, for a pattern that is a key (unicode::name_key) and a
// name in UTF-8 that is compared ignoring letter case and composition:
// "?" matches one character of the name as composed, and each stretch of
// the pattern between wildcards the characters of the name whose key it
// is.  So a name has as many characters as it shows composed, whatever
// its key has: that of "\u0130" is "i" and a combining dot, that of
// "W\u030a" one letter.
bool wild_match_composed(std::string_view key, std::string_view name);

}  // namespace dos

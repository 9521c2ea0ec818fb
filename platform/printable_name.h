// How a name is printed on a line of its own (a "missing" or "unlisted"
// finding, say), so that one name is always one line and the line can be
// turned back into the name's bytes.
#pragma once

#include <string>
#include <string_view>

#include "platform/code_page.h"

namespace dos {

// The name as UTF-8 text: valid UTF-8 passes through as it is; a control
// character (C0, DEL or C1), the backslash and every byte that is not part
// of a valid UTF-8 sequence are written as C escapes: "\n", "\r", "\t",
// "\\", and "\ooo", three octal digits of the byte, for the rest (each byte
// of a C1 control's sequence).  Overlong forms, surrogate halves and code
// points past U+10FFFF do not decode.
std::string printable_name(std::string_view name);

// A name in a list's code page, decoded first: in UTF-8 as above; in a
// DOS code page each byte as its character would print above, and a byte
// the page leaves undefined as "\ooo".
std::string printable_name(std::string_view name, const Code_page& page);

}  // namespace dos

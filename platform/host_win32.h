// Pieces of the Windows backend that its own tests reach directly.
#pragma once

#include <string>
#include <string_view>

namespace dos::host {

// The errno value that stands for a Win32 error code, so that a failure
// reads the same as it does on Linux; EIO for a code with no closer one.
int errno_of(unsigned long win32_error);
// The text Linux gives for an errno value that errno_of can give, or
// nullptr for any other.
const char* errno_text(int error);

// UTF-8 to UTF-16 and back; invalid input becomes U+FFFD.
std::wstring widen(std::string_view s);
std::string narrow(std::wstring_view w);

}  // namespace dos::host

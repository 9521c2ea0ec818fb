// The process seam: what this program asks of the operating system
// besides its filesystem (host_filesystem.h): the process's start, its
// arguments and environment, signals, the console's streams and error
// texts, and a hint about memory.  host_posix.cpp implements it for
// Linux, host_win32.cpp for Windows, with the same contract.  Text is
// UTF-8; a call that can fail returns 0 or the errno value of its
// failure, and an optional result that is empty tells an absence (an
// unset variable, an error without a text), not a failure.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos::host {

// Readies the process before anything else runs: any of the standard
// descriptors 0, 1 and 2 that is closed is opened on the null device, so
// that no file the run opens takes its number, and SIGPIPE is ignored, so
// that a console whose reader has gone is a failed write, not the end.
// A standard stream that was closed takes no output: a write to it fails
// as on a closed one.  Under a limit to its address space (ulimit -v),
// threads take their memory where the first thread does, where the host
// would reserve room for each of them.
void start_process();

// The host's text for an error number, or nothing when it has none.
std::optional<std::string> error_text(int error);
// Write and flush a C stream; 0, or the errno value of the failure.  On
// Windows that is the system's own error where it gives one: the C
// library reports some, such as a pipe whose reader has gone, only as
// EINVAL.  A Windows console is written the UTF-8 text in
// UTF-16 (WriteConsoleW), its code page left as it is; anything else the
// bytes.
int write_stream(std::FILE* stream, std::string_view bytes);
int flush_stream(std::FILE* stream);
// Clears the text screen when stream is a terminal (on Windows, a
// console); does nothing to a file, a pipe or a device, nor to a POSIX
// terminal whose TERM is unset, empty or "dumb".
void clear_screen(std::FILE* stream);
// Whether stream is a terminal (on Windows, a console), whatever its type.
bool is_terminal(std::FILE* stream);
// Whether text written to stream may be redrawn in place by the
// terminal's control sequences: a POSIX terminal of a known type (TERM
// set, not empty and not "dumb").  No Windows console is taken for one.
bool can_redraw(std::FILE* stream);
// The value of an environment variable, nothing when it is unset.
std::optional<std::string> environment(const char* name);
// How many processors this process may run on (its affinity mask, which
// may hold fewer than are online); at least 1.
unsigned processors_available();
// Asks the host to back a block of memory, not yet touched, with large
// pages where it can: a big table read at random then misses the
// processor's address translations far less often.  A hint only.
void prefer_large_pages(void* start, std::size_t bytes);
// Makes a write past the host's file size limit fail (EFBIG) instead of
// ending the process with a signal, where the host sends one.
void ignore_file_size_signal();
// What the program's --help says of its host: the lines on what LIST and
// DIR may be, the lines on QUORVEX_DRIVES (how a root is written, and
// what stands for the drives when it is unset) and the line that tells
// where the full documentation is, each with its line end.
struct Help_text {
  std::string_view paths;
  std::string_view drives;
  std::string_view documentation;
};
const Help_text& help_text();
// The program's arguments in UTF-8; Windows gives them from its wide
// command line, not from argv, which holds them in the ANSI code page.
std::vector<std::string> arguments(int argc, char** argv);

}  // namespace dos::host

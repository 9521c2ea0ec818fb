// Win32 error codes as errno values, and the texts Linux has for those.
#include <windows.h>

#include <cerrno>
#include <utility>

#include "platform/host_win32.h"

namespace dos::host {
namespace {

// One row of the translation from a Win32 error code to the errno value reported in its place.
struct Code {
  DWORD win32;
  int error;
};

// Searched from the top, so if a code were listed twice the first row would win; otherwise the
// order does not matter. Several codes may share one errno value, as a sharing violation and a
// denied access both become EACCES, so the original code cannot be recovered from the result. A
// value newly used here also needs a row in texts, or errno_text has no words for it.
constexpr Code codes[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_NO_MORE_FILES, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},
    {ERROR_BAD_PATHNAME, ENOENT},
    // Characters such as "*" or "<" are legal in a Linux name, where such
    // a name would simply not be found.
    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},
    {ERROR_NETWORK_ACCESS_DENIED, EACCES},
    {ERROR_PRIVILEGE_NOT_HELD, EPERM},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_NOT_READY, ENODEV},
    {ERROR_DEV_NOT_EXIST, ENODEV},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_FILE_TOO_LARGE, EFBIG},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},
    {ERROR_PIPE_NOT_CONNECTED, EPIPE},  // a pipe whose reader has gone, as Wine tells it
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_NOT_SUPPORTED, ENOTSUP},
    {ERROR_CALL_NOT_IMPLEMENTED, ENOTSUP},
    {ERROR_SEM_TIMEOUT, ETIMEDOUT},
    {ERROR_POSSIBLE_DEADLOCK, EDEADLK},
    {ERROR_NO_UNICODE_TRANSLATION, EILSEQ},
    {ERROR_CRC, EIO},
    {ERROR_READ_FAULT, EIO},
    {ERROR_WRITE_FAULT, EIO},
    {ERROR_GEN_FAILURE, EIO},
    {ERROR_SECTOR_NOT_FOUND, EIO},
    {ERROR_IO_DEVICE, EIO},
    {ERROR_NETNAME_DELETED, EIO},
    {ERROR_UNEXP_NET_ERR, EIO},
};

// Texts as the GNU C library words them, so the stop messages match.
const std::pair<int, const char*> texts[] = {
    {EPERM, "Operation not permitted"},
    {ENOENT, "No such file or directory"},
    {EINTR, "Interrupted system call"},
    {EIO, "Input/output error"},
    {ENXIO, "No such device or address"},
    {EBADF, "Bad file descriptor"},
    {EAGAIN, "Resource temporarily unavailable"},
    {ENOMEM, "Cannot allocate memory"},
    {EACCES, "Permission denied"},
    {EBUSY, "Device or resource busy"},
    {EEXIST, "File exists"},
    {EXDEV, "Invalid cross-device link"},
    {ENODEV, "No such device"},
    {ENOTDIR, "Not a directory"},
    {EISDIR, "Is a directory"},
    {EINVAL, "Invalid argument"},
    {ENFILE, "Too many open files in system"},
    {EMFILE, "Too many open files"},
    {EFBIG, "File too large"},
    {ENOSPC, "No space left on device"},
    {EROFS, "Read-only file system"},
    {EPIPE, "Broken pipe"},
    {EDEADLK, "Resource deadlock avoided"},
    {ENAMETOOLONG, "File name too long"},
    {ENOTEMPTY, "Directory not empty"},
    {EILSEQ, "Invalid or incomplete multibyte or wide character"},
    {ELOOP, "Too many levels of symbolic links"},
    {ENOTSUP, "Operation not supported"},
    {ETIMEDOUT, "Connection timed out"},
};

}  // namespace

// Any code without a row becomes EIO, so the result is always a nonzero errno value. That includes
// ERROR_SUCCESS, which is 0: the function cannot tell success from failure and should be asked
// only once a call is known to have failed.
int errno_of(unsigned long win32_error) {
  for (const Code& c : codes) {
    if (c.win32 == win32_error) return c.error;
  }
  return EIO;
}

// Returns a string literal, which lives as long as the program and must not be freed, or nullptr
// for a number that is not listed, which the caller has to handle. Each value that errno_of can
// return has a row, so its results always find a text.
const char* errno_text(int error) {
  for (const auto& [number, text] : texts) {
    if (number == error) return text;
  }
  return nullptr;
}

}  // namespace dos::host

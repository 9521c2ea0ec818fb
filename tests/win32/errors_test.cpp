// Win32 error codes become the errno values the shared code expects, and
// those read as they do on Linux, so that every stop text is the same.
#include <windows.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/host_process.h"
#include "platform/host_win32.h"

namespace {

// Several codes may share one errno value: a missing file, path, drive or share all become ENOENT,
// so callers need only one test for "not there".
TEST(Win32_errors, EachCodeTheBackendMeetsHasItsErrnoValue) {
  struct Row {
    DWORD code;
    int error;
  };
  const Row rows[] = {
      {ERROR_FILE_NOT_FOUND, ENOENT},       {ERROR_PATH_NOT_FOUND, ENOENT},     {ERROR_INVALID_DRIVE, ENOENT},
      {ERROR_BAD_NETPATH, ENOENT},          {ERROR_BAD_NET_NAME, ENOENT},       {ERROR_INVALID_NAME, ENOENT},
      {ERROR_DIRECTORY, ENOTDIR},           {ERROR_ACCESS_DENIED, EACCES},      {ERROR_SHARING_VIOLATION, EACCES},
      {ERROR_LOCK_VIOLATION, EACCES},       {ERROR_WRITE_PROTECT, EROFS},       {ERROR_NOT_READY, ENODEV},
      {ERROR_DISK_FULL, ENOSPC},            {ERROR_HANDLE_DISK_FULL, ENOSPC},   {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
      {ERROR_TOO_MANY_OPEN_FILES, EMFILE},  {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},  {ERROR_INVALID_HANDLE, EBADF},
      {ERROR_FILE_EXISTS, EEXIST},          {ERROR_ALREADY_EXISTS, EEXIST},     {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
      {ERROR_CANT_RESOLVE_FILENAME, ELOOP}, {ERROR_PRIVILEGE_NOT_HELD, EPERM},  {ERROR_NOT_SUPPORTED, ENOTSUP},
      {ERROR_CRC, EIO},                     {ERROR_NETNAME_DELETED, EIO},       {ERROR_INVALID_PARAMETER, EINVAL},
      {ERROR_BROKEN_PIPE, EPIPE},           {ERROR_NO_DATA, EPIPE},             {ERROR_PIPE_NOT_CONNECTED, EPIPE},
  };
  for (const Row& row : rows) {
    // A failed comparison prints only the two errno values, so the trace adds the Win32 code that
    // led to them.
    SCOPED_TRACE(row.code);
    EXPECT_EQ(dos::host::errno_of(row.code), row.error);
  }
}

// Codes outside the known set fall back to EIO, up to the largest DWORD, so a failure never turns
// into 0, which the host calls use for success.
TEST(Win32_errors, ACodeWithoutACloserMeaningIsAnInputOutputError) {
  EXPECT_EQ(dos::host::errno_of(ERROR_EA_LIST_INCONSISTENT), EIO);
  EXPECT_EQ(dos::host::errno_of(0xFFFFFFFFul), EIO);
}

TEST(Win32_errors, EveryErrnoValueGivenHasAText) {
  // System error codes lie below 16000, so the loop runs through that whole range, including
  // unassigned numbers and 0 itself.
  for (unsigned long code = 0; code < 16000; ++code) {
    int error = dos::host::errno_of(code);
    // ASSERT stops at the first value without a text; otherwise one missing text could be reported
    // for thousands of codes that share the fallback.
    ASSERT_NE(dos::host::errno_text(error), nullptr) << "code " << code << " gives errno " << error;
  }
}

// The expected strings are the Linux wordings spelled out, because the C runtime on Windows words
// some of them differently, such as EIO.
TEST(Win32_errors, TextsReadAsOnLinux) {
  struct Row {
    int error;
    const char* text;
  };
  const Row rows[] = {
      {ENOENT, "No such file or directory"},
      {ENOTDIR, "Not a directory"},
      {EACCES, "Permission denied"},
      {EISDIR, "Is a directory"},
      {ENXIO, "No such device or address"},
      {ENOSPC, "No space left on device"},
      {ENAMETOOLONG, "File name too long"},
      {ELOOP, "Too many levels of symbolic links"},
      {EIO, "Input/output error"},
      {ENODEV, "No such device"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(dos::host::error_text(row.error), std::optional<std::string>(row.text));
  }
  // A number that is no known errno value gives nothing rather than a made-up text, so a caller
  // can tell the two apart.
  EXPECT_EQ(dos::host::error_text(12345), std::nullopt);
}

}  // namespace

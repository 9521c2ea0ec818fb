// A fresh directory under the Windows temporary directory for the
// backend's tests, removed with what the tests put in it.
#pragma once

#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/host_win32.h"

namespace wtest {

// Tests name entries relative to the root with "/" separators. The same entry is reached through
// at() for the backend under test and through native() for direct Win32 calls, which lets a test
// set up or check files without relying on the code it tests.
class Tree {
 public:
  Tree() {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    // The process id keeps parallel test programs apart, and the round separates trees within one
    // process: process 4242 tries "quorvex-win32-4242-0", then "-1" and so on.
    for (unsigned n = GetCurrentProcessId(), round = 0; round < 1000; ++round) {
      std::filesystem::path candidate = base / ("quorvex-win32-" + std::to_string(n) + "-" + std::to_string(round));
      // Creation fails when the name already exists, so success proves that this object made the
      // directory and may later remove it.
      if (CreateDirectoryW(candidate.c_str(), nullptr)) {
        root_ = candidate;
        return;
      }
    }
    throw std::runtime_error("no temporary directory");
  }
  ~Tree() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which matters in a destructor; a
    // file still held open can keep its directory from being removed.
    std::filesystem::remove_all(root_, ec);
  }
  // A copy would remove the same directory a second time, while the other object still uses it.
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // The host path of rel, in the "/" form the backend takes.
  std::string at(const std::string& rel = "") const {
    std::string path = dos::host::narrow(root_.wstring());
    // The root comes from Windows with "\" separators, so "C:\Temp\x" becomes "C:/Temp/x" before
    // rel is joined on.
    for (char& c : path) c = c == '\\' ? '/' : c;
    return rel.empty() ? path : path + "/" + rel;
  }
  std::filesystem::path native(const std::string& rel) const { return root_ / dos::host::widen(rel); }
  void write(const std::string& rel, const std::string& bytes) const {
    std::filesystem::create_directories(native(rel).parent_path());
    // CREATE_ALWAYS empties an existing file, and share mode 0 makes the open fail while another
    // handle has the file open for reading or writing.
    HANDLE h = CreateFileW(native(rel).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    if (h == INVALID_HANDLE_VALUE || !WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr)) {
      throw std::runtime_error("cannot write " + rel);
    }
    CloseHandle(h);
  }
  // True for directories as well as files.
  bool exists(const std::string& rel) const { return GetFileAttributesW(native(rel).c_str()) != INVALID_FILE_ATTRIBUTES; }
  std::string read(const std::string& rel) const {
    std::string bytes;
    // Sharing only reads means this throws while another handle is open for writing, so a test
    // must close its writer first.
    HANDLE h = CreateFileW(native(rel).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot read " + rel);
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
    CloseHandle(h);
    return bytes;
  }
  // Missing parents are made too, and a directory that already exists is no error.
  void dir(const std::string& rel) const { std::filesystem::create_directories(native(rel)); }

 private:
  std::filesystem::path root_;
};

}  // namespace wtest

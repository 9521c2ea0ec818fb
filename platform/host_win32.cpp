// Windows backend of the host seams, the filesystem and the process.
// Every call is a wide-character Win32 call; names are UTF-8 on this side
// of the seams.  Absolute paths go to Win32 in their "\\?\" form, which
// lifts the MAX_PATH limit and keeps names such as "NUL" or "COM1.TXT"
// from meaning devices.
#include "platform/host_filesystem.h"
#include "platform/host_process.h"
#include "platform/host_thread.h"

#include <windows.h>
#include <winternl.h>
#include <aclapi.h>
#include <shellapi.h>
#include <io.h>
#include <process.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cwctype>
#include <exception>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/host_win32.h"

namespace dos::host {
namespace {

// A drive without a medium must give an error to the call, not a dialog
// to the user.
const UINT critical_errors_off = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE native(const Handle& h) { return reinterpret_cast<HANDLE>(h.get()); }

// Win32 reports failure as INVALID_HANDLE_VALUE from some calls and as
// NULL from others; the Handle knows only the first.
Handle owned(HANDLE h) {
  return Handle(h == nullptr ? -1 : reinterpret_cast<std::intptr_t>(h));
}

int last_error() { return errno_of(GetLastError()); }

bool is_drive_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Whether the components after the first n characters of w are all
// plain names: no empty ones, no "." and no "..", which only the
// normalising form of a path may hold.
bool plain_components(const std::wstring& w, std::size_t from) {
  std::size_t start = from;
  while (start <= w.size()) {
    std::size_t end = std::min(w.find(L'\\', start), w.size());
    std::wstring_view part(w.data() + start, end - start);
    if ((part.empty() && end < w.size()) || part == L"." || part == L"..") return false;
    start = end + 1;
  }
  return true;
}

// NTFS and FAT keep at most 255 UTF-16 units in a name.  Windows calls a
// longer one an invalid name, which reads as one not found; Linux says
// the name is too long, and so does this backend.
bool has_overlong_name(const std::string& path) {
  std::size_t length = 0;
  for (wchar_t c : widen(path)) {
    length = c == L'/' || c == L'\\' ? 0 : length + 1;
    if (length > 255) return true;
  }
  return false;
}

// The form of a host path that Win32 calls take.
std::wstring wide_path(const std::string& path) {
  std::wstring w = widen(path);
  std::replace(w.begin(), w.end(), L'/', L'\\');
  if (w.rfind(L"\\\\?\\", 0) == 0 || w.rfind(L"\\\\.\\", 0) == 0) return w;
  if (w.size() >= 3 && is_drive_letter(w[0]) && w[1] == L':' && w[2] == L'\\' && plain_components(w, 3)) {
    return L"\\\\?\\" + w;
  }
  if (w.rfind(L"\\\\", 0) == 0 && w.size() > 2 && plain_components(w, 2)) return L"\\\\?\\UNC\\" + w.substr(2);
  return w;
}

// The host path of a path Win32 gave back.
std::string host_form(std::wstring w) {
  if (w.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    w = L"\\\\" + w.substr(8);
  } else if (w.rfind(L"\\\\?\\", 0) == 0) {
    w = w.substr(4);
  }
  std::replace(w.begin(), w.end(), L'\\', L'/');
  if (w.size() >= 2 && is_drive_letter(w[0]) && w[1] == L':') w[0] = static_cast<wchar_t>(std::towupper(w[0]));
  while (w.size() > 1 && w.back() == L'/' && !(w.size() == 3 && w[1] == L':')) w.pop_back();
  return narrow(w);
}

File_kind kind_of(DWORD attributes) { return attributes & FILE_ATTRIBUTE_DIRECTORY ? File_kind::directory : File_kind::file; }

std::uint64_t join64(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

// Opens an existing file or directory for queries only, following links.
Handle open_for_query(const std::string& path) {
  return owned(CreateFileW(wide_path(path).c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool information(const Handle& h, BY_HANDLE_FILE_INFORMATION& info) {
  return h.is_open() && GetFileInformationByHandle(native(h), &info) != 0;
}

// The name of the mutex that stands for the claims in a directory: its
// identity, which every spelling of the directory and every link to it
// share.
std::wstring claim_mutex_name(const BY_HANDLE_FILE_INFORMATION& dir) {
  wchar_t name[64];
  std::swprintf(name, 64, L"Local\\quorvex-dir-%08lx-%08lx%08lx", dir.dwVolumeSerialNumber, dir.nFileIndexHigh,
                dir.nFileIndexLow);
  return name;
}

// One file is one volume serial number and one file index on it.
File_id id_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return File_id{info.dwVolumeSerialNumber, join64(info.nFileIndexHigh, info.nFileIndexLow)};
}

// The change time is only in the file's basic information.  Both times
// count 100-nanosecond intervals.
std::optional<File_state> state_by_handle(const Handle& h) {
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic;
  if (!information(h, info) || !GetFileInformationByHandleEx(native(h), FileBasicInfo, &basic, sizeof basic)) {
    return std::nullopt;
  }
  std::uint64_t written = join64(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
  return File_state{id_of(info), join64(info.nFileSizeHigh, info.nFileSizeLow), static_cast<std::int64_t>(written * 100),
                    basic.ChangeTime.QuadPart * 100};
}

int status_by_handle(const std::string& path, Status& found) {
  Handle h = open_for_query(path);
  BY_HANDLE_FILE_INFORMATION info;
  if (!information(h, info)) return failed_status(last_error(), found);
  found = {kind_of(info.dwFileAttributes), join64(info.nFileSizeHigh, info.nFileSizeLow), id_of(info)};
  return 0;
}

// The state by the handle, or the host's error.
int state_or_error(const Handle& h, File_state& state) {
  std::optional<File_state> got = state_by_handle(h);
  if (!got) return last_error();
  state = *got;
  return 0;
}

DWORD attributes_of(const std::string& path) { return GetFileAttributesW(wide_path(path).c_str()); }

bool is_directory_path(const std::string& path) {
  DWORD a = attributes_of(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// A listing of path by FindFirstFileExW: in one pass, with no short names
// and in large blocks.
HANDLE find_first(const std::string& pattern, WIN32_FIND_DATAW& data) {
  return FindFirstFileExW(wide_path(pattern).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                          FIND_FIRST_EX_LARGE_FETCH);
}

Hint hint_of(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Hint::unknown;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Hint::directory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return Hint::other;
  return Hint::file;
}

// 0 when the handle is an open regular disk file, else why it is not.
int check_regular(const Handle& h) {
  if (GetFileType(native(h)) != FILE_TYPE_DISK) return ENXIO;
  BY_HANDLE_FILE_INFORMATION info;
  if (!information(h, info)) return last_error();
  return info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? EISDIR : 0;
}

// Why opening path failed: Win32 refuses a directory as a file with
// "access denied".
int open_error(const std::string& path) {
  DWORD e = GetLastError();
  return e == ERROR_ACCESS_DENIED && is_directory_path(path) ? EISDIR : errno_of(e);
}

// Whether the file is owned by the process's user, or by what the
// process owns the files it creates as (an elevated administrator owns
// them as the Administrators group).
bool owned_by_us(const Handle& h) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetSecurityInfo(native(h), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) !=
      ERROR_SUCCESS) {
    return false;
  }
  bool ours = false;
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    for (TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
      DWORD n = 0;
      GetTokenInformation(token, kind, nullptr, 0, &n);
      std::vector<unsigned char> buf(n);
      if (n == 0 || !GetTokenInformation(token, kind, buf.data(), n, &n)) continue;
      PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid
                                   : reinterpret_cast<TOKEN_OWNER*>(buf.data())->Owner;
      ours = ours || EqualSid(owner, sid) != 0;
    }
    CloseHandle(token);
  }
  LocalFree(sd);
  return ours;
}

// Where a file is opened: a host path, or a name in a held directory,
// which is opened relative to the directory's handle.
struct Place {
  HANDLE dir;        // nullptr for a path
  std::string name;  // the path, or the name in dir
};

// NtCreateFile's status for a directory opened as a file.
constexpr NTSTATUS file_is_a_directory = static_cast<NTSTATUS>(0xC00000BA);

// Opens the file at a place with CreateFileW's rights and disposition
// (OPEN_EXISTING or CREATE_NEW), never through a reparse point in its
// last component unless follow; 0 or an errno value, EISDIR for a
// directory.
int open_at(const Place& place, DWORD rights, DWORD disposition, bool follow, Handle& out) {
  if (place.dir == nullptr) {
    DWORD flags = FILE_ATTRIBUTE_NORMAL | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    out = owned(CreateFileW(wide_path(place.name).c_str(), rights, share_all, nullptr, disposition, flags, nullptr));
    return out.is_open() ? 0 : open_error(place.name);
  }
  std::wstring name = widen(place.name);
  UNICODE_STRING text{static_cast<USHORT>(name.size() * sizeof(wchar_t)), static_cast<USHORT>(name.size() * sizeof(wchar_t)),
                      name.data()};
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, place.dir, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE h = nullptr;
  const ULONG options = FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | (follow ? 0 : FILE_OPEN_REPARSE_POINT);
  NTSTATUS status = NtCreateFile(&h, rights | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share_all,
                                 disposition == CREATE_NEW ? FILE_CREATE : FILE_OPEN, options, nullptr, 0);
  if (status == file_is_a_directory) return EISDIR;
  if (!NT_SUCCESS(status)) return errno_of(RtlNtStatusToDosError(status));
  out = owned(h);
  return 0;
}

// Opens an existing file as itself, never through a reparse point in its
// last component, with the rights given.
int open_no_follow(const Place& place, DWORD rights, Handle& out) {
  Handle h;
  if (int e = open_at(place, rights, OPEN_EXISTING, false, h); e != 0) return e;
  BY_HANDLE_FILE_INFORMATION info;
  if (!information(h, info)) return last_error();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return ELOOP;
  if (int bad = check_regular(h); bad != 0) return bad;
  out = std::move(h);
  return 0;
}

// Whether the directory holds name stored exactly so: Windows opens
// "TEMP.TMP" by a stored "temp.tmp" too.  Only a listing of the directory
// tells the stored names everywhere: the name of a handle, and a search
// for the name itself, give back the name asked for where Wine takes a
// directory that folds case (a FUSE mount, say) for one that keeps case.
// A directory that cannot be listed tells nothing, and the name is not
// taken as stored.
bool stored_as_given(HANDLE dir, const std::string& name) {
  Handle listing = owned(ReOpenFile(dir, FILE_LIST_DIRECTORY | SYNCHRONIZE, share_all, FILE_FLAG_BACKUP_SEMANTICS));
  if (!listing.is_open()) return false;
  const std::wstring wanted = widen(name);
  std::vector<LONGLONG> buf(8192);  // aligned as the entries need
  const auto size = static_cast<DWORD>(buf.size() * sizeof buf[0]);
  for (FILE_INFO_BY_HANDLE_CLASS part = FileFullDirectoryRestartInfo;
       GetFileInformationByHandleEx(native(listing), part, buf.data(), size); part = FileFullDirectoryInfo) {
    auto* at = reinterpret_cast<const unsigned char*>(buf.data());
    for (;;) {
      const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(at);
      if (std::wstring_view(entry->FileName, entry->FileNameLength / sizeof(wchar_t)) == wanted) return true;
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  return false;
}

int empty_file(const Handle& h) {
  FILE_END_OF_FILE_INFO empty{};
  return SetFileInformationByHandle(native(h), FileEndOfFileInfo, &empty, sizeof empty) ? 0 : last_error();
}

// Creates the file at a place or opens the regular file there as the
// process's own, never through a reparse point in its last component: a
// new file is made only where no name exists, and an existing one is
// opened as the reparse point itself if it is one, then refused; so is
// one with several links or another owner, and, in a held directory, one
// stored under another spelling.  An existing file is left as it is.
int open_own(const Place& place, Handle& out) {
  constexpr DWORD rw = GENERIC_READ | GENERIC_WRITE;
  // Another process may delete the file between the two opens; then the
  // name is free again, so a few more rounds settle it.
  for (int round = 0; round < 8; ++round) {
    Handle h;
    int e = open_at(place, rw, CREATE_NEW, false, h);
    if (e == 0) {
      out = std::move(h);
      return 0;
    }
    if (e != EEXIST) return e;
    if (int bad = open_no_follow(place, rw, h); bad != 0) {
      if (bad == ENOENT) continue;
      return bad;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!information(h, info)) return last_error();
    if (info.nNumberOfLinks != 1 || !owned_by_us(h)) return EEXIST;
    // A file stored as "temp.tmp" opens as "TEMP.TMP" too, and is not taken.
    if (place.dir != nullptr && !stored_as_given(place.dir, place.name)) return EEXIST;
    out = std::move(h);
    return 0;
  }
  return unclaimable;
}

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(offset);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return ov;
}

// Win32 transfers at most a DWORD's worth at once.
constexpr std::size_t max_transfer = 1u << 30;

}  // namespace

std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string narrow(std::wstring_view w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// Files are opened as handles, never as C descriptors, so no file can
// take the number of a standard stream that is closed; and Windows has no
// SIGPIPE: a write to a pipe without a reader just fails.
void start_process() {}

std::string join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string name_on_disk(const std::string& path) {
  std::string given = path.substr(path.rfind('/') + 1);
  // FindFirstFileExW would take these as wildcards.
  if (given.find_first_of("*?") != std::string::npos) return given;
  WIN32_FIND_DATAW data;
  HANDLE find = find_first(path, data);
  if (find == INVALID_HANDLE_VALUE) return given;
  FindClose(find);
  return narrow(data.cFileName);
}

int status(const std::string& path, Status& found) {
  if (has_overlong_name(path)) return failed_status(ENAMETOOLONG, found);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide_path(path).c_str(), GetFileExInfoStandard, &data)) {
    return failed_status(last_error(), found);
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return status_by_handle(path, found);
  // The attributes tell no identity; it stays unknown.
  found = {kind_of(data.dwFileAttributes), join64(data.nFileSizeHigh, data.nFileSizeLow), File_id{}};
  return 0;
}

bool is_symlink(const std::string& path) {
  DWORD a = attributes_of(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

int link_count(const std::string& path, std::uint64_t& links) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!information(open_for_query(path), info)) return last_error();
  links = info.nNumberOfLinks;
  return 0;
}

int state_of(const std::string& path, File_state& state) {
  // The handle closes after the error is read.
  Handle h = open_for_query(path);
  return state_or_error(h, state);
}

int canonical_dir(const std::string& path, std::string& canonical) {
  Handle h = open_for_query(path);
  BY_HANDLE_FILE_INFORMATION info;
  if (!information(h, info)) return last_error();
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return ENOTDIR;
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetFinalPathNameByHandleW(native(h), buf.data(), static_cast<DWORD>(buf.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return last_error();
    if (n < buf.size()) {
      buf.resize(n);
      canonical = host_form(buf);
      return 0;
    }
    buf.resize(n);
  }
}

int may_search(const std::string& dir) {
  Handle h = owned(CreateFileW(wide_path(dir).c_str(), FILE_TRAVERSE, share_all, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return h.is_open() ? 0 : last_error();
}

// A read-only file may not be written; a directory is asked for the
// right to add a file, which opens it for no write.
int may_write(const std::string& path) {
  DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return attributes & FILE_ATTRIBUTE_READONLY ? EACCES : 0;
  Handle h = owned(CreateFileW(wide_path(path).c_str(), FILE_ADD_FILE, share_all, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return h.is_open() ? 0 : last_error();
}

int may_list(const std::string& dir) {
  WIN32_FIND_DATAW data;
  HANDLE find = find_first(join(dir, "*"), data);
  if (find == INVALID_HANDLE_VALUE) {
    // A root directory has no "." entry, so an empty one matches nothing.
    return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : last_error();
  }
  FindClose(find);
  return 0;
}

int working_dir(std::string& dir) {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring buf(n, L'\0');
  n = GetCurrentDirectoryW(n, buf.data());
  if (n == 0) return last_error();
  if (n >= buf.size()) return ERANGE;
  buf.resize(n);
  std::string here = host_form(buf);
  if (canonical_dir(here, dir) != 0) dir = here;
  return 0;
}

int Handle::close() {
  if (fd_ == -1) return 0;
  BOOL ok = CloseHandle(native(*this));
  fd_ = -1;
  return ok ? 0 : last_error();
}

Dir::Dir(const std::string& path)
    : fd_(owned(CreateFileW(wide_path(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, share_all, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr))),
      path_(path) {
  if (!fd_.is_open()) error_ = has_overlong_name(path) ? ENAMETOOLONG : last_error();
}

// A listing by pattern starts at the directory's first entry only.
std::optional<int> Dir::each_in_parts(unsigned, const std::function<void(std::string_view, Hint)>&) const {
  return std::nullopt;
}

int Dir::each(const std::function<void(std::string_view, Hint)>& fn) const {
  if (!fd_.is_open()) return error_;
  WIN32_FIND_DATAW data;
  HANDLE find = find_first(join(path_, "*"), data);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : last_error();
  // Closed however fn leaves, an exception included.
  std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> search(find, FindClose);
  do {
    std::wstring_view name(data.cFileName);
    if (name != L"." && name != L"..") fn(narrow(name), hint_of(data.dwFileAttributes));
  } while (FindNextFileW(find, &data));
  DWORD e = GetLastError();
  return e == ERROR_NO_MORE_FILES ? 0 : errno_of(e);
}

// A directory's size tells nothing of its entries on Windows.
std::uint64_t Dir::own_size() const { return 0; }

int Dir::status_of(std::string_view name, Status& found) const {
  if (!fd_.is_open()) return failed_status(error_, found);
  return status(join(path_, std::string(name)), found);
}

void Dir::status_each(std::span<const std::string_view> names, std::span<Status> statuses,
                      std::span<int> errors) const {
  for (std::size_t i = 0; i < names.size(); ++i) errors[i] = status_of(names[i], statuses[i]);
}

int Dir::state_of(std::string_view name, File_state& state) const {
  if (!fd_.is_open()) return error_;
  return host::state_of(join(path_, std::string(name)), state);
}

// The claims of a directory are its mutex: held by another, it does not
// come at once.  (A thread of a process that holds it gets it at once,
// and a lock on a file takes no mutex.)
bool Dir::claimed_elsewhere(std::string_view, const File_id&) const {
  BY_HANDLE_FILE_INFORMATION info;
  if (!information(fd_, info)) return false;
  Handle mutex = owned(OpenMutexW(SYNCHRONIZE, FALSE, claim_mutex_name(info).c_str()));
  if (!mutex.is_open()) return false;
  DWORD got = WaitForSingleObject(native(mutex), 0);
  if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) ReleaseMutex(native(mutex));
  return got == WAIT_TIMEOUT;
}

namespace {

// Opens a place as File::open does.
int open_file(const Place& place, Access access, const File_id& expected_id, Handle& out) {
  if (has_overlong_name(place.name)) return ENAMETOOLONG;
  Handle h;
  if (access == Access::create) {
    if (int e = open_own(place, h); e != 0) return e;
    if (int e = empty_file(h); e != 0) return e;
  } else if (access == Access::read_own || access == Access::renew) {
    DWORD rights = access == Access::read_own ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    if (int e = open_no_follow(place, rights, h); e != 0) return e;
    std::optional<File_state> state = state_by_handle(h);
    if (!state || state->id != expected_id) return other_file;
    // An empty file is left alone: Wine fails even that on a full disk.
    if (access == Access::renew && state->size != 0) {
      if (int e = empty_file(h); e != 0) return e;
    }
  } else {
    DWORD rights = access == Access::read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    if (int e = open_at(place, rights, OPEN_EXISTING, true, h); e != 0) return e;
    if (int bad = check_regular(h); bad != 0) return bad;
  }
  out = std::move(h);
  return 0;
}

}  // namespace

int File::open(const std::string& path, Access access, const File_id& expected_id) {
  fd_.close();
  return open_file(Place{nullptr, path}, access, expected_id, fd_);
}

int File::open(const Held_dir& dir, const std::string& name, Access access, const File_id& expected_id) {
  fd_.close();
  return open_file(Place{native(dir.fd_), name}, access, expected_id, fd_);
}

int File::read_at(std::uint64_t offset, char* buf, std::size_t n, std::size_t& got) const {
  OVERLAPPED ov = at_offset(offset);
  DWORD read = 0;
  got = 0;
  if (ReadFile(native(fd_), buf, static_cast<DWORD>(std::min(n, max_transfer)), &read, &ov)) {
    got = read;
    return 0;
  }
  DWORD e = GetLastError();
  return e == ERROR_HANDLE_EOF ? 0 : errno_of(e);
}

int File::write_at(std::uint64_t offset, const char* buf, std::size_t n) const {
  std::size_t done = 0;
  while (done < n) {
    OVERLAPPED ov = at_offset(offset + done);
    DWORD put = 0;
    if (!WriteFile(native(fd_), buf + done, static_cast<DWORD>(std::min(n - done, max_transfer)), &put, &ov)) {
      return last_error();
    }
    if (put == 0) return ENOSPC;
    done += put;
  }
  return 0;
}

int File::size(std::uint64_t& size) const {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(native(fd_), &length)) return last_error();
  size = static_cast<std::uint64_t>(length.QuadPart);
  return 0;
}

int File::truncate(std::uint64_t length) const {
  FILE_END_OF_FILE_INFO info;
  info.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
  return SetFileInformationByHandle(native(fd_), FileEndOfFileInfo, &info, sizeof info) ? 0 : last_error();
}

int File::state(File_state& state) const { return state_or_error(fd_, state); }

int File::close() { return fd_.close(); }

int remove_file(const std::string& path) {
  DWORD a = attributes_of(path);
  if (a == INVALID_FILE_ATTRIBUTES) return last_error();
  bool link = a & FILE_ATTRIBUTE_REPARSE_POINT;
  if ((a & FILE_ATTRIBUTE_DIRECTORY) && !link) return EISDIR;
  // A link to a directory goes as a directory does; the directory stays.
  BOOL ok = (a & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(wide_path(path).c_str())
                                           : DeleteFileW(wide_path(path).c_str());
  return ok ? 0 : last_error();
}

int Held_dir::open(const std::string& path) {
  fd_ = owned(CreateFileW(wide_path(path).c_str(), FILE_TRAVERSE | FILE_READ_ATTRIBUTES, share_all, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!fd_.is_open()) return has_overlong_name(path) ? ENAMETOOLONG : last_error();
  BY_HANDLE_FILE_INFORMATION info;
  if (!information(fd_, info)) return last_error();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
  fd_.close();
  return ENOTDIR;
}

// Deleted by its handle, so the file checked is the file deleted.
int remove_own(const Held_dir& dir, const std::string& name, const File_id& expected_id) {
  Handle h;
  if (int e = open_at(Place{native(dir.fd_), name}, DELETE | FILE_READ_ATTRIBUTES, OPEN_EXISTING, false, h); e != 0) {
    return e;
  }
  std::optional<File_state> state = state_by_handle(h);
  if (!state) return last_error();
  if (state->id != expected_id) return other_file;
  FILE_DISPOSITION_INFO gone{TRUE};
  return SetFileInformationByHandle(native(h), FileDispositionInfo, &gone, sizeof gone) ? 0 : last_error();
}

namespace {

// The directory's path as its handle reaches it now, with a "\\" behind.
int path_of(HANDLE dir, std::wstring& base) {
  base.assign(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetFinalPathNameByHandleW(dir, base.data(), static_cast<DWORD>(base.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return last_error();
    const bool whole = n < base.size();
    base.resize(n);
    if (whole) break;
  }
  if (base.back() != L'\\') base += L'\\';
  return 0;
}

// The run's own file from, checked to be the file expected and flushed to
// the disk, and in base the directory's path: what moving the own file to
// another name needs first.
int flushed_own(HANDLE dir, const std::string& from, const File_id& expected_id, std::wstring& base) {
  {
    Handle h;
    if (int bad = open_no_follow(Place{dir, from}, GENERIC_READ | GENERIC_WRITE, h); bad != 0) return bad;
    std::optional<File_state> state = state_by_handle(h);
    if (!state) return last_error();
    if (state->id != expected_id) return other_file;
    if (!FlushFileBuffers(native(h))) return last_error();
  }
  return path_of(dir, base);
}

}  // namespace

// ReplaceFileW gives the new file the old one's attributes, security and
// named streams itself: nothing is copied here.
int replace_own(const Held_dir& dir, const std::string& from, const File_id& expected_id, const std::string& to,
                const std::function<void()>& last_check, const std::function<void()>& let_go) {
  std::wstring base;
  if (int e = flushed_own(native(dir.fd_), from, expected_id, base); e != 0) return e;
  last_check();
  let_go();
  const std::wstring target = base + widen(to);
  const std::wstring replacement = base + widen(from);
  if (ReplaceFileW(target.c_str(), replacement.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    return 0;
  }
  DWORD e = GetLastError();
  // ReplaceFileW may fail after the list's name has gone, the new text
  // still under its own: without this move no name would reach the list
  // at all, and the next run would take the new text for a leftover.
  if ((e == ERROR_UNABLE_TO_MOVE_REPLACEMENT || e == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) &&
      GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES &&
      MoveFileExW(replacement.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  return e == ERROR_SHARING_VIOLATION || e == ERROR_UNABLE_TO_REMOVE_REPLACED || e == ERROR_LOCK_VIOLATION
             ? EBUSY
             : errno_of(e);
}

// A new file's security is the directory's to give: nothing is set here.
int place_own(const Held_dir& dir, const std::string& from, const File_id& expected_id, const std::string& to) {
  std::wstring base;
  if (int e = flushed_own(native(dir.fd_), from, expected_id, base); e != 0) return e;
  if (MoveFileExW((base + widen(from)).c_str(), (base + widen(to)).c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
  const DWORD e = GetLastError();
  return e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS ? EEXIST : errno_of(e);
}

int may_claim(const Held_dir& dir, const std::string& name) {
  Handle h;
  int bad = open_no_follow(Place{native(dir.fd_), name}, FILE_READ_ATTRIBUTES | READ_CONTROL, h);
  if (bad == ENOENT) return 0;
  if (bad == ELOOP || bad == EISDIR || bad == ENXIO) return EEXIST;
  if (bad != 0) return bad;
  BY_HANDLE_FILE_INFORMATION info;
  if (!information(h, info)) return last_error();
  return info.nNumberOfLinks == 1 && owned_by_us(h) && stored_as_given(native(dir.fd_), name) ? 0 : EEXIST;
}

// Windows lets no other process delete a file while a handle of it is
// open without sharing, and marks it only for deletion with sharing, so a
// waiting claim must hold no handle of the file.  The claim is a named
// mutex of the directory; the file is opened once the mutex is held, and
// only to check it and learn its identity.
int Own_claim::acquire(const Held_dir& dir, const std::string& name, const On_wait& on_wait) {
  release();
  BY_HANDLE_FILE_INFORMATION info;
  if (!information(dir.fd_, info)) return last_error();
  Handle mutex = owned(CreateMutexW(nullptr, FALSE, claim_mutex_name(info).c_str()));
  if (!mutex.is_open()) return last_error();
  // An abandoned mutex is acquired all the same: its owner ended, and so
  // did its use of the file.
  DWORD waited = WaitForSingleObject(native(mutex), 0);
  if (waited == WAIT_TIMEOUT) {
    if (on_wait) on_wait();
    waited = WaitForSingleObject(native(mutex), INFINITE);
  }
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return last_error();
  Handle file;
  int e = open_own(Place{native(dir.fd_), name}, file);
  std::optional<File_state> state = e == 0 ? state_by_handle(file) : std::nullopt;
  if (e == 0 && !state) e = last_error();
  if (e != 0) {
    ReleaseMutex(native(mutex));
    return e;
  }
  fd_ = std::move(mutex);
  id_ = state->id;
  return 0;
}

void Own_claim::release() {
  if (fd_.is_open()) ReleaseMutex(native(fd_));
  fd_.close();
}

namespace {

// Windows byte-range locks bind every other open of the file, this
// process's own included, so the lock is taken on a byte far past any
// data: it binds only those who ask for the same lock.
OVERLAPPED lock_byte() { return at_offset(0x7fffffffffffffffull); }

}  // namespace

int File_lock::acquire(const File& file, Lock_mode mode, const On_wait& on_wait) {
  release();
  // A handle of its own on the same open file outlives the file's handle.
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), native(file.fd_), GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return last_error();
  }
  Handle h = owned(copy);
  const DWORD flags = mode == Lock_mode::exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
  OVERLAPPED ov = lock_byte();
  if (!LockFileEx(native(h), flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
    if (GetLastError() != ERROR_LOCK_VIOLATION) return last_error();
    if (on_wait) on_wait();
    ov = lock_byte();
    if (!LockFileEx(native(h), flags, 0, 1, 0, &ov)) return last_error();
  }
  fd_ = std::move(h);
  return 0;
}

int File_lock::state(File_state& state) const { return state_or_error(fd_, state); }

void File_lock::release() {
  OVERLAPPED ov = lock_byte();
  if (fd_.is_open()) UnlockFileEx(native(fd_), 0, 1, 0, &ov);
  fd_.close();
}

std::optional<std::string> error_text(int error) {
  const char* text = errno_text(error);
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

namespace {

// The error of a stream call that failed, with errno and the system's
// error cleared before it.
int stream_error() {
  if (DWORD e = GetLastError(); e != 0) return errno_of(e);
  return errno != 0 ? errno : EIO;
}

// The console a stream writes to, or nothing for a file, a pipe or a
// device (only a console has a mode).
std::optional<HANDLE> console_of(std::FILE* stream) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return std::nullopt;
  return handle;
}

// A console would show UTF-8 as its code page reads the bytes: the text
// goes to it in UTF-16, with CR LF line ends, and its code page is left
// as it was.  What the stream holds goes first.
int write_console(HANDLE console, std::FILE* stream, std::string_view bytes) {
  if (std::fflush(stream) != 0) return stream_error();
  std::wstring text;
  for (wchar_t c : widen(bytes)) {
    if (c == L'\n') text += L'\r';
    text += c;
  }
  for (std::size_t at = 0; at < text.size();) {
    DWORD written = 0;
    const auto n = static_cast<DWORD>(std::min<std::size_t>(text.size() - at, 16384));
    if (!WriteConsoleW(console, text.data() + at, n, &written, nullptr) || written == 0) return stream_error();
    at += written;
  }
  return 0;
}

}  // namespace

int write_stream(std::FILE* stream, std::string_view bytes) {
  errno = 0;
  SetLastError(0);
  if (std::optional<HANDLE> console = console_of(stream)) return write_console(*console, stream, bytes);
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() ? 0 : stream_error();
}

int flush_stream(std::FILE* stream) {
  errno = 0;
  SetLastError(0);
  return std::fflush(stream) == 0 ? 0 : stream_error();
}

void clear_screen(std::FILE* stream) {
  HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode;
  CONSOLE_SCREEN_BUFFER_INFO screen;
  // _isatty would say yes to NUL as well; only a console has a mode.
  if (!GetConsoleMode(console, &mode) || !GetConsoleScreenBufferInfo(console, &screen)) return;
  std::fflush(stream);
  DWORD cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
  DWORD done;
  FillConsoleOutputCharacterW(console, L' ', cells, COORD{0, 0}, &done);
  FillConsoleOutputAttribute(console, screen.wAttributes, cells, COORD{0, 0}, &done);
  SetConsoleCursorPosition(console, COORD{0, 0});
}

bool is_terminal(std::FILE* stream) { return console_of(stream).has_value(); }

// A console takes control sequences only once asked to; the run leaves
// its modes alone.
bool can_redraw(std::FILE*) { return false; }

// Windows has no signal for a file size limit.
void ignore_file_size_signal() {}

// Large pages on Windows need a privilege that users rarely hold.
void prefer_large_pages(void*, std::size_t) {}

std::optional<std::string> environment(const char* name) {
  std::wstring wname = widen(name);
  // An empty value also gives 0, and then leaves the last error as it was.
  SetLastError(ERROR_SUCCESS);
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  value.resize(n);
  return narrow(value);
}

namespace {

unsigned __stdcall run_body(void* body) {
  const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(body));
  try {
    (*owned)();
  } catch (...) {
    std::terminate();
  }
  return 0;
}

}  // namespace

// The stack's size is its reservation of address space; its pages are
// committed as it grows.
void Thread::start(std::unique_ptr<Body> body) {
  const std::uintptr_t handle = ::_beginthreadex(nullptr, static_cast<unsigned>(thread_stack_bytes), run_body,
                                                 body.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == 0) throw std::system_error(errno, std::generic_category());
  body.release();
  id_ = handle;
  running_ = true;
}

void Thread::join() {
  ::WaitForSingleObject(reinterpret_cast<HANDLE>(id_), INFINITE);
  ::CloseHandle(reinterpret_cast<HANDLE>(id_));
  running_ = false;
}

unsigned processors_available() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  unsigned n = 0;
  for (; process != 0; process &= process - 1) ++n;
  return n;
}

std::optional<std::string> table_root(std::string_view text) {
  std::string root(text);
  std::replace(root.begin(), root.end(), '\\', '/');
  std::size_t keep;
  if (root.size() >= 3 && root[1] == ':' && root[2] == '/' && std::isalpha(static_cast<unsigned char>(root[0]))) {
    root[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
    keep = 3;
  } else if (std::size_t share = root.find('/', 2); root.rfind("//", 0) == 0 && share != std::string::npos &&
                                                    share > 2 && share + 1 < root.size() && root[share + 1] != '/') {
    keep = share + 2;
  } else {
    return std::nullopt;
  }
  while (root.size() > keep && root.back() == '/') root.pop_back();
  return root;
}

std::vector<std::string> arguments(int argc, char** argv) {
  int n = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> args;
  for (int i = 0; i < n; ++i) args.push_back(narrow(wide[i]));
  LocalFree(wide);
  return args;
}

std::uint32_t native_drives() { return GetLogicalDrives(); }

std::optional<std::string> tree_root() { return std::nullopt; }

std::string shown_path(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

const Help_text& help_text() {
  static const Help_text text{
      "LIST and DIR are DOS paths with a drive letter, such as 'C:\\LISTS\\FILES.LST'.\n",
      "  QUORVEX_DRIVES  the host directory of each drive letter, as LETTER=ROOT\n"
      "                  entries separated by ';', each root a directory such as\n"
      "                  C:\\dir or \\\\server\\share (default: the system's own drives)\n",
      "Full documentation: quorvex.txt and README.md beside quorvex.exe\n"};
  return text;
}

}  // namespace dos::host

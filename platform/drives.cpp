// Drives and their current directories.
#include <algorithm>
#include <cerrno>

#include "platform/host_process.h"
#include "platform/system.h"

namespace dos {
namespace {

// Whether path is root or lies below it.  A root ends in "/" only when it
// is a whole host volume, as "/" or "C:/".
bool lies_within(const std::string& root, const std::string& path) {
  // The last test stops "/srv/lists2" from counting as inside "/srv/lists": after the shared
  // prefix the path must end or go on with "/".
  return path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || root.back() == '/' || path[root.size()] == '/');
}

// The "/" added at the end flushes the last component, and empty ones are dropped, so "/a/b" left
// over from cutting off a root gives a and b.
std::vector<std::string> split_host(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path + "/") {
    if (c != '/') {
      part += c;
    } else if (!part.empty()) {
      parts.push_back(std::move(part));
      part.clear();
    }
  }
  return parts;
}

}  // namespace

System::System(const Drive_table& table, unsigned threads) : System(table, Thread_count::fixed(threads)) {}

System::System(const Drive_table& table, const Thread_count& threads)
    : index_builders_(std::min(threads.most, host::processors_available())), ahead_(pool_of(threads)) {
  for (const Drive_mapping& m : table.mappings) {
    std::string root;
    // A mapping whose root is no usable directory leaves its slot empty and is kept in absent_.
    drives_[m.drive] = host::canonical_dir(m.root, root) == 0 ? std::optional<Drive>(Drive{root, {}}) : std::nullopt;
    if (!drives_[m.drive]) absent_.push_back(m);
  }
  // All slots must be filled before the call below, which picks the current drive from them.
  if (std::optional<std::string> root = host::tree_root()) drives_[host_drive] = Drive{*root, {}};
  start_in_working_dir();
}

void System::start_in_working_dir() {
  std::string dir;
  const std::optional<std::string> cwd = host::working_dir(dir) == 0 ? std::optional<std::string>(dir) : std::nullopt;
  // The host drive gets its directory here even when a lettered drive becomes current, as the loop
  // below stops at Z:.
  if (cwd && drives_[host_drive] && lies_within(drives_[host_drive]->root, *cwd)) {
    working_ = split_host(cwd->substr(drives_[host_drive]->root.size()));
    drives_[host_drive]->cwd = *working_;
  }
  int best = -1;
  for (int d = 0; d < 26; ++d) {
    if (!drives_[d]) continue;
    if (best < 0 && !cwd) best = d;
    // The longest root holding the working directory wins: in "/srv/lists/a", D=/srv/lists beats
    // C=/ and starts in a. On equal roots the lower letter stays.
    if (cwd && lies_within(drives_[d]->root, *cwd) &&
        (best < 0 || !lies_within(drives_[best]->root, *cwd) || drives_[d]->root.size() > drives_[best]->root.size())) {
      best = d;
    }
  }
  // The working directory lies under no lettered drive, so the first one present is taken and
  // starts at its root.
  if (best < 0) {
    for (int d = 0; d < 26 && best < 0; ++d) {
      if (drives_[d]) best = d;
    }
  }
  // The host drive becomes current only when no lettered drive is present.
  if (best < 0 && drives_[host_drive]) current_ = host_drive;
  if (best < 0) return;
  current_ = best;
  const std::string& root = drives_[best]->root;
  if (cwd && lies_within(root, *cwd)) drives_[best]->cwd = split_host(cwd->substr(root.size()));
}

// A number out of range or without a drive leaves the current drive as it was. The count returned
// covers letters only, not the host drive, so it does not tell whether the change took place.
int System::setdisk(int drive) {
  if (drive >= 0 && drive < drive_count && drives_[drive]) current_ = drive;
  here_ = nullptr;
  int present = 0;
  for (int d = 0; d < 26; ++d) present += drives_[d] ? 1 : 0;
  return present;
}

// Drives count from 1 here, so 3 is C:, which setdisk knows as 2.
int System::_chdrive(int drive) {
  setdisk(drive - 1);
  // With no drive present at all the current drive is a number only.
  return current_ == drive - 1 && drives_[current_] ? 0 : -1;
}

int System::chdir(const std::string& path) {
  std::optional<Resolved> r = resolve_dir(path);
  if (!r) return -1;
  // Checked before anything changes, so a refused directory leaves the drive's current one in
  // place. The drive changed is the one the path names, which need not be the current drive.
  if (int e = host::may_search(r->host_path); e != 0) return fail(e);
  drives_[r->drive]->cwd = r->parts;
  here_ = nullptr;
  return 0;
}

int System::may_list(const std::string& path) {
  std::optional<Resolved> r = resolve_dir(path);
  if (!r) return -1;
  if (int e = host::may_list(r->host_path); e != 0) return fail(e);
  return 0;
}

std::optional<std::string> System::fullpath(const std::string& path) {
  std::optional<Resolved> r = resolve(path);
  if (!r) return std::nullopt;
  // The host drive, 26, comes out as "[:" by the same sum.
  std::string out{static_cast<char>('A' + r->drive), ':'};
  for (const std::string& part : r->parts) out += "\\" + part;
  // Only a root ends in a backslash: "C:\" but "C:\A\B".
  if (r->parts.empty()) out += "\\";
  return out;
}

std::vector<Drive_mapping> System::present_drives() const {
  std::vector<Drive_mapping> present;
  for (int d = 0; d < 26; ++d) {
    if (drives_[d]) present.push_back({d, drives_[d]->root});
  }
  return present;
}

// Returns -1 so that a caller can record the error and return in one statement.
int System::fail(int error) {
  error_ = error;
  return -1;
}

}  // namespace dos

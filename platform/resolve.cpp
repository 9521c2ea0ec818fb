// The one way from a DOS path to a host path.
#include <cerrno>

#include "platform/dos_path.h"
#include "platform/system.h"

namespace dos {

// The name of an entry of host_dir that matches name: the exact name
// first, else the first in byte order that differs only in letter case.
std::optional<std::string> System::match_name(const std::string& host_dir, const std::string& name) {
  std::string path = host::join(host_dir, name);
  if (host::status(path).kind != host::Kind::missing || host::is_symlink(path)) return host::name_on_disk(path);
  std::optional<std::string> best;
  std::string folded = fold(name);
  host::Dir dir(host_dir);
  dir.each([&](std::string_view entry, host::Hint) {
    if (fold(entry) == folded && (!best || entry < *best)) best = std::string(entry);
  });
  return best;
}

std::optional<System::Resolved> System::resolve(const std::string& path) {
  if (path.empty()) {
    fail(ENOENT);
    return std::nullopt;
  }
  Parsed_path parsed = parse_path(path);
  Resolved r;
  r.drive = parsed.drive >= 0 ? parsed.drive : current_;
  if (r.drive >= 26 || !drives_[r.drive]) {
    fail(ENODEV);
    return std::nullopt;
  }
  const Drive& drive = *drives_[r.drive];
  std::vector<std::string> wanted = walk(parsed.absolute ? std::vector<std::string>{} : drive.cwd, parsed.parts);
  r.host_path = drive.root;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    std::optional<std::string> name = match_name(r.host_path, wanted[i]);
    if (!name && i + 1 < wanted.size()) {
      fail(ENOENT);
      return std::nullopt;
    }
    r.parts.push_back(name.value_or(wanted[i]));
    r.host_path = host::join(r.host_path, r.parts.back());
  }
  r.status = host::status(r.host_path);
  return r;
}

}  // namespace dos

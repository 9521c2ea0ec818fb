// The one way from a DOS path to a host path.
#include <cerrno>

#include "platform/dos_path.h"
#include "platform/printable_name.h"
#include "platform/system.h"
#include "platform/unicode.h"

namespace dos {

// The name of an entry of host_dir that matches name: the exact name
// first (for UTF-8, the name composed alike), else the first in byte
// order whose key is the name's (unicode::name_key).  Nothing when none
// does, or when the directory could not be read: error then holds its
// errno value.
std::optional<std::string> System::match_name(const std::string& host_dir, const std::string& name, int& error) {
  std::string path = host::join(host_dir, name);
  host::Status status;
  error = host::status(path, status);
  if (error != 0) return std::nullopt;
  // A missing status is not enough to rule the name out: a symlink whose target is gone still
  // counts as found here, so the scan below cannot pick a different entry in its place.
  if (status.kind != host::File_kind::missing || host::is_symlink(path)) return host::name_on_disk(path);
  std::optional<std::string> best;
  bool best_exact = false;
  const std::string folded = fold(unicode::name_key(name));
  // Left empty for a name that is not valid UTF-8; no entry then counts as exact, and byte order
  // alone decides.
  const std::string composed = unicode::valid_utf8(name) ? unicode::nfc(name) : std::string();
  host::Dir dir(host_dir);
  // Here error is still 0, so the caller sees a name without a match, not a failed read.
  if (host::names_nothing(dir.error())) return std::nullopt;
  error = dir.each([&](std::string_view entry, host::Hint) {
    if (fold(unicode::name_key(entry)) != folded) return;
    const bool exact = !composed.empty() && unicode::valid_utf8(entry) && unicode::nfc(entry) == composed;
    // An exact entry beats an inexact one, and among equals the smaller in byte order wins, so the
    // listing's order does not matter. If both keys match, "README" beats "Readme", since 'E'
    // (0x45) sorts before 'e' (0x65).
    if (!best || (exact && !best_exact) || (exact == best_exact && entry < *best)) {
      best = std::string(entry);
      best_exact = exact;
    }
  });
  if (error != 0) return std::nullopt;
  return best;
}

// Goes down from the drive's root one part at a time, looking up each part in the directory the
// previous ones resolved to. Only the last part may be missing: it keeps the spelling asked for,
// and the status says missing.
std::optional<System::Resolved> System::resolve(const std::string& path) {
  if (path.empty()) {
    fail(ENOENT);
    return std::nullopt;
  }
  Parsed_path parsed = parse_path(path);
  Resolved r;
  r.drive = parsed.drive >= 0 ? parsed.drive : current_;
  if (r.drive >= drive_count || !drives_[r.drive]) {
    fail(ENODEV);
    return std::nullopt;
  }
  const Drive& drive = *drives_[r.drive];
  std::vector<std::string> wanted = walk(parsed.absolute ? std::vector<std::string>{} : drive.cwd, parsed.parts);
  r.host_path = drive.root;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const bool last = i + 1 == wanted.size();
    int error = 0;
    std::optional<std::string> name = match_name(r.host_path, wanted[i], error);
    if (error != 0 || (!name && !last)) {
      fail(error != 0 ? error : ENOENT);
      return std::nullopt;
    }
    r.parts.push_back(name.value_or(wanted[i]));
    r.host_path = host::join(r.host_path, r.parts.back());
  }
  // Also fills the status when there are no parts and the path is the drive's root.
  if (int e = host::status(r.host_path, r.status); e != 0) {
    fail(e);
    return std::nullopt;
  }
  return r;
}

std::optional<std::string> System::host_form(const std::string& path) const {
  Parsed_path parsed = parse_path(path);
  const int d = parsed.drive >= 0 ? parsed.drive : current_;
  if (d >= drive_count || !drives_[d]) return std::nullopt;
  std::string out = drives_[d]->root;
  for (const std::string& part : walk(parsed.absolute ? std::vector<std::string>{} : drives_[d]->cwd, parsed.parts)) {
    // A newline in a part comes out as a backslash and an n, so the result is for showing, not for
    // opening.
    out = host::join(out, printable_name(part));
  }
  return host::shown_path(out);
}

std::optional<System::Resolved> System::resolve_dir(const std::string& path) {
  std::optional<Resolved> r = resolve(path);
  if (r && r->status.kind != host::File_kind::directory) {
    // resolve() lets a missing last part through, so it is told apart from a non-directory here.
    fail(r->status.kind == host::File_kind::missing ? ENOENT : ENOTDIR);
    return std::nullopt;
  }
  return r;
}

std::string System::argument_path(const std::string& typed) const {
  Parsed_path parsed = parse_path(typed);
  const bool lettered = parsed.drive >= 0 && parsed.drive < host_drive;
  if (typed.empty() || lettered || !drives_[host_drive]) return typed;
  // Typed, "[:" is the start of a name, not the host drive's prefix.
  if (parsed.drive == host_drive) parsed = parse_path("./" + typed);
  if (!parsed.absolute && !working_) return typed;
  std::string out{static_cast<char>('A' + host_drive), ':'};
  for (const std::string& part : walk(parsed.absolute ? std::vector<std::string>{} : *working_, parsed.parts)) {
    out += "\\" + part;
  }
  // Two characters mean that no part was added: the root needs its backslash.
  if (out.size() == 2) out += "\\";
  return out;
}

std::string System::shown_form(const std::string& path) const {
  if (parse_path(path).drive != host_drive) return path;
  // Falls back to the path as given when the host drive is not set up.
  return host_form(path).value_or(path);
}

}  // namespace dos

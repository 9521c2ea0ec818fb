// Bytes put into the list file in front of bytes it holds, nothing of
// it removed or changed: the one way the list's text is edited, shared by
// the setting up of its summary lines and the adding of rows.
//
// Changes at the end of the file, or in front of a Ctrl-Z that is its
// last byte, go into the list in place, in one write that puts the old
// bytes back when it fails.  Any other change rewrites the list: the new
// text is streamed into "TEMP.TMP", which then takes the list's place
// with its owner, extended attributes and permission bits, so that a
// crash leaves the old list or the new one.  The list is checked for a
// change just before that rename, with the new text on disk.  A rewrite
// is refused for a list with other hard links or reached through a
// symbolic link, which the rename would split or replace.  The list is
// read a block at a time: the memory taken does not grow with it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "job/job.h"
#include "job/stop.h"
#include "platform/stream.h"

namespace quorvex {

enum class Set_up { untouched, in_place, replaced };

inline constexpr std::size_t read_block = 1 << 20;

// Bytes that go into the list in front of the byte at offset.
struct Insert {
  std::uint64_t at;
  std::string bytes;
};

// The list's raw bytes, read a block at a time as they are asked for, so
// that a list of any length takes no more memory than a block.
class Raw {
 public:
  Raw(Job& job, dos::Stream& update) : job_(job), update_(update) {}

  std::string read(std::uint64_t at, std::size_t n) {
    std::string bytes = update_.read_at(at, n);
    if (update_.read_error()) stop(job_, Stop::read_failed, job_.list_arg);
    return bytes;
  }

  // Where the first of the bytes in set lies at or after from; nothing
  // when the file ends first.
  std::optional<std::uint64_t> find_first_of(std::uint64_t from, std::string_view set) {
    for (std::string block; !(block = read(from, read_block)).empty(); from += block.size()) {
      if (const std::size_t at = block.find_first_of(set); at != std::string::npos) return from + at;
    }
    return std::nullopt;
  }

  std::uint64_t size() {
    std::uint64_t size = 0;
    if (update_.file().size(size) != 0) stop(job_, Stop::read_failed, job_.list_arg);
    return size;
  }

  // Where the text ends: at its first Ctrl-Z, or with the file.
  std::uint64_t text_end() { return find_first_of(0, "\x1a").value_or(size()); }

  // The list's own line end: LF when its first line end is a lone LF,
  // else CR LF.
  std::string eol() {
    const std::optional<std::uint64_t> lf = find_first_of(0, "\n\x1a");
    if (!lf || read(*lf, 1) != "\n") return "\r\n";
    return *lf == 0 || read(*lf - 1, 1) != "\r" ? "\n" : "\r\n";
  }

 private:
  Job& job_;
  dos::Stream& update_;
};

// Puts inserts (in the order of their offsets, at least one) into the
// list open in list (for reading) and in update, whose raw bytes raw
// reads.  what names the change in a refusal: "quorvex: cannot WHAT: it
// has 2 links".  For a replaced list both streams and the list's lock are
// gone, and "TEMP.TMP" has become the list.
Set_up insert_into(Job& job, Raw& raw, std::unique_ptr<dos::Stream>& list, std::unique_ptr<dos::Stream>& update,
                   const std::vector<Insert>& inserts, const std::string& what);

}  // namespace quorvex

#include "list/edit.h"

#include <algorithm>
#include <cerrno>

#include "job/guards.h"

namespace quorvex {
namespace {

// Whether the changes can go into the list in place: a write there that
// fails part-way puts back what it overwrote, but a kill during it would
// leave new and old text mixed, so all it may overwrite is a Ctrl-Z that
// ends the file.
bool fits_in_place(Raw& raw, const std::vector<Insert>& inserts) {
  const std::uint64_t from = inserts.front().at;
  const std::uint64_t size = raw.size();
  return from == size || (from + 1 == size && raw.read(from, 1) == "\x1a");
}

void write_in_place(Job& job, Raw& raw, dos::Stream& update, const std::vector<Insert>& inserts) {
  const std::uint64_t from = inserts.front().at;
  const std::string old = raw.read(from, raw.size() - from);  // nothing, or the Ctrl-Z
  std::string bytes;
  for (const Insert& insert : inserts) bytes += insert.bytes;
  check_list_unchanged(job, update);
  if (update.replace(from, bytes + old, old) != 0) stop(job, Stop::write_failed, job.list_arg);
}

// The list's text with the inserts made, written into temp a block at a
// time.
void write_changed(Job& job, Raw& raw, dos::Stream& temp, const std::vector<Insert>& inserts) {
  std::uint64_t read = 0;
  std::uint64_t written = 0;
  const auto put = [&](std::string_view bytes) {
    if (temp.replace(written, bytes, "") != 0) stop(job, Stop::write_failed, temp_name);
    written += bytes.size();
  };
  const auto copy_to = [&](std::optional<std::uint64_t> end) {
    while (!end || read < *end) {
      const std::string block = raw.read(read, end ? std::min<std::uint64_t>(read_block, *end - read) : read_block);
      if (block.empty()) return;
      put(block);
      read += block.size();
    }
  };
  for (const Insert& insert : inserts) {
    copy_to(insert.at);
    put(insert.bytes);
  }
  copy_to(std::nullopt);
}

// A rewrite renames a new file over the list's name: it would leave the
// other links with the old text, or put a file in the place of a link.
void refuse_a_split(Job& job, const std::string& what) {
  if (job.sys.is_symlink(job.list_path)) stop(job, Stop::not_rewritable, what + ": it is a symbolic link");
  std::optional<std::uint64_t> links = job.sys.link_count(job.list_path);
  if (!links) stop(job, Stop::read_failed, job.list_arg);
  if (*links > 1) stop(job, Stop::not_rewritable, what + ": it has " + std::to_string(*links) + " links");
}

void rewrite(Job& job, Raw& raw, const std::vector<Insert>& inserts, const std::string& what,
             std::unique_ptr<dos::Stream>& list, std::unique_ptr<dos::Stream>& update) {
  refuse_a_split(job, what);
  std::unique_ptr<dos::Stream> temp = reopen_temp(job, "w+", Stop::temp_not_created);
  write_changed(job, raw, *temp, inserts);
  close_or_stop(job, temp, temp_name);
  // The list is checked once the new text is on disk and ready to take
  // its name, so that nothing written to it meanwhile is lost.
  const auto last_check = [&] { check_list_unchanged(job, *update); };
  // Let go of the old list, its lock included, no earlier than the host
  // needs: a run that waits for the lock must not get it while the old
  // list still has the name, or it writes totals that the rename drops.
  const auto let_go = [&] {
    list.reset();
    update.reset();
    job.list_lock.reset();
  };
  if (job.sys.replace_with_own(temp_name, job.temp_id, job.list_name, last_check, let_go) != 0) {
    const int error = job.sys.error();
    if (error == dos::host::other_file) stop(job, Stop::temp_replaced);
    if (error == dos::host::attributes_not_kept) {
      stop(job, Stop::not_rewritable, what + ": its extended attributes cannot be given to the new text");
    }
    if (error == EBUSY) stop(job, Stop::not_rewritable, "replace " + job.list_arg + ": another program has it open");
    stop(job, Stop::write_failed, job.list_arg);
  }
}

}  // namespace

Set_up insert_into(Job& job, Raw& raw, std::unique_ptr<dos::Stream>& list, std::unique_ptr<dos::Stream>& update,
                   const std::vector<Insert>& inserts, const std::string& what) {
  if (fits_in_place(raw, inserts)) {
    write_in_place(job, raw, *update, inserts);
    return Set_up::in_place;
  }
  rewrite(job, raw, inserts, what, list, update);
  return Set_up::replaced;
}

}  // namespace quorvex

#include "list/scan.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/number_text.h"
#include "job/stop.h"

namespace quorvex {
namespace {

constexpr int field_limit = 13;
constexpr int size_columns = 8;

// The field without its line end and trailing blanks, into name.  The
// field is C text, so a NUL byte ends it.
void entry_name(std::string_view field, std::string& name) {
  std::size_t end = static_cast<std::size_t>(std::find(field.begin(), field.end(), '\0') - field.begin());
  if (end > 0 && field[end - 1] == '\n') --end;
  while (end > 0 && field[end - 1] == ' ') --end;
  name.assign(field, 0, end);
}

// The entries of the list, one at a time; empty lines and fields of
// blanks, which name nothing and are never reported, are passed over.
class Entries {
 public:
  explicit Entries(dos::Stream& list) : list_(list) {}

  bool next(std::string& name) {
    while (!list_.eof() && list_.read_chunk(field_, field_limit)) {
      if (field_ == "\n") continue;
      bool whole_line = field_.back() == '\n';
      entry_name(field_, name);
      if (!whole_line) list_.skip_line();
      if (name.empty()) continue;
      return true;
    }
    return false;
  }

 private:
  dos::Stream& list_;
  std::string_view field_;  // valid until the list is read on
};

}  // namespace

// One line a file found: formed on the stack, from its end, and written
// in one go.
void write_size_line(dos::Stream& sizes, std::uint64_t length) {
  char line[size_columns + 21];  // a 64-bit length has at most 20 digits
  char* const end = line + sizeof line;
  end[-1] = '\n';
  char* first = dos::ultoa(length, end - 1);
  while (end - 1 - first < size_columns) *--first = ' ';
  sizes.puts(std::string_view(first, static_cast<std::size_t>(end - first)));
}

// The list is read a little ahead of the searches, and each name to be
// looked up is announced to the platform as it is read, so that the
// platform can work on the searches to come while this one is handed on.
// The searches themselves, and every finding, still come one at a time in
// list order.
std::uint64_t scan_entries(Job& job, dos::Stream& list, const Scan_sink& sink) {
  dos::System& sys = job.sys;
  if (sys.read_current_dir() != 0) stop(job, Stop::read_failed, job.files_arg);
  std::uint64_t files = 0;
  Entries entries(list);
  std::vector<std::string> ahead(std::max<std::size_t>(sys.search_ahead(), 1));
  // A ring: first holds the entry to search next, last is where the next
  // one read goes; stepped without a division per entry.
  auto after = [&ahead](std::size_t i) { return i + 1 == ahead.size() ? 0 : i + 1; };
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t waiting = 0;
  bool more = true;
  dos::Ffblk ffblk;
  for (;;) {
    while (more && waiting < ahead.size()) {
      more = entries.next(ahead[last]);
      if (!more) break;
      sys.expect(ahead[last]);
      last = after(last);
      ++waiting;
    }
    if (waiting == 0) break;
    const std::string& name = ahead[first];
    const std::uint64_t before = files;
    // A name with a drive or a path in it is no file of the directory:
    // the search finds nothing.
    for (int done = sys.findfirst(name, ffblk, 0); done == 0; done = sys.findnext(ffblk)) {
      sink.found(ffblk.ff_fsize);
      ++files;
    }
    if (sys.error() != ENOENT) stop(job, Stop::read_failed, name);
    if (files == before && sink.missing && name.find(' ') == std::string::npos) sink.missing(name);
    first = after(first);
    --waiting;
  }
  // Met when reading ahead, told when every entry read before it is done.
  if (list.read_error()) stop(job, Stop::read_failed, job.list_arg);
  return files;
}

std::uint64_t scan_entries(Job& job, dos::Stream& list, dos::Stream& sizes) {
  return scan_entries(job, list, Scan_sink{[&sizes](std::uint64_t length) { write_size_line(sizes, length); }, {}});
}

}  // namespace quorvex

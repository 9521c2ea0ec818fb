#include "list/scan.h"

#include <algorithm>
#include <deque>
#include <string>

#include "list/markers.h"
#include "platform/number_text.h"
#include "job/stop.h"

namespace quorvex {
namespace {

constexpr std::size_t field_chars = 12;
// A UTF-8 character takes up to four bytes.
constexpr std::size_t widest_char = 4;
constexpr int size_columns = 8;

// The field without its line end and trailing blanks, into name.  The
// field is C text, so a NUL byte ends it; so does a TAB, which editors of
// today put between a name and its description.
void entry_name(std::string_view field, std::string& name) {
  std::size_t end = std::min(field.find('\0'), field.find('\t'));
  if (end == std::string_view::npos) end = field.size();
  if (end > 0 && field[end - 1] == '\n') --end;
  while (end > 0 && field[end - 1] == ' ') --end;
  name.assign(field, 0, end);
}

// The UTF-8 byte order mark that editors of today may put at the start of
// a list: it belongs to no entry's name.
constexpr std::string_view byte_order_mark = "\xef\xbb\xbf";

// Read through the stream, so that the first entries are read from the
// same block of the list as they would be without the look.
void skip_byte_order_mark(dos::Stream& list) {
  if (list.tell() != 0) return;
  for (char c : byte_order_mark) {
    if (list.getc() != static_cast<unsigned char>(c)) {
      list.seek(0);
      return;
    }
  }
}

// Whether a line, from its name field on, runs on past a field that its
// name fills: the character after the field is none of a blank, a TAB
// and the line's end, and the line holds no summary marker.
bool runs_past(const std::string& line, std::size_t field_size) {
  if (line.size() <= field_size) return false;
  const char next = line[field_size];
  if (next == ' ' || next == '\t' || next == '\n') return false;
  return line.find(bytes_marker) == std::string::npos && line.find(files_marker) == std::string::npos;
}

// The entries of the list, one at a time; empty lines and fields of
// blanks, which name nothing and are never reported, are passed over.
// With ran_past given, each entry returned adds there whether it runs
// past its field (runs_past); only a name that fills its field can, and
// only then is the rest of its line read rather than passed over.  With
// line_ends given, each entry returned adds there where its line ends.
class Entries {
 public:
  Entries(dos::Stream& list, const dos::Code_page& page, std::deque<bool>* ran_past = nullptr,
          std::deque<std::uint64_t>* line_ends = nullptr)
      : list_(list),
        page_(page),
        limit_(static_cast<int>(field_chars * (page.is_utf8() ? widest_char : 1) + 1)),
        ran_past_(ran_past),
        line_ends_(line_ends) {
    skip_byte_order_mark(list);
  }

  bool next(std::string& name) {
    while (!list_.eof() && list_.read_chunk(chunk_, limit_)) {
      if (chunk_ == "\n") continue;
      const bool whole_line = chunk_.back() == '\n';
      const std::string_view field =
          page_.is_utf8() ? chunk_.substr(0, page_.bytes_of_chars(chunk_, field_chars)) : chunk_;
      entry_name(field, name);
      const bool fills = name.size() == field.size() && (field.size() < chunk_.size() || read_whole(whole_line));
      bool past = false;
      if (ran_past_ && fills) {
        past = runs_on(name.size(), whole_line);
      } else if (!whole_line) {
        list_.skip_line();
      }
      if (name.empty()) continue;
      if (ran_past_) ran_past_->push_back(past);
      if (line_ends_) line_ends_->push_back(list_.tell());
      return true;
    }
    return false;
  }

 private:
  // Whether a chunk that is its field read as much as a read asks for,
  // without reaching the line's end.
  bool read_whole(bool whole_line) const {
    return !whole_line && chunk_.size() == static_cast<std::size_t>(limit_ - 1);
  }

  // Whether the entry of the chunk read, whose name fills its field,
  // runs past it (runs_past), its line read to the end either way.  The
  // character after the field settles most lines, which are then passed
  // over; only the rest take a read of the whole line.
  bool runs_on(std::size_t field_size, bool whole_line) {
    std::string line(chunk_);
    std::string_view more;
    if (!whole_line && line.size() == field_size && list_.read_chunk(more, 2)) {
      line += more;
      whole_line = more == "\n";
    }
    if (line.size() > field_size && (line[field_size] == ' ' || line[field_size] == '\t')) {
      if (!whole_line) list_.skip_line();
      return false;
    }
    for (; !whole_line && list_.read_chunk(more, rest_limit);) {
      line += more;
      whole_line = more.back() == '\n';
    }
    return runs_past(line, field_size);
  }

  static constexpr int rest_limit = 4096;
  dos::Stream& list_;
  const dos::Code_page& page_;
  int limit_;                // what a read of the field asks for
  std::deque<bool>* ran_past_;
  std::string_view chunk_;  // the field's read, valid until the list is read on
  std::deque<std::uint64_t>* line_ends_;  // where each entry's line ends, with line_ends given
};

// How many entries the list holds from its position on, which it is
// read back to.
std::uint64_t count_entries(dos::Stream& list, const dos::Code_page& page) {
  const std::uint64_t at = list.tell();
  Entries entries(list, page);
  std::uint64_t count = 0;
  for (std::string name; entries.next(name);) ++count;
  list.seek(at);
  return count;
}

// The progress line of a console that shows one: entries looked up of
// the list's, files found so far and the rate.  The clock is asked once
// every so many entries, so a fast scan pays a counter for it.
class Progress {
 public:
  Progress(Job& job, dos::Stream& list, const dos::Code_page& page) : con_(job.con) {
    if (!con_.shows_status()) return;
    total_ = count_entries(list, page);
    con_.start_status();
  }

  void looked_up(std::uint64_t files) {
    if ((++looked_ % clock_every) != 0 || !con_.status_due()) return;
    const auto rate = static_cast<std::uint64_t>(static_cast<double>(looked_) / con_.status_seconds());
    // Appended piece by piece: GCC 12 at -O3 takes a literal put before a
    // temporary string for an overlapping copy.
    std::string line = " ";
    line += std::to_string(looked_);
    line += " of ";
    line += std::to_string(total_);
    line += " entries, ";
    line += std::to_string(files);
    line += " files, ";
    line += std::to_string(rate);
    line += "/s";
    con_.status(line);
  }

 private:
  static constexpr std::uint64_t clock_every = 64;
  dos::Console& con_;
  std::uint64_t total_ = 0;
  std::uint64_t looked_ = 0;
};

// Whether a match is the list file: of the list's length, which the run
// holds unchanged, and the same file.  A host whose listing tells no
// identity is asked for it only for a file of that length.
bool is_the_list(Job& job, const dos::Ffblk& match) {
  if (match.ff_fsize != job.list_state.size) return false;
  if (match.ff_id != dos::host::File_id{}) return match.ff_id == job.list_state.id;
  return job.sys.same_file(match.ff_name, job.list_path);
}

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

// The entries' names go to the platform as one series of searches, which
// reads the list as far ahead as suits it; the findings come back one
// entry at a time, in list order.
std::uint64_t scan_entries(Job& job, dos::Stream& list, const Scan_sink& sink) {
  std::uint64_t files = 0;
  Progress progress(job, list, job.sys.code_page());
  // Whether each entry taken and not searched yet runs past its field,
  // and where its line ends when that is asked for.
  std::deque<bool> ran_past;
  std::deque<std::uint64_t> line_ends;
  Entries entries(list, job.sys.code_page(), &ran_past, sink.matched_line ? &line_ends : nullptr);
  // A name with a drive or a path in it is no file of the directory: the
  // search finds nothing.
  dos::System::Search_report report{
      .listed = [&](int error) {
        if (error != 0) stop_on(job, Stop::read_failed, ".", error, job.files_arg);
      },
      .found = [&](const dos::Ffblk& match) {
        sink.found(match.ff_fsize);
        if (sink.list_found && is_the_list(job, match)) sink.list_found();
        ++files;
      },
      .searched = [&](const std::string& name, std::size_t matched, int error) {
        if (error != 0) stop_on_name(job, Stop::read_failed, name, error, job.sys.code_page());
        const bool ran = ran_past.front();
        ran_past.pop_front();
        if (matched == 0 && name.find(' ') == std::string::npos) {
          if (sink.missing) sink.missing(name);
          if (ran && sink.cut_short) sink.cut_short(name);
        }
        if (sink.matched_line) {
          if (matched != 0) sink.matched_line(line_ends.front());
          line_ends.pop_front();
        }
        progress.looked_up(files);
      }};
  job.sys.search_in_order([&entries](std::string& name) { return entries.next(name); }, report);
  // Met when reading ahead, told when every entry read before it is done.
  if (list.read_error()) stop_reading_list(job);
  return files;
}

}  // namespace quorvex

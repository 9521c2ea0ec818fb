// What a run ended with, as --json tells it: one JSON object on a line of
// its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "list/rows.h"
#include "platform/code_page.h"

namespace quorvex {

struct Report {
  std::optional<std::string> list_arg;   // as typed; nothing when absent
  std::optional<std::string> files_arg;
  bool check = false;
  enum class End { complete, current, stale, stopped } end = End::stopped;
  int error_code = 0;
  // The lines of the stop or of the warning, and the run's own
  // "quorvex:" lines among them.
  std::vector<std::string> message;
  // The lines that refused the run's settings before its usage stop (a
  // code page that QUORVEX_CODEPAGE names), which its message begins with.
  std::vector<std::string> refused;
  // Every hint the run gave, whether or not the console showed it.
  std::vector<std::string> hints;
  std::optional<std::string> bytes;  // the totals' decimal digits, once known
  std::optional<std::string> files;
  // What a check found each field to hold, blanks trimmed.
  std::optional<std::pair<std::string, std::string>> list_holds;
  // The findings asked for; nothing in them after a stop.
  bool missing_asked = false;
  bool unlisted_asked = false;
  std::optional<std::vector<std::string>> missing;
  std::optional<std::vector<std::string>> unlisted;
  // For a list the run made: the files that became rows, and those left
  // out with the reason why; nothing for any other run.
  std::optional<std::vector<std::string>> added;
  std::optional<std::vector<Left_out>> left_out;
  // The list's, that the missing entries are written in, once known.
  std::optional<dos::Code_page> code_page;
  // The entries that matched no file and ran past the name field: how
  // many, and the first cut_short_kept of them as they were cut.
  std::uint64_t cut_short = 0;
  std::vector<std::string> cut_short_first;
};

inline constexpr std::size_t cut_short_kept = 5;

// The document with its line end.  A name that decodes (an entry in the
// list's code page, a file's host name as UTF-8) is a JSON string of the
// name itself; one that does not is an object {"bytes": "<its bytes in
// base64>"}.  The arguments, the message lines and the hints are written
// as they are when they are plain UTF-8 text, else by the rule for
// printing names.  Every control character, C0, DEL or C1, is a \u
// escape, so the document is valid JSON whatever bytes they hold and
// shows nothing raw on a terminal.  The totals are JSON integers written
// from their digits, exact however large.  "cut_short" is there only
// when an entry ran past the name field.
std::string json_document(const Report& report);

}  // namespace quorvex

// Fuzzes the list processing: every input is the bytes of a list file,
// run in-process through the whole sequence against a fixed files
// directory.  Beyond the sanitizers' own checks, each run must end with
// the outcome its markers call for and leave the list unchanged outside
// its two number fields; anything else aborts so that the fuzzer reports
// the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/number_fields.h"
#include "platform/drive_table.h"
#include "platform/system.h"
#include "tests/support.h"

namespace {

constexpr std::string_view bytes_marker = "Total Bytes in this Directory:";
constexpr std::string_view files_marker = "Total Files in this Directory:";

// Drive C: holds the list in \LISTS, drive D: the files in \FILES.  The
// sizes make totals of every width reachable from a few lines, the widest
// that take 15 blanks and those that take fewer among them; the directory,
// the hidden file and the case of the names exercise what the search skips
// and folds.
struct Fixture {
  qtest::Temp_tree tree;
  dos::Drive_table drives;

  Fixture() {
    tree.dir("c/LISTS");
    tree.write("d/FILES/ONE.TXT", "1");
    tree.write("d/FILES/lower.txt", "seven 7");
    tree.write("d/FILES/TWO WORDS", "22");
    tree.write("d/FILES/EMPTY", "");
    tree.write("d/FILES/.HIDDEN", "hidden");
    tree.sized("d/FILES/KILO.DAT", 1024);
    tree.sized("d/FILES/GIGA.BIN", 1'234'567'890);
    tree.sized("d/FILES/HUGE.BIN", 10'000'000'000);
    tree.dir("d/FILES/SUB");
    drives = dos::parse_drive_table("C=" + tree.at("c") + ";D=" + tree.at("d"));
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "property failed: %s\n", why.c_str());
  std::abort();
}

std::string outcome(std::optional<int> code) { return code ? "Error Code " + std::to_string(*code) : "a clean run"; }

// A run that stops leaves the list untouched: one without a marker stops
// with code 4, and so may one whose fields lack room behind a marker; any
// other ends complete, with or without the no-files warning, having
// written only inside the two fields and over no line end or Ctrl-Z.
void check_outcome(std::string_view before, std::string_view after, std::optional<int> code) {
  std::optional<std::uint64_t> bytes_field = qfuzz::field_start(before, bytes_marker);
  std::optional<std::uint64_t> files_field = qfuzz::field_start(before, files_marker);
  bool complete = !code || *code == 6;
  if (!complete && after != before) fail("a run that ended with " + outcome(code) + " changed the list");
  if ((!bytes_field || !files_field) && code != 4) fail("a list without a marker ended with " + outcome(code));
  if (bytes_field && files_field && !complete &&
      !(code == 4 && qfuzz::may_lack_room(before, *bytes_field, *files_field))) {
    fail("a list with both markers and room ended with " + outcome(code));
  }
  if (auto at = qfuzz::line_structure_changed(before, after)) {
    fail("the line end or Ctrl-Z at byte " + std::to_string(*at) + " was overwritten");
  }
  if (auto change = qfuzz::change_outside_fields(before, after, bytes_field, files_field)) fail(*change);
  if (complete && fixture().tree.exists("c/LISTS/TEMP.TMP")) fail("a complete run left TEMP.TMP behind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Fixture& f = fixture();
  std::string before(reinterpret_cast<const char*>(data), size);
  f.tree.write("c/LISTS/LIST.TXT", before);
  std::remove(f.tree.at("c/LISTS/TEMP.TMP").c_str());

  // With a pool of threads answering the searches ahead of the scan, and
  // then again without one: both must end alike, byte for byte.
  dos::System pooled(f.drives, 4);
  qtest::In_process run = qtest::run_in_process(pooled, {"QUORVEX", "C:\\LISTS\\LIST.TXT", "D:\\FILES"});
  const std::string after = f.tree.read("c/LISTS/LIST.TXT");
  check_outcome(before, after, run.code);
  std::remove(f.tree.at("c/LISTS/TEMP.TMP").c_str());

  f.tree.write("c/LISTS/LIST.TXT", before);
  dos::System alone(f.drives, 1);
  qtest::In_process again = qtest::run_in_process(alone, {"QUORVEX", "C:\\LISTS\\LIST.TXT", "D:\\FILES"});
  if (again.code != run.code || again.result.err != run.result.err || f.tree.read("c/LISTS/LIST.TXT") != after) {
    fail("the run without a pool of threads ended otherwise than the run with one");
  }
  std::remove(f.tree.at("c/LISTS/TEMP.TMP").c_str());
  return 0;
}

// Every call a run makes on the list, "TEMP.TMP" and the files directory
// fails in turn, one a run: each open, read, status query and listing,
// and each lock, sync and change of owner or mode.  A first run with the
// fault shim only counting tells how many calls of each there are; each
// of them is then failed with an error a network mount gives.  Every run
// ends within seconds, either as the run without a fault ended (its very
// output and list; a TEMP.TMP it could not delete said so) or in a stop
// with an "Error Code" line that left the list as it was, or with only
// its bytes total written (for --init, also as the set-up list).  The
// list is another user's where the sweep runs as root, with a mode and
// an extended attribute of its own: a run that ends keeps them as the
// run without a fault did, and a stop leaves them as they were.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fault_fixture.h"
#include "tests/support.h"

namespace {

// The calls of the sweep, each counted and failed on every path that holds
// one of the targets: the list's directory (the list and "TEMP.TMP" in
// it) and the files directory (the files in it).
const std::vector<std::string> calls = {"open",   "read",       "pread", "stat",  "lstat", "fstat", "fstatat",
                                        "readdir", "getdents64", "flock", "fsync", "fchown", "fchmod"};
const std::vector<std::string> targets = {"/LISTS", "/FILES"};

// A list whose summary lines are too short, which --init widens through
// "TEMP.TMP"; and that list once widened, with the fields given.
std::string short_lines(const std::string& bytes_line, const std::string& files_line) {
  return "Listing of the collection\r\nA.TXT       first file\r\nB.TXT       second file\r\n"
         "Total Bytes in this Directory:" + bytes_line + "\r\nTotal Files in this Directory:" + files_line +
         "\r\nend\r\n";
}
const std::string bare = short_lines("", "");
std::string widened(const std::string& bytes, const std::string& files = "") {
  auto field = [](const std::string& number) {
    return number.empty() ? std::string(30, ' ') : "  " + number + std::string(28 - number.size(), ' ');
  };
  return short_lines(field(bytes), field(files));
}

struct Sweep_case {
  const char* what;
  std::vector<std::string> options;
  std::string list;                    // before the run
  std::string done;                     // after the run without a fault
  std::vector<std::string> stop_lists;  // what a stop may leave
  const char* error;
  int extra_files = 0;  // empty files N100000.DAT on in the files directory
  std::vector<std::string> swept = calls;
};

void PrintTo(const Sweep_case& c, std::ostream* os) { *os << c.what << ' ' << c.error; }

// A files directory large enough to be listed in parts, on ext2/3/4 with
// threads, by a list of more entries than a search takes before its
// threads start: more than two parts' worth of names, the first of them
// named in the list.
constexpr int many = 30'000;
constexpr int named = 100;

std::string extra_file(int i) { return "N" + std::to_string(100000 + i) + ".DAT"; }

std::string with_extra_entries(const std::string& list) {
  std::string entries;
  for (int i = 0; i < named; ++i) entries += extra_file(i) + "  empty\r\n";
  const std::size_t first_line = list.find('\n') + 1;
  return list.substr(0, first_line) + entries + list.substr(first_line);
}

std::vector<Sweep_case> sweep_cases() {
  // The bytes total is written before the count, each field on its own.
  const std::string bytes_only = qfault::list_with(qfault::new_bytes, "9");
  std::vector<Sweep_case> cases;
  for (const char* error : {"EIO", "ESTALE"}) {
    cases.push_back({"update", {}, qfault::old_list, qfault::done_list, {qfault::old_list, bytes_only}, error});
    cases.push_back({"check", {"--check"}, qfault::old_list, qfault::old_list, {qfault::old_list}, error});
    cases.push_back({"init", {"--init"}, bare, widened("1,234", "2"), {bare, widened(""), widened("1,234")}, error});
  }
  // --unlisted lists the files directory once more, for the names that no
  // entry matched.
  cases.push_back(
      {"unlisted", {"--unlisted"}, qfault::old_list, qfault::done_list, {qfault::old_list, bytes_only}, "EIO", 3});
  const std::string long_list = with_extra_entries(qfault::old_list);
  const std::string long_done = with_extra_entries(qfault::list_with(qfault::new_bytes, "102" + std::string(15, ' ')));
  cases.push_back({"listing_in_parts", {}, long_list, long_done, {long_list}, "EIO", many, {"getdents64"}});
  return cases;
}

// The rules that only count each swept call on each target.
std::string counting(const Sweep_case& c) {
  std::string rules;
  for (const std::string& call : c.swept) {
    for (const std::string& target : targets) rules += (rules.empty() ? "" : ",") + call + "@" + target + ":1:count";
  }
  return rules;
}

struct Counted {
  std::string call_at;  // CALL@TARGET
  long count;
};

std::vector<Counted> read_counts(const std::string& path) {
  std::vector<Counted> counted;
  std::ifstream in(path);
  std::string call_at;
  long count = 0;
  while (in >> call_at >> count) counted.push_back({call_at, count});
  return counted;
}

// Whether err ends in a stop's "Error Code" line, which may follow the
// progress dots on their line.
bool ends_in_a_stop(const std::string& err) {
  const std::size_t code = err.rfind("Error Code ");
  if (code == std::string::npos || !err.ends_with('\n')) return false;
  const std::string number = err.substr(code + 11, err.size() - 1 - (code + 11));
  return !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
}

// Whether a run that did not stop ended as the clean run did, perhaps
// with one line more that tells of the fault: a "TEMP.TMP" that could
// not be deleted, or for a check, the update that would stop (exit 2).
bool as_clean(const qtest::Result& r, const qtest::Result& clean) {
  if (!r.err.starts_with(clean.err)) return false;
  const std::string told = r.err.substr(clean.err.size());
  if (told.empty() || told == "Unable to delete TEMP.TMP\n") return r.status == clean.status;
  return told.starts_with("quorvex: an update would stop: ") && told.find('\n') == told.size() - 1 && r.status == 2;
}

// Who the list belongs to and who may do what with it.
struct Keeping {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  std::string attributes;  // each name, "=" and its value, with a NUL behind
  bool operator==(const Keeping&) const = default;
};

void PrintTo(const Keeping& k, std::ostream* os) {
  *os << "owner " << k.uid << ':' << k.gid << " mode " << std::oct << k.mode << std::dec << " attributes "
      << testing::PrintToString(k.attributes);
}

Keeping keeping_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  Keeping k{st.st_uid, st.st_gid, st.st_mode, ""};
  char names[4096];
  const ssize_t n = ::listxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    char value[4096];
    const ssize_t got = ::getxattr(path.c_str(), names + at, value, sizeof value);
    k.attributes += std::string(names + at) + "=" + std::string(value, got < 0 ? 0 : got) + '\0';
  }
  return k;
}

// Gives the list to the user nobody when the sweep runs as root, so that
// a rewrite that fails to pass its owner on shows; then a mode and an
// attribute a new file would not have (where the filesystem keeps one).
void give_away(const std::string& path) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() == 0 && nobody != nullptr) {
    ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  [[maybe_unused]] const int kept = ::setxattr(path.c_str(), "user.note", "kept", 4, 0);
}

class Fault_sweep : public testing::TestWithParam<Sweep_case> {};

TEST_P(Fault_sweep, EveryFailedCallEndsInTheTotalsOrAStop) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  const Sweep_case& c = GetParam();
  qtest::Temp_tree tree;
  qfault::lay_out(tree, c.list);
  for (int i = 0; i < c.extra_files; ++i) tree.write("d/FILES/" + extra_file(i), "");
  std::vector<std::string> args = c.options;
  args.insert(args.end(), qfault::args.begin(), qfault::args.end());
  qtest::Launch launch;
  launch.timeout = std::chrono::seconds(10);
  launch.threads = "4";
  const std::string list_path = tree.at(qfault::list_rel);
  Keeping before{};
  auto run = [&](const std::string& rules) {
    std::filesystem::remove(list_path);
    tree.write(qfault::list_rel, c.list);
    give_away(list_path);
    before = keeping_of(list_path);
    std::filesystem::remove(tree.at(qfault::temp_rel));
    launch.faults = rules;
    return qtest::run_binary(qfault::drives(tree), args, launch);
  };

  launch.fault_counts = tree.at("counts");
  const qtest::Result clean = run(counting(c));
  const std::string clean_list = tree.read(qfault::list_rel);
  const Keeping clean_keeping = keeping_of(list_path);
  launch.fault_counts.clear();
  ASSERT_NE(clean.status, -1) << clean.err;
  ASSERT_FALSE(ends_in_a_stop(clean.err)) << clean.err;
  ASSERT_EQ(clean_list, c.done);
  const std::vector<Counted> counted = read_counts(tree.at("counts"));
  ASSERT_EQ(counted.size(), c.swept.size() * targets.size());

  long faults = 0;
  long stops = 0;
  for (const Counted& each : counted) {
    for (long n = 1; n <= each.count; ++n) {
      const std::string rule = each.call_at + ":" + std::to_string(n) + ":" + c.error;
      SCOPED_TRACE(rule);
      const qtest::Result r = run(rule);
      ++faults;
      ASSERT_NE(r.status, -1) << "the run did not end: " << r.err;
      const std::string list = tree.read(qfault::list_rel);
      const Keeping keeping = keeping_of(list_path);
      if (ends_in_a_stop(r.err)) {
        ++stops;
        // A check that stops exits with 2, an update with 0.
        EXPECT_EQ(r.status, c.options == std::vector<std::string>{"--check"} ? 2 : 0);
        EXPECT_NE(std::find(c.stop_lists.begin(), c.stop_lists.end(), list), c.stop_lists.end()) << list;
        EXPECT_EQ(keeping, before);
      } else {
        EXPECT_TRUE(as_clean(r, clean)) << r.err;
        EXPECT_EQ(r.out, clean.out);
        EXPECT_EQ(list, clean_list);
        EXPECT_EQ(keeping, clean_keeping);
      }
    }
  }
  if (c.extra_files > 0 && faults == 0) GTEST_SKIP() << "the files directory is not listed in parts here";
  EXPECT_GT(stops, 0) << "no fault stopped a run";
  RecordProperty("faults", static_cast<int>(faults));
}

INSTANTIATE_TEST_SUITE_P(EachCall, Fault_sweep, testing::ValuesIn(sweep_cases()),
                         [](const testing::TestParamInfo<Sweep_case>& info) {
                           return std::string(info.param.what) + "_" + info.param.error;
                         });

}  // namespace

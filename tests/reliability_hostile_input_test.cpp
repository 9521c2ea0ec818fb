// Hostile and broken input against the built binary: every case ends with
// a defined stop or a complete run, exits normally with status 0 within
// the time limit, and leaves no byte of the list changed outside its two
// number fields.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/support.h"

namespace fs = std::filesystem;

namespace {

// What is done to the tree after its files are written.
enum class Setup {
  none,
  list_is_directory,
  list_unreadable,
  list_read_only,
  list_dir_write_and_search_only,  // mode 0311, its owner the user running
  files_unreadable,
  files_write_and_search_only,  // mode 0311
  files_closed,
};

struct Hostile_case {
  std::string what;
  std::string list;  // the list's bytes
  std::vector<std::string> args;
  std::string err;    // standard error after the banner
  std::string after;  // the list afterwards
  Setup setup = Setup::none;
  std::string list_file = "LIST.TXT";  // its host name in the directory LISTS of drive C:
  std::string files_dir = "FILES";     // the host name of the files directory on drive D:
};

void PrintTo(const Hostile_case& c, std::ostream* os) { *os << c.what; }

const std::string list_arg = "C:\\LISTS\\LIST.TXT";
const std::vector<std::string> plain_args = {list_arg, "D:\\FILES"};
const std::string entries = "Listing\r\nA.TXT       first\r\nB.TXT       second\r\n";
const std::string new_bytes = "1,234" + std::string(15, ' ');
const std::string new_count = "2" + std::string(15, ' ');

std::string padded(const std::string& field) { return field + std::string(30 - field.size(), ' '); }

std::string totals(const std::string& prefix, const std::string& bytes_field, const std::string& files_field) {
  return prefix + "Total Bytes in this Directory:  " + padded(bytes_field) + "\r\n" +
         "Total Files in this Directory:  " + padded(files_field) + "\r\n";
}

std::string validated(const std::string& arg) { return "Validating file " + arg + " . . .Validation Successful!\n"; }
std::string refused(const std::string& arg) {
  return "\a\nPlease run KALDERN on file " + arg + " first.\nError Code 4\n";
}
std::string not_set_up(const std::string& arg) { return "Validating file " + arg + " . . ." + refused(arg); }
const std::string completed = "Working....Complete !\n";
const std::string no_drive = "Error changing to drive :\nError Code 1\n";  // no NUL byte for the letter
const std::string denied = "Workingchdir(): Permission denied\nError Code 2\n";

// Bytes from a fixed seed; the raw generator output is the same on every
// standard library.
std::string random_bytes(std::size_t n, std::uint32_t seed, bool with_ctrl_z) {
  std::mt19937 gen(seed);
  std::string s;
  while (s.size() < n) {
    char c = static_cast<char>(gen() & 0xff);
    if (with_ctrl_z || c != '\x1a') s += c;
  }
  return s;
}

std::vector<Hostile_case> hostile_cases() {
  const std::string binary = random_bytes(64 * 1024, 1, true);
  const std::string around = entries + random_bytes(16 * 1024, 2, false) + "\r\n";
  const std::string nul_prefix = std::string("\0\0\0\r\n", 5) + std::string("A.TXT\0      NUL in the name\r\n", 29) +
                                 std::string("B.TXT       \0\0 NUL in the text\r\n", 32) +
                                 std::string("\0Total Bytes in this Directory:  NUL before a marker\r\n", 54);
  const std::string megabyte = std::string(1 << 20, 'y') + "\r\n" + "A.TXT       " + std::string(1 << 20, 'x') +
                               "\r\nB.TXT\r\n";
  const std::string cut_files = totals(entries, "77", "7").substr(0, totals(entries, "77", "7").size() - 40);
  const std::string controls = "L\x01\x1b[7m\t.TXT";
  const std::string long_name = "C:\\LISTS\\" + std::string(4096 - 9, 'L');
  std::string long_dirs = "C:\\" + std::string(87, 'D');
  for (int i = 0; i < 1000; ++i) long_dirs += "\\DIR";
  long_dirs += "\\L.TXT";
  const std::string long_files = "D:\\" + std::string(4096 - 3, 'F');
  const std::string old = totals(entries, "77", "7");
  const std::string done = totals(entries, new_bytes, new_count);

  return {
      {"binary_data", binary, plain_args, not_set_up(list_arg), binary},
      {"binary_data_around_the_markers", totals(around, "77", "7"), plain_args, validated(list_arg) + completed,
       totals(around, new_bytes, new_count)},
      // A NUL ends a name field, as it ends C text.
      {"nul_bytes", totals(nul_prefix, std::string("77\0", 3), std::string("7\0", 2)), plain_args,
       validated(list_arg) + completed, totals(nul_prefix, new_bytes, new_count)},
      {"line_of_a_megabyte", totals(megabyte, "77", "7"), plain_args, validated(list_arg) + completed,
       totals(megabyte, new_bytes, new_count)},
      {"ends_inside_the_bytes_marker", entries + "Total Bytes in this Direc", plain_args, not_set_up(list_arg),
       entries + "Total Bytes in this Direc"},
      {"ends_inside_the_files_marker", cut_files, plain_args, validated(list_arg) + "Working..." + refused(list_arg),
       cut_files},
      {"ctrl_z_before_the_markers", entries + "\x1a" + old.substr(entries.size()), plain_args, not_set_up(list_arg),
       entries + "\x1a" + old.substr(entries.size())},
      {"list_is_a_directory", "", plain_args, "Error Code 3\n", "", Setup::list_is_directory},
      {"list_without_read_permission", old, plain_args, "Error Code 3\n", old, Setup::list_unreadable},
      {"list_read_only", old, plain_args,
       "Unable to open file " + list_arg + "\nAborting program\nError Code 3\n", old,
       Setup::list_read_only},
      // Searching a directory that cannot be listed would find nothing
      // and write totals of 0 over the list.
      {"files_directory_without_read_permission", old, plain_args, validated(list_arg) + denied, old,
       Setup::files_unreadable},
      {"files_directory_without_any_permission", old, plain_args, validated(list_arg) + denied, old,
       Setup::files_closed},
      {"files_directory_to_write_and_search_only", old, plain_args, validated(list_arg) + denied, old,
       Setup::files_write_and_search_only},
      // The run opens the list and makes "TEMP.TMP" by their names: the
      // list's directory need not be listed.
      {"list_directory_to_write_and_search_only", old, plain_args, validated(list_arg) + completed, done,
       Setup::list_dir_write_and_search_only},
      // A name that is not there as typed is looked for in the listing,
      // which such a directory refuses.
      {"list_directory_to_write_and_search_only_list_named_in_another_case", old,
       {"C:\\LISTS\\list.txt", "D:\\FILES"}, "Error Code 3\n", old, Setup::list_dir_write_and_search_only},
      {"empty_list_argument", old, {"", "D:\\FILES"}, no_drive, old},
      {"empty_files_argument", old, {list_arg, ""}, validated(list_arg) + "Working" + no_drive, old},
      {"both_arguments_empty", old, {"", ""}, no_drive, old},
      {"list_argument_of_4096_characters", old, {long_name, "D:\\FILES"}, "Error Code 3\n", old},
      {"list_directory_of_4096_characters", old, {long_dirs, "D:\\FILES"},
       "chdir(): No such file or directory\nError Code 2\n", old},
      {"files_argument_of_4096_characters", old, {list_arg, long_files},
       validated(list_arg) + "Workingchdir(): File name too long\nError Code 2\n", old},
      {"control_characters_in_the_list_name", old, {"C:\\LISTS\\" + controls, "D:\\FILES"},
       validated("C:\\LISTS\\" + controls) + completed, done, Setup::none, controls},
      {"control_characters_in_the_files_directory", old, {list_arg, "D:\\F\x7f\x02\x1b"},
       validated(list_arg) + completed, done, Setup::none, "LIST.TXT", "F\x7f\x02\x1b"},
      {"line_end_in_the_list_argument", old, {list_arg + "\r\n", "D:\\FILES"}, "Error Code 3\n", old},
  };
}

bool has_control_character(const std::string& name) {
  return std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

bool needs_unprivileged(Setup s) { return s != Setup::none && s != Setup::list_is_directory; }

constexpr fs::perms read_all = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms write_all = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
constexpr fs::perms exec_all = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

// Mode 0311 for dir, which is given to the user nobody when the run will
// be made as that user.
void search_only(const std::string& dir) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() == 0 && nobody != nullptr) {
    ASSERT_EQ(::chown(dir.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  fs::permissions(dir, fs::perms::owner_write | exec_all);
}

// Opens the tree to every user, then applies the case's restriction.
void prepare(const qtest::Temp_tree& tree, const Hostile_case& c) {
  fs::permissions(tree.path(), fs::perms::all);
  for (const auto& entry : fs::recursive_directory_iterator(tree.path())) {
    fs::permissions(entry.path(), entry.is_directory() ? fs::perms::all : read_all | write_all);
  }
  const std::string list = tree.at("c/LISTS/" + c.list_file);
  const std::string files = tree.at("d/" + c.files_dir);
  switch (c.setup) {
    case Setup::none:
    case Setup::list_is_directory: break;
    case Setup::list_unreadable: fs::permissions(list, write_all); break;
    case Setup::list_read_only: fs::permissions(list, read_all); break;
    case Setup::list_dir_write_and_search_only: search_only(tree.at("c/LISTS")); break;
    case Setup::files_unreadable: fs::permissions(files, write_all | exec_all); break;
    case Setup::files_write_and_search_only: search_only(files); break;
    case Setup::files_closed: fs::permissions(files, fs::perms::none); break;
  }
}

// The two summary lines, which keep a failure's message short.
std::string summary(const std::string& list) {
  std::size_t at = list.find("Total Bytes");
  return at == std::string::npos ? list.substr(0, 200) : list.substr(at, 200);
}

class Hostile_input : public testing::TestWithParam<Hostile_case> {};

TEST_P(Hostile_input, EndsDefinedAndLeavesTheListAlone) {
  const Hostile_case& c = GetParam();
  qtest::Temp_tree tree;
  const std::string list_rel = "c/LISTS/" + c.list_file;
  if (c.setup == Setup::list_is_directory) {
    tree.dir(list_rel);
  } else {
    tree.write(list_rel, c.list);
  }
  tree.sized("d/" + c.files_dir + "/A.TXT", 1000);
  tree.sized("d/" + c.files_dir + "/B.TXT", 234);
  prepare(tree, c);
  const std::string drives = "C=" + tree.at("c") + ";D=" + tree.at("d");

  if (needs_unprivileged(c.setup)) QUORVEX_SKIP_FOR_WINDOWS_BINARY("Wine runs only as the owner of its prefix");
  if (has_control_character(c.list_file + c.files_dir)) {
    QUORVEX_SKIP_FOR_WINDOWS_BINARY("Windows names cannot hold control characters");
  }

  qtest::Result r;
  if (needs_unprivileged(c.setup) && ::geteuid() == 0) {
    std::optional<qtest::Result> as_nobody = qtest::run_binary_as_nobody(drives, c.args);
    if (!as_nobody) GTEST_SKIP() << "permissions do not bind root, and running as the user nobody failed here";
    r = *as_nobody;
  } else {
    r = qtest::run_binary(drives, c.args);
  }

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, qtest::banner() + c.err);
  if (c.setup == Setup::list_is_directory) {
    EXPECT_TRUE(fs::is_directory(tree.at(list_rel)));
    EXPECT_TRUE(fs::is_empty(tree.at(list_rel)));
  } else {
    // The run may have been denied reading the list; its owner reads it back.
    fs::permissions(tree.at(list_rel), fs::perms::owner_read, fs::perm_options::add);
    std::string after = tree.read(list_rel);
    EXPECT_EQ(summary(after), summary(c.after));
    EXPECT_TRUE(after == c.after) << "the list changed outside its number fields";
  }
  if (c.err.ends_with(completed)) {
    EXPECT_FALSE(tree.exists("c/LISTS/TEMP.TMP"));
  }
}

INSTANTIATE_TEST_SUITE_P(EachCase, Hostile_input, testing::ValuesIn(hostile_cases()),
                         [](const testing::TestParamInfo<Hostile_case>& info) { return info.param.what; });

}  // namespace

// Every stop a run can meet before it measures a file, end to end: the
// built binary over temporary directories mapped as drives C: (the list
// in C:\LISTS) and D: (the files in D:\FILES), with G: mapped to a
// directory that does not exist.  Each stop prints its exact lines,
// exits 0, leaves every file as it was and leaves "TEMP.TMP" behind once
// it has been created.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/support.h"

namespace fs = std::filesystem;

namespace {

const std::string list_text = e2e::lines({"A.TXT       the one file"}) + e2e::summary(e2e::old_value, e2e::old_value);
// Standard error after the banner up to the move to the files directory.
const std::string working = "Validating file C:\\LISTS\\LIST.TXT . . .Validation Successful!\nWorking";
const std::string no_drive_letter = "Error changing to drive :\nError Code 1\n";  // no NUL byte for the letter
// A path without a drive letter: the Windows program stops at the drive;
// on Linux it is a host path, which the table's paths below are not.
std::string without_letter(const std::string& on_linux) { return qtest::windows_binary() ? no_drive_letter : on_linux; }
const std::string missing_dir = "chdir(): No such file or directory\nError Code 2\n";
const std::string not_a_dir = "chdir(): Not a directory\nError Code 2\n";

// What "TEMP.TMP" in C:\LISTS is after the stop.
enum class Temp {
  absent,
  empty,      // created by the run, nothing written yet
  as_set_up,  // what the case put there, untouched
};

struct Stop_case {
  const char* name;
  std::vector<std::string> args;
  std::string err;  // standard error after the banner
  Temp temp;
  std::function<void(const qtest::Temp_tree&)> setup = nullptr;
  bool needs_permissions = false;  // root is not stopped by permission bits
};

void PrintTo(const Stop_case& c, std::ostream* os) { *os << c.name; }

const std::string list_arg = "C:\\LISTS\\LIST.TXT";
const std::string files_arg = "D:\\FILES";

std::vector<Stop_case> stop_cases() {
  auto symlink_temp = [](const std::string& target) {
    return [target](const qtest::Temp_tree& t) {
      ASSERT_EQ(::symlink(target.c_str(), t.at("c/LISTS/TEMP.TMP").c_str()), 0);
    };
  };
  // More than a quarter MiB: with threads, the files directory is listed
  // while such a list is validated.
  auto long_list = [](std::string tail) {
    return [tail](const qtest::Temp_tree& t) {
      std::string head;
      while (head.size() < 300 * 1024) head += "NONE.TXT    " + std::string(100, '-') + "\r\n";
      t.write("c/LISTS/LIST.TXT", head + tail);
    };
  };
  auto list_at = [](const std::string& name) {
    return [name](const qtest::Temp_tree& t) { t.write("c/LISTS/" + name, list_text); };
  };
  return {
      // Stop 1: a drive that cannot be selected.
      {"list_drive_not_mapped", {"E:\\LISTS\\LIST.TXT", files_arg}, "Error changing to drive E:\nError Code 1\n", Temp::absent},
      {"list_drive_lower_case_not_mapped", {"e:\\lists\\list.txt", files_arg}, "Error changing to drive E:\nError Code 1\n",
       Temp::absent},
      {"list_drive_directory_missing", {"G:\\LIST.TXT", files_arg}, "Error changing to drive G:\nError Code 1\n", Temp::absent},
      {"list_path_without_drive_letter", {"\\LISTS\\LIST.TXT", files_arg}, without_letter(missing_dir), Temp::absent},
      {"list_name_without_drive_letter", {"LIST.TXT", files_arg}, without_letter("Error Code 3\n"), Temp::absent},
      {"files_drive_not_mapped", {list_arg, "F:\\FILES"}, working + "Error changing to drive F:\nError Code 1\n", Temp::empty},
      {"files_drive_lower_case_not_mapped", {list_arg, "f:\\files"}, working + "Error changing to drive F:\nError Code 1\n", Temp::empty},
      {"files_drive_directory_missing", {list_arg, "G:\\"}, working + "Error changing to drive G:\nError Code 1\n", Temp::empty},
      {"files_path_without_drive_letter", {list_arg, "\\FILES"}, working + without_letter(missing_dir), Temp::empty},
      // Stop 2: a directory that cannot be entered.
      {"list_directory_missing", {"C:\\NOPE\\LIST.TXT", files_arg}, missing_dir, Temp::absent},
      {"list_directory_below_a_missing_one", {"C:\\NOPE\\DEEPER\\LIST.TXT", files_arg}, missing_dir, Temp::absent},
      {"list_directory_is_a_file", {"C:\\LISTS\\LIST.TXT\\LIST.TXT", files_arg}, not_a_dir, Temp::absent},
      {"files_directory_missing", {list_arg, "D:\\NOPE"}, working + missing_dir, Temp::empty},
      {"files_directory_is_a_file", {list_arg, "D:\\FILES\\A.TXT"}, working + not_a_dir, Temp::empty},
      // Stop 3: the list cannot be read, or "TEMP.TMP" cannot be created.
      {"list_file_missing", {"C:\\LISTS\\NONE.TXT", files_arg}, "Error Code 3\n", Temp::absent},
      // Names that Windows keeps for devices name no file in a directory.
      {"list_named_as_the_null_device", {"C:\\LISTS\\NUL", files_arg}, "Error Code 3\n", Temp::absent},
      {"list_named_as_the_console", {"C:\\LISTS\\CON", files_arg}, "Error Code 3\n", Temp::absent},
      {"list_named_as_a_serial_port", {"C:\\LISTS\\COM1.TXT", files_arg}, "Error Code 3\n", Temp::absent},
      {"list_file_is_a_directory", {"C:\\LISTS\\SUB.TXT", files_arg}, "Error Code 3\n", Temp::absent,
       [](const qtest::Temp_tree& t) { t.dir("c/LISTS/SUB.TXT"); }},
      {"list_file_is_a_fifo", {"C:\\LISTS\\FIFO.TXT", files_arg}, "Error Code 3\n", Temp::absent,
       [](const qtest::Temp_tree& t) { ASSERT_EQ(::mkfifo(t.at("c/LISTS/FIFO.TXT").c_str(), 0600), 0); }},
      // The directory part is entered from the root, and the name as typed
      // is then opened relative to it: C:\LISTS\LISTS\LIST.TXT.
      {"list_path_relative_to_its_drive", {"C:LISTS\\LIST.TXT", files_arg}, "Error Code 3\n", Temp::absent},
      {"list_file_unreadable", {list_arg, files_arg}, "Error Code 3\n", Temp::absent,
       [](const qtest::Temp_tree& t) { fs::permissions(t.at("c/LISTS/LIST.TXT"), fs::perms::none); }, true},
      {"temp_is_a_symlink_to_a_file", {list_arg, files_arg}, "Error Code 3\n", Temp::as_set_up, symlink_temp("../KEEP.TXT")},
      {"temp_is_a_dangling_symlink", {list_arg, files_arg}, "Error Code 3\n", Temp::as_set_up, symlink_temp("../MADE.TXT")},
      {"temp_is_a_symlink_to_the_list", {list_arg, files_arg}, "Error Code 3\n", Temp::as_set_up, symlink_temp("LIST.TXT")},
      {"temp_is_a_hard_link_to_the_list", {list_arg, files_arg}, "Error Code 3\n", Temp::as_set_up,
       [](const qtest::Temp_tree& t) { fs::create_hard_link(t.at("c/LISTS/LIST.TXT"), t.at("c/LISTS/TEMP.TMP")); }},
      {"temp_is_a_fifo", {list_arg, files_arg}, "Error Code 3\n", Temp::as_set_up,
       [](const qtest::Temp_tree& t) { ASSERT_EQ(::mkfifo(t.at("c/LISTS/TEMP.TMP").c_str(), 0600), 0); }},
      {"temp_is_a_directory", {list_arg, files_arg}, "Error Code 3\n", Temp::as_set_up,
       [](const qtest::Temp_tree& t) { t.dir("c/LISTS/TEMP.TMP"); }},
      {"list_directory_read_only", {list_arg, files_arg}, "Error Code 3\n", Temp::absent,
       [](const qtest::Temp_tree& t) {
         fs::permissions(t.at("c/LISTS"), fs::perms::owner_read | fs::perms::owner_exec);
       },
       true},
      {"list_is_temp_itself", {"C:\\LISTS\\TEMP.TMP", files_arg}, "Error Code 3\n", Temp::as_set_up, list_at("TEMP.TMP")},
      // Stop 4 comes after "TEMP.TMP" is made, and leaves it.
      {"list_not_set_up", {"C:\\LISTS\\BARE.TXT", files_arg}, e2e::refused("C:\\LISTS\\BARE.TXT").substr(qtest::banner().size()),
       Temp::empty, [](const qtest::Temp_tree& t) { t.write("c/LISTS/BARE.TXT", "A.TXT\r\n"); }},
      // A long list stops alike, whatever its listing ahead met.
      {"long_list_files_drive_not_mapped", {list_arg, "F:\\FILES"}, working + "Error changing to drive F:\nError Code 1\n",
       Temp::empty, long_list(list_text)},
      {"long_list_files_directory_missing", {list_arg, "D:\\NOPE"}, working + missing_dir, Temp::empty, long_list(list_text)},
      {"long_list_files_directory_is_a_file", {list_arg, "D:\\FILES\\A.TXT"}, working + not_a_dir, Temp::empty,
       long_list(list_text)},
      {"long_list_not_set_up", {list_arg, files_arg}, e2e::refused(list_arg).substr(qtest::banner().size()), Temp::empty,
       long_list("A.TXT\r\n")},
  };
}

// Every regular file in the tree, by its path, with its bytes; links are
// listed as what they point to.
std::map<std::string, std::string> snapshot(const qtest::Temp_tree& tree) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(tree.path(), fs::directory_options::skip_permission_denied)) {
    std::string rel = fs::relative(e.path(), tree.path()).string();
    if (e.is_symlink()) {
      files[rel] = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      files[rel] = tree.read(rel);
    }
  }
  return files;
}

class Stop_before_measuring : public testing::TestWithParam<Stop_case> {};

TEST_P(Stop_before_measuring, PrintsItsLinesAndLeavesTheFilesAlone) {
  const Stop_case& c = GetParam();
  if (c.needs_permissions && ::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  qtest::Temp_tree tree;
  tree.write("c/LISTS/LIST.TXT", list_text);
  tree.write("c/KEEP.TXT", "kept as it was");
  tree.sized("d/FILES/A.TXT", 1234);
  tree.dir("g-parent");
  if (c.setup) c.setup(tree);
  const std::string temp = "c/LISTS/TEMP.TMP";
  const fs::file_type temp_type = fs::symlink_status(tree.at(temp)).type();
  // Wine opens a Linux symbolic link as the file it names: Windows has
  // links of its own, which the Windows program's own tests cover.
  if (temp_type == fs::file_type::symlink) QUORVEX_SKIP_FOR_WINDOWS_BINARY("Linux symbolic links are no Windows links");
  std::map<std::string, std::string> before = snapshot(tree);

  std::string drives = "C=" + tree.at("c") + ";D=" + tree.at("d") + ";G=" + tree.at("g-parent/missing");
  qtest::Result r = qtest::run_binary(drives, c.args);

  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, qtest::banner() + c.err);
  EXPECT_EQ(r.status, 0);
  switch (c.temp) {
    case Temp::absent:
      EXPECT_FALSE(tree.exists(temp));
      break;
    case Temp::empty:
      ASSERT_EQ(fs::symlink_status(tree.at(temp)).type(), fs::file_type::regular);
      EXPECT_EQ(tree.read(temp), "");
      break;
    case Temp::as_set_up:
      EXPECT_EQ(fs::symlink_status(tree.at(temp)).type(), temp_type);
      break;
  }
  fs::permissions(tree.at("c/LISTS"), fs::perms::owner_all, fs::perm_options::add);
  std::map<std::string, std::string> after = snapshot(tree);
  if (c.temp == Temp::empty) after.erase(temp);
  EXPECT_EQ(after, before);
  EXPECT_FALSE(tree.exists("c/MADE.TXT"));
}

INSTANTIATE_TEST_SUITE_P(EachStop, Stop_before_measuring, testing::ValuesIn(stop_cases()),
                         [](const testing::TestParamInfo<Stop_case>& info) { return std::string(info.param.name); });

}  // namespace

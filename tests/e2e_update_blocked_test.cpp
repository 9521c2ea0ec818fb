// A list that an update cannot write, end to end: the run stops before it
// measures anything, and a check, which writes nothing, says after its
// result that an update would stop, and exits with 2.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/support.h"

namespace fs = std::filesystem;

namespace {

using e2e::List_run;

const std::string entries = e2e::lines({"A.TXT       the one file"});
const std::string list_text = entries + e2e::summary(e2e::old_value, e2e::old_value);
const std::string not_updatable = "Unable to open file C:\\LISTS\\LIST.TXT\nAborting program\nError Code 3\n";

struct One_file_list : List_run {
  One_file_list() : List_run(list_text) { sized("A.TXT", 1234); }
};

// The list cannot be opened for update (the shim refuses the second open
// of it, which is the one for writing), and any status query of the
// listed file would fail: the stop is the list's, so none was made.
TEST(Read_only_list, StopsBeforeAnyStatusQuery) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  One_file_list run;
  qtest::Launch launch;
  launch.faults = "open@LISTS/LIST.TXT:2:EACCES,fstatat@FILES/A.TXT:1:EIO,stat@FILES/A.TXT:1:EIO";
  qtest::Result r = qtest::run_binary(run.drives(), {e2e::list_arg, run.files_arg()}, launch);
  EXPECT_EQ(r.err, qtest::banner() + not_updatable);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(run.list(), list_text);
  EXPECT_FALSE(run.temp_left());
}

// The same with the list's own permission bits, for a user they bind.
TEST(Read_only_list, StopsBeforeMakingTheTemporaryFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  One_file_list run;
  fs::permissions(run.tree().at("c/LISTS/LIST.TXT"), fs::perms::owner_read);
  qtest::Result r = run.run({"--exit-code"});
  EXPECT_EQ(r.err, qtest::banner() + not_updatable);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(run.list(), list_text);
  EXPECT_FALSE(run.temp_left());
}

struct Blocked_case {
  std::string name;
  std::function<void(const List_run&)> setup;
  std::string reason;
  bool needs_permissions = false;  // root is not stopped by permission bits
  bool needs_nobody = false;       // root gives a file to the user nobody
};

void PrintTo(const Blocked_case& c, std::ostream* os) { *os << c.name; }

class Check_of_a_blocked_update : public testing::TestWithParam<Blocked_case> {};

const std::string current_list =
    entries + e2e::summary("1,234" + std::string(23, ' '), "1" + std::string(27, ' '));

TEST_P(Check_of_a_blocked_update, SaysWhyAfterItsResultAndExitsWithTwo) {
  const Blocked_case& c = GetParam();
  if (c.needs_permissions && ::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  const passwd* nobody = ::getpwnam("nobody");
  if (c.needs_nobody && (::geteuid() != 0 || nobody == nullptr)) GTEST_SKIP() << "needs root and a user nobody";
  if (c.needs_nobody) QUORVEX_SKIP_FOR_WINDOWS_BINARY("Wine runs only as the owner of its prefix");
  List_run run(current_list);
  run.sized("A.TXT", 1234);
  c.setup(run);
  const auto before = run.tree().exists("c/LISTS/TEMP.TMP") ? fs::symlink_status(run.tree().at("c/LISTS/TEMP.TMP")).type()
                                                           : fs::file_type::not_found;
  qtest::Result r = run.run({"--check"});
  EXPECT_EQ(r.err, qtest::banner() +
                       "Validating file C:\\LISTS\\LIST.TXT . . .Validation Successful!\nChecking..\n"
                       "Total Bytes in this Directory:  1,234 (current)\n"
                       "Total Files in this Directory:  1 (current)\n"
                       "quorvex: an update would stop: " + c.reason + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 2);
  fs::permissions(run.tree().at("c/LISTS"), fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(run.list(), current_list);
  const auto after = fs::symlink_status(run.tree().at("c/LISTS/TEMP.TMP")).type();
  EXPECT_EQ(after, before);
}

void link_temp_to(const List_run& run, const std::string& target) {
  ASSERT_EQ(::symlink(target.c_str(), run.tree().at("c/LISTS/TEMP.TMP").c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Blockers, Check_of_a_blocked_update,
    testing::Values(
        Blocked_case{"ListReadOnly",
                     [](const List_run& r) { fs::permissions(r.tree().at("c/LISTS/LIST.TXT"), fs::perms::owner_read); },
                     "cannot write C:\\LISTS\\LIST.TXT", true},
        Blocked_case{"DirectoryReadOnly",
                     [](const List_run& r) {
                       fs::permissions(r.tree().at("c/LISTS"), fs::perms::owner_read | fs::perms::owner_exec);
                     },
                     "cannot create C:\\LISTS\\TEMP.TMP", true},
        Blocked_case{"TempHardLinked",
                     [](const List_run& r) {
                       r.tree().write("c/KEEP.TXT", "kept");
                       fs::create_hard_link(r.tree().at("c/KEEP.TXT"), r.tree().at("c/LISTS/TEMP.TMP"));
                     },
                     "C:\\LISTS\\TEMP.TMP is not a plain file of yours"},
        Blocked_case{"TempADirectory", [](const List_run& r) { r.tree().dir("c/LISTS/TEMP.TMP"); },
                     "C:\\LISTS\\TEMP.TMP is not a plain file of yours"},
        Blocked_case{"TempOfAnotherUser",
                     [](const List_run& r) {
                       r.tree().write("c/LISTS/TEMP.TMP", "theirs");
                       const passwd* nobody = ::getpwnam("nobody");
                       ASSERT_EQ(::chown(r.tree().at("c/LISTS/TEMP.TMP").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
                     },
                     "C:\\LISTS\\TEMP.TMP is not a plain file of yours", false, true}),
    [](const auto& info) { return info.param.name; });

// A symbolic link named "TEMP.TMP" is refused as well, even one to a
// plain file of the user's: an update would not write through it.
TEST(Check_of_a_blocked_update, RefusesATemporaryFileThatIsASymbolicLink) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY("Linux symbolic links are no Windows links");
  List_run run(current_list);
  run.sized("A.TXT", 1234);
  run.tree().write("c/KEEP.TXT", "kept");
  link_temp_to(run, "../KEEP.TXT");
  qtest::Result r = run.run({"--check", "-q"});
  EXPECT_EQ(r.err, "quorvex: an update would stop: C:\\LISTS\\TEMP.TMP is not a plain file of yours\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(fs::symlink_status(run.tree().at("c/LISTS/TEMP.TMP")).type(), fs::file_type::symlink);
}

// Nothing in the way: the check ends as ever, and an earlier "TEMP.TMP"
// of the user's own is no obstacle.
TEST(Check_of_a_blocked_update, SaysNothingWhenAnUpdateWouldGoThrough) {
  List_run run(current_list);
  run.sized("A.TXT", 1234);
  run.tree().write("c/LISTS/TEMP.TMP", "    1234\r\n");
  qtest::Result r = run.run({"--check"});
  EXPECT_EQ(r.err.find("quorvex:"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(run.temp(), "    1234\r\n");
}

// A list that is itself named "TEMP.TMP" is the file an update would
// write its sizes to: the update stops before it writes anything, and a
// check says so and exits with 2.
TEST(Check_of_a_blocked_update, SaysSoForAListNamedLikeTheTemporaryFile) {
  One_file_list run;
  run.tree().write("c/LISTS/TEMP.TMP", current_list);
  const std::vector<std::string> list_args = {"C:\\LISTS\\TEMP.TMP", run.files_arg()};
  std::vector<std::string> update = {"--exit-code"};
  update.insert(update.end(), list_args.begin(), list_args.end());
  std::vector<std::string> check = {"--check"};
  check.insert(check.end(), list_args.begin(), list_args.end());

  qtest::Result updated = qtest::run_binary(run.drives(), update);
  qtest::Result checked = qtest::run_binary(run.drives(), check);

  EXPECT_EQ(updated.err, qtest::banner() + "Error Code 3\n");
  EXPECT_EQ(updated.status, 3);
  EXPECT_EQ(checked.err, qtest::banner() +
                             "Validating file C:\\LISTS\\TEMP.TMP . . .Validation Successful!\nChecking..\n"
                             "Total Bytes in this Directory:  1,234 (current)\n"
                             "Total Files in this Directory:  1 (current)\n"
                             "quorvex: an update would stop: C:\\LISTS\\TEMP.TMP is the list itself\n");
  EXPECT_EQ(checked.status, 2);
  EXPECT_EQ(run.tree().read("c/LISTS/TEMP.TMP"), current_list);
}

}  // namespace

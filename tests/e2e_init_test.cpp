// --init, end to end: the summary lines a list lacks are added and short
// ones widened, each change told before "Validating", and the run then
// goes on as without it.  Lines added at the end, or in front of a
// Ctrl-Z that ends the file, go in place (the list keeps its inode); any
// other change rewrites the list through "TEMP.TMP", keeping its
// permission bits, ACL and extended attributes, and is refused for a list
// with other links or reached through a symbolic link.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "tests/e2e_support.h"
#include "tests/support.h"

namespace fs = std::filesystem;

namespace {

using e2e::filled;
using e2e::List_run;

const std::string bytes_marker = "Total Bytes in this Directory:";
const std::string files_marker = "Total Files in this Directory:";

// A summary line as --init adds it, and as the run leaves it once it
// wrote the number into it: 60 characters before the line end.
std::string added(const std::string& marker, const std::string& eol = "\r\n") {
  return marker + std::string(30, ' ') + eol;
}
std::string totals(const std::string& eol = "\r\n") {
  return filled(bytes_marker, "1,234", eol) + filled(files_marker, "1", eol);
}

const std::string told_added = "Added the summary lines to C:\\LISTS\\LIST.TXT\n";
const std::string told_files = "Added the files summary line to C:\\LISTS\\LIST.TXT\n";
const std::string told_bytes = "Added the bytes summary line to C:\\LISTS\\LIST.TXT\n";
const std::string told_widened_bytes = "Widened the bytes summary line of C:\\LISTS\\LIST.TXT\n";
const std::string told_widened_files = "Widened the files summary line of C:\\LISTS\\LIST.TXT\n";

struct Init_case {
  std::string name;
  std::string before;
  std::string after;  // once the run wrote the totals
  std::string told;   // the change lines
  bool in_place;      // the list keeps its inode
};

void PrintTo(const Init_case& c, std::ostream* os) { *os << c.name; }

class Init : public testing::TestWithParam<Init_case> {};

TEST_P(Init, SetsTheListUpThenRuns) {
  const Init_case& c = GetParam();
  List_run run(c.before);
  run.sized("A.TXT", 1234);
  ASSERT_EQ(::chmod(run.tree().at("c/LISTS/LIST.TXT").c_str(), 0640), 0);
  const ino_t inode = run.list_inode();
  qtest::Result r = run.run({"--init"});
  EXPECT_EQ(r.err, qtest::banner() + c.told + e2e::completed().substr(qtest::banner().size()));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(run.list(), c.after);
  EXPECT_EQ(run.list_inode() == inode, c.in_place);
  // ReplaceFileW keeps the list's Windows attributes and security, which
  // Wine does not map to Linux permission bits.
  if (!qtest::windows_binary()) {
    EXPECT_EQ(run.list_status().st_mode & 07777, 0640u);
  }
  EXPECT_FALSE(run.temp_left());
}

INSTANTIATE_TEST_SUITE_P(
    Lists, Init,
    testing::Values(
        Init_case{"NoMarkersCrLf", "A.TXT\r\n", "A.TXT\r\n" + totals(), told_added, true},
        Init_case{"NoMarkersLf", "A.TXT\nB.TXT\n", "A.TXT\nB.TXT\n" + totals("\n"), told_added, true},
        Init_case{"LastLineWithoutLineEnd", "A.TXT\nB.TXT", "A.TXT\nB.TXT\n" + totals("\n"), told_added, true},
        Init_case{"NoLineEndAtAll", "A.TXT", "A.TXT\r\n" + totals(), told_added, true},
        Init_case{"TrailingCtrlZ", "A.TXT\r\n\x1a", "A.TXT\r\n" + totals() + "\x1a", told_added, true},
        // The text after the Ctrl-Z would be written again, shifted.
        Init_case{"CtrlZAfterAnOpenLine", "A.TXT\x1a" "after", "A.TXT\r\n" + totals() + "\x1a" "after", told_added,
                  false},
        Init_case{"BytesMarkerLast", "A.TXT\r\n" + added(bytes_marker), "A.TXT\r\n" + totals(), told_files, true},
        Init_case{"BytesMarkerLastWithoutLineEnd", "A.TXT\r\n" + bytes_marker + std::string(30, ' '),
                  "A.TXT\r\n" + totals(), told_files, true},
        Init_case{"BytesMarkerInTheMiddle", "A.TXT\r\n" + added(bytes_marker) + "B.TXT\r\n",
                  "A.TXT\r\n" + totals() + "B.TXT\r\n", told_files, false},
        Init_case{"FilesMarkerOnly", "A.TXT\n" + added(files_marker, "\n") + "B.TXT\n",
                  "A.TXT\n" + filled(files_marker, "1", "\n") + filled(bytes_marker, "1,234", "\n") + "B.TXT\n",
                  told_bytes, false},
        Init_case{"StrippedMarkers", "A.TXT\r\n" + bytes_marker + "\r\n" + files_marker + "\r\n",
                  "A.TXT\r\n" + totals(), told_widened_bytes + told_widened_files, false},
        Init_case{"OneStrippedOneMissing", "A.TXT\r\n" + bytes_marker + "  \r\nB.TXT\r\n",
                  "A.TXT\r\n" + totals() + "B.TXT\r\n", told_files + told_widened_bytes, false},
        // The marker search takes a lone CR for no line end: the line
        // goes after the LF.
        Init_case{"LoneCrAfterTheMarkerLine", "A.TXT\r\n" + added(bytes_marker, "\r") + "B.TXT\r\n",
                  "A.TXT\r\n" + filled(bytes_marker, "1,234", "\r") + "B.TXT\r\n" + filled(files_marker, "1"),
                  told_files, true},
        Init_case{"LoneCrEndsTheList", "A.TXT\r\n" + added(bytes_marker, "\r"),
                  "A.TXT\r\n" + filled(bytes_marker, "1,234", "\r") + "\r\n" + filled(files_marker, "1"), told_files,
                  true},
        Init_case{"MarkerAtColumn31", "A.TXT" + std::string(25, ' ') + bytes_marker + "\r\n" + files_marker + "\r\n",
                  "A.TXT" + std::string(25, ' ') + filled(bytes_marker, "1,234") + filled(files_marker, "1"),
                  told_widened_bytes + told_widened_files, false}),
    [](const auto& info) { return info.param.name; });

// A list that needs nothing is not touched: same inode, bytes and
// modification time (the files directory is missing, so the run stops
// before it writes the totals).
TEST(Init, LeavesAListThatNeedsNothingAlone) {
  const std::string list = "A.TXT\r\n" + added(bytes_marker) + added(files_marker);
  List_run run(list);
  const struct stat before = run.list_status();
  ::sleep(1);
  qtest::Result r = qtest::run_binary(run.drives(), {"--init", e2e::list_arg, "D:\\NOPE"});
  EXPECT_EQ(r.err, qtest::banner() + "Validating file C:\\LISTS\\LIST.TXT . . .Validation Successful!\nWorking"
                                     "chdir(): No such file or directory\nError Code 2\n");
  const struct stat after = run.list_status();
  EXPECT_EQ(run.list(), list);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(Init, IsQuietWithQuiet) {
  List_run run("A.TXT\r\n");
  run.sized("A.TXT", 1234);
  qtest::Result r = run.run({"--init", "-q"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(run.list(), "A.TXT\r\n" + totals());
}

TEST(Init, RefusesAUtf16List) {
  const std::string list = std::string("\xff\xfe" "A\0.\0T\0X\0T\0\r\0\n\0", 16);
  List_run run(list);
  qtest::Result r = run.run({"--init"});
  EXPECT_EQ(r.err, qtest::banner() + "\a\nPlease run KALDERN on file C:\\LISTS\\LIST.TXT first.\nError Code 4\n");
  EXPECT_EQ(run.list(), list);
}

TEST(Init, CannotBeCombinedWithCheck) {
  List_run run("A.TXT\r\n");
  qtest::Result r = run.run({"--init", "--check"});
  EXPECT_EQ(r.err, "quorvex: --init cannot be combined with --check\n");
  EXPECT_EQ(r.out, "Syntax is:  quorvex [PATH FILE] [PATH TO FILES]\nError Code 0\n");
  EXPECT_EQ(run.list(), "A.TXT\r\n");
  EXPECT_FALSE(run.temp_left());
}

// A rename would leave another link with the old text, or put a file in
// the place of a symbolic link: the list is left as it is.
struct Refusal_case {
  std::string name;
  std::string list_arg;
  std::function<void(const List_run&)> setup;
  std::string line;
  std::string list;
};

void PrintTo(const Refusal_case& c, std::ostream* os) { *os << c.name; }

class Init_refused : public testing::TestWithParam<Refusal_case> {};

const std::string stripped = "A.TXT\r\n" + bytes_marker + "\r\n" + added(files_marker);

TEST_P(Init_refused, LeavesTheListAsItIs) {
  const Refusal_case& c = GetParam();
  QUORVEX_SKIP_FOR_WINDOWS_BINARY("the Windows program is given no Linux links");
  List_run run(c.list);
  run.sized("A.TXT", 1234);
  c.setup(run);
  qtest::Result r = qtest::run_binary(run.drives(), {"--init", c.list_arg, run.files_arg()});
  EXPECT_EQ(r.err, qtest::banner() + c.line + "Error Code 3\n");
  EXPECT_EQ(run.list(), c.list);
}

void second_link(const List_run& r) {
  fs::create_hard_link(r.tree().at("c/LISTS/LIST.TXT"), r.tree().at("c/OTHER.TXT"));
}

INSTANTIATE_TEST_SUITE_P(
    Links, Init_refused,
    testing::Values(
        Refusal_case{"TwoLinks", e2e::list_arg, second_link,
                     "quorvex: cannot widen C:\\LISTS\\LIST.TXT: it has 2 links\n", stripped},
        Refusal_case{"SymbolicLink", "C:\\LISTS\\LINK.TXT",
                     [](const List_run& r) {
                       fs::create_symlink("LIST.TXT", r.tree().at("c/LISTS/LINK.TXT"));
                     },
                     "quorvex: cannot widen C:\\LISTS\\LINK.TXT: it is a symbolic link\n", stripped},
        // Lines in front of a Ctrl-Z with text behind it would write that
        // text again, shifted: a kill during the write would cut it.
        Refusal_case{"TwoLinksTextAfterACtrlZ", e2e::list_arg, second_link,
                     "quorvex: cannot add a summary line to C:\\LISTS\\LIST.TXT: it has 2 links\n",
                     "A.TXT\r\n\x1a" "AFTER\r\n"}),
    [](const auto& info) { return info.param.name; });

// All a write in front of a Ctrl-Z that ends the list overwrites is that
// Ctrl-Z: the list is written in place, and every link has the new text.
TEST(Init, WritesInPlaceInFrontOfATrailingCtrlZ) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY("the Windows program is given no Linux links");
  List_run run("A.TXT\r\n\x1a");
  run.sized("A.TXT", 1234);
  second_link(run);
  qtest::Result r = run.run({"--init"});
  EXPECT_EQ(r.err, qtest::banner() + told_added + e2e::completed().substr(qtest::banner().size()));
  EXPECT_EQ(run.list(), "A.TXT\r\n" + totals() + "\x1a");
  EXPECT_EQ(run.tree().read("c/OTHER.TXT"), run.list());
}

// A kill while lines go in front of a Ctrl-Z with text behind it leaves
// the old list or the new one, never a mix: here a write into the list is
// cut short, and the run killed before it can put the old bytes back.
TEST(Init, AKillDuringAnInsertLeavesTheOldListOrTheNew) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  const std::string before = "A.TXT\r\n\x1a" "AFTER\r\n";
  List_run run(before);
  qtest::Launch hold;
  hold.faults = "pwrite@LIST.TXT:1:short,pwrite@LIST.TXT:2:stop";
  // No files directory: the run stops before it writes totals.
  qtest::Running held(run.drives(), {"--init", e2e::list_arg, "D:\\NOPE"}, hold);
  if (held.wait_stopped()) {
    ASSERT_EQ(::kill(held.pid(), SIGKILL), 0);
  }
  held.finish();
  const std::string after = "A.TXT\r\n" + added(bytes_marker) + added(files_marker) + "\x1a" "AFTER\r\n";
  EXPECT_TRUE(run.list() == before || run.list() == after) << testing::PrintToString(run.list());
}

// A line that another program appends while the new text is being made
// ready is not thrown away: the run stops, the list as it was with it.
TEST(Init, AnAppendBeforeTheRenameStopsTheRun) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  List_run run(stripped);
  run.sized("A.TXT", 1234);
  qtest::Launch hold;
  hold.faults = "fsync@TEMP.TMP:1:stop";
  qtest::Running held(run.drives(), {"--init", e2e::list_arg, run.files_arg()}, hold);
  ASSERT_TRUE(held.wait_stopped());
  {
    std::ofstream list(run.tree().at("c/LISTS/LIST.TXT"), std::ios::binary | std::ios::app);
    list << "B.TXT\r\n";
  }
  held.resume();
  qtest::Result r = held.finish();
  EXPECT_EQ(r.err, qtest::banner() + "File C:\\LISTS\\LIST.TXT changed during the run\nError Code 3\n");
  EXPECT_EQ(run.list(), stripped + "B.TXT\r\n");
}

// What a command prints on standard output, and whether it succeeded.
std::pair<bool, std::string> command_output(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>/dev/null").c_str(), "r"), ::pclose);
  std::string out;
  char buf[256];
  for (std::size_t n; pipe && (n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0;) out.append(buf, n);
  const int status = pipe ? ::pclose(pipe.release()) : -1;
  return {status == 0, out};
}

// "TOOL not found (Debian package P)" for the first of the tools that
// set and read ACLs and extended attributes that is not installed; empty
// when all are.
std::string missing_access_tool() {
  const std::pair<const char*, const char*> tools[] = {
      {"setfacl", "acl"}, {"getfacl", "acl"}, {"setfattr", "attr"}, {"getfattr", "attr"}};
  for (const auto& [tool, package] : tools) {
    if (!command_output(std::string("command -v ") + tool).first) {
      return std::string(tool) + " not found (Debian package " + package + ")";
    }
  }
  return "";
}

struct Access_case {
  std::string name;
  std::string set_up;  // shell commands on the list's directory $D and the list $L
};

void PrintTo(const Access_case& c, std::ostream* os) { *os << c.name; }

class Init_access : public testing::TestWithParam<Access_case> {};

// The rewritten list gives access to those the list gave it to, and to
// no one else: its access control list and extended attributes stay, and
// one that the directory would give a new file does not come.
TEST_P(Init_access, TheRewrittenListKeepsItsAccess) {
  const Access_case& c = GetParam();
  QUORVEX_SKIP_FOR_WINDOWS_BINARY("Windows keeps a file's security itself");
  List_run run(stripped);
  run.sized("A.TXT", 1234);
  const std::string dir = run.tree().at("c/LISTS");
  const std::string list = dir + "/LIST.TXT";
  const std::string vars = "D='" + dir + "' L='" + list + "'; ";
  if (const std::string missing = missing_access_tool(); !missing.empty()) GTEST_SKIP() << missing;
  if (!command_output(vars + c.set_up).first) GTEST_SKIP() << "the filesystem refuses ACLs or user attributes";
  const std::string acl = "getfacl -n --omit-header --absolute-names '" + list + "'";
  const std::string attrs = "getfattr -d --absolute-names '" + list + "'";
  const auto [acl_read, acl_before] = command_output(acl);
  const std::string attrs_before = command_output(attrs).second;
  ASSERT_TRUE(acl_read);
  const mode_t mode_before = run.list_status().st_mode;
  qtest::Result r = run.run({"--init"});
  EXPECT_EQ(r.err, qtest::banner() + told_widened_bytes + e2e::completed().substr(qtest::banner().size()));
  EXPECT_EQ(run.list(), "A.TXT\r\n" + totals());
  EXPECT_EQ(command_output(acl).second, acl_before);
  EXPECT_EQ(command_output(attrs).second, attrs_before);
  EXPECT_EQ(run.list_status().st_mode, mode_before);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, Init_access,
    testing::Values(
        Access_case{"AclAndAttribute", "setfacl -m u:nobody:rw-,g::---,m::rw- \"$L\" && "
                                       "setfattr -n user.note -v kept \"$L\""},
        Access_case{"NoAclUnderADefaultOne", "chmod 600 \"$L\" && setfacl -d -m u:nobody:rw- \"$D\""}),
    [](const auto& info) { return info.param.name; });

struct Owner_case {
  std::string name;
  std::string faults;  // on the changes of TEMP.TMP's owner: the first, then the group alone
  bool stops;
  bool keeps_owner;  // else the runner's
  bool keeps_group;
};

void PrintTo(const Owner_case& c, std::ostream* os) { *os << c.name; }

class Init_owner : public testing::TestWithParam<Owner_case> {};

// The rewritten list keeps its owner and group where the run may give
// them, and is the runner's where it may not; a change that fails for
// another reason would give the list away unseen: the run stops, the
// list as it was.
TEST_P(Init_owner, OnlyARefusedChangeOfOwnerIsPassedOver) {
  const Owner_case& c = GetParam();
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root and a user nobody";
  List_run run(stripped);
  run.sized("A.TXT", 1234);
  const std::string list = run.tree().at("c/LISTS/LIST.TXT");
  ASSERT_EQ(::chown(list.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  qtest::Launch launch;
  launch.faults = c.faults;
  qtest::Result r = qtest::run_binary(run.drives(), {"--init", e2e::list_arg, run.files_arg()}, launch);
  if (c.stops) {
    EXPECT_EQ(r.err, qtest::banner() + "Unable to write file C:\\LISTS\\LIST.TXT\nError Code 3\n");
    EXPECT_EQ(run.list(), stripped);
  } else {
    EXPECT_EQ(r.err, qtest::banner() + told_widened_bytes + e2e::completed().substr(qtest::banner().size()));
    EXPECT_EQ(run.list(), "A.TXT\r\n" + totals());
  }
  EXPECT_EQ(run.list_status().st_uid, c.stops || c.keeps_owner ? nobody->pw_uid : ::geteuid());
  EXPECT_EQ(run.list_status().st_gid, c.stops || c.keeps_group ? nobody->pw_gid : ::getegid());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, Init_owner,
    testing::Values(Owner_case{"Made", "", false, true, true},
                    Owner_case{"OwnerRefused", "fchown@TEMP.TMP:1:EPERM", false, false, true},
                    Owner_case{"BothRefused", "fchown@TEMP.TMP:1:EPERM,fchown@TEMP.TMP:2:EPERM", false, false, false},
                    Owner_case{"OwnerFailed", "fchown@TEMP.TMP:1:EIO", true, false, false},
                    Owner_case{"GroupFailed", "fchown@TEMP.TMP:1:EPERM,fchown@TEMP.TMP:2:EIO", true, false, false}),
    [](const auto& info) { return info.param.name; });

// An attribute that the new text cannot be given would be dropped: the
// list is not rewritten.  Only a privileged user may set an attribute of
// the security namespace, so a run as nobody cannot copy one.
TEST(Init, RefusesARewriteThatWouldDropAnAttribute) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY("Windows keeps a file's security itself");
  if (::geteuid() != 0) GTEST_SKIP() << "setting a security attribute needs root";
  List_run run(stripped);
  run.sized("A.TXT", 1234);
  const std::string list = run.tree().at("c/LISTS/LIST.TXT");
  if (const std::string missing = missing_access_tool(); !missing.empty()) GTEST_SKIP() << missing;
  if (!command_output("chown -R nobody: '" + run.tree().path() + "' && setfattr -n security.quorvex -v kept '" + list +
                      "'")
           .first) {
    GTEST_SKIP() << "the filesystem refuses security attributes, or there is no user nobody";
  }
  std::optional<qtest::Result> r =
      qtest::run_binary_as_nobody(run.drives(), {"--init", e2e::list_arg, run.files_arg()});
  if (!r) GTEST_SKIP() << "running as the user nobody failed here";
  EXPECT_EQ(r->err, qtest::banner() +
                        "quorvex: cannot widen C:\\LISTS\\LIST.TXT: its extended attributes cannot be given to the new "
                        "text\nError Code 3\n");
  EXPECT_EQ(run.list(), stripped);
  EXPECT_EQ(command_output("getfattr -n security.quorvex --only-values '" + list + "'").second, "kept");
}

// A crash between writing the new text and the rename leaves the old list
// whole; the new text is in the run's own "TEMP.TMP", which the next run
// takes as ever.
TEST(Init, ACrashBeforeTheRenameLeavesTheOldList) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  List_run run(stripped);
  run.sized("A.TXT", 1234);
  qtest::Launch hold;
  hold.faults = "rename@TEMP.TMP:1:stop";
  qtest::Running held(run.drives(), {"--init", e2e::list_arg, run.files_arg()}, hold);
  ASSERT_TRUE(held.wait_stopped());
  ASSERT_EQ(::kill(held.pid(), SIGKILL), 0);
  held.finish();
  EXPECT_EQ(run.list(), stripped);
  EXPECT_EQ(run.temp(), "A.TXT\r\n" + added(bytes_marker) + added(files_marker));

  qtest::Result r = run.run({"--init"});
  EXPECT_EQ(r.err, qtest::banner() + told_widened_bytes + e2e::completed().substr(qtest::banner().size()));
  EXPECT_EQ(run.list(), "A.TXT\r\n" + totals());
  EXPECT_FALSE(run.temp_left());
}

// The new text is the list's: the file it is written into can be read by
// no one the list keeps out, even while it is being written or when a
// crash leaves it behind.
TEST(Init, TheNewTextIsReadableOnlyAsTheListIs) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  List_run run(stripped);
  run.sized("A.TXT", 1234);
  ASSERT_EQ(::chmod(run.tree().at("c/LISTS/LIST.TXT").c_str(), 0600), 0);
  qtest::Launch hold;
  hold.faults = "pwrite@TEMP.TMP:1:stop";
  const mode_t mask = ::umask(022);
  qtest::Running held(run.drives(), {"--init", e2e::list_arg, run.files_arg()}, hold);
  ::umask(mask);
  ASSERT_TRUE(held.wait_stopped());
  struct stat temp {};
  ASSERT_EQ(::stat(run.tree().at("c/LISTS/TEMP.TMP").c_str(), &temp), 0);
  EXPECT_EQ(temp.st_mode & 077, 0u);
  ASSERT_EQ(::kill(held.pid(), SIGKILL), 0);
  held.finish();
  EXPECT_EQ(run.list(), stripped);
}

// A run started while --init, held by the fault rule hold_at, replaces the
// list: both complete, and the list is the one --init set up, with the
// other run's totals.
void run_beside_a_held_init(const std::string& hold_at) {
  List_run run(stripped);
  run.sized("A.TXT", 1234);
  qtest::Launch hold;
  hold.faults = hold_at;
  qtest::Running init(run.drives(), {"--init", e2e::list_arg, run.files_arg()}, hold);
  ASSERT_TRUE(init.wait_stopped());
  qtest::Running other(run.drives(), {e2e::list_arg, run.files_arg()}, qtest::Launch{});
  const std::string waited = "Waiting for another run in C:\\LISTS\n";
  ASSERT_TRUE(other.wait_for_err(waited)) << other.err();
  init.resume();
  qtest::Result first = init.finish();
  qtest::Result second = other.finish();
  EXPECT_EQ(first.err, qtest::banner() + told_widened_bytes + e2e::completed().substr(qtest::banner().size()));
  EXPECT_EQ(second.err, qtest::banner() + waited + e2e::completed().substr(qtest::banner().size()));
  EXPECT_EQ(run.list(), "A.TXT\r\n" + totals());
  EXPECT_FALSE(run.temp_left());
}

// A run that waited for the list while --init replaced it goes on with
// the new list instead of stopping as if it had changed under it.
TEST(Init, ARunThatWaitedGoesOnWithTheNewList) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  run_beside_a_held_init("rename@TEMP.TMP:1:stop");
}

// A run that starts once --init renamed "TEMP.TMP" over the list claims
// a new "TEMP.TMP" and waits for the list's lock.  The --init run, held
// just after the rename (at the open of the directory that syncs it),
// lets go of its claim on the old "TEMP.TMP", the list now, before it
// claims the new one: it waits for the other run instead of the two
// waiting for each other for ever.
TEST(Init, ARunStartedAfterTheRenameAndTheInitRunBothEnd) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  run_beside_a_held_init("open@LISTS/.:1:stop");
}

// A run whose list was replaced by another run's rewrite between its first
// open of the list and its open for writing holds the new file, and must
// read that one too: set up from the old text, it would widen the lines
// that the other run widened once more.
TEST(Init, ARunWhoseListWasReplacedBeforeItsLockReadsTheNewList) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  List_run run(stripped);
  run.sized("A.TXT", 1234);
  qtest::Launch hold;
  // The list opened for writing, after it was opened for reading.
  hold.faults = "open@LIST.TXT:2:stop";
  qtest::Running later(run.drives(), {"--init", e2e::list_arg, run.files_arg()}, hold);
  ASSERT_TRUE(later.wait_stopped());
  qtest::Result first = qtest::run_binary(run.drives(), {"--init", e2e::list_arg, run.files_arg()});
  later.resume();
  qtest::Result second = later.finish();
  EXPECT_EQ(first.err, qtest::banner() + told_widened_bytes + e2e::completed().substr(qtest::banner().size()));
  EXPECT_EQ(second.err, e2e::completed());
  EXPECT_EQ(run.list(), "A.TXT\r\n" + totals());
  EXPECT_FALSE(run.temp_left());
}

// A run that reaches the list by another path, through a symbolic link in
// another directory, takes turns with --init on the list's lock alone: it
// must not get the lock while the old list still has the name, or the
// rename drops the totals it wrote and said were complete.
TEST(Init, ARunByAnotherPathWaitsUntilTheNewListHasTheName) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  const std::string narrow = "A.TXT\r\n" + bytes_marker + std::string(12, ' ') + "\r\n" + added(files_marker);
  List_run run(narrow);
  run.sized("A.TXT", 1234);
  run.tree().write("d/OTHER/A.TXT", "12345");
  fs::create_directories(run.tree().at("c/ELSEWHERE"));
  fs::create_symlink("../LISTS/LIST.TXT", run.tree().at("c/ELSEWHERE/LINK.TXT"));
  qtest::Launch hold;
  hold.faults = "rename@TEMP.TMP:1:stop";
  qtest::Running init(run.drives(), {"--init", e2e::list_arg, run.files_arg()}, hold);
  ASSERT_TRUE(init.wait_stopped());
  qtest::Running other(run.drives(), {"C:\\ELSEWHERE\\LINK.TXT", "D:\\OTHER"}, qtest::Launch{});
  const std::string waited = "Waiting for another run in C:\\ELSEWHERE\n";
  const bool other_waited = other.wait_for_err(waited);
  init.resume();
  qtest::Result first = init.finish();
  qtest::Result second = other.finish();
  EXPECT_TRUE(other_waited) << second.err;
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(second.status, 0) << second.err;
  // Whichever run wrote last, its totals are the list's.
  const std::string by_other = "A.TXT\r\n" + filled(bytes_marker, "5") + filled(files_marker, "1");
  const std::string by_init = "A.TXT\r\n" + totals();
  EXPECT_TRUE(run.list() == by_other || run.list() == by_init) << run.list();
}

}  // namespace

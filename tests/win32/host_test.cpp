// The host seams' contract on Windows: listings, kinds and sizes, the
// stored spelling of names, streams only on regular disk files, creating
// without following a link, one file under two names, and the claim of an
// own file.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "platform/drive_table.h"
#include "platform/host_filesystem.h"
#include "platform/host_process.h"
#include "platform/system.h"
#include "tests/win32/win32_tree.h"

namespace host = dos::host;

namespace {

// The seam's answers as values, for comparisons.
host::Status status_at(const std::string& path) {
  host::Status status;
  host::status(path, status);
  return status;
}
int status_error(const std::string& path) {
  host::Status status;
  return host::status(path, status);
}
host::Status entry_status(const host::Dir& dir, std::string_view name) {
  host::Status status;
  dir.status_of(name, status);
  return status;
}
std::optional<host::File_state> state_at(const std::string& path) {
  host::File_state state;
  if (host::state_of(path, state) != 0) return std::nullopt;
  return state;
}
// The state of an open file or a lock.
template <typename Open>
std::optional<host::File_state> state_by(const Open& open) {
  host::File_state state;
  if (open.state(state) != 0) return std::nullopt;
  return state;
}
std::optional<std::uint64_t> size_of(const host::File& f) {
  std::uint64_t size = 0;
  if (f.size(size) != 0) return std::nullopt;
  return size;
}
std::optional<std::string> canonical(const std::string& path) {
  std::string dir;
  if (host::canonical_dir(path, dir) != 0) return std::nullopt;
  return dir;
}
// The bytes read at offset, or -1 for a failed read.
long long read_count(const host::File& f, std::uint64_t offset, char* buf, std::size_t n) {
  std::size_t got = 0;
  return f.read_at(offset, buf, n, got) == 0 ? static_cast<long long>(got) : -1;
}

TEST(Win32_host, AListingGivesEveryEntryWithItsKindOnce) {
  wtest::Tree t;
  t.write("A.TXT", "12345");
  t.write("b.dat", "");
  t.dir("SUB");
  std::map<std::string, host::Hint> seen;
  host::Dir dir(t.at());
  ASSERT_TRUE(dir.is_open());
  EXPECT_EQ(dir.each([&](std::string_view name, host::Hint hint) { seen[std::string(name)] = hint; }), 0);
  const std::map<std::string, host::Hint> expected = {
      {"A.TXT", host::Hint::file}, {"b.dat", host::Hint::file}, {"SUB", host::Hint::directory}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(entry_status(dir, "A.TXT").kind, host::File_kind::file);
  EXPECT_EQ(entry_status(dir, "a.txt").size, 5u);
  EXPECT_EQ(entry_status(dir, "SUB").kind, host::File_kind::directory);
  EXPECT_EQ(entry_status(dir, "NONE").kind, host::File_kind::missing);
}

TEST(Win32_host, AnEmptyDirectoryListsNothing) {
  wtest::Tree t;
  t.dir("EMPTY");
  int calls = 0;
  EXPECT_EQ(host::Dir(t.at("EMPTY")).each([&](std::string_view, host::Hint) { ++calls; }), 0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(host::may_search(t.at("EMPTY")), 0);
  EXPECT_EQ(host::may_list(t.at("EMPTY")), 0);
  EXPECT_FALSE(host::Dir(t.at("MISSING")).is_open());
}

TEST(Win32_host, NamesComeBackSpelledAsStored) {
  wtest::Tree t;
  t.write("Mixed/CaseName.Txt", "x");
  EXPECT_EQ(host::name_on_disk(t.at("mixed")), "Mixed");
  EXPECT_EQ(host::name_on_disk(t.at("Mixed/CASENAME.TXT")), "CaseName.Txt");
  std::optional<std::string> dir = canonical(t.at("MIXED"));
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir->substr(dir->size() - 6), "/Mixed");
  EXPECT_EQ(dir->find('\\'), std::string::npos);
  std::string file;
  EXPECT_EQ(host::canonical_dir(t.at("Mixed/CaseName.Txt"), file), ENOTDIR);
}

TEST(Win32_host, StreamsOpenOnlyRegularDiskFiles) {
  wtest::Tree t;
  t.dir("SUB");
  t.write("A.TXT", "text");
  struct Row {
    std::string path;
    host::Access access;
    int error;
  };
  const Row rows[] = {
      {t.at("SUB"), host::Access::read, EISDIR},     {t.at("SUB"), host::Access::update, EISDIR},
      {t.at("SUB"), host::Access::create, EISDIR},   {"//./NUL", host::Access::read, ENXIO},
      {t.at("NONE.TXT"), host::Access::read, ENOENT}, {t.at("NONE/X.TXT"), host::Access::create, ENOENT},
      {t.at("A.TXT"), host::Access::read, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    host::File f;
    EXPECT_EQ(f.open(row.path, row.access), row.error);
    EXPECT_EQ(f.is_open(), row.error == 0);
  }
}

TEST(Win32_host, NamesOfDevicesInADirectoryAreNoDevices) {
  wtest::Tree t;
  for (const char* name : {"NUL", "CON", "COM1.TXT", "AUX"}) {
    SCOPED_TRACE(name);
    host::File f;
    EXPECT_EQ(f.open(t.at(name), host::Access::read), ENOENT);
    EXPECT_EQ(status_at(t.at(name)).kind, host::File_kind::missing);
  }
}

// As on Linux, a name beyond 255 characters is too long, not missing.
TEST(Win32_host, ANameBeyond255CharactersIsTooLong) {
  wtest::Tree t;
  const std::string longest(255, 'A');
  const std::string beyond(256, 'A');
  EXPECT_EQ(status_at(t.at(longest)).kind, host::File_kind::missing);
  EXPECT_EQ(status_error(t.at(longest)), 0);
  EXPECT_EQ(status_error(t.at(beyond)), ENAMETOOLONG);
  EXPECT_EQ(status_error(t.at(beyond + "/X.TXT")), ENAMETOOLONG);
  host::File f;
  EXPECT_EQ(f.open(t.at(beyond), host::Access::create), ENAMETOOLONG);
  EXPECT_EQ(f.open(t.at(longest), host::Access::create), 0);
  EXPECT_EQ(host::Dir(t.at(beyond)).error(), ENAMETOOLONG);
}

TEST(Win32_host, PositionedWritesAndReads) {
  wtest::Tree t;
  host::File f;
  ASSERT_EQ(f.open(t.at("P.TXT"), host::Access::create), 0);
  EXPECT_EQ(f.write_at(0, "abcdef", 6), 0);
  EXPECT_EQ(f.write_at(2, "XY", 2), 0);
  char buf[16];
  EXPECT_EQ(read_count(f, 1, buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "bXYef");
  EXPECT_EQ(read_count(f, 6, buf, sizeof buf), 0);
  EXPECT_EQ(size_of(f), std::optional<std::uint64_t>(6));
  EXPECT_EQ(f.close(), 0);
  EXPECT_EQ(t.read("P.TXT"), "abXYef");
}

TEST(Win32_host, CreatingMakesANewFileOrEmptiesTheOneThere) {
  wtest::Tree t;
  t.write("OLD.TMP", "old contents");
  for (const char* name : {"NEW.TMP", "OLD.TMP", "old.tmp"}) {
    SCOPED_TRACE(name);
    host::File f;
    ASSERT_EQ(f.open(t.at(name), host::Access::create), 0);
    EXPECT_EQ(size_of(f), std::optional<std::uint64_t>(0));
  }
  EXPECT_EQ(t.read("OLD.TMP"), "");
}

// A symbolic link needs a privilege or developer mode on Windows; where
// none can be made, there is nothing for this test to look at.
TEST(Win32_host, CreatingNeverGoesThroughALink) {
  wtest::Tree t;
  t.write("KEEP.TXT", "kept");
  // Wine reports success and makes nothing.
  bool made = CreateSymbolicLinkW(t.native("LINK.TMP").c_str(), L"KEEP.TXT", 0);
  DWORD attributes = GetFileAttributesW(t.native("LINK.TMP").c_str());
  if (!made || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    GTEST_SKIP() << "no symbolic link can be made here (error " << GetLastError() << ")";
  }
  host::File f;
  EXPECT_EQ(f.open(t.at("LINK.TMP"), host::Access::create), ELOOP);
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(t.read("KEEP.TXT"), "kept");
  EXPECT_TRUE(host::is_symlink(t.at("LINK.TMP")));
  EXPECT_EQ(status_at(t.at("LINK.TMP")).size, 4u);
}

TEST(Win32_host, OneFileUnderTwoNamesIsTheSameFile) {
  wtest::Tree t;
  t.write("A.TXT", "a");
  t.write("B.TXT", "a");
  ASSERT_TRUE(CreateHardLinkW(t.native("HARD.TXT").c_str(), t.native("A.TXT").c_str(), nullptr));
  auto id = [&](const std::string& name) { return state_at(t.at(name)).value_or(host::File_state{}).id; };
  EXPECT_NE(id("A.TXT"), host::File_id{});
  EXPECT_EQ(id("A.TXT"), id("HARD.TXT"));
  EXPECT_EQ(id("A.TXT"), id("a.txt"));
  EXPECT_NE(id("A.TXT"), id("B.TXT"));
  EXPECT_EQ(state_at(t.at("NONE.TXT")), std::nullopt);
  host::File f;
  ASSERT_EQ(f.open(t.at("HARD.TXT"), host::Access::read), 0);
  EXPECT_EQ(state_by(f)->id, id("A.TXT"));
}

// A write in place that keeps the length and puts the last write time
// back still changes the state: its change time moved on.
TEST(Win32_host, AnEditWithItsWriteTimePutBackChangesTheState) {
  wtest::Tree t;
  t.write("A.TXT", "abc");
  const std::optional<host::File_state> before = state_at(t.at("A.TXT"));
  ASSERT_TRUE(before);
  HANDLE h = CreateFileW(t.native("A.TXT").c_str(), GENERIC_READ | GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME written;
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(h, "xyz", 3, &put, nullptr));
  std::optional<host::File_state> after;
  // A coarse clock may take a few milliseconds to show the change.
  for (int round = 0; round < 200 && (!after || after->ctime_ns == before->ctime_ns); ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &written));
    FlushFileBuffers(h);
    after = state_at(t.at("A.TXT"));
  }
  CloseHandle(h);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->id, before->id);
  EXPECT_EQ(after->size, before->size);
  EXPECT_EQ(after->mtime_ns, before->mtime_ns);
  EXPECT_NE(*after, *before);
}

// The system layer takes the error of a failed query from the query, not
// from errno, which no Windows call sets.
TEST(Win32_host, AFailedStateQueryTellsItsError) {
  wtest::Tree t;
  host::File_state state;
  EXPECT_EQ(host::state_of(t.at("NONE.TXT"), state), ENOENT);
  dos::System sys(dos::parse_drive_table("C=" + t.at()));
  errno = EBADF;
  EXPECT_EQ(sys.state_of("C:\\NONE.TXT"), std::nullopt);
  EXPECT_EQ(sys.error(), ENOENT);
}

// Creating empties, and claiming takes, only a file of the process's own
// with one name.
TEST(Win32_host, CreatingAndClaimingRefuseAFileWithTwoNames) {
  wtest::Tree t;
  t.write("A.TXT", "kept");
  ASSERT_TRUE(CreateHardLinkW(t.native("TEMP.TMP").c_str(), t.native("A.TXT").c_str(), nullptr));
  host::File f;
  EXPECT_EQ(f.open(t.at("TEMP.TMP"), host::Access::create), EEXIST);
  host::Held_dir here;
  ASSERT_EQ(here.open(t.at()), 0);
  host::Own_claim claim;
  EXPECT_EQ(claim.acquire(here, "TEMP.TMP"), EEXIST);
  EXPECT_EQ(t.read("A.TXT"), "kept");
}

// A file stored as "temp.tmp" is opened by the name "TEMP.TMP" too, but it
// is not taken as the own file of that name, and stays as it is.
TEST(Win32_host, ClaimingRefusesAFileStoredInAnotherLetterCase) {
  wtest::Tree t;
  t.write("temp.tmp", "mine");
  host::Held_dir here;
  ASSERT_EQ(here.open(t.at()), 0);
  host::Own_claim claim;
  EXPECT_EQ(claim.acquire(here, "TEMP.TMP"), EEXIST);
  EXPECT_EQ(t.read("temp.tmp"), "mine");
}

// The held directory is the one opened, under whatever name it goes
// later.  The own file is deleted by its handle, and only if it is the
// file expected.  (Wine loses track of the files of a directory renamed
// while they are open, so the own file comes and goes before the rename
// here.)
TEST(Win32_host, AHeldDirectoryIsReachedAfterItsRename) {
  wtest::Tree t;
  t.write("LISTS/LIST.TXT", "listed");
  host::Held_dir held;
  ASSERT_EQ(held.open(t.at("LISTS")), 0);
  host::Own_claim claim;
  ASSERT_EQ(claim.acquire(held, "TEMP.TMP"), 0);
  t.write("OTHER.TMP", "another");
  EXPECT_EQ(host::remove_own(held, "TEMP.TMP", state_at(t.at("OTHER.TMP"))->id), host::other_file);
  EXPECT_TRUE(t.exists("LISTS/TEMP.TMP"));
  EXPECT_EQ(host::remove_own(held, "TEMP.TMP", claim.id()), 0);
  EXPECT_FALSE(t.exists("LISTS/TEMP.TMP"));
  ASSERT_TRUE(MoveFileW(t.native("LISTS").c_str(), t.native("MOVED").c_str()));
  t.write("LISTS/LIST.TXT", "another");
  host::File list;
  ASSERT_EQ(list.open(held, "LIST.TXT", host::Access::read), 0);
  char buf[6];
  EXPECT_EQ(read_count(list, 0, buf, sizeof buf), 6);
  EXPECT_EQ(std::string(buf, 6), "listed");
  EXPECT_EQ(host::Held_dir().open(t.at("MOVED/LIST.TXT")), ENOTDIR);
}

TEST(Win32_host, RemovingTakesFilesButNotDirectories) {
  wtest::Tree t;
  t.write("A.TXT", "a");
  t.dir("SUB");
  EXPECT_EQ(host::remove_file(t.at("a.txt")), 0);
  EXPECT_EQ(status_at(t.at("A.TXT")).kind, host::File_kind::missing);
  EXPECT_EQ(host::remove_file(t.at("A.TXT")), ENOENT);
  EXPECT_EQ(host::remove_file(t.at("SUB")), EISDIR);
  EXPECT_EQ(status_at(t.at("SUB")).kind, host::File_kind::directory);
}

// The second claim of a file is granted only once the first lets it go,
// under whatever spelling each names the file; the first made the file,
// and the second takes it as it is.
TEST(Win32_host, AnOwnFileHasOneClaimAtATime) {
  wtest::Tree t;
  t.dir("LISTS");
  host::Held_dir lists;
  ASSERT_EQ(lists.open(t.at("LISTS")), 0);
  std::optional<host::Own_claim> first(std::in_place);
  ASSERT_EQ(first->acquire(lists, "TEMP.TMP"), 0);
  const host::File_id made = first->id();
  EXPECT_EQ(state_at(t.at("LISTS/TEMP.TMP")).value_or(host::File_state{}).id, made);
  t.write("LISTS/TEMP.TMP", "left");
  std::atomic<bool> second_holds{false};
  host::File_id taken;
  // Another thread sees the claim held; a search would pass the file by.
  std::atomic<bool> seen_claimed{false};
  std::thread other([&] {
    seen_claimed = host::Dir(t.at("lists")).claimed_elsewhere("TEMP.TMP", host::File_id{});
    host::Held_dir same;
    host::Own_claim second;
    if (same.open(t.at("lists")) == 0 && second.acquire(same, "TEMP.TMP") == 0) {
      taken = second.id();
      second_holds = true;
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(second_holds);
  first.reset();
  other.join();
  EXPECT_TRUE(second_holds);
  EXPECT_TRUE(seen_claimed);
  EXPECT_FALSE(host::Dir(t.at("LISTS")).claimed_elsewhere("TEMP.TMP", host::File_id{}));
  EXPECT_EQ(taken, made);
  EXPECT_EQ(t.read("LISTS/TEMP.TMP"), "left");
  EXPECT_EQ(host::Held_dir().open(t.at("NONE")), ENOENT);
}

// The list's lock binds only those who ask for it: reads and writes by
// any other open go on, a second lock waits, told once, until the first
// goes, even after the first's file was closed.
TEST(Win32_host, TheFileLockBindsOnlyOtherLocks) {
  wtest::Tree t;
  t.write("LIST.TXT", "listed");
  host::File first;
  ASSERT_EQ(first.open(t.at("LIST.TXT"), host::Access::update), 0);
  std::optional<host::File_lock> held(std::in_place);
  int waits = 0;
  ASSERT_EQ(held->acquire(first, host::Lock_mode::exclusive, [&] { ++waits; }), 0);
  EXPECT_EQ(waits, 0);
  EXPECT_EQ(first.close(), 0);

  host::File other;
  ASSERT_EQ(other.open(t.at("list.txt"), host::Access::update), 0);
  char buf[6];
  EXPECT_EQ(read_count(other, 0, buf, sizeof buf), 6);
  EXPECT_EQ(other.write_at(0, "L", 1), 0);
  EXPECT_EQ(state_by(*held)->id, state_by(other)->id);

  std::atomic<bool> second_holds{false};
  std::atomic<int> second_waits{0};
  std::thread contender([&] {
    host::File_lock second;
    if (second.acquire(other, host::Lock_mode::shared, [&] { ++second_waits; }) == 0) second_holds = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(second_holds);
  held.reset();
  contender.join();
  EXPECT_TRUE(second_holds);
  EXPECT_EQ(second_waits, 1);
}

TEST(Win32_host, ArgumentsComeFromTheWideCommandLine) {
  char name[] = "ignored";
  char* argv[] = {name, nullptr};
  std::vector<std::string> args = host::arguments(1, argv);
  ASSERT_FALSE(args.empty());
  EXPECT_NE(args[0], "ignored");
  EXPECT_NE(args[0].find("quorvex_win32_tests"), std::string::npos);
}

TEST(Win32_host, EnvironmentValuesAreUtf8) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"QUORVEX_TEST_VALUE", L"C=C:\\\u00c4RGER"));
  EXPECT_EQ(host::environment("QUORVEX_TEST_VALUE"), std::optional<std::string>("C=C:\\\xc3\x84RGER"));
  ASSERT_TRUE(SetEnvironmentVariableW(L"QUORVEX_TEST_VALUE", L""));
  EXPECT_EQ(host::environment("QUORVEX_TEST_VALUE"), std::optional<std::string>(""));
  ASSERT_TRUE(SetEnvironmentVariableW(L"QUORVEX_TEST_VALUE", nullptr));
  EXPECT_EQ(host::environment("QUORVEX_TEST_VALUE"), std::nullopt);
}

TEST(Win32_host, TheScreenIsLeftAloneWhenStandardErrorIsNoConsole) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  host::clear_screen(f);
  std::fflush(f);
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
  std::FILE* nul = std::fopen("NUL", "w");
  ASSERT_NE(nul, nullptr);
  host::clear_screen(nul);
  std::fclose(nul);
}

}  // namespace

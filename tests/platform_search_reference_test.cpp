// The search engine answers as the plain reference does (see
// tests/search_reference.h): over generated directories and lists, with
// any number of threads, the same matches in the same order with their
// sizes, the same files left unfound, and the same status queries: in
// the same order with one thread, each made once with more.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/system.h"
#include "tests/search_reference.h"
#include "tests/status_log.h"
#include "tests/support.h"

namespace {

// Names a directory may hold beside its filler: twins in letter case,
// canonically equal spellings (composed and decomposed), letters whose
// folding is special, names that are no UTF-8 (one of them code page 437
// bytes as the host stores them), long names and names that a search
// never finds.
const std::vector<std::string> special_names = {
    "Twin.txt", "TWIN.TXT", "twin.TXT", "tWin.txt",
    "caf\xc3\xa9.txt",              // café, composed
    "cafe\xcc\x81.txt",             // café, decomposed
    "CAF\xc3\x89.TXT",              // CAFÉ
    "CAFE\xcc\x81.TXT",             // CAFÉ, decomposed
    "\xc3\x9c" "ber.txt",           // Über
    "\xc3\xbc" "BER.TXT",           // üBER
    "u\xcc\x88" "ber.txt",          // über, decomposed
    "\xe2\x84\xaa.TXT",             // the Kelvin sign
    "K.TXT", "k.txt",
    "\xd1\x8f.txt", "\xd0\xaf.TXT",  // я, Я
    "\xc4\xb0.TXT",                 // İ
    "\xc4\xb1.txt", "i.txt",        // ı, i
    "\xc3\x9f.txt", "\xe1\xba\x9e.TXT", "SS.TXT",  // ß, ẞ, SS
    "W\xcc\x8a.TXT",                // W and a combining ring: two characters
    "\xe1\xbe\xb3.TXT",             // ᾳ
    "\xff\xfe.TXT", "\xff\xfe.txt",  // no UTF-8
    "caf\x82.txt", "CAF\x82.TXT",    // code page 437 bytes, no UTF-8
    "\xc3\xa9\xff.txt", "\xc3\x89\xff.TXT",  // é and É, then a byte that makes them no UTF-8
    "a rather long name.text", "A RATHER LONG NAME.TEXT",
    "noext", "NOEXT", "two.dots.txt", "TWO.DOTS.TXT",
    "F1.DAT", "f1.dat", "F10.DAT", "F11.dat",
};

// Entries that a search must pass over, each beside a file of its name
// in another letter case or spelling.
enum class Kind { file, directory, fifo, link_to_file, link_to_directory, dangling_link };

struct Laid_out {
  std::string name;
  Kind kind;
};

// Patterns that lists hold besides the directory's own names: in code
// page 437 and 1252 (0x82 and 0xE9 are é, 0x9A Ü), in UTF-8, wildcards
// of each kind, names of directories and FIFOs, dot names and names
// that are nowhere.
const std::vector<std::string> special_patterns = {
    "CAF\x82.TXT", "caf\xe9.txt", "\x9a" "BER.TXT", "\xc3\x9c" "BER.TXT", "cafe\xcc\x81.TXT", "CAF\xc3\xa9.txt",
    "k.TXT", "\xe2\x84\xaa.txt", "I.TXT", "\xc4\xb0.txt", "\xc3\x9f.TXT", "ss.txt", "\xff\xfe.TXT", "caf\x82.TXT",
    "*.TXT", "*.*", "*", "?.TXT", "??.TXT", "CAF?.TXT", "caf*.*", "*.DAT", "F1?.DAT", "F?.*", "\x82*.*",
    "CAF\x82?.*", "\xc3\xa9*.*", "\xc3\x89*.*", "\x90*.*", "*.TEXT", "T*.TXT", "???.*", "NOEXT.", "noext", "two.dots.*", "TWO.*.TXT",
    "SUB", "sub.dir", "PIPE.TXT", "pipe.txt", "LINK.TXT", "DIRLINK.TXT", "DANGLE.TXT", ".hidden.txt",
    ".HIDDEN.TXT", "GONE.TXT", "", "SUB\\F1.DAT", "C:F1.DAT", "\xff", "\x81.TXT",
};

std::string in_other_case(std::string name, std::mt19937& random) {
  for (char& c : name) {
    if (random() % 2 == 0) continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

// A directory and a list to search it with, made from a seed.
struct Case {
  std::vector<Laid_out> entries;
  std::vector<std::string> list;
  dos::Code_page page;
  std::string own;  // a file the program claims as its own, if any
};

Case make_case(std::uint32_t seed, int filler) {
  std::mt19937 random(seed);
  Case c;
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  std::set<std::string> taken;
  auto add = [&](const std::string& name, Kind kind) {
    if (taken.insert(name).second) c.entries.push_back({name, kind});
  };
  for (const std::string& name : special_names) {
    if (random() % 3 != 0) add(name, Kind::file);
  }
  for (int i = 0; i < filler; ++i) {
    std::string name = "F" + std::to_string(i) + (random() % 4 == 0 ? ".dat" : ".DAT");
    if (random() % 8 == 0) name = std::string(1 + random() % 30, 'L') + name;
    add(name, Kind::file);
  }
  // A file beside each odd entry, in another letter case: the odd one
  // hides nothing, and comes first in byte order.
  const std::vector<std::pair<std::string, Kind>> odd = {
      {"SUB", Kind::directory},          {"sub.dir", Kind::directory},      {"PIPE.TXT", Kind::fifo},
      {"LINK.TXT", Kind::link_to_file},  {"DIRLINK.TXT", Kind::link_to_directory},
      {"DANGLE.TXT", Kind::dangling_link}, {"TWIN.TXT", Kind::directory},
  };
  for (const auto& [name, kind] : odd) {
    if (random() % 2 == 0 || taken.count(name) != 0) continue;
    add(name, kind);
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char ch) { return static_cast<char>(std::tolower(ch)); });
    if (random() % 2 == 0) add(lower, Kind::file);
  }
  for (const char* hidden : {".hidden.txt", ".HIDDEN.TXT", ".F1.DAT"}) {
    if (random() % 2 == 0) add(hidden, Kind::file);
  }
  if (random() % 3 == 0) {
    const Laid_out& claimed = c.entries[random() % c.entries.size()];
    if (claimed.kind == Kind::file && claimed.name[0] != '.') c.own = claimed.name;
  }
  const std::vector<std::string> pages = {"437", "utf-8", "1252", "850"};
  c.page = *dos::Code_page::named(pick(pages));
  const std::size_t length = 20 + random() % 200 + std::min<std::size_t>(static_cast<std::size_t>(filler), 300);
  for (std::size_t i = 0; i < length; ++i) {
    switch (random() % 4) {
      case 0: c.list.push_back(pick(special_patterns)); break;
      case 1: c.list.push_back(c.entries[random() % c.entries.size()].name); break;
      default: c.list.push_back(in_other_case(c.entries[random() % c.entries.size()].name, random)); break;
    }
  }
  return c;
}

void lay_out(const qtest::Temp_tree& tree, const Case& c) {
  tree.dir("d");
  tree.dir("d/ELSEWHERE");
  tree.sized("d/TARGET.BIN", 77);
  for (std::size_t i = 0; i < c.entries.size(); ++i) {
    const std::string at = tree.at("d/D/" + c.entries[i].name);
    switch (c.entries[i].kind) {
      case Kind::file: tree.sized("d/D/" + c.entries[i].name, i * 37 % 5000); break;
      case Kind::directory: tree.dir("d/D/" + c.entries[i].name); break;
      case Kind::fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
      case Kind::link_to_file: ASSERT_EQ(::symlink("../TARGET.BIN", at.c_str()), 0); break;
      case Kind::link_to_directory: ASSERT_EQ(::symlink("../ELSEWHERE", at.c_str()), 0); break;
      case Kind::dangling_link: ASSERT_EQ(::symlink("../NOWHERE", at.c_str()), 0); break;
    }
  }
}

// What a run of searches tells, line by line, and the status queries it
// made.
struct Told {
  std::vector<std::string> lines;
  std::vector<std::string> queries;
};

std::string line_of(const std::string& name, const qref::Answer& answer) {
  std::string line = "[" + name + "]";
  for (const qref::Match& m : answer.found) line += " " + m.name + " " + std::to_string(m.size);
  return line + (answer.error != 0 ? " error " + std::to_string(answer.error) : "");
}

Told by_reference(const qtest::Temp_tree& tree, const Case& c) {
  Told told;
  qtest::Status_log log;
  qref::Search_reference reference(tree.at("d/D"), c.page, c.own);
  for (const std::string& name : c.list) told.lines.push_back(line_of(name, reference.search(name)));
  told.lines.push_back(line_of("never found", reference.never_found()));
  told.queries = log.take();
  return told;
}

// With ahead, the directory is listed ahead of its first search, as a
// run does for a long list.
Told by_engine(const qtest::Temp_tree& tree, const Case& c, unsigned threads, bool ahead, std::uint64_t& answered_ahead) {
  Told told;
  dos::System sys(dos::parse_drive_table("D=" + tree.at("d")), dos::Thread_count::fixed(threads));
  if (ahead) sys.list_ahead("D:\\D");
  std::optional<dos::host::Own_claim> own;
  if (!c.own.empty()) {
    EXPECT_EQ(sys.hold_dir_of("D:\\D\\" + c.own), c.own);
    own = sys.claim_own(c.own);
    EXPECT_TRUE(own) << c.own;
  }
  EXPECT_EQ(sys._chdrive(4), 0);
  EXPECT_EQ(sys.chdir("D:\\D"), 0);
  sys.set_code_page(c.page);
  qtest::Status_log log;
  qref::Answer answer;
  dos::System::Search_report report;
  report.found = [&](const dos::Ffblk& f) { answer.found.push_back({f.ff_name, f.ff_fsize}); };
  report.searched = [&](const std::string& name, std::size_t matched, int error) {
    EXPECT_EQ(matched, answer.found.size()) << name;
    answer.error = error;
    told.lines.push_back(line_of(name, answer));
    answer = {};
  };
  std::size_t next = 0;
  sys.search_in_order([&](std::string& name) { return next < c.list.size() && (name = c.list[next++], true); },
                      report);
  std::vector<std::string> unfound;
  answer.error = sys.never_found(unfound) == 0 ? 0 : sys.error();
  told.queries = log.take();
  for (const std::string& name : unfound) {
    dos::host::Status status;
    EXPECT_EQ(dos::host::status(tree.at("d/D/" + name), status), 0) << name;
    answer.found.push_back({name, status.size});
  }
  told.lines.push_back(line_of("never found", answer));
  answered_ahead = sys.answered_ahead();
  return told;
}

// Where two tellings part, for a failure's message; empty when they agree.
std::string first_difference(const std::vector<std::string>& got, const std::vector<std::string>& wanted) {
  const std::size_t n = std::min(got.size(), wanted.size());
  std::size_t at = 0;
  while (at < n && got[at] == wanted[at]) ++at;
  if (at == n && got.size() == wanted.size()) return {};
  auto at_or_end = [at](const std::vector<std::string>& lines) { return at < lines.size() ? lines[at] : "(the end)"; };
  return "line " + std::to_string(at) + ": " + at_or_end(got) + "\n  the reference's: " + at_or_end(wanted);
}

// The reference's answers, and the engine's with each thread count.
void compare(const qtest::Temp_tree& tree, const Case& c, std::uint32_t seed) {
  const Told expected = by_reference(tree, c);
  std::vector<std::string> queried = expected.queries;
  std::sort(queried.begin(), queried.end());
  for (unsigned threads : {1u, 2u, 3u, 16u, 64u}) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(threads) + " threads" +
                 (seed % 2 == 0 ? ", listed ahead" : "") + (c.own.empty() ? "" : ", own file " + c.own) + ", code page " +
                 std::string(c.page.name()));
    std::uint64_t answered_ahead = 0;
    Told told = by_engine(tree, c, threads, seed % 2 == 0, answered_ahead);
    ASSERT_EQ(first_difference(told.lines, expected.lines), "");
    if (threads == 1) {
      ASSERT_EQ(first_difference(told.queries, expected.queries), "");
    } else {
      std::sort(told.queries.begin(), told.queries.end());
      ASSERT_EQ(first_difference(told.queries, queried), "");
      // The pool answered the series.
      EXPECT_GT(answered_ahead, 0u);
    }
  }
}

TEST(Search_reference, SmallDirectoriesAnswerAsTheReference) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    qtest::Temp_tree tree;
    const Case c = make_case(seed, static_cast<int>(seed * 7 % 120));
    lay_out(tree, c);
    compare(tree, c, seed);
    if (HasFatalFailure()) return;
  }
}

// Large enough that a listing with threads is read in parts (two or more
// of 256 KiB of directory) and its table built by threads (32,768
// entries and more).
TEST(Search_reference, LargeDirectoriesAnswerAsTheReference) {
  for (std::uint32_t seed : {1001u, 1002u}) {
    qtest::Temp_tree tree;
    const Case c = make_case(seed, 36000);
    lay_out(tree, c);
    struct stat st;
    ASSERT_EQ(::stat(tree.at("d/D").c_str(), &st), 0);
    EXPECT_GE(st.st_size, 2 * 256 * 1024) << "the directory is too small to be listed in parts";
    compare(tree, c, seed);
    if (HasFatalFailure()) return;
  }
}

}  // namespace

// The code pages checked against a program written elsewhere: mtools
// keeps DOS names in a FAT image as DOS does, converting them from and to
// the host's UTF-8 names in the code page it is told.  Files go into an
// image, the short names stored there become the entries of a list (as a
// DOS catalog of that disk would hold them), the files come out again
// under mtools' host names, and the run must find every one of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e_support.h"

namespace {

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool have_mtools() { return std::system("command -v mformat >/dev/null 2>&1 && command -v mcopy >/dev/null 2>&1") == 0; }

// Runs a shell command with mtools set to the code page, in dir.
void mtools(const std::string& dir, const std::string& page, const std::string& command) {
  const std::string line = "cd " + quoted(dir) + " && printf 'default_codepage=" + page +
                           "\\n' >mtoolsrc && export MTOOLSRC=" + quoted(dir + "/mtoolsrc") + " LC_ALL=C.UTF-8 && { " +
                           command + "; } >/dev/null 2>&1";
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

unsigned word_at(const std::string& image, std::size_t at) {
  return static_cast<unsigned char>(image[at]) | static_cast<unsigned>(static_cast<unsigned char>(image[at + 1])) << 8;
}

// The 8.3 names of the root directory's files, as stored: "NAME.EXT" in
// the code page's bytes.
std::vector<std::string> stored_names(const std::string& image) {
  const unsigned sector = word_at(image, 11);
  const unsigned reserved = word_at(image, 14);
  const unsigned fats = static_cast<unsigned char>(image[16]);
  const unsigned root_entries = word_at(image, 17);
  const unsigned fat_sectors = word_at(image, 22);
  const std::size_t root = static_cast<std::size_t>(reserved + fats * fat_sectors) * sector;
  std::vector<std::string> names;
  for (unsigned i = 0; i < root_entries; ++i) {
    const std::string entry = image.substr(root + 32 * i, 32);
    if (entry[0] == '\0') break;
    const auto attributes = static_cast<unsigned char>(entry[11]);
    if (static_cast<unsigned char>(entry[0]) == 0xe5 || attributes == 0x0f || (attributes & 0x18) != 0) continue;
    auto trimmed = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
    const std::string ext = trimmed(entry.substr(8, 3));
    names.push_back(trimmed(entry.substr(0, 8)) + (ext.empty() ? "" : "." + ext));
  }
  return names;
}

struct Mtools_case {
  std::string page;
  std::vector<std::string> files;  // host names, UTF-8
  std::vector<std::string> stored = {};  // the short names mtools stores, when the case says
};

class Mtools_names : public testing::TestWithParam<Mtools_case> {};

TEST_P(Mtools_names, ListOfTheStoredShortNamesFindsTheFilesCopiedOut) {
  if (!have_mtools()) GTEST_SKIP() << "mtools (mformat, mcopy) is not installed";
  const Mtools_case& c = GetParam();
  qtest::Temp_tree work;
  std::string copied_in;
  std::uint64_t length = 1;
  std::uint64_t total = 0;
  for (const std::string& name : c.files) {
    work.write("in/" + name, std::string(length, 'x'));
    copied_in += " " + quoted("in/" + name);
    total += length;
    length *= 2;
  }
  mtools(work.path(), c.page, "mformat -C -f 1440 -i disk.img :: && mcopy -i disk.img" + copied_in + " ::");
  const std::vector<std::string> stored = stored_names(work.read("disk.img"));
  ASSERT_EQ(stored.size(), c.files.size());
  if (!c.stored.empty()) {
    EXPECT_EQ(stored, c.stored);
  }

  std::string list = "Catalog of the disk\r\n";
  for (const std::string& name : stored) list += name + std::string(13 - name.size(), ' ') + "a file\r\n";
  list += e2e::summary(e2e::old_value, e2e::old_value);
  e2e::List_run run(list);
  mtools(work.path(), c.page, "mcopy -i disk.img '::*' " + quoted(run.tree().at(run.files_rel(""))));

  qtest::Result r = run.run({"--codepage=" + c.page, "--missing"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, e2e::completed());
  const std::string bytes = std::to_string(total);
  EXPECT_EQ(run.list(), list.substr(0, list.size() - e2e::summary(e2e::old_value, e2e::old_value).size()) +
                            e2e::summary(e2e::after(bytes), e2e::after(std::to_string(c.files.size()))));
}

// The names go in in lower or mixed case too: mtools stores a long name
// beside the short one and copies the file out under the long name, which
// the short name must find ignoring letter case.
INSTANTIATE_TEST_SUITE_P(EachPage, Mtools_names,
                         testing::Values(Mtools_case{"437",
                                                     {"CAF\u00c9.TXT", "M\u00dcLLER.ZIP", "ni\u00f1o.txt", "\u00c7a.dat"},
                                                     {"CAF\x90.TXT", "M\x9aLLER.ZIP", "NI\xa5O.TXT", "\x80" "A.DAT"}},
                                         Mtools_case{"850", {"\u00c1RBOL.TXT", "\u00e9t\u00e9.doc", "S\u00d8N.TXT"}},
                                         Mtools_case{"866", {"\u042f\u041d\u0412\u0410\u0420\u042c.TXT", "\u0434\u043e\u043c.txt"}}),
                         [](const auto& info) { return "Cp" + info.param.page; });

}  // namespace

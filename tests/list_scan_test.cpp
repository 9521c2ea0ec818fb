// The size list that the entry scan writes: one line per file found, in
// list order, the matches of a wildcard entry in byte order of their
// names, each length right-aligned in 8 columns.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "list/scan.h"
#include "tests/support.h"

namespace {

using namespace std::string_literals;

struct Size_list_case {
  std::string name;
  std::vector<std::pair<std::string, std::uint64_t>> files;
  std::string list;
  std::string size_list;  // as on disk
  std::uint64_t found;
};

void PrintTo(const Size_list_case& c, std::ostream* os) { *os << c.name; }

class Size_list : public testing::TestWithParam<Size_list_case> {};

struct Scanned {
  std::uint64_t found = 0;
  std::string err;    // what the scan wrote to standard error
  std::string sizes;  // the size list, as on disk
};

// Scans C:\LIST.TXT of tree, with C:\FILES current, into C:\SIZES.TMP.
Scanned scan_list(const qtest::Temp_tree& tree, dos::System& sys) {
  Scanned scanned;
  std::unique_ptr<dos::Stream> list = sys.fopen("C:\\LIST.TXT", "r");
  std::unique_ptr<dos::Stream> sizes = sys.fopen("C:\\SIZES.TMP", "w+");
  EXPECT_TRUE(list && sizes);
  EXPECT_EQ(sys.chdir("C:\\FILES"), 0);
  if (!list || !sizes) return scanned;

  std::FILE* err = std::tmpfile();
  dos::Console con(nullptr, err);
  quorvex::Job job{.sys = sys,
                   .con = con,
                   .list_arg = "C:\\LIST.TXT",
                   .list_path = "C:\\LIST.TXT",
                   .list_name = "LIST.TXT",
                   .olddrive = 3,
                   .files_arg = "C:\\FILES"};
  // The sink of a run that updates its list.
  const quorvex::Scan_sink sink{[&sizes](std::uint64_t length) { quorvex::write_size_line(*sizes, length); }, {}, {}, {}, {}};
  scanned.found = quorvex::scan_entries(job, *list, sink);
  scanned.err = qtest::contents(err);
  std::fclose(err);
  EXPECT_EQ(sizes->close(), 0);
  scanned.sizes = tree.read("SIZES.TMP");
  return scanned;
}

TEST_P(Size_list, HoldsOneAlignedLinePerFileFound) {
  const Size_list_case& c = GetParam();
  qtest::Temp_tree tree;
  tree.write("LIST.TXT", c.list);
  tree.dir("FILES");
  for (const auto& [name, length] : c.files) tree.sized("FILES/" + name, length);
  dos::System sys(dos::parse_drive_table("C=" + tree.path()));
  const Scanned scanned = scan_list(tree, sys);
  EXPECT_EQ(scanned.found, c.found);
  EXPECT_EQ(scanned.err, "");
  EXPECT_EQ(scanned.sizes, c.size_list);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, Size_list,
    testing::Values(
        Size_list_case{"NothingListed", {{"A.DAT", 5}}, "", "", 0},
        Size_list_case{"NothingFound", {{"A.DAT", 5}}, "B.DAT       gone\r\n", "", 0},
        Size_list_case{"ZeroLength", {{"A.DAT", 0}}, "A.DAT       empty\r\n", "       0\r\n", 1},
        Size_list_case{"FourDigits", {{"A.DAT", 4096}}, "A.DAT\r\n", "    4096\r\n", 1},
        Size_list_case{"EightDigits", {{"A.DAT", 12345678}}, "A.DAT\r\n", "12345678\r\n", 1},
        Size_list_case{"NineDigitsTakeMoreColumns", {{"A.DAT", 123456789}}, "A.DAT\r\n", "123456789\r\n", 1},
        Size_list_case{"ListOrder", {{"A.DAT", 1}, {"B.DAT", 22}, {"C.DAT", 333}}, "C.DAT\r\nA.DAT\r\nB.DAT\r\nA.DAT\r\n",
                       "     333\r\n       1\r\n      22\r\n       1\r\n", 4},
        Size_list_case{"WildcardMatchesInByteOrder",
                       {{"b.dat", 22}, {"A.DAT", 1}, {"C.DAT", 333}, {"D.TXT", 4444}},
                       "*.DAT\r\nD.TXT\r\n", "       1\r\n     333\r\n      22\r\n    4444\r\n", 4},
        // The field is C text: a NUL byte ends the name, whatever follows.
        Size_list_case{"NulEndsTheName",
                       {{"A.DAT", 1}, {"B.DAT", 22}},
                       "A.DAT\0      x\r\nB.DAT\0\\:   y\r\n\0B.DAT\r\n"s,
                       "       1\r\n      22\r\n", 2},
        // A trailing dot is an empty extension.
        Size_list_case{"TrailingDotIsAnEmptyExtension",
                       {{"A", 1}, {"A.DAT", 22}},
                       "A.          x\r\na.\r\n", "       1\r\n       1\r\n", 2}),
    [](const auto& info) { return info.param.name; });

}  // namespace

namespace {

// A long list, read with a pool of threads answering its searches ahead,
// gives the size list of the run without one, byte for byte; and the pool
// answers every search of a file of the directory, whichever thread makes
// it, while a path is never announced.
TEST(Size_list, SameWithAPoolOfThreads) {
  qtest::Temp_tree tree;
  std::string list = "Heading line of the list\r\n\r\n";
  std::uint64_t expected = 0;
  std::uint64_t searches = 1;  // the heading's
  for (int i = 0; i < 3000; ++i) {
    std::string name = "F" + std::to_string(i) + ".DAT";
    tree.sized("FILES/" + name, static_cast<std::uint64_t>(i) * 7);
    list += name + std::string(12 - name.size(), ' ') + "a file\r\n";
    ++expected;
    ++searches;
    if (i % 11 == 0) {
      list += "NONE" + std::to_string(i) + ".DAT  missing\r\n";
      ++searches;
    }
    if (i % 300 == 0) {
      list += "F1??.DAT\r\n";  // F1.DAT, F10.DAT to F19.DAT, F100.DAT to F199.DAT
      expected += 111;
      ++searches;
    }
    if (i % 400 == 0) list += "SUB\\F1.DAT   a path\r\n";
  }
  dos::Drive_table drives = dos::parse_drive_table("C=" + tree.path());
  tree.write("LIST.TXT", list);

  std::string sizes_alone;
  for (unsigned threads : {1u, 2u, 4u, 8u}) {
    dos::System sys(drives, threads);
    const Scanned scanned = scan_list(tree, sys);
    EXPECT_EQ(scanned.found, expected) << threads << " threads";
    EXPECT_EQ(scanned.err, "");
    EXPECT_EQ(sys.answered_ahead(), threads == 1 ? 0 : searches) << threads << " threads";
    if (threads == 1) {
      sizes_alone = scanned.sizes;
    } else {
      EXPECT_EQ(scanned.sizes, sizes_alone) << threads << " threads";
    }
  }
  // F0.DAT, then the wildcard's matches in byte order.
  EXPECT_EQ(sizes_alone.substr(0, 30), "       0\r\n       7\r\n      70\r\n");
}

// Entries that run past the name field: which the sink is told of, while
// every line after them is still read as an entry of its own.
struct Cut_case {
  std::string name;
  std::string list;
  std::vector<std::string> cut;
  std::uint64_t found;  // of A.TXT, the one file
  bool utf8 = false;
};

void PrintTo(const Cut_case& c, std::ostream* os) { *os << c.name; }

class Cut_short_scan : public testing::TestWithParam<Cut_case> {};

TEST_P(Cut_short_scan, TellsTheEntriesThatRunPastTheField) {
  const Cut_case& c = GetParam();
  qtest::Temp_tree tree;
  tree.write("LIST.TXT", c.list);
  tree.sized("FILES/A.TXT", 5);
  tree.sized("FILES/holiday_photo.jpg", 7);
  dos::System sys(dos::parse_drive_table("C=" + tree.path()));
  if (c.utf8) sys.set_code_page(dos::Code_page::utf8());
  std::unique_ptr<dos::Stream> list = sys.fopen("C:\\LIST.TXT", "r");
  ASSERT_TRUE(list);
  ASSERT_EQ(sys.chdir("C:\\FILES"), 0);
  dos::Console con(nullptr, nullptr);
  quorvex::Job job{.sys = sys, .con = con, .list_path = "C:\\LIST.TXT", .files_arg = "C:\\FILES"};
  std::vector<std::string> cut;
  quorvex::Scan_sink sink;
  sink.found = [](std::uint64_t) {};
  sink.cut_short = [&cut](const std::string& name) { cut.push_back(name); };
  EXPECT_EQ(quorvex::scan_entries(job, *list, sink), c.found);
  EXPECT_EQ(cut, c.cut);
}

const std::string long_line = "holiday_photo" + std::string(5000, 'x');
// Twelve characters of four bytes each.
const std::string smileys = [] {
  std::string s;
  for (int i = 0; i < 12; ++i) s += "\U0001F600";
  return s;
}();

INSTANTIATE_TEST_SUITE_P(
    Lines, Cut_short_scan,
    testing::Values(Cut_case{"AtTheEndWithoutALineEnd", "A.TXT\r\nLONG_NAME_HERE", {"LONG_NAME_HE"}, 1},
                    Cut_case{"FieldEndsTheInput", "A.TXT\r\nEXACTLY12.TX", {}, 1},
                    Cut_case{"LineEndsAfterTheField", "EXACTLY12.TX\r\nA.TXT\r\n", {}, 1},
                    Cut_case{"LoneLineEndAfterTheField", "EXACTLY12.TX\nA.TXT\n", {}, 1},
                    Cut_case{"BlankAfterTheField", "LONGNAME.TXT \r\nA.TXT\r\n", {}, 1},
                    Cut_case{"TabAfterTheField", "holiday_phot\tthe beach\r\nA.TXT\r\n", {}, 1},
                    Cut_case{"NameEndsInTheField", "GONE.TXT    not there\r\nA.TXT\r\n", {}, 1},
                    Cut_case{"CharacterAfterTheField", "holiday_photo.jpg\r\nA.TXT\r\n", {"holiday_phot"}, 1},
                    Cut_case{"LongLine", long_line + "\r\nA.TXT\r\n", {"holiday_phot"}, 1},
                    Cut_case{"MarkerFarAlongTheLine", long_line + "Total Files in this Directory:\r\nA.TXT\r\n", {}, 1},
                    Cut_case{"MarkerAcrossTheField", "xxTotal Bytes in this Directory:\r\nA.TXT\r\n", {}, 1},
                    Cut_case{"FieldWithABlank", "Catalog of D:\\ARCHIVE\r\nA.TXT\r\n", {}, 1},
                    Cut_case{"Utf8", "fotograf\u00eda_de_la_playa.jpg\r\nA.TXT\r\n", {"fotograf\u00eda_d"}, 1, true},
                    Cut_case{"Utf8BlankAfterTheField", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9.TXT the rest\r\nA.TXT\r\n", {}, 1,
                             true},
                    // A field of 48 bytes, as long as its read: the character after it
                    // is the next read's.
                    Cut_case{"Utf8FieldAsLongAsItsRead", smileys + "x\r\nA.TXT\r\n", {smileys}, 1, true},
                    Cut_case{"Utf8FieldAsLongAsItsReadThenABlank", smileys + " x\r\nA.TXT\r\n", {}, 1, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace

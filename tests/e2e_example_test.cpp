// The shipped example, run on a copy the way examples/run does it: the
// catalog gets the totals of the six files it finds, and nothing else in
// it changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e_support.h"

namespace {

namespace fs = std::filesystem;


TEST(Example, CatalogGetsTheTotalsOfItsArchive) {
  const fs::path examples = qtest::tested().examples;
  qtest::Temp_tree tree;
  tree.dir("c");
  tree.dir("d");
  fs::copy(examples / "lists", tree.at("c/LISTS"), fs::copy_options::recursive);
  fs::copy(examples / "archive", tree.at("d/ARCHIVE"), fs::copy_options::recursive);
  const std::string before = tree.read("c/LISTS/CATALOG.TXT");
  const std::string old_lines =
      "Total Bytes in this Directory:  9,999                       \r\n"
      "Total Files in this Directory:  8                           \r\n";
  const std::string new_lines =
      "Total Bytes in this Directory:  15,763                      \r\n"
      "Total Files in this Directory:  6                           \r\n";
  std::size_t at = before.find(old_lines);
  ASSERT_NE(at, std::string::npos);

  qtest::Result r = qtest::run_binary("C=" + tree.at("c") + ";D=" + tree.at("d"),
                                      {"C:\\LISTS\\CATALOG.TXT", "D:\\ARCHIVE"});

  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, e2e::completed("C:\\LISTS\\CATALOG.TXT"));
  EXPECT_EQ(tree.read("c/LISTS/CATALOG.TXT"), std::string(before).replace(at, old_lines.size(), new_lines));
}

}  // namespace

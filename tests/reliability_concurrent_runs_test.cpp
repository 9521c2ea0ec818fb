// Runs over lists of one directory share its "TEMP.TMP"; each run's claim
// of it makes them take turns, and a run that has to wait says so.  Eight
// binaries start at once, each over its own list and files directory, with
// enough entries that their scans would overlap.
#include <gtest/gtest.h>

#include <barrier>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support.h"

namespace {

constexpr int runs = 8;

// The list of run k names files_in(k) files, file j being j * (k + 1) + 7
// bytes long, so every list has its own totals.
int files_in(int k) { return 2000 + 300 * k; }
std::uint64_t length_of(int k, int j) { return static_cast<std::uint64_t>(j) * (k + 1) + 7; }

std::string file_name(int j) { return "F" + std::to_string(10000 + j) + ".DAT"; }

std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// A list whose number fields hold the given texts, padded to 30 blanks.
std::string list_text(int k, const std::string& bytes_field, const std::string& files_field) {
  auto padded = [](std::string s) { return s + std::string(30 - s.size(), ' '); };
  std::string text = "Collection " + std::to_string(k) + "\r\n";
  for (int j = 0; j < files_in(k); ++j) {
    std::string name = file_name(j);
    text += name + std::string(12 - name.size(), ' ') + "entry " + std::to_string(j) + "\r\n";
  }
  text += "Total Bytes in this Directory:  " + padded(bytes_field) + "\r\n";
  text += "Total Files in this Directory:  " + padded(files_field) + "\r\n";
  return text;
}

// The two summary lines, which keep a failure's message short.
std::string summary(const std::string& list) {
  std::size_t at = list.find("Total Bytes");
  return at == std::string::npos ? list.substr(0, 200) : list.substr(at);
}

std::string list_name(int k) { return "LIST" + std::to_string(k) + ".TXT"; }

TEST(Concurrent_runs, EightListsInOneDirectoryEachGetTheirOwnTotals) {
  qtest::Temp_tree tree;
  std::vector<std::string> expected(runs);
  for (int k = 0; k < runs; ++k) {
    std::uint64_t bytes = 0;
    for (int j = 0; j < files_in(k); ++j) {
      tree.sized("d/FILES" + std::to_string(k) + "/" + file_name(j), length_of(k, j));
      bytes += length_of(k, j);
    }
    tree.write("c/LISTS/" + list_name(k), list_text(k, "0", "0"));
    expected[k] = list_text(k, grouped(bytes) + std::string(15, ' '),
                            grouped(static_cast<std::uint64_t>(files_in(k))) + std::string(15, ' '));
  }

  const std::string drives = "C=" + tree.at("c") + ";D=" + tree.at("d");
  std::vector<qtest::Result> results(runs);
  std::barrier start(runs);
  std::vector<std::thread> threads;
  for (int k = 0; k < runs; ++k) {
    threads.emplace_back([&, k] {
      start.arrive_and_wait();
      results[k] = qtest::run_binary(drives, {"C:\\LISTS\\" + list_name(k), "D:\\FILES" + std::to_string(k)});
    });
  }
  for (std::thread& t : threads) t.join();

  for (int k = 0; k < runs; ++k) {
    SCOPED_TRACE(list_name(k));
    EXPECT_EQ(results[k].status, 0);
    EXPECT_EQ(results[k].out, "");
    // A run that found "TEMP.TMP" claimed says so once, then waits.
    const std::string steps = "Validating file C:\\LISTS\\" + list_name(k) + " . . .Validation Successful!\nWorking....Complete !\n";
    const std::string waited = "Waiting for another run in C:\\LISTS\n";
    EXPECT_TRUE(results[k].err == qtest::banner() + steps || results[k].err == qtest::banner() + waited + steps)
        << results[k].err;
    std::string after = tree.read("c/LISTS/" + list_name(k));
    EXPECT_EQ(summary(after), summary(expected[k]));
    EXPECT_TRUE(after == expected[k]) << "bytes outside the number fields changed";
  }
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(tree.at("c/LISTS"))) {
    left.insert(entry.path().filename().string());
  }
  std::set<std::string> lists;
  for (int k = 0; k < runs; ++k) lists.insert(list_name(k));
  EXPECT_EQ(left, lists);
}

}  // namespace

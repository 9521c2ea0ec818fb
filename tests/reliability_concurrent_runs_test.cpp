// Runs over lists of one directory share its "TEMP.TMP"; each run's claim
// of it makes them take turns, and a run that has to wait says so.  Eight
// binaries start at once, each over its own list and files directory, with
// enough entries that their scans would overlap.  Runs over one list that
// rewrite it (--init) take their turns too, and every one of them ends.
#include <gtest/gtest.h>

#include <barrier>
#include <cstdint>
#include <chrono>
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
    const std::string steps =
        "Validating file C:\\LISTS\\" + list_name(k) + " . . .Validation Successful!\nWorking....Complete !\n";
    // A run that found "TEMP.TMP" claimed says so once, then waits.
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

// Twenty runs at once over one list whose summary lines are too short,
// all but every fourth with --init, round after round: the first --init
// run to get its turn widens the lines through "TEMP.TMP", which takes the
// list's place, and claims a new "TEMP.TMP" for its run; the others find
// the list set up, and a run without --init before it stops, the list
// not being set up.  A run that
// kept its claim on the old "TEMP.TMP", the list now, while it waited for
// the new one would wait for ever on a run that holds the new one and
// waits for the list.  Each run is given some seconds; the rounds stop at
// the first one in which a run did not end.  The Windows program opens no
// list while another run replaces it, nor replaces one that other runs
// hold open: there a run may stop with code 3 instead, but none hangs.
TEST(Concurrent_runs, InitRunsOverOneListAllEnd) {
  constexpr int init_runs = 20;
  constexpr int rounds = 10;
  const std::string bare = "Listing of the collection\r\nA.TXT       first file\r\n"
                           "Total Bytes in this Directory:\r\nTotal Files in this Directory:\r\nend\r\n";
  const std::string done = "Listing of the collection\r\nA.TXT       first file\r\n"
                           "Total Bytes in this Directory:  1,000" + std::string(23, ' ') +
                           "\r\nTotal Files in this Directory:  1" + std::string(27, ' ') + "\r\nend\r\n";
  const std::string not_set_up_stop = "Please run KALDERN on file C:\\LISTS\\LIST.TXT first.\nError Code 4\n";
  const std::string steps = "Validating file C:\\LISTS\\LIST.TXT . . .Validation Successful!\nWorking....Complete !\n";
  qtest::Temp_tree tree;
  tree.sized("d/FILES/A.TXT", 1000);
  const std::string drives = "C=" + tree.at("c") + ";D=" + tree.at("d");
  qtest::Launch launch;
  launch.timeout = std::chrono::seconds(20);
  const bool windows = qtest::windows_binary();
  bool all_ended = true;
  for (int round = 0; round < rounds && all_ended; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    tree.write("c/LISTS/LIST.TXT", bare);
    std::vector<qtest::Result> results(init_runs);
    std::barrier start(init_runs);
    std::vector<std::thread> threads;
    for (int k = 0; k < init_runs; ++k) {
      threads.emplace_back([&, k] {
        std::vector<std::string> args = {"C:\\LISTS\\LIST.TXT", "D:\\FILES"};
        if (k % 4 != 3) args.insert(args.begin(), "--init");
        start.arrive_and_wait();
        results[k] = qtest::run_binary(drives, args, launch);
      });
    }
    for (std::thread& t : threads) t.join();
    int hung = 0;
    int widened = 0;
    for (int k = 0; k < init_runs; ++k) {
      const qtest::Result& r = results[k];
      if (r.status != 0) {
        ++hung;
        continue;
      }
      const bool not_set_up = k % 4 == 3 && r.err.ends_with(not_set_up_stop);
      const bool shared_away = windows && r.err.ends_with("Error Code 3\n");
      EXPECT_TRUE(r.err.ends_with(steps) || not_set_up || shared_away) << r.err;
      if (r.err.find("Widened the bytes summary line") != std::string::npos) ++widened;
    }
    EXPECT_EQ(hung, 0) << "runs that did not end";
    all_ended = hung == 0;
    if (all_ended && !windows) {
      EXPECT_EQ(widened, 1);
      EXPECT_EQ(tree.read("c/LISTS/LIST.TXT"), done);
      EXPECT_FALSE(tree.exists("c/LISTS/TEMP.TMP"));
    }
  }
}

}  // namespace

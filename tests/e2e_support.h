// End-to-end runs of the built binary on a list and a files directory in
// a temporary tree: the list is C:\LISTS\LIST.TXT, the files directory
// D:\FILES on a drive of its own, or C:\FILES when both share drive C:.
// Also the texts a run shows and the list lines the tests compare.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support.h"

namespace e2e {

inline const std::string list_arg = "C:\\LISTS\\LIST.TXT";

enum class Drives { two, one };

// A setting of QUORVEX_THREADS for a run; the tables of runs take each of
// thread_settings, so that the runs with a pool of threads (the smallest,
// the count that follows the waiting, and the most) are shown to give the
// same bytes as those without.
struct Threads {
  std::optional<std::string> value;  // unset when nothing
  std::string name;
};

inline void PrintTo(const Threads& t, std::ostream* os) { *os << t.name; }

inline const std::vector<Threads> thread_settings = {
    {std::nullopt, "ThreadsUnset"}, {"1", "OneThread"}, {"2", "TwoThreads"}, {"64", "SixtyFourThreads"}};

// Test names for a table of cases, each with a thread setting.
template <typename Case>
std::string case_and_threads(const testing::TestParamInfo<std::tuple<Case, Threads>>& info) {
  return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
}

class List_run {
 public:
  explicit List_run(const std::string& list, Drives drives = Drives::two, const Threads& threads = {})
      : drives_(drives), threads_(threads.value) {
    tree_.write(list_rel, list);
    tree_.dir(files_rel(""));
  }

  const qtest::Temp_tree& tree() const { return tree_; }
  // The host path of a name in the files directory.
  std::string files_rel(const std::string& name) const {
    std::string dir = drives_ == Drives::two ? "d/FILES" : "c/FILES";
    return name.empty() ? dir : dir + "/" + name;
  }
  void file(const std::string& name, const std::string& bytes) const { tree_.write(files_rel(name), bytes); }
  void sized(const std::string& name, std::uint64_t length) const { tree_.sized(files_rel(name), length); }

  std::string drives() const {
    std::string drives = "C=" + tree_.at("c");
    if (drives_ == Drives::two) drives += ";D=" + tree_.at("d");
    return drives;
  }
  std::string files_arg() const { return drives_ == Drives::two ? "D:\\FILES" : "C:\\FILES"; }

  // A run with these arguments before the two paths, and QUORVEX_CODEPAGE
  // when code_page is not nothing.
  qtest::Result run(std::vector<std::string> options = {}, const std::optional<std::string>& code_page = {}) const {
    options.push_back(list_arg);
    options.push_back(files_arg());
    qtest::Launch launch;
    launch.threads = threads_;
    launch.code_page = code_page;
    return qtest::run_binary(drives(), options, launch);
  }

  std::string list() const { return tree_.read(list_rel); }
  bool temp_left() const { return tree_.exists(temp_rel); }
  std::string temp() const { return tree_.read(temp_rel); }
  ino_t list_inode() const { return list_status().st_ino; }
  struct stat list_status() const {
    struct stat st {};
    if (::stat(tree_.at(list_rel).c_str(), &st) != 0) throw std::runtime_error("no list file");
    return st;
  }

 private:
  static inline const std::string list_rel = "c/LISTS/LIST.TXT";
  static inline const std::string temp_rel = "c/LISTS/TEMP.TMP";
  qtest::Temp_tree tree_;
  Drives drives_;
  std::optional<std::string> threads_;
};

// Each line followed by the line end.
inline std::string lines(std::initializer_list<std::string> texts, const std::string& eol = "\r\n") {
  std::string out;
  for (const std::string& t : texts) out += t + eol;
  return out;
}

// What the number fields hold before a run: 28 characters, the room the
// widest number with its trailer takes, with no blank in them, so that
// every blank a run leaves there was written.
inline const std::string old_value = "old total, to be overwritten";

// A number field after a run over old_value: the number, its trailer of
// blanks, then what is left of the old text.
inline std::string after(const std::string& number, std::size_t blanks = 15) {
  std::size_t written = number.size() + blanks;
  return number + std::string(blanks, ' ') + (written < old_value.size() ? old_value.substr(written) : "");
}

// The two summary lines with these texts from the start of their number
// fields, two blanks behind the markers.
inline std::string summary(const std::string& bytes, const std::string& files, const std::string& eol = "\r\n") {
  return lines({"Total Bytes in this Directory:  " + bytes, "Total Files in this Directory:  " + files}, eol);
}

// A summary line 60 characters long as a run leaves it: the marker, two
// blanks, the number and blanks up to the line end.
inline std::string filled(const std::string& marker, const std::string& number, const std::string& eol = "\r\n") {
  return marker + "  " + number + std::string(28 - number.size(), ' ') + eol;
}

// Standard error of a run that completed, for the list path as typed.
inline std::string completed(const std::string& arg = list_arg) {
  return qtest::banner() + "Validating file " + arg + " . . .Validation Successful!\nWorking....Complete !\n";
}

inline const std::string no_files_warning = "\nNo Files were found. Please check your\nspecified directory.\nError Code 6\n";

// Standard error of a run whose list holds no bytes marker.
inline std::string refused(const std::string& arg = list_arg) {
  return qtest::banner() + "Validating file " + arg + " . . .\a\nPlease run KALDERN on file " + arg +
         " first.\nError Code 4\n";
}

}  // namespace e2e

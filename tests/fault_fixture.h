// What the fault tests share: a list of two entries, A.TXT of 1000 bytes
// and B.TXT of 234, whose number fields are 30 characters wide, laid out
// as C:\LISTS\LIST.TXT and D:\FILES; the texts a run over it shows; and
// test names made from a row's description.
#pragma once

#include <cctype>
#include <string>
#include <vector>

#include "tests/support.h"

namespace qfault {

// The list with the given texts in its number fields, padded with blanks.
inline std::string list_with(const std::string& bytes_field, const std::string& files_field) {
  auto padded = [](std::string s) { return s + std::string(30 - s.size(), ' '); };
  return "Listing of the collection\r\n"
         "A.TXT       first file\r\n"
         "B.TXT       second file\r\n"
         "Total Bytes in this Directory:  " + padded(bytes_field) + "\r\n"
         "Total Files in this Directory:  " + padded(files_field) + "\r\n";
}

inline const std::string old_list = list_with("999", "9");
inline const std::string new_bytes = "1,234" + std::string(15, ' ');
inline const std::string new_count = "2" + std::string(15, ' ');
inline const std::string done_list = list_with(new_bytes, new_count);

inline const std::string validating = qtest::banner() + "Validating file C:\\LISTS\\LIST.TXT . . .";
inline const std::string working = validating + "Validation Successful!\nWorking";
inline const std::string complete = working + "....Complete !\n";

inline const std::string list_rel = "c/LISTS/LIST.TXT";
inline const std::string temp_rel = "c/LISTS/TEMP.TMP";
inline const std::vector<std::string> args = {"C:\\LISTS\\LIST.TXT", "D:\\FILES"};

// Writes the list and the two files into tree.
inline void lay_out(const qtest::Temp_tree& tree, const std::string& list = old_list) {
  tree.write(list_rel, list);
  tree.sized("d/FILES/A.TXT", 1000);
  tree.sized("d/FILES/B.TXT", 234);
}

inline std::string drives(const qtest::Temp_tree& tree) { return "C=" + tree.at("c") + ";D=" + tree.at("d"); }

// The letters and digits of a description, as a test name.
inline std::string test_name(const char* what) {
  std::string name;
  for (const char* p = what; *p != '\0'; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  }
  return name;
}

}  // namespace qfault

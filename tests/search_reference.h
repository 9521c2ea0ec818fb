// What the search engine answers, said as plainly as it can be: one
// thread, one listing of the directory through the host seam, one status
// query per name in turn, and the matching rules written out without an
// index, a table or a batch.  The engine is tested against it; it ships
// in the tests only.
//
// A search may find the regular files of the directory, and links to
// them: not directories, nor special files, nor names that start with
// ".".  A pattern is taken in a code page (dos::Code_page) and stands
// for names that are UTF-8 by its decoded text's key (unicode::name_key:
// letter case and composition ignored); for names that are no UTF-8 by
// its bytes when it is no UTF-8 itself; and, in a code page other than
// UTF-8, a pattern that is UTF-8 also stands for a name of its very bytes
// in any letter case of ASCII.  ASCII letters match in either case
// everywhere.  A file the program holds as its own is never found: a
// search passes over it as over a directory, once its status is known.
//
// Without wildcards a search finds one file at most, the first that is a
// regular file in the order of likeness: the very bytes of the pattern
// (as decoded), then the same text composed otherwise (canonically
// equal), then the same letters in another case; byte order among those
// alike.  With wildcards it finds every match, in byte order; "*" takes
// the rest of its part (name or extension, split at the last dot), "?"
// one character of the name as composed (NFC), or none at the end of its
// part; a name that is no UTF-8 is matched a byte to a character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/host_filesystem.h"

namespace qref {

struct Match {
  std::string name;
  std::uint64_t size = 0;
  bool operator==(const Match&) const = default;
};

struct Answer {
  std::vector<Match> found;
  int error = 0;  // of the listing, or of the status query that failed
  bool operator==(const Answer&) const = default;
};

class Search_reference {
 public:
  // Lists the directory at once; own is the name of the program's own
  // file there, if any.
  Search_reference(const std::string& host_dir, const dos::Code_page& page, std::string own = {});

  // The answer to one search, its matches marked found.  A pattern that
  // names no file of the directory (empty, or with a drive or a path)
  // finds nothing.
  Answer search(std::string_view pattern);
  // The files a search may find that none has found, in byte order.
  Answer never_found();

 private:
  struct Entry {
    std::string name;
    dos::host::Hint hint = dos::host::Hint::unknown;
    bool utf8 = false;
    std::string key;       // of a UTF-8 name: unicode::name_key
    std::string composed;  // of a UTF-8 name: its NFC
    bool found = false;
  };
  enum class Likeness { same_bytes, canonical, same_fold };
  struct Candidate {
    Likeness likeness;
    std::size_t entry;
  };

  bool may_match(const Entry& entry) const;
  bool matches_wild(std::string_view pattern, const Entry& entry) const;
  std::vector<Candidate> twins_of(std::string_view pattern) const;
  // The status of an entry: whether it is a regular file that is not the
  // program's own, its size, or the error of its query.
  int measure(const Entry& entry, bool& file, std::uint64_t& size) const;
  Answer pick(std::vector<Candidate> candidates);
  Answer all_matching(std::string_view pattern);

  dos::host::Dir dir_;
  dos::Code_page page_;
  std::string own_;
  std::vector<Entry> entries_;  // in the order of the listing
  int error_ = 0;
};

}  // namespace qref

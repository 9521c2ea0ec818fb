#include "tests/search_reference.h"

#include <algorithm>
#include <utility>

#include "platform/dos_path.h"
#include "platform/unicode.h"

namespace qref {
namespace {

using dos::host::Hint;

char fold_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Equal once ASCII letters are folded alike.
bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold_ascii(x) == fold_ascii(y); });
}

bool has_wildcards(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

std::string_view before_last_dot(std::string_view s) { return s.substr(0, std::min(s.rfind('.'), s.size())); }

std::string_view after_last_dot(std::string_view s) {
  const std::size_t dot = s.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
}

// The characters of one part of a name, each as its bytes, with the key
// that a stretch of a pattern is compared with: code points of the part
// composed and their Unicode key, or bytes and the bytes themselves.
struct Characters {
  std::vector<std::string> each;
  bool unicode = false;
  std::string key_of(std::size_t from, std::size_t to) const {
    std::string run;
    for (std::size_t i = from; i < to; ++i) run += each[i];
    return unicode ? dos::unicode::name_key(run) : run;
  }
};

Characters characters_of(std::string_view part, bool unicode) {
  Characters chars;
  chars.unicode = unicode;
  if (unicode) {
    const std::string composed = dos::unicode::nfc(part);
    for (std::size_t at = 0; at < composed.size();) {
      const std::size_t from = at;
      dos::unicode::next(composed, at);
      chars.each.push_back(composed.substr(from, at - from));
    }
  } else {
    for (char c : part) chars.each.emplace_back(1, c);
  }
  return chars;
}

// Whether a part of a pattern matches the characters of a part of a name
// from i on: "*" the rest, "?" one character or none at the end, and a
// stretch between wildcards any run of characters whose key it is.
bool part_matches(std::string_view pattern, const Characters& chars, std::size_t i) {
  if (pattern.empty()) return i == chars.each.size();
  if (pattern[0] == '*') return true;
  if (pattern[0] == '?') return part_matches(pattern.substr(1), chars, std::min(i + 1, chars.each.size()));
  const std::size_t end = std::min(pattern.find_first_of("*?"), pattern.size());
  for (std::size_t j = i + 1; j <= chars.each.size(); ++j) {
    if (same_letters(pattern.substr(0, end), chars.key_of(i, j)) && part_matches(pattern.substr(end), chars, j)) {
      return true;
    }
  }
  return false;
}

bool wild_matches(std::string_view pattern, std::string_view name, bool unicode) {
  return part_matches(before_last_dot(pattern), characters_of(before_last_dot(name), unicode), 0) &&
         part_matches(after_last_dot(pattern), characters_of(after_last_dot(name), unicode), 0);
}

}  // namespace

Search_reference::Search_reference(const std::string& host_dir, const dos::Code_page& page, std::string own)
    : dir_(host_dir), page_(page), own_(std::move(own)) {
  error_ = dir_.each([this](std::string_view name, Hint hint) {
    Entry entry;
    entry.name = name;
    entry.hint = hint;
    entry.utf8 = dos::unicode::valid_utf8(name);
    if (entry.utf8) {
      entry.key = dos::unicode::name_key(name);
      entry.composed = dos::unicode::nfc(name);
    }
    entries_.push_back(std::move(entry));
  });
  if (error_ != 0) entries_.clear();
}

// Names starting with "." stand aside, and so do the entries that the
// listing itself tells are directories or special files: those are not
// asked for their status.
bool Search_reference::may_match(const Entry& entry) const {
  return !entry.name.empty() && entry.name[0] != '.' && entry.hint != Hint::directory && entry.hint != Hint::other;
}

int Search_reference::measure(const Entry& entry, bool& file, std::uint64_t& size) const {
  dos::host::Status status;
  const int error = dir_.status_of(entry.name, status);
  file = error == 0 && status.kind == dos::host::File_kind::file && entry.name != own_;
  size = status.size;
  return dos::host::names_nothing(error) ? 0 : error;
}

Answer Search_reference::search(std::string_view pattern) {
  if (pattern.empty() || pattern.find_first_of("\\/:") != std::string_view::npos) return {};
  if (error_ != 0) return {{}, error_};
  pattern = dos::without_empty_extension(pattern);
  return has_wildcards(pattern) ? all_matching(pattern) : pick(twins_of(pattern));
}

bool Search_reference::matches_wild(std::string_view pattern, const Entry& entry) const {
  if (!entry.utf8) return wild_matches(pattern, entry.name, false);
  std::string text;
  return page_.decode(pattern, text) && wild_matches(dos::unicode::name_key(text), entry.name, true);
}

// Every entry the pattern names, with how like the pattern it is.
std::vector<Search_reference::Candidate> Search_reference::twins_of(std::string_view pattern) const {
  std::string text;
  const bool decoded = page_.decode(pattern, text);
  const std::string key = decoded ? dos::unicode::name_key(text) : std::string();
  const std::string composed = decoded ? dos::unicode::nfc(text) : std::string();
  std::vector<Candidate> candidates;
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    const Entry& entry = entries_[e];
    const std::string& name = entry.name;
    std::vector<Likeness> ways;
    if (entry.utf8 && decoded && same_letters(entry.key, key)) {
      ways.push_back(name == text                ? Likeness::same_bytes
                     : entry.composed == composed ? Likeness::canonical
                                                  : Likeness::same_fold);
    }
    if ((!entry.utf8 || !page_.is_utf8()) && same_letters(name, pattern)) {
      ways.push_back(name == pattern ? Likeness::same_bytes : Likeness::same_fold);
    }
    if (!ways.empty()) candidates.push_back({*std::min_element(ways.begin(), ways.end()), e});
  }
  return candidates;
}

// The most like the pattern first, byte order among the alike; the first
// that is a regular file is the one found.
Answer Search_reference::pick(std::vector<Candidate> candidates) {
  std::sort(candidates.begin(), candidates.end(), [this](const Candidate& a, const Candidate& b) {
    if (a.likeness != b.likeness) return a.likeness < b.likeness;
    return entries_[a.entry].name < entries_[b.entry].name;
  });
  for (const Candidate& c : candidates) {
    Entry& entry = entries_[c.entry];
    if (!may_match(entry)) continue;
    bool file = false;
    std::uint64_t size = 0;
    if (const int error = measure(entry, file, size); error != 0) return {{}, error};
    if (!file) continue;
    entry.found = true;
    return {{{entry.name, size}}, 0};
  }
  return {};
}

Answer Search_reference::all_matching(std::string_view pattern) {
  Answer answer;
  std::vector<std::size_t> found;
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    const Entry& entry = entries_[e];
    if (!may_match(entry) || !matches_wild(pattern, entry)) continue;
    bool file = false;
    std::uint64_t size = 0;
    if (const int error = measure(entry, file, size); error != 0) return {{}, error};
    if (!file) continue;
    answer.found.push_back({entry.name, size});
    found.push_back(e);
  }
  for (std::size_t e : found) entries_[e].found = true;
  std::sort(answer.found.begin(), answer.found.end(), [](const Match& a, const Match& b) { return a.name < b.name; });
  return answer;
}

Answer Search_reference::never_found() {
  if (error_ != 0) return {{}, error_};
  Answer answer;
  for (const Entry& entry : entries_) {
    if (entry.found || !may_match(entry)) continue;
    bool file = false;
    std::uint64_t size = 0;
    if (const int error = measure(entry, file, size); error != 0) return {{}, error};
    if (file) answer.found.push_back({entry.name, size});
  }
  std::sort(answer.found.begin(), answer.found.end(), [](const Match& a, const Match& b) { return a.name < b.name; });
  return answer;
}

}  // namespace qref

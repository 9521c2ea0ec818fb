#include "list/scan.h"

#include <optional>
#include <string>

#include "platform/number_text.h"

namespace quorvex {
namespace {

constexpr int field_limit = 13;
constexpr int size_columns = 8;

std::optional<std::string> entry_name(std::string field) {
  if (!field.empty() && field.back() == '\n') field.pop_back();
  while (!field.empty() && field.back() == ' ') field.pop_back();
  if (field.empty() || field.find_first_of("\\/:") != std::string::npos) return std::nullopt;
  return field;
}

void skip_line(dos::Stream& list) {
  for (int c = dos::fgetc(list); c != '\n' && c != dos::Stream::eof_char; c = dos::fgetc(list)) {
  }
}

void write_size_line(dos::Stream& sizes, std::uint64_t length) {
  std::string size = dos::ultoa(length);
  for (int i = static_cast<int>(size.size()); i < size_columns; ++i) dos::fputc(' ', sizes);
  dos::fprintf(sizes, "%s\n", size.c_str());
}

}  // namespace

std::uint64_t scan_entries(dos::System& sys, dos::Stream& list, dos::Stream& sizes) {
  std::uint64_t files = 0;
  std::string field;
  while (!list.eof() && dos::fgets(field, field_limit, list)) {
    if (field == "\n") continue;
    bool whole_line = field.back() == '\n';
    if (std::optional<std::string> name = entry_name(field)) {
      dos::Ffblk ffblk;
      for (int done = sys.findfirst(*name, ffblk, 0); done == 0; done = sys.findnext(ffblk)) {
        write_size_line(sizes, ffblk.ff_fsize);
        ++files;
      }
    }
    if (!whole_line) skip_line(list);
  }
  return files;
}

}  // namespace quorvex

// Directory search in the current directory.
#include <cerrno>

#include "platform/system.h"

namespace dos {

// The index of the current directory, listed at its first search.
Dir_index& System::index_here() {
  std::string here = drives_[current_]->root;
  for (const std::string& part : drives_[current_]->cwd) here = host::join(here, part);
  std::unique_ptr<Dir_index>& index = indexes_[here];
  if (!index) index = std::make_unique<Dir_index>(here);
  return *index;
}

int System::findfirst(const std::string& pattern, Ffblk& ffblk, int attrib) {
  ffblk = Ffblk{};
  if (attrib != 0 || pattern.empty() || pattern.find_first_of("\\/:") != std::string::npos) return fail(ENOENT);
  if (!drives_[current_]) return fail(ENODEV);
  ffblk.pending = index_here().find(pattern);
  return findnext(ffblk);
}

int System::findnext(Ffblk& ffblk) {
  if (ffblk.next >= ffblk.pending.size()) return fail(ENOENT);
  Dir_index::Match& match = ffblk.pending[ffblk.next++];
  ffblk.ff_name = std::move(match.name);
  ffblk.ff_fsize = match.size;
  return 0;
}

std::vector<std::string> System::never_found() {
  std::vector<std::string> names;
  if (!drives_[current_]) return names;
  for (Dir_index::Match& match : index_here().never_found()) names.push_back(std::move(match.name));
  return names;
}

}  // namespace dos

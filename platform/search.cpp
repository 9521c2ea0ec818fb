// Directory search in the current directory.
#include <cerrno>

#include "platform/system.h"

namespace dos {

Dir_index& System::index_of(const std::string& host_dir) {
  std::unique_ptr<Dir_index>& index = indexes_[host_dir];
  if (!index) index = std::make_unique<Dir_index>(host_dir);
  return *index;
}

int System::findfirst(const std::string& pattern, Ffblk& ffblk, int attrib) {
  ffblk = Ffblk{};
  if (attrib != 0 || pattern.empty() || pattern.find_first_of("\\/:") != std::string::npos) return fail(ENOENT);
  if (!drives_[current_]) return fail(ENODEV);
  std::string here = drives_[current_]->root;
  for (const std::string& part : drives_[current_]->cwd) here = host::join(here, part);
  ffblk.pending = index_of(here).find(pattern);
  return findnext(ffblk);
}

int System::findnext(Ffblk& ffblk) {
  if (ffblk.next >= ffblk.pending.size()) return fail(ENOENT);
  Dir_index::Match& match = ffblk.pending[ffblk.next++];
  ffblk.ff_name = std::move(match.name);
  ffblk.ff_fsize = match.size;
  return 0;
}

}  // namespace dos

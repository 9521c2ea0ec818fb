// Directory search in the current directory.
#include <cerrno>

#include "platform/dos_path.h"
#include "platform/system.h"

namespace dos {

// The index of the current directory, listed at its first use; nothing
// when no drive is current.
Dir_index* System::index_here() {
  if (!drives_[current_]) return nullptr;
  std::string here = drives_[current_]->root;
  for (const std::string& part : drives_[current_]->cwd) here = host::join(here, part);
  std::unique_ptr<Dir_index>& index = indexes_[here];
  if (!index) index = std::make_unique<Dir_index>(here, &faults_);
  return index.get();
}

int System::read_current_dir() {
  Dir_index* index = index_here();
  if (index == nullptr) return fail(ENODEV);
  return index->error() == 0 ? 0 : fail(index->error());
}

int System::findfirst(const std::string& pattern, Ffblk& ffblk, int attrib) {
  ffblk = Ffblk{};
  if (attrib != 0 || pattern.empty() || pattern.find_first_of("\\/:") != std::string::npos) return fail(ENOENT);
  Dir_index* index = index_here();
  if (index == nullptr) return fail(ENODEV);
  if (int error = index->find(without_empty_extension(pattern), ffblk.pending); error != 0) {
    ffblk.pending.clear();
    return fail(error);
  }
  return findnext(ffblk);
}

int System::findnext(Ffblk& ffblk) {
  if (ffblk.next >= ffblk.pending.size()) return fail(ENOENT);
  Dir_index::Match& match = ffblk.pending[ffblk.next++];
  ffblk.ff_name = std::move(match.name);
  ffblk.ff_fsize = match.size;
  return 0;
}

int System::never_found(std::vector<std::string>& names) {
  names.clear();
  Dir_index* index = index_here();
  if (index == nullptr) return 0;
  std::vector<Dir_index::Match> matches;
  if (int error = index->never_found(matches); error != 0) return fail(error);
  for (Dir_index::Match& match : matches) names.push_back(std::move(match.name));
  return 0;
}

}  // namespace dos

// The DOS services this program relies on, provided over the host
// filesystem: drives with their own current directories, directory
// changes, directory search, text streams and file deletion.
//
// Drive letters stand for host directories (see drive_table.h); on a
// host without drive letters, the host drive (dos_path.h) stands for the
// host's whole tree.  A DOS path may use "\" or "/" between components;
// one with a drive prefix addresses that drive, one without the current
// drive; one that starts with a separator is absolute on its drive, any
// other is relative to that drive's current directory.  ".." never
// climbs above a drive's root: it is taken out of the path before any
// name is looked up.  That is all that is held at the root.  Symbolic
// links are followed wherever they point, so a link inside a drive's
// directory that leads outside it takes the path outside.  Existing names
// are matched ignoring letter case, Unicode's as well as ASCII's, and
// composition (the exact name first, else the first in byte order; see
// unicode::name_key); a new file is created with its name as given.
// Paths are UTF-8; the patterns of directory searches are in the code
// page set for them.
//
// Two rules here are this program's own, which DOS never had:
//   - A file the program claims for itself (claim_own: its intermediate
//     file) is its own file: it is reached only by its exact name, and
//     no directory search returns it, so a run never measures its own
//     work; nor another run's, which holds its claim (hide_claimed).  A
//     search for a name passes over such a file to the next file of that
//     name in another letter case.
//   - Every file a search returns is marked found in its directory;
//     never_found then tells the files that no search returned, which
//     the program reports as unlisted.
//
// A series of directory searches is announced ahead of the searches
// (search_in_order); with more than one thread, a pool inside this layer
// answers them meanwhile.  The caller keeps one thread and sees every
// search answered as if made on the spot.
//
// Calls that fail leave the host's error number in error().
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/background_listing.h"
#include "platform/code_page.h"
#include "platform/dir_index.h"
#include "platform/dos_path.h"
#include "platform/drive_table.h"
#include "platform/host_filesystem.h"
#include "platform/search_ahead.h"
#include "platform/stream.h"
#include "platform/thread_count.h"
#include "platform/faults.h"

namespace dos {

// The search record of findfirst and findnext.
struct Ffblk {
  std::string ff_name;
  std::uint64_t ff_fsize = 0;
  host::File_id ff_id;  // all zero where the host's listing tells none
  std::vector<Dir_index::Match> pending;
  std::size_t next = 0;
};

class System {
 public:
  // Drives whose host directory does not exist are absent.  The current
  // drive is the one whose directory holds the working directory (the
  // deepest wins), at the rest of that path; else the lowest drive at its
  // root; else the host drive, when there is one.  Every other drive
  // starts at its root, but the host drive at the working directory.
  // With threads above 1, announced searches are answered by that many
  // threads: the caller's and a pool of the others; a count that follows
  // the waiting starts and grows as thread_count.h says.  The index of a
  // directory that a series of searches lists (search_in_order) is built
  // by as many threads, up to the processors the run may use.
  explicit System(const Drive_table& table, unsigned threads = 1);
  System(const Drive_table& table, const Thread_count& threads);

  // A path typed as an argument in the form that the calls here take.
  // On a host without drive letters, one typed without a drive letter is
  // a host path, absolute or relative to the working directory that the
  // system started in, and is given as the absolute path on the host
  // drive that names it, ".." taken from the working directory as the
  // host takes it (and held at the host's root).  Any other path is
  // returned as it is, and so are an empty one, which names nothing, and
  // a relative one when the working directory could not be told.
  std::string argument_path(const std::string& typed) const;
  // Whether there is a host drive: whether a path typed without a drive
  // letter is a host path here.
  bool has_host_drive() const { return drives_[host_drive].has_value(); }
  // A DOS path as a person is shown it: itself, or for a path on the host
  // drive, the host path it stands for.
  std::string shown_form(const std::string& path) const;

  // Drive numbers count from 0 for A:.  An absent drive leaves the current
  // drive as it was.  Returns the number of lettered drives present.
  int setdisk(int drive);
  int getdisk() const { return current_; }
  // Drive numbers count from 1 for A:; 0 when drive is current afterwards.
  int _chdrive(int drive);
  // Changes the current directory of the drive the path names.  As on
  // the host, that takes the right to search the directory, not to list
  // it: a directory that is to be searched by findfirst is checked with
  // may_list too.
  int chdir(const std::string& path);
  // 0 when the directory a path names may be listed, else -1 with
  // error() set.
  int may_list(const std::string& path);
  // The absolute DOS form of a path, as "C:\DIR\NAME", with the names
  // that exist spelled as on the host.
  std::optional<std::string> fullpath(const std::string& path);

  // For a person told why a call failed: the host path that a DOS path
  // stands for, its names taken as written rather than matched and each
  // printed by the name rule of printable_name (the drive's root as it
  // is); nothing when its drive is absent.  It is written as the host
  // writes paths (see host::shown_path).
  std::optional<std::string> host_form(const std::string& path) const;
  // The drives present, each with its host directory, and the table's
  // entries left out because their directory does not exist.
  std::vector<Drive_mapping> present_drives() const;
  const std::vector<Drive_mapping>& absent_drives() const { return absent_; }

  // Modes "r", "w+" and "r+".  "w+" creates or empties the file and never
  // does so through a symbolic link.  Only regular files are opened:
  // not directories, nor FIFOs or devices.
  std::unique_ptr<Stream> fopen(const std::string& path, const char* mode);
  int remove(const std::string& path);
  // The state of the file a path names, following symbolic links.
  std::optional<host::File_state> state_of(const std::string& path);

  // Holds the directory of the file a path names for the rest of the
  // run: the calls below that take a name reach that name in it, whatever
  // becomes of the path meanwhile (its directory renamed, or swapped for
  // a symbolic link to another).  Holding it takes the right to search
  // the directory, not to list it.  Returns the file's name as the
  // directory stores it, or nothing with error() set.
  std::optional<std::string> hold_dir_of(const std::string& path);
  // fopen of a name in the held directory, with mode "r" or "r+".
  std::unique_ptr<Stream> fopen_held(const std::string& name, const char* mode);

  // Own files, the first of the program's rules above, are made in the
  // held directory.  claim_own takes one for this run, for as long as the
  // returned claim lives: a new file, or an existing regular file with
  // one link owned by this user and stored under that very name, left as
  // it is; anything else is refused untouched (EEXIST).  Another run's
  // claim of the same file is waited for, with on_wait called first when
  // it is not let go at once.  A claim that cannot be settled fails with
  // host::unclaimable.
  std::optional<host::Own_claim> claim_own(const std::string& name, const host::On_wait& on_wait = {});
  // Opens the own file id again with mode "r", or "w+" to empty it; a
  // name that no longer reaches that file fails with host::other_file
  // and leaves it untouched.
  std::unique_ptr<Stream> reopen_own(const std::string& name, const char* mode, const host::File_id& id);
  // Deletes the name if it still reaches the own file id; 0, or -1 with
  // error() set (host::other_file when it reaches another file).
  int remove_own(const std::string& name, const host::File_id& id);
  // Files of this name that another run holds claimed as its own are
  // hidden from directory searches too, in any directory, whether or not
  // this run claims one; the file unclaimed, which this run holds locked
  // itself, is not hidden whatever its name.
  void hide_claimed(std::string name, const host::File_id& unclaimed) {
    claimed_name_ = std::move(name);
    unclaimed_ = unclaimed;
  }
  // For a run that claims no own file (a check): the file that claim_own
  // of the name would take up, one already there that may_claim_own
  // allows, is an own file from then on, unclaimed and untouched, so that
  // searches pass over it as they would for a run that claims it.  Returns
  // its identity, or nothing when there is no such file.
  std::optional<host::File_id> treat_as_own(const std::string& name);
  // What a run that would write could meet, asked without opening
  // anything for writing: 0 when this user may write the file a path
  // names, or create files in the directory it names, else -1 with
  // error() set; and 0 when claim_own of a name would be granted, else
  // -1 with error() EEXIST (or the error of a failed query).
  int may_write(const std::string& path);
  int may_claim_own(const std::string& name);
  // The number of hard links of the file a path names, and whether the
  // path's last component is a symbolic link.
  std::optional<std::uint64_t> link_count(const std::string& path);
  bool is_symlink(const std::string& path);
  // Puts the own file id, by its name in the held directory, in place of
  // the file of another name there (see host::replace_own, which calls
  // last_check and let_go); that file is no own file from then on.  0, or
  // -1 with error() set (host::other_file when own_name reaches another
  // file, host::attributes_not_kept), both files as they were.
  int replace_with_own(const std::string& own_name, const host::File_id& id, const std::string& name,
                       const std::function<void()>& last_check, const std::function<void()>& let_go);

  // Gives the own file id, by its name in the held directory, a name
  // that is free there (see host::place_own); that file is no own file
  // from then on.  0, or -1 with error() set (EEXIST when the name is
  // taken, host::other_file when own_name reaches another file,
  // host::own_name_kept when the file has both names).
  int place_own(const std::string& own_name, const host::File_id& id, const std::string& name);

  // Waits for a lock on the file open in a stream, by whatever name any
  // other run opens it, held by the returned object for as long as it
  // lives; the lock outlives the stream.  on_wait is called first when
  // the lock is not granted at once.
  std::optional<host::File_lock> lock_file(const Stream& stream, host::Lock_mode mode,
                                           const host::On_wait& on_wait = {});

  // Whether two paths name one existing file (the same host file).
  bool same_file(const std::string& a, const std::string& b);

  // The code page of the patterns that findfirst and expect are given
  // (437 until set).  Set before the searches it is meant for.
  void set_code_page(const Code_page& page);
  const Code_page& code_page() const { return code_page_; }

  // Search attribute 0: regular files, not directories, special files,
  // names starting with "." or own files.  The pattern names files of the
  // current directory.  0 while a match is in ffblk, else -1 with error()
  // ENOENT when there is no further match.  Any
  // other error() means that the directory, or the status of a file it
  // matches, could not be read: the search then tells nothing.
  int findfirst(const std::string& pattern, Ffblk& ffblk, int attrib);
  int findnext(Ffblk& ffblk);
  // The names of the files that findfirst and findnext of pattern with
  // attribute 0 would return, in that order, without marking them found:
  // a question about the directory, not a search of the run's.  0, or -1
  // with error() set as findfirst sets it (ENOENT when none matches).
  int look_up(const std::string& pattern, std::vector<std::string>& names);
  // Reads the listing of the current directory, which its searches use
  // from then on, unless that is done already.  0, or -1 with error() set
  // when the directory cannot be opened or its listing fails part-way; a
  // search after that fails alike.
  int read_current_dir();
  // The second of the program's rules above: fills names with the files
  // of the current directory that attribute 0 matches and that no
  // findfirst there has returned, in byte order of
  // their names.  0, or -1 with error() set when the status of one of
  // them could not be read.
  int never_found(std::vector<std::string>& names);
  // Searches the current directory for each name that next_name gives
  // (false once there is none), in that order, as findfirst and findnext
  // with attribute 0 do.  Names are taken a little ahead of their
  // searches: with a pool they are announced, so that the searches to
  // come are worked on while a result is handed on; without one, and for
  // a series too short to start the pool, they are searched a batch at a
  // time.  The results still come one name at a
  // time, in the order of the names.  For each name, report.found gets
  // each match as findnext returns it, then report.searched gets the name,
  // how many files matched and 0, or the error that made the search fail
  // (a directory or a file's status that could not be read).  The results
  // are those of the same searches made one by one.  Before them all,
  // report.listed (when given) gets what read_current_dir returns; with a
  // pool, more than one processor and a series as long as starts the
  // pool, the directory is listed on threads of their own while the first
  // names are taken meanwhile, which only next_name sees.
  struct Search_report {
    std::function<void(int listed)> listed;
    std::function<void(const Ffblk& match)> found;
    std::function<void(const std::string& name, std::size_t matched, int error)> searched;
  };
  void search_in_order(const std::function<bool(std::string& name)>& next_name, const Search_report& report);
  // Starts listing the directory that path names, on threads of their
  // own, for the searches to come there (search_in_order, findfirst and
  // never_found take it up once the current directory is that one): a
  // large directory then lists while the caller reads its list.  Only
  // with a pool and more than one processor, and one directory at a
  // time.  Nothing of it shows but in time: error() stays as it was, a
  // path that names no directory is left for chdir to refuse, and a
  // listing that fails fails the first search there as one made then
  // would.  A listing never taken up is given up when the system goes.
  void list_ahead(const std::string& path);
  // How many findfirst calls took their answer from the announced
  // searches: with a pool, every one whose pattern was announced in turn;
  // without one, none.  Whether the announcements reach the pool depends
  // on no timing, so tests can hold a run to it.
  std::uint64_t answered_ahead() const;

  int error() const { return error_; }
  Faults& faults() { return faults_; }

 private:
  struct Drive {
    std::string root;
    std::vector<std::string> cwd;  // host names below the root
  };
  struct Resolved {
    int drive = 0;
    std::vector<std::string> parts;
    std::string host_path;
    host::Status status;
  };

  std::optional<Resolved> resolve(const std::string& path);
  // A path that must name a directory: ENOENT or ENOTDIR otherwise.
  std::optional<Resolved> resolve_dir(const std::string& path);
  // Announces to the pool a findfirst of pattern with attribute 0 in the
  // current directory, to come after those announced before it; at most
  // the pool's room may wait for their findfirst at a time.  The
  // announcement changes no result, only when the work is done.
  void announce(const std::string& pattern);
  // The two ways of search_in_order, with a pool and without.
  void search_announced(const std::function<bool(std::string& name)>& next_name, const Search_report& report);
  void search_in_batches(const std::function<bool(std::string& name)>& next_name, const Search_report& report);
  // Whether a pattern may name files of the current directory: no drive,
  // no path.
  static bool searchable(const std::string& pattern);
  // The error with which findfirst refuses pattern in the current
  // directory, whose index is index, before any lookup; 0 for none.
  static int refusal(const std::string& pattern, const Dir_index* index);
  // findfirst's end once the search is made: its error, or the matches
  // in ffblk.pending marked found and the first of them handed on.
  int hand_on(Dir_index& index, int error, Ffblk& ffblk);
  std::unique_ptr<Stream> open_stream(const std::string& path, host::Access access);
  std::unique_ptr<Stream> open_held(const std::string& name, host::Access access, const host::File_id& expected_id = {});
  std::optional<std::string> match_name(const std::string& host_dir, const std::string& name, int& error);
  void start_in_working_dir();
  static std::unique_ptr<Search_ahead> pool_of(const Thread_count& threads);
  Dir_index* current_index() { return here_ != nullptr ? here_ : list_current_dir(); }
  Dir_index* list_current_dir();
  std::unique_ptr<Dir_index> index_of(const std::string& host_dir, unsigned builders,
                                      const std::atomic<bool>* abandoned = nullptr);
  std::unique_ptr<Background_listing> listing_of(const std::string& host_dir);
  std::unique_ptr<Background_listing> listed_ahead(const std::string& host_dir);
  class Early_names;
  int list_while_taking(const std::function<bool(std::string& name)>& next_name, Early_names& early);
  // The host path of the first n parts below a drive's root.
  std::string host_path_of(int drive, const std::vector<std::string>& parts, std::size_t n = SIZE_MAX) const;
  // Whether a search of host_dir must not see the match: an own file, or
  // a file another run holds claimed.  Called by the searching threads.
  bool hidden(const std::string& host_dir, const host::Dir& dir, const Dir_index::Match& match) const;
  bool is_own(const std::string& host_dir, const host::Dir& dir, const Dir_index::Match& match) const;
  int fail(int error);

  std::array<std::optional<Drive>, drive_count> drives_;
  // The working directory the system started in, as host names below the
  // host drive's root; nothing without a host drive or when it could not
  // be told.
  std::optional<std::vector<std::string>> working_;
  std::vector<Drive_mapping> absent_;
  int current_ = 2;
  int error_ = 0;
  Faults faults_;
  std::map<std::string, std::unique_ptr<Dir_index>> indexes_;
  Dir_index* here_ = nullptr;  // the current directory's, once searched
  Code_page code_page_;
  struct Own_file {
    host::File_id id;
    std::string host_dir;
  };
  std::vector<Own_file> own_files_;
  host::Held_dir held_;
  std::string held_host_dir_;
  std::string claimed_name_;
  host::File_id unclaimed_;
  unsigned index_builders_;
  // Declared after the indexes: its threads stop before they go.
  std::unique_ptr<Search_ahead> ahead_;
  // Declared last: given up before anything its thread reads goes.
  std::unique_ptr<Background_listing> listing_ahead_;
};

}  // namespace dos

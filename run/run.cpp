#include "run/run.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "list/add.h"
#include "list/catalog.h"
#include "list/check.h"
#include "list/encoding.h"
#include "list/fields.h"
#include "list/markers.h"
#include "list/rows.h"
#include "list/scan.h"
#include "list/setup.h"
#include "list/sum.h"
#include "list/totals.h"
#include "job/guards.h"
#include "job/stop.h"
#include "platform/host_process.h"
#include "platform/printable_name.h"
#include "run/hints.h"
#include "run/paths.h"
#include "run/report.h"
#include "run/stops.h"
#include "run/version.h"

namespace quorvex {
namespace {

void banner(dos::Console& con) {
  con.progressf("QUORVEX v%s\n", banner_version);
  con.progressf("%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c\n",
              'U', 'p', 'd', 'a', 't', 'e', 's', ' ', 't', 'h', 'e', ' ', 't', 'o', 't', 'a', 'l', 's',
              ' ', 'o', 'f', ' ', 'a', ' ', 'f', 'i', 'l', 'e', ' ', 'l', 'i', 's', 't', 'i', 'n', 'g');
}

char drive_letter(const Path_record& record) { return record.drive.empty() ? '\0' : record.drive[0]; }

// The list opened for reading, with the list file's directory current,
// and for a run that writes, opened for update as well and "TEMP.TMP"
// made beside it.  "TEMP.TMP" stays
// claimed until it is deleted or the run stops, so runs over lists of one
// directory take turns with it; a check, which makes no "TEMP.TMP", needs
// no claim of it.  The list itself is locked too, shared by a check, so
// that runs reaching it through other directories take turns as well.
struct Opened {
  std::unique_ptr<dos::Stream> list;
  std::unique_ptr<dos::Stream> update;
  std::unique_ptr<dos::Stream> temp;
  std::optional<dos::host::Own_claim> claim;
};

// The list, at the DOS path list_at, is opened in its directory, which
// the run holds from then on: "TEMP.TMP" is made, opened and deleted
// there, and the list opened again there, whatever becomes of the
// directory's path meanwhile.  A list that does not exist is left for the
// run to make when it may be missing.
Opened open_list(Job& job, const std::string& list_at, bool may_be_missing) {
  Opened o;
  std::optional<std::string> name = job.sys.hold_dir_of(list_at);
  if (name) o.list = job.sys.fopen_held(*name, "r");
  const bool missing = name && !o.list && may_be_missing && job.sys.error() == ENOENT;
  if (!o.list && !missing) {
    hint_quoting(job, job.list_arg);
    stop_on(job, Stop::list_unreadable, list_at, job.sys.error());
  }
  job.list_name = *name;
  if (!missing) job.list_path = job.sys.fullpath(list_at).value_or(list_at);
  job.list_dir = job.sys.fullpath(".").value_or(".");
  job.temp_path = job.list_dir + (job.list_dir.back() == '\\' ? "" : "\\") + temp_name;
  return o;
}

void claim_temp(Job& job, Opened& o) {
  o.claim = job.sys.claim_own(temp_name, waiting_notice(job));
  if (!o.claim) {
    if (job.sys.error() == EEXIST) {
      job.hints.push_back("the TEMP.TMP there is not one a run may take over (another user's, a link or no plain " +
                          std::string("file): its owner may delete it"));
    }
    stop_on(job, job.sys.error() == dos::host::unclaimable ? Stop::temp_not_claimed : Stop::temp_not_created,
            temp_name, job.sys.error(), job.sys.shown_form(job.list_dir));
  }
  job.temp_id = o.claim->id();
}

void reopen_list(Job& job, Opened& o) {
  o.list = job.sys.fopen_held(job.list_name, "r");
  if (!o.list) stop_on(job, Stop::list_unreadable, job.list_name, job.sys.error());
}

// Whether the list read is the file locked: one opened before a wait may
// be a file that another run's rewrite has replaced since, while the open
// for update, made later, found the new one under the name.
bool reads_the_locked(const Job& job, const dos::Stream& list) {
  std::optional<dos::host::File_state> state = list.state();
  return state && state->id == job.list_state.id;
}

// Locks the list, a run that writes having opened it for update and
// claimed "TEMP.TMP" first, until the list's name names the file locked
// and the list read is that file: a run that waited for a list that
// another run replaced opens the new one, and lets go of the old one's
// lock before it takes the new one's.
// A list that cannot be written stops the run before anything is made or
// measured.  "TEMP.TMP" is claimed before the list is locked, as by every
// run, and a run waits for either only while it holds no lock on the
// list, so no two runs wait for each other.
void hold(Job& job, Opened& o, bool check) {
  for (;;) {
    if (check) {
      hold_list(job, *o.list, dos::host::Lock_mode::shared);
    } else {
      o.update = job.sys.fopen_held(job.list_name, "r+");
      if (!o.update) stop_on(job, Stop::list_not_updatable, job.list_name, job.sys.error(), job.list_arg);
      if (!o.claim) claim_temp(job, o);
      // A list that is itself "TEMP.TMP" must not be emptied as one.
      std::optional<dos::host::File_state> list = o.list->state();
      if (!list || list->id == job.temp_id) stop(job, Stop::temp_not_created);
      // On the list open for writing: NFS, which carries an exclusive lock
      // as a lock of a byte range, grants it on no other descriptor.
      hold_list(job, *o.update, dos::host::Lock_mode::exclusive);
    }
    if (list_still_named(job) && reads_the_locked(job, *o.list)) return;
    reopen_list(job, o);
  }
}

// After --init or --add changed the list.  A list written in place is
// read afresh, and its new state recorded as the one the run holds.  A
// list that "TEMP.TMP" replaced is opened and locked again, its claim let
// go first: the claim is on the list now, and a run that holds the new
// "TEMP.TMP" may be waiting for the list's lock.
void after_edit(Job& job, Opened& o, Set_up done) {
  if (done == Set_up::untouched) return;
  if (done == Set_up::replaced) o.claim.reset();
  reopen_list(job, o);
  if (done == Set_up::replaced) {
    // A run that waited for the old "TEMP.TMP", which is the list now,
    // holds the list's lock for a moment when it wakes to find its claim
    // gone: no other run to tell of.
    job.told_waiting = true;
    return hold(job, o, false);
  }
  std::optional<dos::host::File_state> state = o.update->state();
  if (!state) stop(job, Stop::list_unreadable);
  job.list_state = *state;
}

// Where a run searches: the files directory's drive and its directory
// there.
struct Files_place {
  std::int16_t drive;
  std::string dir;
};

// The files of the current directory, the files directory, that no entry
// matched; a listing that fails stops the run as a read failure of it.
std::vector<std::string> never_found(Job& job) {
  std::vector<std::string> names;
  if (job.sys.never_found(names) != 0) stop_on(job, Stop::read_failed, ".", job.sys.error(), job.files_arg);
  return names;
}

// --init on a list that does not exist: the catalog of the files
// directory written into "TEMP.TMP", which then becomes the list, its
// claim let go as when "TEMP.TMP" replaced a list.  Back in the list's
// directory, the list is opened as any run opens it.
Rows make_list(Job& job, Opened& o, const Files_place& files, const dos::Code_page& page) {
  claim_temp(job, o);
  std::unique_ptr<dos::Stream> temp = reopen_temp(job, "w+", Stop::temp_not_created);
  select_drive(job, files.drive, job.files_arg);
  enter_dir(job, files.dir, Dir_use::searched, job.files_arg);
  // Another run's "TEMP.TMP" is none of the files; this run's is its own.
  job.sys.hide_claimed(temp_name, {});
  Rows rows = write_catalog(job, page, never_found(job), *temp);
  close_or_stop(job, temp, temp_name);
  place_catalog(job);
  o.claim.reset();
  job.told_waiting = true;
  job.con.progress("Made " + job.list_arg + ", a catalog of " + job.files_arg + "\n");
  return rows;
}

// The files of the current directory, the files directory, that no entry
// matched, leaving out the list when it is there ("TEMP.TMP" is an own
// file, which no search returns).
std::vector<std::string> unlisted_files(Job& job) {
  std::vector<std::string> names = never_found(job);
  std::erase_if(names, [&job](const std::string& name) { return job.sys.same_file(name, job.list_path); });
  return names;
}

// --add: the files that no entry matched become rows of the list, found
// by a scan of the list's entries of their own before the run's, which
// then counts the rows with the rest.
Rows add_unlisted(Job& job, Opened& o, const Files_place& files, std::optional<dos::Code_page> page,
                  std::int16_t list_drive) {
  need_summary_lines(job, *o.list);
  if (!page) {
    page = list_code_page(job, *o.list);
    dos::fseek(*o.list, 0);
  }
  select_drive(job, files.drive, job.files_arg);
  enter_dir(job, files.dir, Dir_use::searched, job.files_arg);
  job.sys.set_code_page(*page);
  job.sys.hide_claimed(temp_name, job.list_state.id);
  std::optional<std::uint64_t> after;
  Scan_sink sink;
  sink.found = [](std::uint64_t) {};
  sink.matched_line = [&after](std::uint64_t line_end) { after = line_end; };
  scan_entries(job, *o.list, sink);
  dos::fseek(*o.list, 0);
  Rows rows = rows_for(job, *page, unlisted_files(job), {});
  select_drive(job, list_drive);
  after_edit(job, o, add_rows(job, o.list, o.update, rows, after));
  return rows;
}

// Each file that could not be a row of a made list, with the reason.
void tell_left_out(dos::Console& con, const std::vector<Left_out>& left_out) {
  for (const Left_out& file : left_out) {
    con.err("quorvex: left out, " + file.reason + ": " + dos::printable_name(file.name) + "\n");
  }
}

// What --missing and --unlisted found, one line a name, whatever bytes it
// holds: entries decoded from the list's code page, files by their host
// names.
void print_findings(dos::Console& con, const Report& report) {
  for (const std::string& name : report.missing.value_or(std::vector<std::string>{})) {
    con.out("missing " + dos::printable_name(name, report.code_page.value_or(dos::Code_page())) + "\n");
  }
  for (const std::string& name : report.unlisted.value_or(std::vector<std::string>{})) {
    con.out("unlisted " + dos::printable_name(name) + "\n");
  }
}

// Where the scan's findings go: each length as a size line into
// "TEMP.TMP", or for a check added up in kount; each entry that matched no
// file into the report, when they are asked for, and counted in missed;
// and how many files found were the list itself into list_matches.
Scan_sink sink_for(const Options& options, Opened& opened, dos::Wide& kount, Report& report,
                   std::uint64_t& list_matches, std::uint64_t& missed) {
  Scan_sink sink;
  sink.list_found = [&list_matches] { ++list_matches; };
  if (options.check) {
    sink.found = [&kount](std::uint64_t length) { kount += length; };
  } else {
    sink.found = [&opened](std::uint64_t length) { write_size_line(*opened.temp, length); };
  }
  sink.missing = [&report, &missed](const std::string& name) {
    ++missed;
    if (report.missing) report.missing->push_back(name);
  };
  sink.cut_short = [&report](const std::string& name) {
    if (report.cut_short++ < cut_short_kept) report.cut_short_first.push_back(name);
  };
  return sink;
}

// Back on the list's drive, writes both totals into the list through
// "TEMP.TMP", which then goes.
void update_list(Job& job, Opened& opened, std::int16_t newdrive, std::uint64_t files, std::uint64_t list_matches,
                 Report& report) {
  opened.list.reset();
  close_or_stop(job, opened.temp, "TEMP.TMP");
  select_drive(job, newdrive);
  dos::Wide kount = counted_as_written(job, *opened.update, sum_sizes(job), files, list_matches);
  report.bytes = dos::ultoa(kount);
  job.con.progress(".");
  write_totals(job, opened.update, kount, files);
  job.con.progress(".");
  job.con.progress("Complete !\n");
  // Deleted before it is let go: a run that waited for it then finds the
  // name free, never a file still in use.  One already gone is no failure.
  if (job.sys.remove_own(temp_name, job.temp_id) != 0 && !dos::host::names_nothing(job.sys.error())) {
    job.con.err("Unable to delete TEMP.TMP\n");
  }
  opened.claim.reset();
}

// A long list's files directory is listed while the list is validated,
// its code page found and its files marker looked for, which a large
// directory's listing outlasts; a short list is read sooner than a thread
// starts.
bool is_long(const Job& job) { return job.list_state.size >= 256 * 1024; }

// The code page that --codepage names, else QUORVEX_CODEPAGE (unless
// empty); nothing when neither does.  A name in the environment that is
// no code page's is refused as --codepage's would be, with the usage, and
// its line leads the report's message as that of --codepage does.
std::optional<dos::Code_page> chosen_code_page(Job& job, const Options& options, const Path_record& program,
                                               Report& report) {
  if (!options.code_page.empty()) return dos::Code_page::named(options.code_page);
  std::optional<std::string> name = dos::host::environment("QUORVEX_CODEPAGE");
  if (!name || name->empty()) return std::nullopt;
  std::optional<dos::Code_page> page = dos::Code_page::named(*name);
  if (!page) {
    const std::string line = unknown_code_page(*name);
    job.con.err(line);
    report.refused.push_back(line.substr(0, line.find('\n')));
    stop(job, Stop::usage, program.file);
  }
  return page;
}

Outcome sequence(Job& job, const Command_line& command, Report& report) {
  dos::System& sys = job.sys;
  dos::Console& con = job.con;
  const Options& options = command.options;
  const std::vector<std::string>& args = command.args;
  sys.setdisk(2);
  con.clrscr();
  Path_record old_record = split_record(args.empty() ? "" : args[0]);
  for (const std::string& line : command.refusal) con.err(line);
  if (!command.refusal.empty() || args.size() < 3) stop(job, Stop::usage, old_record.file);
  std::optional<dos::Code_page> code_page = chosen_code_page(job, options, old_record, report);
  report.code_page = code_page;
  const std::string list_at = sys.argument_path(args[1]);
  std::string check_s = with_final_separator(sys.argument_path(args[2]));
  char disk = static_cast<char>('A' + sys.getdisk());
  job.list_arg = args[1];
  job.files_arg = args[2];
  Path_record new_record = split_record(list_at);
  Path_record check_record = split_record(check_s);
  con.clrscr();
  banner(con);
  job.olddrive = static_cast<std::int16_t>(disk - 64);
  std::int16_t newdrive = drive_number(drive_letter(new_record));
  std::int16_t checkdrive = drive_number(drive_letter(check_record));

  select_drive(job, newdrive, job.list_arg);
  enter_dir(job, new_record.dir, Dir_use::by_name, job.list_arg);
  Opened opened = open_list(job, list_at, options.init && !options.check);
  std::optional<Rows> made;
  if (!opened.list) {
    code_page = code_page.value_or(dos::Code_page::utf8());
    made = make_list(job, opened, {checkdrive, check_record.dir}, *code_page);
    select_drive(job, newdrive, job.list_arg);
    enter_dir(job, new_record.dir, Dir_use::by_name, job.list_arg);
    job.list_path = sys.fullpath(list_at).value_or(list_at);
    reopen_list(job, opened);
  }
  hold(job, opened, options.check);
  if (options.init) after_edit(job, opened, set_up_list(job, opened.list, opened.update));
  if (options.add) {
    // A list just made has a row for every file that can be one.
    Rows added = add_unlisted(job, opened, {checkdrive, check_record.dir}, code_page, newdrive);
    if (!made) made = std::move(added);
  }
  if (options.check) {
    // What an update would take up as its "TEMP.TMP" a check counts as
    // little, and an update would stop on a list that is that file.
    if (std::optional<dos::host::File_id> temp = sys.treat_as_own(temp_name)) job.temp_id = *temp;
  } else {
    opened.temp = reopen_temp(job, "w+", Stop::temp_not_created);
  }
  if (is_long(job) && !check_record.drive.empty()) sys.list_ahead(root_path_of(check_record));
  con.progressf("Validating file %s . . .", job.list_arg.c_str());
  validate_list(job, *opened.list);
  con.progress(options.check ? "Checking" : "Working");
  dos::fseek(*opened.list, 0);
  if (!code_page) {
    code_page = list_code_page(job, *opened.list);
    dos::fseek(*opened.list, 0);
  }
  if (is_long(job) && opened.update) look_for_files_marker(job, *opened.update);
  sys.set_code_page(*code_page);
  report.code_page = *code_page;

  select_drive(job, checkdrive, job.files_arg);
  enter_dir(job, check_record.dir, Dir_use::searched, job.files_arg);
  // Another run's "TEMP.TMP" in the files directory is none of its files;
  // the list, which this run holds locked, is no other run's claim by any
  // name.
  sys.hide_claimed(temp_name, job.list_state.id);
  dos::Wide kount = 0;
  if (options.missing) report.missing.emplace();
  std::uint64_t list_matches = 0;
  std::uint64_t missed = 0;
  std::uint64_t files =
      scan_entries(job, *opened.list, sink_for(options, opened, kount, report, list_matches, missed));
  std::vector<std::string> no_files_hints;
  if (files == 0) {
    no_files_hints = {"searched " + sys.host_form(".").value_or(job.files_arg),
                      "entries in the list: " + std::to_string(missed) + ", found there: none; --missing lists them"};
  }
  // Told with the warning when no file was found, else once the run is
  // done.
  std::optional<std::string> cut_short;
  if (report.cut_short != 0) cut_short = cut_short_hint(report.cut_short, report.cut_short_first, *code_page);
  if (cut_short && files == 0) no_files_hints.push_back(*cut_short);
  report.files = dos::ultoa(files);
  if (options.unlisted) report.unlisted = unlisted_files(job);
  con.progress(".");

  Outcome outcome;
  if (options.check) {
    select_drive(job, newdrive);
    con.progress(".\n");
    kount = counted_as_written(job, *opened.list, kount, files, list_matches);
    report.bytes = dos::ultoa(kount);
    Check_result checked = check_totals(job, *opened.list, kount, files);
    report.list_holds = {checked.bytes_held, checked.files_held};
    outcome.stale = !checked.current;
    if (std::optional<std::string> blocker = update_blocker(job)) {
      const std::string line = "quorvex: an update would stop: " + *blocker;
      con.err(line + "\n");
      report.message.push_back(line);
      outcome.update_blocked = true;
    }
  } else {
    update_list(job, opened, newdrive, files, list_matches, report);
  }
  if (cut_short && files != 0) con.hint(*cut_short);
  if (made) {
    tell_left_out(con, made->left_out);
    report.added = made->added;
    report.left_out = made->left_out;
  }

  if (sys.chdir("\\") != 0) stop(job, Stop::chdir_failed);
  select_drive(job, job.olddrive);
  report.end = !options.check ? Report::End::complete : outcome.stale ? Report::End::stale : Report::End::current;
  if (files == 0) {
    outcome.code = warn_no_files(con, no_files_hints);
    report.error_code = *outcome.code;
    const std::vector<std::string> warning = message_of(Stop::no_files);
    report.message.insert(report.message.end(), warning.begin(), warning.end());
  }
  if (!options.json) print_findings(con, report);
  return outcome;
}

// The report as far as the command line tells it.
Report report_of(const Command_line& command) {
  Report report;
  const std::vector<std::string>& args = command.args;
  if (args.size() > 1) report.list_arg = args[1];
  if (args.size() > 2) report.files_arg = args[2];
  report.check = command.options.check;
  report.missing_asked = command.options.missing;
  report.unlisted_asked = command.options.unlisted;
  return report;
}

// A stopped run's report: the stop's code and lines after any lines that
// refused the command line or the settings, and no findings.
void stopped(Report& report, const Command_line& command, int code, const std::vector<std::string>& message) {
  report.end = Report::End::stopped;
  report.error_code = code;
  report.message.clear();
  for (const std::string& line : command.refusal) report.message.push_back(line.substr(0, line.find('\n')));
  report.message.insert(report.message.end(), report.refused.begin(), report.refused.end());
  report.message.insert(report.message.end(), message.begin(), message.end());
  report.missing.reset();
  report.unlisted.reset();
}

Outcome run_and_report(Job& job, const Command_line& command, Report& report) {
  try {
    return sequence(job, command, report);
  } catch (const Stopped& stop) {
    stopped(report, command, stop.code, stop.message);
    return Outcome{stop.code};
  } catch (const std::bad_alloc&) {
    int code = stop_out_of_memory(job.con);
    stopped(report, command, code, message_of(Stop::out_of_memory));
    return Outcome{code};
  }
}

}  // namespace

Outcome run_quorvex(dos::System& sys, dos::Console& con, const Command_line& command) {
  Job job{.sys = sys, .con = con};
  con.set_mode({command.options.quiet, command.options.json, command.options.verbose});
  Report report = report_of(command);
  Outcome outcome = run_and_report(job, command, report);
  if (!command.options.json) return outcome;
  try {
    report.hints = con.hints_given();
    con.out(json_document(report));
  } catch (const std::bad_alloc&) {
    // Out of memory once more: the stop's lines are on standard error.
  }
  return outcome;
}

std::optional<int> run_quorvex(dos::System& sys, dos::Console& con, const std::vector<std::string>& args) {
  Command_line command;
  command.args = args;
  return run_quorvex(sys, con, command).code;
}

}  // namespace quorvex

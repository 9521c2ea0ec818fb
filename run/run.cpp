#include "run/run.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "list/check.h"
#include "list/markers.h"
#include "list/scan.h"
#include "list/sum.h"
#include "list/totals.h"
#include "run/guards.h"
#include "run/paths.h"
#include "run/stops.h"
#include "run/version.h"

namespace quorvex {
namespace {

void banner(dos::Console& con) {
  con.eprintf("QUORVEX v%s\n", version);
  con.eprintf("%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c\n",
              'U', 'p', 'd', 'a', 't', 'e', 's', ' ', 't', 'h', 'e', ' ', 't', 'o', 't', 'a', 'l', 's',
              ' ', 'o', 'f', ' ', 'a', ' ', 'f', 'i', 'l', 'e', ' ', 'l', 'i', 's', 't', 'i', 'n', 'g');
}

char drive_letter(const Path_record& record) { return record.drive.empty() ? '\0' : record.drive[0]; }

// The list opened for reading, with the list file's directory current,
// and for a run that writes, "TEMP.TMP" made beside it.  "TEMP.TMP" stays
// claimed until it is deleted or the run stops, so runs over lists of one
// directory take turns with it; a check, which makes no "TEMP.TMP", needs
// no claim of it.  The list itself is locked too, shared by a check, so
// that runs reaching it through other directories take turns as well.
struct Opened {
  std::unique_ptr<dos::Stream> list;
  std::unique_ptr<dos::Stream> temp;
  std::optional<dos::host::Own_claim> claim;
};

Opened open_list(Run& run) {
  Opened o;
  o.list = run.sys.fopen(run.list_arg, "r");
  if (!o.list) stop(run, Stop::list_unreadable);
  run.list_path = run.sys.fullpath(run.list_arg).value_or(run.list_arg);
  run.list_dir = run.sys.fullpath(".").value_or(".");
  run.temp_path = run.list_dir + (run.list_dir.back() == '\\' ? "" : "\\") + "TEMP.TMP";
  return o;
}

// "TEMP.TMP" is claimed before the list is locked, as by every run, so no
// two runs wait for each other.
void create_temp(Run& run, Opened& o) {
  o.claim = run.sys.claim_own(run.temp_path, waiting_notice(run));
  if (!o.claim) stop(run, Stop::temp_not_created);
  run.temp_id = o.claim->id();
  // A list that is itself "TEMP.TMP" must not be emptied as one.
  std::optional<dos::host::File_state> list = o.list->state();
  if (!list || list->id == run.temp_id) stop(run, Stop::temp_not_created);
  hold_list(run, *o.list, dos::host::Lock_mode::exclusive);
  o.temp = reopen_temp(run, "w+", Stop::temp_not_created);
}

// What --missing and --unlisted report once the run is through.
struct Findings {
  std::vector<std::string> missing;
  std::vector<std::string> unlisted;
};

// The files of the current directory, the files directory, that no entry
// matched, leaving out the list and "TEMP.TMP" when they are there.
std::vector<std::string> unlisted_files(Run& run) {
  std::vector<std::string> names;
  if (run.sys.never_found(names) != 0) stop(run, Stop::read_failed, run.files_arg);
  std::erase_if(names, [&run](const std::string& name) {
    return run.sys.same_file(name, run.list_path) || run.sys.same_file(name, run.temp_path);
  });
  return names;
}

void report(dos::Console& con, const Findings& findings) {
  for (const std::string& name : findings.missing) con.out("missing " + name + "\n");
  for (const std::string& name : findings.unlisted) con.out("unlisted " + name + "\n");
}

// Where the scan's findings go: each length as a size line into
// "TEMP.TMP", or for a check added up in kount; each entry that matched no
// file into findings, when they are asked for.
Scan_sink sink_for(const Options& options, Opened& opened, dos::Wide& kount, Findings& findings) {
  Scan_sink sink;
  if (options.check) {
    sink.found = [&kount](std::uint64_t length) { kount += length; };
  } else {
    sink.found = [&opened](std::uint64_t length) { write_size_line(*opened.temp, length); };
  }
  if (options.missing) sink.missing = [&findings](const std::string& name) { findings.missing.push_back(name); };
  return sink;
}

// Back on the list's drive, writes both totals into the list through
// "TEMP.TMP", which then goes.
void update_list(Run& run, Opened& opened, std::int16_t newdrive, std::uint64_t files) {
  opened.list.reset();
  close_or_stop(run, opened.temp, "TEMP.TMP");
  select_drive(run, newdrive);
  dos::Wide kount = sum_sizes(run);
  run.con.err(".");
  write_totals(run, kount, files);
  run.con.err(".");
  run.con.err("Complete !\n");
  // Deleted before it is let go: a run that waited for it then finds the
  // name free, never a file still in use.
  run.sys.remove_own(run.temp_path, run.temp_id);
  opened.claim.reset();
}

Outcome sequence(Run& run, const Command_line& command) {
  dos::System& sys = run.sys;
  dos::Console& con = run.con;
  const Options& options = command.options;
  const std::vector<std::string>& args = command.args;
  sys.setdisk(2);
  con.clrscr();
  Path_record old_record = split_record(args.empty() ? "" : args[0]);
  if (!command.unknown.empty()) con.err("quorvex: unknown option '" + command.unknown + "'\n");
  if (!command.unknown.empty() || args.size() < 3) stop(run, Stop::usage, old_record.file);
  std::string check_s = with_final_separator(args[2]);
  char disk = static_cast<char>('A' + sys.getdisk());
  run.list_arg = args[1];
  run.files_arg = args[2];
  Path_record new_record = split_record(args[1]);
  Path_record check_record = split_record(check_s);
  con.clrscr();
  banner(con);
  run.olddrive = static_cast<std::int16_t>(disk - 64);
  std::int16_t newdrive = drive_number(drive_letter(new_record));
  std::int16_t checkdrive = drive_number(drive_letter(check_record));

  select_drive(run, newdrive);
  enter_dir(run, new_record.dir, Dir_use::by_name);
  Opened opened = open_list(run);
  if (options.check) {
    hold_list(run, *opened.list, dos::host::Lock_mode::shared);
  } else {
    create_temp(run, opened);
  }
  con.eprintf("Validating file %s . . .", run.list_arg.c_str());
  validate_list(run, *opened.list);
  con.err(options.check ? "Checking" : "Working");
  dos::fseek(*opened.list, 0);

  select_drive(run, checkdrive);
  enter_dir(run, check_record.dir, Dir_use::searched);
  dos::Wide kount = 0;
  Findings findings;
  std::uint64_t files = scan_entries(run, *opened.list, sink_for(options, opened, kount, findings));
  if (options.unlisted) findings.unlisted = unlisted_files(run);
  con.err(".");

  Outcome outcome;
  if (options.check) {
    select_drive(run, newdrive);
    con.err(".\n");
    outcome.stale = !check_totals(run, *opened.list, kount, files);
  } else {
    update_list(run, opened, newdrive, files);
  }

  if (sys.chdir("\\") != 0) stop(run, Stop::chdir_failed);
  select_drive(run, run.olddrive);
  if (files == 0) outcome.code = warn_no_files(con);
  report(con, findings);
  return outcome;
}

}  // namespace

Outcome run_quorvex(dos::System& sys, dos::Console& con, const Command_line& command) {
  Run run{sys, con, {}, {}, {}, 0, {}};
  try {
    return sequence(run, command);
  } catch (const Stopped& stopped) {
    return Outcome{stopped.code};
  } catch (const std::bad_alloc&) {
    return Outcome{stop_out_of_memory(con)};
  }
}

std::optional<int> run_quorvex(dos::System& sys, dos::Console& con, const std::vector<std::string>& args) {
  Command_line command;
  command.args = args;
  return run_quorvex(sys, con, command).code;
}

}  // namespace quorvex

// The command line's options and what they make of a run's exit status.
//
// Options come only from the arguments before the first path, and only
// those that begin with "--"; "--" itself ends them.  Everything from the
// first path on is a path or an extra argument, whatever it looks like,
// so a command line without options means what it always meant.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvex {

struct Options {
  bool check = false;      // compare the totals with the list's, write nothing
  bool missing = false;    // report the entries that matched no file
  bool unlisted = false;   // report the files that no entry matched
  bool exit_code = false;  // exit with the code the run printed
};

struct Command_line {
  enum class Action { run, help, version } action = Action::run;
  Options options;
  std::string unknown;            // the first unknown option, empty when none
  std::vector<std::string> args;  // the program's path, then the arguments after the options
};

// An unknown option wins over --help, and --help over --version.
Command_line parse_command_line(const std::vector<std::string>& argv);

// What a run ended with: the code of the "Error Code" line it printed (6
// for the no-files warning), nothing for a clean finish; under --check,
// whether a total differs from what the list holds; and whether anything
// it wrote to standard output or standard error was lost.
struct Outcome {
  std::optional<int> code;
  bool stale = false;
  bool lost = false;
};

// Without options 0 whatever happened.  --exit-code: the code printed, 0
// for a clean finish, 64 for the usage stop; 3, the code of a failed
// write, for a run that completed (0 or 6) but lost console output.
// --check: 0 when both totals are current, 1 when either differs, 2 when
// a stop ended the check or its console output was lost.
int exit_status(const Options& options, const Outcome& outcome);
// --help and --version: 0, or 3 when their text could not be written.
int text_status(bool lost);

std::string help_text();
std::string version_text();

}  // namespace quorvex

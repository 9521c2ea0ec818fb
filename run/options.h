// The command line's options and what they make of a run's exit status.
//
// An argument that begins with "--" is an option wherever it stands,
// before, between or after the paths, and so are the short forms "-h",
// "-V", "-q" and "-v"; "--" ends the options, and everything after it is a path
// or an extra argument.  Other arguments that begin with one "-" are
// paths (or ignored extra arguments): there is no bundling ("-qv") and no
// abbreviation ("--miss").  An option with a value takes it as
// "--name=VALUE" or as the next argument, whatever that looks like.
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
  bool quiet = false;      // no screen clear and no progress on standard error
  bool verbose = false;    // hints to errors and warnings off a terminal too
  bool json = false;       // the result as one JSON document on standard output
  std::string code_page;   // the list's code page as --codepage names it, empty when not given
  bool init = false;       // set the list's summary lines up before the run
  bool add = false;        // add a row for each file that no entry matched before the run
};

struct Command_line {
  enum class Action { run, help, version } action = Action::run;
  Options options;
  // The lines that refuse the command line, such as "quorvex: unknown
  // option '--xyz'", each with its line end; empty when it is fine.  A
  // refused command line is a run that ends in the usage stop.
  std::vector<std::string> refusal;
  std::vector<std::string> args;  // the program's path, then the arguments that are not options
};

// The first unknown option is told; a refusal wins over --help, and
// --help over --version.  --init with --check is refused once nothing
// else is.
Command_line parse_command_line(const std::vector<std::string>& argv);

// What a run ended with: the code of the "Error Code" line it printed (6
// for the no-files warning), nothing for a clean finish; under --check,
// whether a total differs from what the list holds and whether an update
// would stop before its first write; and whether anything it wrote to
// standard output or standard error was lost.
struct Outcome {
  std::optional<int> code;
  bool stale = false;
  bool lost = false;
  bool update_blocked = false;
};

// Without options 0 whatever happened.  --exit-code: the code printed, 0
// for a clean finish, 64 for the usage stop; 3, the code of a failed
// write, for a run that completed (0 or 6) but lost console output.
// --check: 0 when both totals are current, 1 when either differs, 2 when
// a stop ended the check, an update would stop or its console output was
// lost.
int exit_status(const Options& options, const Outcome& outcome);
// --help and --version: 0, or 3 when their text could not be written.
int text_status(bool lost);

// "quorvex: unknown code page 'NAME' (known: ...)" with its line end.
std::string unknown_code_page(const std::string& name);

std::string help_text();
std::string version_text();

}  // namespace quorvex

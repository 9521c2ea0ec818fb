#include "run/options.h"

#include <algorithm>
#include <string_view>

#include "platform/code_page.h"
#include "platform/host_process.h"
#include "run/stops.h"
#include "run/version.h"

namespace quorvex {
namespace {

constexpr int usage_status = 64;
constexpr int check_stopped = 2;
constexpr int check_stale = 1;
// Where the help text's descriptions of the options start.
constexpr std::size_t help_column = 19;

using Action = Command_line::Action;

// One option: its long name, its short one (or none), the flag it sets
// or, for --help and --version, what it asks for instead of a run, and
// its line in the help text; an option with a value names where the
// value goes and what the help calls it instead of a flag.
struct Option_row {
  std::string_view name;
  std::string_view short_name;
  // Null in a row with a value and in a row that asks for an action; take tells a flag from an
  // action by it.
  bool Options::*flag;
  Action action;
  std::string_view help;
  std::string Options::*value = nullptr;
  std::string_view value_name = {};
};

// The rows come from run/options.table, the one table of the options
// that the help text, the manual page and the completions are made from.
constexpr Option_row option_table[] = {
#include "run/option_rows.inc"
};

// The row of "--name", "-n" or, for an option with a value, "--name=VALUE".
const Option_row* row_named(std::string_view arg) {
  for (const Option_row& row : option_table) {
    // Without the test for an empty short name, an empty argument would match --check and switch
    // the check on; as it is, it counts as a path.
    if (arg == row.name || (!row.short_name.empty() && arg == row.short_name)) return &row;
    // The character after the name must be '=', so '--codepage=437' matches and '--codepages' does
    // not. '--quiet=1' matches no row and is refused as unknown.
    if (row.value != nullptr && arg.starts_with(row.name) && arg.substr(row.name.size(), 1) == "=") return &row;
  }
  return nullptr;
}

// The prefix catches unknown long options and '--' itself, the table the short forms; '-x' passes
// neither test and is kept as a path.
bool is_option(std::string_view arg) { return arg.substr(0, 2) == "--" || row_named(arg) != nullptr; }

void take(Command_line& c, const Option_row& row) {
  // A flag leaves the action alone. Among actions help sticks: '--help --version' keeps it and
  // '--version --help' ends with it.
  if (row.flag != nullptr) {
    c.options.*row.flag = true;
  } else if (c.action != Action::help) {
    c.action = row.action;
  }
}

void refuse(Command_line& c, std::string line, bool with_hint) {
  if (!c.refusal.empty()) return;
  c.refusal.push_back("quorvex: " + std::move(line) + "\n");
  if (with_hint) c.refusal.push_back("Try 'quorvex --help' for more information.\n");
}

// The value of an option that takes one, checked where a check of its
// own says more than the usage could.
void take_value(Command_line& c, const Option_row& row, std::string value) {
  // The row is known by the field it fills. A bad name is not stored, and its line is pushed
  // directly because unknown_code_page already adds the prefix and line end that refuse would add
  // again.
  if (row.value == &Options::code_page && !dos::Code_page::named(value)) {
    if (c.refusal.empty()) c.refusal.push_back(unknown_code_page(value));
    return;
  }
  c.options.*row.value = std::move(value);
}

}  // namespace

Command_line parse_command_line(const std::vector<std::string>& argv) {
  Command_line c;
  if (argv.empty()) return c;
  c.args.push_back(argv[0]);
  bool options_ended = false;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (options_ended || !is_option(arg)) {
      c.args.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (const Option_row* row = row_named(arg); row != nullptr && row->value != nullptr) {
      if (arg.size() > row->name.size()) {
        take_value(c, *row, arg.substr(row->name.size() + 1));
      } else if (i + 1 < argv.size()) {
        take_value(c, *row, argv[++i]);
      } else {
        refuse(c, "option '" + arg + "' needs a value", true);
      }
    } else if (row != nullptr) {
      take(c, *row);
    } else {
      refuse(c, "unknown option '" + arg + "'", true);
    }
  }
  if (c.options.init && c.options.check) refuse(c, "--init cannot be combined with --check", false);
  if (c.options.add && c.options.check) refuse(c, "--add cannot be combined with --check", false);
  if (!c.refusal.empty()) c.action = Action::run;
  return c;
}

int exit_status(const Options& options, const Outcome& outcome) {
  // The no-files warning has a code although the run completed, so it does not count as a stop.
  bool stopped = outcome.code && *outcome.code != error_code(Stop::no_files);
  if (options.check) {
    // Tested before stale, which a stopped check leaves false and which would then pass for
    // current totals.
    if (stopped || outcome.lost || outcome.update_blocked) return check_stopped;
    return outcome.stale ? check_stale : 0;
  }
  if (!options.exit_code) return 0;
  // A stop's own code says more than the console it could not reach.
  if (stopped) return *outcome.code == error_code(Stop::usage) ? usage_status : *outcome.code;
  return outcome.lost ? error_code(Stop::write_failed) : outcome.code.value_or(0);
}

std::string unknown_code_page(const std::string& name) {
  return "quorvex: unknown code page '" + name + "' (known: " + dos::Code_page::known_names() + ")\n";
}

int text_status(bool lost) { return lost ? error_code(Stop::write_failed) : 0; }

std::string help_text() {
  std::string text =
      "Usage: quorvex [OPTION]... LIST DIR\n"
      "Write the byte total and the file count of the files that the list file\n"
      "LIST names in the directory DIR into LIST's two summary lines.\n" +
      std::string(dos::host::help_text().paths) +
      "Options may stand anywhere before '--'.\n"
      "\n";
  for (const Option_row& row : option_table) {
    std::string names = row.short_name.empty() ? "    " : std::string(row.short_name) + ", ";
    names += row.name;
    // Two appends: GCC 12 takes "=" + std::string(...) for an overlapping
    // copy at -O3, a false -Wrestrict from inside libstdc++.
    if (row.value != nullptr) names.append("=").append(row.value_name);
    text += "  " + names + std::string(help_column - std::min(names.size(), help_column - 1), ' ') +
            std::string(row.help) + "\n";
  }
  text += "  --" + std::string(help_column - 2, ' ') + "end the options: what follows is LIST, DIR or ignored\n";
  return text +
         "\n"
         "Exit status: 0; with --exit-code, the Error Code printed, or 3 if a run\n"
         "that completed could not write its output; with --check, 0 if both totals\n"
         "are current, 1 if not, 2 if the check ended in an error or could not write\n"
         "its output.  --help and --version: 0, or 3 if the text could not be written.\n"
         "\n"
         "Environment:\n" +
         std::string(dos::host::help_text().drives) +
         "  QUORVEX_THREADS how many threads look the listed files up, 1 to 64 (default\n"
         "                  the processors available, more while queries wait on\n"
         "                  storage; 1 looks them up in turn)\n"
         "  QUORVEX_CODEPAGE the code page of LIST's names, unless --codepage gives one:\n"
         "                  " + dos::Code_page::known_names() + "\n"
         "                  (default: utf-8 for a list that is valid UTF-8, else 437)\n"
         "\n" +
         std::string(dos::host::help_text().documentation);
}

std::string version_text() {
  return std::string("quorvex ") + version + "\n" +
         "Licensed under the MIT License: free to use, change and share, with NO WARRANTY.\n";
}

}  // namespace quorvex

#include "run/options.h"

#include <string_view>

#include "run/stops.h"
#include "run/version.h"

namespace quorvex {
namespace {

constexpr int usage_status = 64;
constexpr int check_stopped = 2;
constexpr int check_stale = 1;

bool is_option(std::string_view arg) { return arg.substr(0, 2) == "--"; }

// Sets the flag that arg names; false when arg names none.
bool take(Command_line& c, std::string_view arg) {
  struct Row {
    std::string_view name;
    bool Options::*flag;
  };
  static constexpr Row flags[] = {{"--check", &Options::check},
                                  {"--missing", &Options::missing},
                                  {"--unlisted", &Options::unlisted},
                                  {"--exit-code", &Options::exit_code}};
  for (const Row& row : flags) {
    if (arg == row.name) {
      c.options.*row.flag = true;
      return true;
    }
  }
  if (arg == "--help") {
    c.action = Command_line::Action::help;
  } else if (arg == "--version") {
    if (c.action != Command_line::Action::help) c.action = Command_line::Action::version;
  } else {
    return false;
  }
  return true;
}

}  // namespace

Command_line parse_command_line(const std::vector<std::string>& argv) {
  Command_line c;
  if (argv.empty()) return c;
  c.args.push_back(argv[0]);
  std::size_t i = 1;
  for (; i < argv.size() && is_option(argv[i]); ++i) {
    if (argv[i] == "--") {
      ++i;
      break;
    }
    if (!take(c, argv[i]) && c.unknown.empty()) c.unknown = argv[i];
  }
  c.args.insert(c.args.end(), argv.begin() + static_cast<std::ptrdiff_t>(i), argv.end());
  if (!c.unknown.empty()) c.action = Command_line::Action::run;
  return c;
}

int exit_status(const Options& options, const Outcome& outcome) {
  bool stopped = outcome.code && *outcome.code != error_code(Stop::no_files);
  if (options.check) return stopped || outcome.lost ? check_stopped : outcome.stale ? check_stale : 0;
  if (!options.exit_code) return 0;
  // A stop's own code says more than the console it could not reach.
  if (stopped) return *outcome.code == error_code(Stop::usage) ? usage_status : *outcome.code;
  return outcome.lost ? error_code(Stop::write_failed) : outcome.code.value_or(0);
}

int text_status(bool lost) { return lost ? error_code(Stop::write_failed) : 0; }

std::string help_text() {
  return "Usage: quorvex [OPTION]... LIST DIR\n"
         "Write the byte total and the file count of the files that the list file\n"
         "LIST names in the directory DIR into LIST's two summary lines.\n"
         "LIST and DIR are DOS paths with a drive letter, such as 'C:\\LISTS\\FILES.LST'.\n"
         "\n"
         "  --check      compare the totals with those in LIST, and write nothing\n"
         "  --missing    print 'missing NAME' for each entry that matched no file\n"
         "  --unlisted   print 'unlisted NAME' for each file in DIR that no entry matched\n"
         "  --exit-code  exit with the Error Code printed (64 for the usage error)\n"
         "  --help       show this help and exit\n"
         "  --version    show the version and exit\n"
         "  --           end the options, which are read only before LIST\n"
         "\n"
         "Exit status: 0; with --exit-code, the Error Code printed, or 3 if a run\n"
         "that completed could not write its output; with --check, 0 if both totals\n"
         "are current, 1 if not, 2 if the check ended in an error or could not write\n"
         "its output.  --help and --version: 0, or 3 if the text could not be written.\n"
         "\n"
         "Environment:\n"
         "  QUORVEX_DRIVES  the host directory of each drive letter, as\n"
         "                  LETTER=/absolute/dir entries separated by ';' (default C=/)\n"
         "  QUORVEX_THREADS how many threads look the listed files up (default the\n"
         "                  processors online, at most 32; 1 looks them up in turn)\n"
         "\n"
         "Full documentation: man quorvex\n";
}

std::string version_text() {
  return std::string("quorvex ") + version + "\n" +
         "Licensed under the MIT License: free to use, change and share, with NO WARRANTY.\n";
}

}  // namespace quorvex

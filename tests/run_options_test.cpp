// The option parser and the exit status each outcome gives.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "run/options.h"

namespace {

using quorvex::Command_line;
using quorvex::Options;
using Action = Command_line::Action;

struct Parse_row {
  std::vector<std::string> argv;
  Action action;
  Options options;
  std::vector<std::string> refusal;
  std::vector<std::string> args;
};

bool operator==(const Options& a, const Options& b) {
  return a.check == b.check && a.missing == b.missing && a.unlisted == b.unlisted && a.exit_code == b.exit_code &&
         a.quiet == b.quiet && a.json == b.json &&
         a.code_page == b.code_page && a.init == b.init;
}

Options with(bool check, bool missing, bool unlisted, bool exit_code) {
  Options o;
  o.check = check;
  o.missing = missing;
  o.unlisted = unlisted;
  o.exit_code = exit_code;
  return o;
}
Options code_page(const std::string& name) {
  Options o;
  o.code_page = name;
  return o;
}
Options quiet() {
  Options o;
  o.quiet = true;
  return o;
}
Options json_and_quiet() {
  Options o = quiet();
  o.json = true;
  return o;
}

std::string known_pages(const std::string& value) {
  return "quorvex: unknown code page '" + value + "' (known: 437, 850, 852, 857, 860, 861, 863, 865, 866, 1252, utf-8)\n";
}

std::vector<std::string> unknown(const std::string& option) {
  return {"quorvex: unknown option '" + option + "'\n", "Try 'quorvex --help' for more information.\n"};
}

TEST(Parse_command_line, TakesOptionsWhereverTheyStandUntilDoubleDash) {
  const Options none;
  const Options check = with(true, false, false, false);
  Options init_check;
  init_check.init = init_check.check = true;
  const std::vector<std::string> init_with_check = {"quorvex: --init cannot be combined with --check\n"};
  const std::vector<Parse_row> rows = {
      {{"qv", "L", "D"}, Action::run, none, {}, {"qv", "L", "D"}},
      {{"qv"}, Action::run, none, {}, {"qv"}},
      {{}, Action::run, none, {}, {}},
      {{"qv", "--check", "L", "D"}, Action::run, check, {}, {"qv", "L", "D"}},
      {{"qv", "L", "--check", "D"}, Action::run, check, {}, {"qv", "L", "D"}},
      {{"qv", "L", "D", "--check"}, Action::run, check, {}, {"qv", "L", "D"}},
      {{"qv", "--missing", "L", "--unlisted", "D", "X", "--exit-code"}, Action::run, with(false, true, true, true), {},
       {"qv", "L", "D", "X"}},
      {{"qv", "--exit-code", "--check", "--exit-code", "L", "D"}, Action::run, with(true, false, false, true), {},
       {"qv", "L", "D"}},
      // "--" ends the options: what follows is a path or an extra
      // argument, "--" and short forms included.
      {{"qv", "--", "--check", "D"}, Action::run, none, {}, {"qv", "--check", "D"}},
      {{"qv", "L", "D", "--", "--check", "-q"}, Action::run, none, {}, {"qv", "L", "D", "--check", "-q"}},
      {{"qv", "--missing", "--", "--", "D"}, Action::run, with(false, true, false, false), {}, {"qv", "--", "D"}},
      {{"qv", "--"}, Action::run, none, {}, {"qv"}},
      // The short forms, anywhere before "--"; other one-dash words are
      // paths or extra arguments, bundles included.
      {{"qv", "-q", "L", "D"}, Action::run, quiet(), {}, {"qv", "L", "D"}},
      {{"qv", "L", "D", "-q"}, Action::run, quiet(), {}, {"qv", "L", "D"}},
      {{"qv", "--json", "L", "-q", "D"}, Action::run, json_and_quiet(), {}, {"qv", "L", "D"}},
      {{"qv", "L", "-h", "D"}, Action::help, none, {}, {"qv", "L", "D"}},
      {{"qv", "-V"}, Action::version, none, {}, {"qv"}},
      {{"qv", "-L", "D"}, Action::run, none, {}, {"qv", "-L", "D"}},
      {{"qv", "-qv", "D"}, Action::run, none, {}, {"qv", "-qv", "D"}},
      {{"qv", "-Q", "-", "-x"}, Action::run, none, {}, {"qv", "-Q", "-", "-x"}},
      {{"qv", "--check", "-", "--missing"}, Action::run, with(true, true, false, false), {}, {"qv", "-"}},
      // Options alone leave too few arguments: the usage stop follows.
      {{"qv", "--check"}, Action::run, check, {}, {"qv"}},
      {{"qv", "--help"}, Action::help, none, {}, {"qv"}},
      {{"qv", "--version"}, Action::version, none, {}, {"qv"}},
      {{"qv", "--version", "--help"}, Action::help, none, {}, {"qv"}},
      {{"qv", "-h", "-V", "L", "D"}, Action::help, none, {}, {"qv", "L", "D"}},
      {{"qv", "--check", "--version"}, Action::version, check, {}, {"qv"}},
      {{"qv", "L", "D", "--help"}, Action::help, none, {}, {"qv", "L", "D"}},
      // Unknown options: the first is told, and it wins over --help;
      // nothing is abbreviated, and a flag takes no value.
      {{"qv", "--xyz", "L", "D"}, Action::run, none, unknown("--xyz"), {"qv", "L", "D"}},
      {{"qv", "L", "D", "--xyz"}, Action::run, none, unknown("--xyz"), {"qv", "L", "D"}},
      {{"qv", "--help", "--xyz", "--abc"}, Action::run, none, unknown("--xyz"), {"qv"}},
      {{"qv", "--CHECK", "L", "D"}, Action::run, none, unknown("--CHECK"), {"qv", "L", "D"}},
      {{"qv", "--miss", "L", "D"}, Action::run, none, unknown("--miss"), {"qv", "L", "D"}},
      {{"qv", "--check=yes", "L", "D"}, Action::run, none, unknown("--check=yes"), {"qv", "L", "D"}},
      {{"qv", "---check", "--exit-code", "L", "D"}, Action::run, with(false, false, false, true), unknown("---check"),
       {"qv", "L", "D"}},
      {{"qv", "--xyz", "--", "L", "D"}, Action::run, none, unknown("--xyz"), {"qv", "L", "D"}},
      // An option with a value takes it after "=" or as the next argument,
      // whatever that looks like; the last one given counts.
      {{"qv", "--codepage=850", "L", "D"}, Action::run, code_page("850"), {}, {"qv", "L", "D"}},
      {{"qv", "L", "--codepage", "utf-8", "D"}, Action::run, code_page("utf-8"), {}, {"qv", "L", "D"}},
      {{"qv", "--codepage=866", "L", "D", "--codepage=UTF-8"}, Action::run, code_page("UTF-8"), {}, {"qv", "L", "D"}},
      {{"qv", "--codepage", "--", "L", "D"}, Action::run, none, {known_pages("--")}, {"qv", "L", "D"}},
      {{"qv", "L", "D", "--codepage"}, Action::run, none,
       {"quorvex: option '--codepage' needs a value\n", "Try 'quorvex --help' for more information.\n"}, {"qv", "L", "D"}},
      {{"qv", "--codepage=cp437", "L", "D"}, Action::run, none, {known_pages("cp437")}, {"qv", "L", "D"}},
      {{"qv", "--codepage=", "--help"}, Action::run, none, {known_pages("")}, {"qv"}},
      {{"qv", "--codepage437", "L", "D"}, Action::run, none, unknown("--codepage437"), {"qv", "L", "D"}},
      // --init with --check is refused, without a hint, after any
      // unknown option.
      {{"qv", "--init", "L", "D", "--check"}, Action::run, init_check, init_with_check, {"qv", "L", "D"}},
      {{"qv", "--check", "--init", "--help"}, Action::run, init_check, init_with_check, {"qv"}},
      {{"qv", "--check", "--init", "--xyz"}, Action::run, init_check, unknown("--xyz"), {"qv"}},
  };
  for (const Parse_row& row : rows) {
    std::string shown;
    for (const std::string& a : row.argv) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    Command_line c = quorvex::parse_command_line(row.argv);
    EXPECT_EQ(c.action, row.action);
    EXPECT_TRUE(c.options == row.options);
    EXPECT_EQ(c.refusal, row.refusal);
    EXPECT_EQ(c.args, row.args);
  }
}

struct Status_row {
  Options options;
  std::optional<int> code;
  bool stale;
  int status;
  bool lost = false;  // console output was lost
  bool blocked = false;  // an update would stop before its first write
};

TEST(Exit_status, FollowsTheOptions) {
  const Options none;
  const Options exit_code = with(false, false, false, true);
  const Options check = with(true, false, false, false);
  const Options both = with(true, true, true, true);
  const std::vector<Status_row> rows = {
      // Without options: 0, whatever happened.
      {none, std::nullopt, false, 0}, {none, 0, false, 0}, {none, 3, false, 0}, {none, 6, false, 0},
      {with(false, true, true, false), 4, false, 0},
      {none, std::nullopt, false, 0, true}, {none, 4, false, 0, true}, {with(false, true, true, false), 6, false, 0, true},
      // --exit-code: the code printed; the usage stop is 64.
      {exit_code, std::nullopt, false, 0}, {exit_code, 0, false, 64}, {exit_code, 1, false, 1},
      {exit_code, 2, false, 2}, {exit_code, 3, false, 3}, {exit_code, 4, false, 4}, {exit_code, 5, false, 5},
      {exit_code, 6, false, 6},
      // ... a run that completed but lost output is a failed write; a
      // stop keeps its own code.
      {exit_code, std::nullopt, false, 3, true}, {exit_code, 6, false, 3, true}, {exit_code, 0, false, 64, true},
      {exit_code, 1, false, 1, true}, {exit_code, 4, false, 4, true}, {exit_code, 5, false, 5, true},
      // --check: current, stale, stopped; no files found is a result.
      {check, std::nullopt, false, 0}, {check, std::nullopt, true, 1}, {check, 6, false, 0}, {check, 6, true, 1},
      {check, 0, false, 2}, {check, 1, false, 2}, {check, 3, false, 2}, {check, 4, false, 2}, {check, 5, false, 2},
      // ... and a check that lost output ended in an error.
      {check, std::nullopt, false, 2, true}, {check, std::nullopt, true, 2, true}, {check, 6, true, 2, true},
      {check, 4, false, 2, true},
      // --check wins over --exit-code.
      {both, std::nullopt, false, 0}, {both, std::nullopt, true, 1}, {both, 6, false, 0}, {both, 0, false, 2},
      {both, 4, false, 2}, {both, std::nullopt, false, 2, true},
      // A check that found an update would stop: 2, stale or not; only
      // a check tells it.
      {check, std::nullopt, false, 2, false, true}, {check, std::nullopt, true, 2, false, true},
      {check, 6, false, 2, false, true}, {both, std::nullopt, false, 2, false, true},
  };
  for (const Status_row& row : rows) {
    SCOPED_TRACE(testing::Message() << "check " << row.options.check << " exit-code " << row.options.exit_code
                                    << " code " << (row.code ? *row.code : -1) << " stale " << row.stale
                                    << " lost " << row.lost << " blocked " << row.blocked);
    EXPECT_EQ(quorvex::exit_status(row.options, quorvex::Outcome{row.code, row.stale, row.lost, row.blocked}), row.status);
  }
}

TEST(Exit_status, OfHelpAndVersionIsThreeWhenTheTextWasLost) {
  EXPECT_EQ(quorvex::text_status(false), 0);
  EXPECT_EQ(quorvex::text_status(true), 3);
}

}  // namespace

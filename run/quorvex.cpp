// The entry point.  Without options the exit status is 0 whatever the run
// met, lost console output included: its outcome is the "Error Code" line
// it printed.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/drive_table.h"
#include "platform/host_process.h"
#include "platform/system.h"
#include "run/options.h"
#include "platform/thread_count.h"
#include "run/run.h"
#include "run/stops.h"

namespace {

// Flushes the console at the end of the program; true when anything
// written to it was lost.  Lost standard output is told on standard
// error, which may still reach the user.
bool console_lost(dos::Console& con) {
  if (con.flush()) return false;
  if (int error = con.out_error(); error != 0) {
    con.perror("quorvex: write error on standard output", error);
    con.flush();
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  dos::host::start_process();
  // A list that would grow past a file size limit is a write that fails
  // (stop 3), not a process killed half-way through a number field.
  dos::host::ignore_file_size_signal();
  dos::Console con(stdout, stderr);
  quorvex::Options options;
  quorvex::Outcome outcome;
  try {
    quorvex::Command_line command = quorvex::parse_command_line(dos::host::arguments(argc, argv));
    options = command.options;
    using Action = quorvex::Command_line::Action;
    if (command.action != Action::run) {
      con.out(command.action == Action::help ? quorvex::help_text() : quorvex::version_text());
      return quorvex::text_status(console_lost(con));
    }
    dos::System sys(dos::drive_table_from_environment(con), dos::thread_count_from_environment(con));
    outcome = quorvex::run_quorvex(sys, con, command);
  } catch (const std::bad_alloc&) {
    outcome = quorvex::Outcome{quorvex::stop_out_of_memory(con)};
  }
  outcome.lost = console_lost(con);
  return quorvex::exit_status(options, outcome);
}

// The entry point.  The exit status is 0 whatever the run met: its outcome
// is the "Error Code" line it printed.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/drive_table.h"
#include "platform/system.h"
#include "run/run.h"

int main(int argc, char** argv) {
  dos::Console con(stdout, stderr);
  dos::System sys(dos::drive_table_from_environment());
  std::vector<std::string> args(argv, argv + argc);
  quorvex::run_quorvex(sys, con, args);
  con.flush();
  return 0;
}

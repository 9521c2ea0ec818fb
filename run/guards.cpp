#include "run/guards.h"

namespace quorvex {

dos::host::On_wait waiting_notice(Run& run) {
  return [&run] {
    if (!run.told_waiting) run.con.err("Waiting for another run in " + run.list_dir + "\n");
    run.told_waiting = true;
  };
}

void hold_list(Run& run, const dos::Stream& list, dos::host::Lock_mode mode) {
  run.list_lock = run.sys.lock_file(list, mode, waiting_notice(run));
  // The state is taken once the lock is held: a run that waited saw the
  // other run's totals written in the meantime.
  std::optional<dos::host::File_state> state = run.list_lock ? run.list_lock->state() : std::nullopt;
  if (!state) stop(run, Stop::list_unreadable);
  run.list_state = *state;
}

void check_list_unchanged(Run& run, const dos::Stream& fp) {
  // A list replaced by a rename shows only through its path; one written
  // to in place shows through every name.
  const std::optional<dos::host::File_state> seen[] = {
      fp.state(),
      run.list_lock ? run.list_lock->state() : std::nullopt,
      run.sys.state_of(run.list_path),
  };
  for (const std::optional<dos::host::File_state>& state : seen) {
    if (state != run.list_state) stop(run, Stop::list_changed, run.list_arg);
  }
}

std::unique_ptr<dos::Stream> reopen_temp(Run& run, const char* mode, Stop on_failure) {
  std::unique_ptr<dos::Stream> temp = run.sys.reopen_own(run.temp_path, mode, run.temp_id);
  if (!temp) stop(run, run.sys.error() == dos::host::other_file ? Stop::temp_replaced : on_failure);
  return temp;
}

}  // namespace quorvex

#include "job/guards.h"

namespace quorvex {
namespace {

// The state of the file the list's lock was taken on; nothing without the
// lock, or when the host cannot tell it.
std::optional<dos::host::File_state> locked_state(const Job& job) {
  dos::host::File_state state;
  if (!job.list_lock || job.list_lock->state(state) != 0) return std::nullopt;
  return state;
}

}  // namespace

dos::host::On_wait waiting_notice(Job& job) {
  return [&job] {
    if (!job.told_waiting) job.con.progress("Waiting for another run in " + job.sys.shown_form(job.list_dir) + "\n");
    job.told_waiting = true;
  };
}

void hold_list(Job& job, const dos::Stream& list, dos::host::Lock_mode mode) {
  // A lock still held on the same file would be waited for by this one.
  job.list_lock.reset();
  job.list_lock = job.sys.lock_file(list, mode, waiting_notice(job));
  // The state is taken once the lock is held: a run that waited saw the
  // other run's totals written in the meantime.
  std::optional<dos::host::File_state> state = locked_state(job);
  if (!state) stop(job, Stop::list_unreadable);
  job.list_state = *state;
}

bool list_still_named(Job& job) {
  std::unique_ptr<dos::Stream> named = job.sys.fopen_held(job.list_name, "r");
  if (!named) stop_on(job, Stop::list_unreadable, job.list_name, job.sys.error());
  std::optional<dos::host::File_state> state = named->state();
  if (!state) stop(job, Stop::list_unreadable);
  return state->id == job.list_state.id;
}

void check_list_unchanged(Job& job, const dos::Stream& fp) {
  // A list replaced by a rename shows only through its path; one written
  // to in place shows through every name.
  const std::optional<dos::host::File_state> seen[] = {
      fp.state(),
      locked_state(job),
      job.sys.state_of(job.list_path),
  };
  for (const std::optional<dos::host::File_state>& state : seen) {
    if (state != job.list_state) {
      job.hints.push_back("something else wrote to or replaced the list while this run read it: run again");
      stop_on(job, Stop::list_changed, job.list_path, 0, job.list_arg);
    }
  }
}

std::unique_ptr<dos::Stream> reopen_temp(Job& job, const char* mode, Stop on_failure) {
  std::unique_ptr<dos::Stream> temp = job.sys.reopen_own(temp_name, mode, job.temp_id);
  if (!temp && job.sys.error() == dos::host::other_file) {
    job.hints.push_back("TEMP.TMP is no longer the file this run made: something else replaced or removed it");
    stop_on(job, Stop::temp_replaced, temp_name, 0);
  }
  if (!temp) stop_on(job, on_failure, temp_name, job.sys.error());
  return temp;
}

void close_or_stop(Job& job, std::unique_ptr<dos::Stream>& stream, std::string_view name) {
  if (stream->close() != 0) stop(job, Stop::write_failed, name);
  stream.reset();
}

}  // namespace quorvex

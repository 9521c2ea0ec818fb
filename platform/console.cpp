/*
 * Writes to standard output and standard error while keeping a status line drawn in place and
 * held-back notices apart from ordinary text. Output on either stream passes through
 * show_notices() first, which erases a drawn status line and then prints the notices. clrscr()
 * skips that step, so notices outlast the clear. Failures on standard output are kept in
 * out_error_, which flush() combines with the state of standard error.
 */
#include "platform/console.h"

#include <cerrno>
#include <cstdarg>
#include <string>
#include <utility>

#include "platform/host_process.h"

namespace dos {

// Until this is called, hints_ and redraw_ are false, so hints are only recorded and no status
// falls due.
void Console::set_mode(Mode mode) {
  mode_ = mode;
  hints_ = !mode.quiet && (mode.verbose || host::is_terminal(err_));
  redraw_ = !mode.quiet && host::can_redraw(err_);
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto status_delay = std::chrono::seconds(1);
constexpr auto status_interval = std::chrono::milliseconds(250);
// Saves the cursor, then after the text clears the rest of the line and
// goes back to the cursor saved; erasing clears from the cursor on.
constexpr std::string_view save_cursor = "\x1b" "7";
constexpr std::string_view clear_rest_then_restore = "\x1b[K\x1b" "8";
constexpr std::string_view clear_rest = "\x1b[K";

}  // namespace

void Console::start_status() {
  status_start_ = Clock::now();
  status_drawn_ = status_start_;
}

bool Console::status_due() {
  if (!redraw_) return false;
  const Clock::time_point now = Clock::now();
  if (now - status_start_ < status_delay || now - status_drawn_ < status_interval) return false;
  // Returning true counts as drawn, so the caller has to draw then. From a start at 0 s, the first
  // true comes at 1 s at the earliest, the next 250 ms after it.
  status_drawn_ = now;
  return true;
}

double Console::status_seconds() const { return std::chrono::duration<double>(Clock::now() - status_start_).count(); }

void Console::status(std::string_view text) {
  show_notices();
  // The cursor ends up where it was before the text, which is why show_notices() can erase the
  // line by clearing from the cursor on.
  std::string line(save_cursor);
  line.append(text).append(clear_rest_then_restore);
  std::fwrite(line.data(), 1, line.size(), err_);
  std::fflush(err_);
  status_shown_ = true;
}

void Console::hint(std::string_view text) {
  hints_given_.emplace_back(text);
  if (hints_) err("quorvex: " + std::string(text) + "\n");
}

void Console::eprintf(const char* format, ...) {
  show_notices();
  va_list args;
  va_start(args, format);
  std::vfprintf(err_, format, args);
  va_end(args);
}

void Console::out(std::string_view bytes) {
  show_notices();
  note_out(host::write_stream(out_, bytes));
}

void Console::err(std::string_view bytes) {
  show_notices();
  std::fwrite(bytes.data(), 1, bytes.size(), err_);
}

void Console::progress(std::string_view bytes) {
  if (!mode_.quiet) err(bytes);
}

void Console::progressf(const char* format, ...) {
  // Leaves before show_notices(), so a dropped progress text does not release the notices held
  // back.
  if (mode_.quiet) return;
  show_notices();
  va_list args;
  va_start(args, format);
  std::vfprintf(err_, format, args);
  va_end(args);
}

void Console::stop_out(std::string_view bytes) { mode_.document ? err(bytes) : out(bytes); }

std::string Console::perror(const char* text, int error) {
  std::string line = std::string(text) + ": " + host::error_text(error).value_or("Unknown error") + "\n";
  err(line);
  return line;
}

void Console::clrscr() {
  if (!mode_.quiet) host::clear_screen(err_);
}

void Console::notice(std::string line) { notices_.push_back(std::move(line)); }

void Console::show_notices() {
  if (status_shown_) {
    std::fwrite(clear_rest.data(), 1, clear_rest.size(), err_);
    status_shown_ = false;
  }
  for (const std::string& line : notices_) std::fwrite(line.data(), 1, line.size(), err_);
  notices_.clear();
}

void Console::note_out(int error) {
  // The first failure stays: a later error, or the 0 of a later success, does not replace it.
  if (out_error_ == 0) out_error_ = error;
}

bool Console::flush() {
  show_notices();
  note_out(host::flush_stream(out_));
  // The error flag keeps a failure that no call here returned.
  if (std::ferror(out_)) note_out(EIO);
  bool out_ok = out_error_ == 0;
  // Worked out before the return, so standard error is flushed even when standard output has
  // failed.
  bool err_ok = std::fflush(err_) == 0 && !std::ferror(err_);
  return out_ok && err_ok;
}

}  // namespace dos

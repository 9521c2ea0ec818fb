// The console: standard output, standard error and the text screen.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

class Console {
 public:
  Console(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}

  // What the command line makes of the console.  Quiet leaves out the
  // screen clear and every progress text; a document on standard output
  // keeps that stream for it alone, so lines meant for standard output
  // go to standard error instead.
  // Hints explain a stop or a warning to a person: they are shown on a
  // terminal, or anywhere when verbose, and never when quiet, so that
  // what a script captures from a pipe or a file stays as it was.
  struct Mode {
    bool quiet = false;
    bool document = false;
    bool verbose = false;
  };
  void set_mode(Mode mode);
  const Mode& mode() const { return mode_; }

  // fprintf to standard error.
  void eprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Raw bytes, NUL bytes included.
  void out(std::string_view bytes);
  void err(std::string_view bytes);
  // Progress text for standard error, which a quiet console drops.
  void progress(std::string_view bytes);
  void progressf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A line of a stop meant for standard output: there, or on standard
  // error when standard output holds a document.
  void stop_out(std::string_view bytes);
  // Writes "text: <the host's text for error>\n" to standard error, or
  // "Unknown error" for a number the host has no text for; returns the
  // line written.
  std::string perror(const char* text, int error);
  // "quorvex: " and the text, as a line on standard error, when hints are
  // shown (see Mode).
  void hint(std::string_view text);
  bool shows_hints() const { return hints_; }
  // The text of every hint given, shown or not, in order.
  const std::vector<std::string>& hints_given() const { return hints_given_; }
  // A status line drawn in place behind the cursor on a terminal that can
  // redraw, while the console is not quiet; status_due() says, at most a
  // few times a second and not before a second from start_status(), that
  // it is time to draw it again, and any other output erases it first.
  void start_status();
  bool status_due();
  void status(std::string_view text);
  // Seconds since start_status().
  double status_seconds() const;
  bool shows_status() const { return redraw_; }
  // Clears a terminal screen; writes nothing when standard error is not a
  // terminal, or a terminal of no known type (TERM unset, empty or
  // "dumb"), so redirected output stays clean, nor on a quiet console.
  void clrscr();
  // A line for standard error that is held back until the next output on
  // either stream, so that a screen clear before that output cannot wipe
  // it: a warning found before the run clears the screen stays visible.
  void notice(std::string line);
  // Flushes both streams; false if anything written to them was lost.
  // A failed write ends nothing: later output is still tried.
  bool flush();
  // 0 while nothing written to standard output was lost, as far as the
  // writes and flushes so far tell; else the host's error number of the
  // first failure seen (EIO when the stream told no number).
  int out_error() const { return out_error_; }

 private:
  void show_notices();
  // Records the first failure of a write or flush of standard output: 0,
  // or its errno value.
  void note_out(int error);

  std::FILE* out_;
  std::FILE* err_;
  Mode mode_;
  bool hints_ = false;
  bool redraw_ = false;
  bool status_shown_ = false;
  std::chrono::steady_clock::time_point status_start_{};
  std::chrono::steady_clock::time_point status_drawn_{};
  int out_error_ = 0;
  std::vector<std::string> notices_;
  std::vector<std::string> hints_given_;
};

}  // namespace dos

// The console: standard output, standard error and the text screen.
#pragma once

#include <cstdio>
#include <string_view>

namespace dos {

class Console {
 public:
  Console(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}

  // fprintf to standard error.
  void eprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Raw bytes, NUL bytes included.
  void out(std::string_view bytes);
  void err(std::string_view bytes);
  // Writes "text: <the host's text for error>\n" to standard error, or
  // "Unknown error" for a number the host has no text for.
  void perror(const char* text, int error);
  // Clears a terminal screen; writes nothing when standard error is not a
  // terminal, so redirected output stays clean.
  void clrscr();
  // Flushes both streams; false if anything written to them was lost.
  bool flush();

 private:
  std::FILE* out_;
  std::FILE* err_;
};

}  // namespace dos

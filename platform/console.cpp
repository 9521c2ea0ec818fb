#include "platform/console.h"

#include <cstdarg>
#include <string>
#include <utility>

#include "platform/host.h"

namespace dos {

void Console::eprintf(const char* format, ...) {
  show_notices();
  va_list args;
  va_start(args, format);
  std::vfprintf(err_, format, args);
  va_end(args);
}

void Console::out(std::string_view bytes) {
  show_notices();
  std::fwrite(bytes.data(), 1, bytes.size(), out_);
}

void Console::err(std::string_view bytes) {
  show_notices();
  std::fwrite(bytes.data(), 1, bytes.size(), err_);
}

void Console::perror(const char* text, int error) {
  std::string message = host::error_text(error).value_or("Unknown error");
  eprintf("%s: %s\n", text, message.c_str());
}

void Console::clrscr() { host::clear_screen(err_); }

void Console::notice(std::string line) { notices_.push_back(std::move(line)); }

void Console::show_notices() {
  for (const std::string& line : notices_) std::fwrite(line.data(), 1, line.size(), err_);
  notices_.clear();
}

bool Console::flush() {
  show_notices();
  bool out_ok = std::fflush(out_) == 0 && !std::ferror(out_);
  bool err_ok = std::fflush(err_) == 0 && !std::ferror(err_);
  return out_ok && err_ok;
}

}  // namespace dos

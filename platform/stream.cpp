#include "platform/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/faults.h"

namespace dos {
namespace {

constexpr std::size_t block = 64 * 1024;
constexpr char ctrl_z = 0x1a;

bool is_special(char c) { return c == '\r' || c == '\n' || c == ctrl_z; }

// The length of the run of bytes from p on that need no translation,
// at most room.  A byte at a time: the runs looked for are short (a name
// field), and over a list of a million entries looking at them a word or
// sixteen bytes at a time saves nothing measurable.
std::size_t plain_run(const char* p, std::size_t room) {
  std::size_t n = 0;
  while (n < room && !is_special(p[n])) ++n;
  return n;
}

// The length of the line end that the left bytes from p on start with: 1
// for LF, 2 for CR LF, 0 for none (or none seen whole).
std::size_t line_end_at(const char* p, std::size_t left) {
  if (left >= 1 && p[0] == '\n') return 1;
  if (left >= 2 && p[0] == '\r' && p[1] == '\n') return 2;
  return 0;
}

}  // namespace

Stream::Stream(host::File file, bool readable, bool writable, Faults* faults)
    : file_(std::move(file)), readable_(readable), writable_(writable), faults_(faults) {}

Stream::~Stream() { close(); }

int Stream::byte_at(std::uint64_t offset) {
  if (read_error_) return eof_char;
  if (offset < in_at_ || offset >= in_at_ + in_.size()) {
    if (flush() != 0) return eof_char;
    in_.resize(block);
    std::size_t got = 0;
    bool failed = faults_ != nullptr && faults_->next_fails(Faults::read);
    read_error_ = failed || file_.read_at(offset, in_.data(), in_.size(), got) != 0;
    in_.resize(read_error_ ? 0 : got);
    in_at_ = offset;
    if (in_.empty()) return eof_char;
  }
  return static_cast<unsigned char>(in_[offset - in_at_]);
}

int Stream::getc() {
  if (!readable_ || !file_.is_open()) return eof_char;
  int c = byte_at(pos_);
  if (read_error_) return eof_char;
  if (c == eof_char || c == ctrl_z) {
    eof_ = true;
    return eof_char;
  }
  ++pos_;
  if (c == '\r' && byte_at(pos_) == '\n') {
    ++pos_;
    return '\n';
  }
  return c;
}

// Copies the bytes from the read position on that need no translation
// (up to the next CR, LF or Ctrl-Z, the buffer's end or the limit) in one
// go, so that long runs of plain text cost no call per character.
void Stream::take_plain(std::string& buf, std::size_t limit) {
  const std::string_view rest = buffered();
  const std::size_t n = plain_run(rest.data(), std::min(limit - buf.size(), rest.size()));
  buf.append(rest.data(), n);
  pos_ += n;
}

std::string_view Stream::buffered() const {
  // Below in_at_, the offset wraps round to beyond the buffer.
  const std::uint64_t offset = pos_ - in_at_;
  if (offset >= in_.size() || !readable_ || read_error_ || !file_.is_open()) return {};
  return std::string_view(in_.data() + offset, in_.size() - offset);
}

// The common cases of read_chunk, when the chunk lies in the buffer: as
// many plain bytes as the limit allows, or plain bytes up to a line end.
// A chunk that lies in the buffer as it is read is viewed there; one
// whose CR LF is read as a line end is formed in room.  False, with
// nothing read, for anything else.
bool Stream::view_buffered(std::string_view& chunk, std::string& room, std::size_t limit) {
  const std::string_view rest = buffered();
  if (rest.empty()) return false;
  const std::size_t plain = plain_run(rest.data(), std::min(limit, rest.size()));
  const std::size_t line_end = plain == limit ? 0 : line_end_at(rest.data() + plain, rest.size() - plain);
  if (plain == limit || line_end == 1) {
    chunk = rest.substr(0, plain + line_end);
  } else if (line_end == 2) {
    room.clear();
    room.append(rest.data(), plain);
    room += '\n';
    chunk = room;
  } else {
    return false;
  }
  pos_ += plain + line_end;
  return true;
}

bool Stream::read_chunk(std::string_view& chunk, int n) {
  if (n <= 1) return false;
  const auto limit = static_cast<std::size_t>(n - 1);
  if (view_buffered(chunk, chunk_, limit)) return true;
  if (!read_chunk_slowly(chunk_, limit)) return false;
  chunk = chunk_;
  return true;
}

// read_chunk's slow path, for what view_buffered leaves: a character at a
// time, across the buffer's end, a line end split by it, or the end of
// the input.
bool Stream::read_chunk_slowly(std::string& buf, std::size_t limit) {
  int c = getc();
  if (c == eof_char) return false;
  buf.assign(1, static_cast<char>(c));
  while (c != '\n' && buf.size() < limit) {
    take_plain(buf, limit);
    if (buf.size() >= limit) break;
    c = getc();
    if (c == eof_char) break;
    buf += static_cast<char>(c);
  }
  return true;
}

bool Stream::find_chunk(std::string_view text, int n) {
  if (n <= 1) return false;
  const auto limit = static_cast<std::size_t>(n - 1);
  // Plain text as long as a whole chunk is found where it lies in the
  // buffer; any other is looked for a chunk at a time.
  const bool in_buffer = text.size() == limit && plain_run(text.data(), text.size()) == limit;
  for (;;) {
    if (const std::optional<bool> found = in_buffer ? find_in_buffer(text) : std::nullopt) {
      if (*found) return true;
      continue;
    }
    std::string_view chunk;
    if (!read_chunk(chunk, n)) return false;
    if (chunk == text) return true;
    if (eof_) return false;
  }
}

// Looks for text, plain and as long as a whole chunk, among the chunks
// that lie in the buffer from the read position (a chunk's start) on, up
// to a Ctrl-Z: a chunk starts a line or follows a whole one.  Bytes are
// compared as they lie: a CR or LF in them is a line end or part of one,
// which text never equals.  A chunk that ends in the buffer's last byte,
// a CR, is left to read_chunk, which reads on to see whether an LF
// follows.  True at the first chunk that is text; false with the chunks
// passed over; nothing when none lies in the buffer whole, for read_chunk
// to take.
std::optional<bool> Stream::find_in_buffer(std::string_view text) {
  const std::string_view rest = buffered();
  if (rest.empty()) return std::nullopt;
  const std::size_t limit = text.size();
  const char* from = rest.data();
  const std::size_t left = rest.size();
  const auto* end_of_input = static_cast<const char*>(std::memchr(from, ctrl_z, left));
  const std::size_t room = end_of_input != nullptr ? static_cast<std::size_t>(end_of_input - from) : left;
  auto is_text = [&](std::size_t at) { return from[at] == text[0] && std::memcmp(from + at, text.data(), limit) == 0; };
  std::size_t line = 0;
  while (const auto* lf = static_cast<const char*>(std::memchr(from + line, '\n', room - line))) {
    const auto line_end = static_cast<std::size_t>(lf - from);
    for (std::size_t at = line; at + limit <= line_end; at += limit) {
      if (is_text(at)) {
        pos_ += at + limit;
        return true;
      }
    }
    line = line_end + 1;
  }
  // The line that goes on beyond the buffer: its whole chunks here.
  const std::size_t whole = room == left && from[left - 1] == '\r' ? room - 1 : room;
  std::size_t at = line;
  for (; at + limit <= whole; at += limit) {
    if (is_text(at)) {
      pos_ += at + limit;
      return true;
    }
  }
  if (at == 0) return std::nullopt;
  pos_ += at;
  return false;
}

bool Stream::read_block(std::string_view& bytes) {
  if (!readable_ || !file_.is_open()) return false;
  // Refills the buffer when the read position has left it.
  const int c = byte_at(pos_);
  if (read_error_) return false;
  const std::string_view rest = buffered();
  const std::size_t n = c == eof_char ? 0 : std::min(rest.find(ctrl_z), rest.size());
  if (n == 0) {
    eof_ = true;
    return false;
  }
  bytes = rest.substr(0, n);
  pos_ += n;
  return true;
}

// The line is passed over where it lies in the buffer, up to and with its
// LF: a CR before that is part of the line end or, alone, a character,
// passed over either way.  getc takes a Ctrl-Z, which ends the input, and
// a line that goes on beyond the buffer.
void Stream::skip_line() {
  for (;;) {
    if (const std::string_view rest = buffered(); !rest.empty()) {
      const auto* lf = static_cast<const char*>(std::memchr(rest.data(), '\n', rest.size()));
      const std::size_t line = lf != nullptr ? static_cast<std::size_t>(lf - rest.data()) + 1 : rest.size();
      const auto* end_of_input = static_cast<const char*>(std::memchr(rest.data(), ctrl_z, line));
      pos_ += end_of_input != nullptr ? static_cast<std::size_t>(end_of_input - rest.data()) : line;
      if (lf != nullptr && end_of_input == nullptr) return;
    }
    const int c = getc();
    if (c == '\n' || c == eof_char) return;
  }
}

// Appends bytes, taken as they are, to the output at the write position.
// The output goes to the host in blocks of the same size whatever the
// pieces it was given in.
int Stream::put_plain(std::string_view bytes) {
  // Most pieces go on from where the last one stopped, within the block.
  if (!out_.empty() && pos_ == out_at_ + out_.size() && out_.size() + bytes.size() < block) {
    out_.append(bytes);
    pos_ += bytes.size();
    return 0;
  }
  while (!bytes.empty()) {
    if (!out_.empty() && pos_ != out_at_ + out_.size() && flush() != 0) return eof_char;
    if (out_.empty()) out_at_ = pos_;
    const std::size_t n = std::min(bytes.size(), block - out_.size());
    out_.append(bytes.data(), n);
    pos_ += n;
    bytes.remove_prefix(n);
    if (out_.size() >= block && flush() != 0) return eof_char;
  }
  return 0;
}

int Stream::putc(int c) {
  if (!writable_ || !file_.is_open() || error_) return eof_char;
  in_.clear();
  const char byte = static_cast<char>(c);
  if (put_plain(byte == '\n' ? std::string_view("\r\n") : std::string_view(&byte, 1)) != 0) return eof_char;
  return static_cast<unsigned char>(byte);
}

int Stream::puts(std::string_view text) {
  if (!writable_ || !file_.is_open() || error_) return eof_char;
  in_.clear();
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return put_plain(text);
    if (put_plain(text.substr(0, end)) != 0 || put_plain("\r\n") != 0) return eof_char;
    text.remove_prefix(end + 1);
  }
  return 0;
}

int Stream::seek(std::uint64_t offset) {
  if (flush() != 0) return -1;
  pos_ = offset;
  eof_ = false;
  return 0;
}

int Stream::flush() {
  if (out_.empty()) return error_ ? eof_char : 0;
  if (std::uint64_t end = 0; file_.size(end) == 0 && end < out_at_) {
    out_.insert(0, out_at_ - end, ' ');
    out_at_ = end;
  }
  if (!write_whole(out_at_, out_)) error_ = true;
  out_.clear();
  return error_ ? eof_char : 0;
}

int Stream::close() {
  if (!file_.is_open()) return 0;
  int flushed = flush();
  int closed = file_.close();
  return flushed != 0 || closed != 0 ? eof_char : 0;
}

std::optional<host::File_state> Stream::state() const {
  host::File_state state;
  if (file_.state(state) != 0) return std::nullopt;
  return state;
}

std::string Stream::read_at(std::uint64_t offset, std::size_t n) {
  if (read_error_ || flush() != 0) return {};
  std::string bytes(n, '\0');
  std::size_t got = 0;
  bool failed = faults_ != nullptr && faults_->next_fails(Faults::read);
  read_error_ = failed || file_.read_at(offset, bytes.data(), n, got) != 0;
  bytes.resize(read_error_ ? 0 : got);
  return bytes;
}

// Whether the host write of text at offset went through whole, with the
// fault seam's say.
bool Stream::write_whole(std::uint64_t offset, std::string_view text) {
  bool failed = faults_ != nullptr && faults_->next_fails(Faults::write);
  bool torn = faults_ != nullptr && faults_->next_fails(Faults::torn_write);
  if (torn) file_.write_at(offset, text.data(), text.size() / 2);
  return !failed && !torn && file_.write_at(offset, text.data(), text.size()) == 0;
}

int Stream::replace(std::uint64_t offset, std::string_view bytes, std::string_view old) {
  if (!writable_ || !file_.is_open() || error_ || flush() != 0) return eof_char;
  in_.clear();
  std::uint64_t size = 0;
  if (file_.size(size) != 0) {
    error_ = true;
    return eof_char;
  }
  const std::uint64_t at = std::min(offset, size);
  std::string text(offset - at, ' ');
  text += bytes;
  if (write_whole(at, text)) return 0;
  file_.write_at(offset, old.data(), std::min(old.size(), bytes.size()));
  if (at + text.size() > size) file_.truncate(size);
  error_ = true;
  return eof_char;
}

int fgetc(Stream& s) { return s.getc(); }
int fputc(int c, Stream& s) { return s.putc(c); }
int fseek(Stream& s, std::uint64_t offset) { return s.seek(offset); }
std::uint64_t ftell(const Stream& s) { return s.tell(); }

int fprintf(Stream& s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return s.puts(text) == 0 ? n : -1;
}

}  // namespace dos

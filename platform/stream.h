// Text streams in the DOS manner over a host file.  On disk a line end is
// CR LF; in the program it is the one character '\n' (a lone LF on disk
// reads as a line end too).  A Ctrl-Z byte ends the input.  Positions are
// raw byte offsets in the file, so CR LF counts two.  A write beyond the
// end of the file fills the gap with blanks, where the host would leave
// NUL bytes in a text file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_filesystem.h"

namespace dos {

class Faults;

class Stream {
 public:
  static constexpr int eof_char = -1;

  Stream(host::File file, bool readable, bool writable, Faults* faults);
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  int getc();
  // Reads at most n - 1 characters, ending after a line end, as fgets
  // does, and hands them back as a view, copied only where they are not
  // in the buffer as they are read.  The view stays valid until the next
  // call on the stream.  Reading nothing at the end returns false and
  // leaves chunk as it was.
  bool read_chunk(std::string_view& chunk, int n);
  // Reads past the rest of the line, its line end included, as reading it
  // into a buffer that is then thrown away would.
  void skip_line();
  // Reads chunks as read_chunk(chunk, n) would, until one that is text
  // has been read: true then, the position just behind it.  False when a
  // chunk meets the end of the input, or a read fails, first.  Much faster
  // than reading the chunks for plain text as long as a whole chunk.
  bool find_chunk(std::string_view text, int n);
  // Reads on as the bytes lie, as many as the buffer holds, up to a
  // Ctrl-Z, which still ends the input: for a reader to whom a CR LF may
  // stay two characters.  The view stays valid until the next call on the
  // stream.  False at the end of the input or when a read fails.
  bool read_block(std::string_view& bytes);
  int putc(int c);
  int puts(std::string_view text);
  int seek(std::uint64_t offset);
  std::uint64_t tell() const { return pos_; }
  // Set by the read that meets the end, cleared by a seek.
  bool eof() const { return eof_; }
  // Set by a write that failed; it stays set.
  bool error() const { return error_; }
  // Set by a read that failed, which is not the end of the file: it stays
  // set, and every later read gives nothing.
  bool read_error() const { return read_error_; }
  int flush();
  // Flushes and closes; nonzero if anything written was lost.
  int close();
  const host::File& file() const { return file_; }
  // The state of the open file, as the host has it.
  std::optional<host::File_state> state() const;

  // Raw access for updates in place, past the translation and the buffer.
  // The bytes from offset on, fewer at the end of the file; nothing with
  // read_error() set when the read fails.
  std::string read_at(std::uint64_t offset, std::size_t n);
  // Writes bytes at offset in one host write; the gap between the end of
  // the file and offset, if any, is filled with blanks first.  old is what
  // the file holds from offset on, as read_at gave it.  Returns 0, or
  // nonzero with error() set when the write failed or fell short: old is
  // then put back, and a file that the write made longer is cut back to
  // its length.
  int replace(std::uint64_t offset, std::string_view bytes, std::string_view old);

 private:
  int byte_at(std::uint64_t offset);
  // The bytes in the buffer from the read position on; none when it lies
  // outside the buffer or the stream cannot be read.
  std::string_view buffered() const;
  void take_plain(std::string& buf, std::size_t limit);
  bool read_chunk_slowly(std::string& buf, std::size_t limit);
  bool view_buffered(std::string_view& chunk, std::string& room, std::size_t limit);
  std::optional<bool> find_in_buffer(std::string_view text);
  int put_plain(std::string_view bytes);
  bool write_whole(std::uint64_t offset, std::string_view text);

  host::File file_;
  bool readable_;
  bool writable_;
  Faults* faults_;
  std::uint64_t pos_ = 0;
  std::vector<char> in_;
  std::uint64_t in_at_ = 0;
  std::string chunk_;  // read_chunk's room
  std::string out_;
  std::uint64_t out_at_ = 0;
  bool eof_ = false;
  bool error_ = false;
  bool read_error_ = false;
};

// The stream forms of fgetc, fputc, fprintf, fseek and ftell.
int fgetc(Stream& s);
int fputc(int c, Stream& s);
int fprintf(Stream& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
int fseek(Stream& s, std::uint64_t offset);
std::uint64_t ftell(const Stream& s);

}  // namespace dos

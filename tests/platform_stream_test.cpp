// Text streams over files of a drive mapped to a temporary tree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

class Streams : public testing::Test {
 protected:
  void SetUp() override { sys.emplace(dos::parse_drive_table("C=" + tree.path())); }

  std::unique_ptr<dos::Stream> open(const std::string& bytes, const char* mode = "r") {
    tree.write("F.TXT", bytes);
    return sys->fopen("C:\\F.TXT", mode);
  }

  qtest::Temp_tree tree;
  std::optional<dos::System> sys;
};

// The next chunk of at most n - 1 characters, copied; nothing at the end.
std::optional<std::string> chunk_of(dos::Stream& s, int n = 31) {
  std::string_view chunk;
  if (!s.read_chunk(chunk, n)) return std::nullopt;
  return std::string(chunk);
}

// One read_chunk: whether it read, the chunk it read (the last one read
// when it read nothing), and the stream afterwards.
struct Read {
  bool got;
  std::string chunk;
  std::uint64_t tell;
  bool eof;
};

TEST_F(Streams, ReadChunkReadsLinesAsThePlatformStoresThem) {
  struct Row {
    const char* what;
    std::string bytes;
    int n;
    std::vector<Read> reads;
  };
  const std::vector<Row> rows = {
      {"CR LF is one line end, counting two bytes", "ab\r\ncd\r\n", 31,
       {{true, "ab\n", 4, false}, {true, "cd\n", 8, false}, {false, "cd\n", 8, true}}},
      {"a lone LF is a line end", "ab\ncd\n", 31, {{true, "ab\n", 3, false}, {true, "cd\n", 6, false}, {false, "cd\n", 6, true}}},
      {"a lone CR is a character", "a\rb\r\n", 31, {{true, "a\rb\n", 5, false}}},
      {"CR CR LF", "a\r\r\nb", 31, {{true, "a\r\n", 4, false}, {true, "b", 5, true}}},
      {"a last line without a line end meets the end", "ab\r\ncd", 31,
       {{true, "ab\n", 4, false}, {true, "cd", 6, true}, {false, "cd", 6, true}}},
      {"Ctrl-Z ends the input", "ab\x1a" "cd\r\n", 31, {{true, "ab", 2, true}, {false, "ab", 2, true}}},
      {"Ctrl-Z at the start of a line", "ab\r\n\x1a" "cd", 31, {{true, "ab\n", 4, false}, {false, "ab\n", 4, true}}},
      {"at most n - 1 characters", "abcdef\r\n", 4,
       {{true, "abc", 3, false}, {true, "def", 6, false}, {true, "\n", 8, false}, {false, "\n", 8, true}}},
      {"a line end that fills the buffer", "abc\r\nd", 5, {{true, "abc\n", 5, false}, {true, "d", 6, true}}},
      {"an empty file", "", 31, {{false, "", 0, true}}},
      {"an empty line", "\r\n\r\n", 31, {{true, "\n", 2, false}, {true, "\n", 4, false}, {false, "\n", 4, true}}},
      // The host file is read in blocks of 64 KiB; these lines cross a
      // block's end.
      {"CR LF across a block's end", std::string(65535, 'x') + "\r\ny", 1 << 20,
       {{true, std::string(65535, 'x') + "\n", 65537, false}, {true, "y", 65538, true}}},
      {"a long line cut by n across a block's end", std::string(70000, 'x') + "\r\n", 65540,
       {{true, std::string(65539, 'x'), 65539, false}, {true, std::string(70000 - 65539, 'x') + "\n", 70002, false}}},
      {"Ctrl-Z at a block's start", std::string(65536, 'x') + "\x1a" "y", 1 << 20,
       {{true, std::string(65536, 'x'), 65536, true}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<dos::Stream> s = open(row.bytes);
    ASSERT_NE(s, nullptr);
    for (std::size_t i = 0; i < row.reads.size(); ++i) {
      SCOPED_TRACE("read " + std::to_string(i + 1));
      const Read& want = row.reads[i];
      std::string_view chunk;
      EXPECT_EQ(s->read_chunk(chunk, row.n), want.got);
      if (want.got) {
        EXPECT_EQ(chunk, want.chunk);
      }
      EXPECT_EQ(dos::ftell(*s), want.tell);
      EXPECT_EQ(s->eof(), want.eof);
    }
  }
}

// Lines of every length up to a few words, of letters mixed with bytes
// below 0x1b that are not translated (tab, ^A, ESC) and lone CRs: each
// reads back as it is, its CR LF made one line end.
TEST_F(Streams, ReadChunkPassesOverBytesThatAreNotTranslated) {
  const std::string alphabet = "ab\t\x01\x1b\r";
  std::string bytes;
  std::vector<std::string> lines;
  unsigned seed = 7;
  for (std::size_t length = 0; length < 40; ++length) {
    for (int variant = 0; variant < 6; ++variant) {
      std::string body;
      for (std::size_t i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        body += alphabet[(seed >> 16) % alphabet.size()];
      }
      bytes += body + "\r\n";
      lines.push_back(body + "\n");
    }
  }
  // Read whole, and in pieces shorter than many of the lines.
  for (int n : {64, 17, 13, 9}) {
    SCOPED_TRACE(n);
    std::unique_ptr<dos::Stream> s = open(bytes);
    ASSERT_NE(s, nullptr);
    std::string_view chunk;
    for (const std::string& line : lines) {
      std::string got;
      while (got.empty() || got.back() != '\n') {
        ASSERT_TRUE(s->read_chunk(chunk, n));
        got += chunk;
      }
      EXPECT_EQ(got, line);
    }
    EXPECT_FALSE(s->read_chunk(chunk, n));
  }
}

// What reading a chunk of at most n - 1 characters, or past the rest of a
// line, gives when done a character at a time with getc.
struct By_character {
  dos::Stream& s;

  bool chunk(std::string& out, int n) {
    out.clear();
    while (out.size() + 1 < static_cast<std::size_t>(n) && (out.empty() || out.back() != '\n')) {
      const int c = s.getc();
      if (c == dos::Stream::eof_char) break;
      out += static_cast<char>(c);
    }
    return !out.empty();
  }
  void skip_line() {
    for (int c = s.getc(); c != '\n' && c != dos::Stream::eof_char;) c = s.getc();
  }
};

// Lines of every length up to eight words, with a byte that is translated
// (CR LF, LF, Ctrl-Z), or one near those that is not (a lone CR, tab,
// ESC, ^Y), at every position: read as chunks of limits round a word's
// length and a line's, and past the rest of a line after every other
// chunk, the stream gives what reading a character at a time gives, at
// the same positions.  A Ctrl-Z ends the input, so each line up to one
// is a file of its own; so is each line with its special byte last, where
// the read meets the end.
TEST_F(Streams, ChunksOfAnyLengthAreWhatReadingCharactersGives) {
  const std::vector<std::string> specials = {"\r\n", "\n", "\r", "\t", "\x1b", "\x19"};
  const std::vector<int> limits = {2, 3, 8, 9, 10, 13, 16, 17, 18, 25, 33, 64, 65, 66, 200};
  std::vector<std::string> files(1);
  for (std::size_t length = 0; length <= 64; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      for (const std::string& special : specials) {
        const std::string line = std::string(at, 'a') + special + std::string(length - at, 'b');
        if (at == length) {
          files.push_back(line);
        } else {
          files[0] += line;
        }
      }
    }
    files.push_back(std::string(length, 'a') + "\x1a" + "b\r\n");
  }
  for (const std::string& bytes : files) {
    tree.write("F.TXT", bytes);
    for (int n : limits) {
      std::unique_ptr<dos::Stream> s = sys->fopen("C:\\F.TXT", "r");
      std::unique_ptr<dos::Stream> slow = sys->fopen("C:\\F.TXT", "r");
      ASSERT_TRUE(s && slow);
      By_character reference{*slow};
      std::string_view chunk;
      std::string want;
      for (int i = 0;; ++i) {
        const bool got = s->read_chunk(chunk, n);
        ASSERT_EQ(got, reference.chunk(want, n)) << "limit " << n << ", chunk " << i << " of " << testing::PrintToString(bytes);
        if (!got) break;
        ASSERT_EQ(chunk, want) << "limit " << n << ", chunk " << i << " of " << testing::PrintToString(bytes);
        if (i % 2 == 1 && chunk.back() != '\n') {
          s->skip_line();
          reference.skip_line();
        }
        ASSERT_EQ(s->tell(), slow->tell()) << "limit " << n << ", chunk " << i << " of " << testing::PrintToString(bytes);
        ASSERT_EQ(s->eof(), slow->eof());
      }
    }
  }
}

// find_chunk stops where reading chunk after chunk would first read the
// text, or meet the end, over random lines of the text, its pieces, lone
// CRs and line ends, some of them across the 64 KiB blocks of the reads;
// and it reads the host alike, so that a read that fails fails both.
TEST_F(Streams, FindChunkStopsWhereReadingChunksFindsTheText) {
  const std::string text = "Total";
  const std::vector<std::string> pieces = {text, "Tot", "al", "x", "xxxx", "\r", "\r\n", "\n", "\r\n", text + "\r\n"};
  unsigned seed = 11;
  auto random = [&seed](std::size_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  struct Outcome {
    bool found;
    std::uint64_t tell;
    bool eof;
    bool read_error;
    bool operator==(const Outcome&) const = default;
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::string bytes = round % 3 == 0 ? std::string(65536 - random(64), 'y') : "";
    for (std::size_t i = random(40); i > 0; --i) bytes += pieces[random(pieces.size())];
    if (round % 7 == 0) bytes += "\x1a" + text;
    const int n = static_cast<int>(text.size()) + 1 + (round % 4 == 0 ? static_cast<int>(random(3)) : 0);
    tree.write("F.TXT", bytes);
    auto search = [&](bool fast, int failing_read) {
      dos::System reader(dos::parse_drive_table("C=" + tree.path()));
      std::unique_ptr<dos::Stream> s = reader.fopen("C:\\F.TXT", "r");
      EXPECT_NE(s, nullptr);
      reader.faults().fail(dos::Faults::read, failing_read);
      bool found = false;
      if (fast) {
        found = s->find_chunk(text, n);
      } else {
        std::string_view chunk;
        while (!found && s->read_chunk(chunk, n)) {
          found = chunk == text;
          if (s->eof()) break;
        }
      }
      return Outcome{found, dos::ftell(*s), s->eof(), s->read_error()};
    };
    for (int failing_read = 0; failing_read <= 4; ++failing_read) {
      SCOPED_TRACE(failing_read);
      EXPECT_TRUE(search(true, failing_read) == search(false, failing_read));
    }
  }
}

TEST_F(Streams, ReadChunkLeavesItsViewAsItWasWhenItReadsNothing) {
  std::unique_ptr<dos::Stream> s = open("");
  ASSERT_NE(s, nullptr);
  const std::string_view before = "Total Bytes in this Directory:";
  std::string_view chunk = before;
  EXPECT_FALSE(s->read_chunk(chunk, 31));
  EXPECT_EQ(chunk.data(), before.data());
  EXPECT_EQ(chunk.size(), before.size());
}

TEST_F(Streams, SkipLineReadsPastTheLineEndAsReadingChunksWould) {
  struct Row {
    const char* what;
    std::string bytes;
    int field;  // the limit of a first read_chunk; 0 for none
    std::uint64_t tell;
    bool eof;
    std::string next;  // what read_chunk reads after the skip
  };
  const std::string block(65535, 'x');
  const std::vector<Row> rows = {
      {"CR LF", "abc\r\nnext", 0, 5, false, "next"},
      {"a lone LF", "ab\nnext", 0, 3, false, "next"},
      {"a lone CR is part of the line", "a\rb\r\nnext", 0, 5, false, "next"},
      {"from the middle of a line", "QVAAAAAA.TXT  5798  Sample\r\nnext", 13, 28, false, "next"},
      {"at a line end already", "ab\r\nnext", 3, 4, false, "next"},
      {"Ctrl-Z ends the input", "ab\x1a" "c\r\nnext", 0, 2, true, ""},
      {"a last line without a line end", "abc", 0, 3, true, ""},
      {"an empty file", "", 0, 0, true, ""},
      {"CR and LF in two blocks", block + "\r\nnext", 0, 65537, false, "next"},
      {"a line longer than a block", block + block + "\r\nnext", 0, 131072, false, "next"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<dos::Stream> s = open(row.bytes);
    ASSERT_NE(s, nullptr);
    if (row.field > 0) {
      ASSERT_TRUE(chunk_of(*s, row.field));
    }
    s->skip_line();
    EXPECT_EQ(dos::ftell(*s), row.tell);
    EXPECT_EQ(s->eof(), row.eof);
    EXPECT_EQ(chunk_of(*s).value_or(""), row.next);
  }
}

TEST_F(Streams, FgetcTranslatesLineEndsAndStopsAtCtrlZ) {
  std::unique_ptr<dos::Stream> s = open("a\r\nb\n\x1a" "c");
  ASSERT_NE(s, nullptr);
  std::vector<int> got;
  for (int c = dos::fgetc(*s); c != dos::Stream::eof_char; c = dos::fgetc(*s)) {
    EXPECT_FALSE(s->eof());
    got.push_back(c);
  }
  EXPECT_EQ(got, (std::vector<int>{'a', '\n', 'b', '\n'}));
  EXPECT_TRUE(s->eof());
  EXPECT_EQ(dos::ftell(*s), 5u);
}

TEST_F(Streams, ASeekClearsTheEndOfFileIndicatorAndPositionsByBytes) {
  std::unique_ptr<dos::Stream> s = open("ab\r\ncd\r\n");
  ASSERT_NE(s, nullptr);
  while (chunk_of(*s)) {
  }
  ASSERT_TRUE(s->eof());
  struct Row {
    std::uint64_t at;
    std::string line;
  };
  for (const Row& row : std::vector<Row>{{4, "cd\n"}, {0, "ab\n"}, {1, "b\n"}, {3, "\n"}, {5, "d\n"}}) {
    SCOPED_TRACE(row.at);
    EXPECT_EQ(dos::fseek(*s, row.at), 0);
    EXPECT_FALSE(s->eof());
    EXPECT_EQ(chunk_of(*s), row.line);
  }
}

TEST_F(Streams, WritingTurnsEachLineEndIntoCrLf) {
  std::unique_ptr<dos::Stream> s = sys->fopen("C:\\NEW.TXT", "w+");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(dos::fprintf(*s, "%s\n%8d\n", "one", 42), 13);
  EXPECT_EQ(dos::fputc('x', *s), 'x');
  EXPECT_EQ(dos::ftell(*s), 16u);
  EXPECT_EQ(s->close(), 0);
  EXPECT_EQ(tree.read("NEW.TXT"), "one\r\n      42\r\nx");
}

// Text written in pieces of any size, some across the 64 KiB blocks of
// the host writes, reaches the file as the same bytes as written a
// character at a time.
TEST_F(Streams, WritingInPiecesGivesTheBytesOfWritingCharacters) {
  std::string text;
  for (int i = 0; i < 12000; ++i) text += std::to_string(i * 7919) + (i % 3 == 0 ? "\n" : " ");
  for (std::size_t piece : {std::size_t{1}, std::size_t{9}, std::size_t{4096}, text.size()}) {
    SCOPED_TRACE(piece);
    std::unique_ptr<dos::Stream> by_piece = sys->fopen("C:\\PIECES.TXT", "w+");
    std::unique_ptr<dos::Stream> by_char = sys->fopen("C:\\CHARS.TXT", "w+");
    ASSERT_NE(by_piece, nullptr);
    ASSERT_NE(by_char, nullptr);
    for (std::size_t at = 0; at < text.size(); at += piece) EXPECT_EQ(by_piece->puts(std::string_view(text).substr(at, piece)), 0);
    for (char c : text) EXPECT_EQ(dos::fputc(static_cast<unsigned char>(c), *by_char), static_cast<unsigned char>(c));
    EXPECT_EQ(dos::ftell(*by_piece), dos::ftell(*by_char));
    EXPECT_EQ(by_piece->close(), 0);
    EXPECT_EQ(by_char->close(), 0);
    EXPECT_EQ(tree.read("PIECES.TXT"), tree.read("CHARS.TXT"));
    EXPECT_GT(tree.read("CHARS.TXT").size(), 65536u);
  }
}

TEST_F(Streams, CreatingEmptiesAnExistingFileAndReadsBackWhatItWrote) {
  std::unique_ptr<dos::Stream> s = open("old contents\r\n", "w+");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(chunk_of(*s), std::nullopt);
  dos::fprintf(*s, "1234\n");
  dos::fseek(*s, 0);
  EXPECT_EQ(chunk_of(*s), "1234\n");
  s.reset();
  EXPECT_EQ(tree.read("F.TXT"), "1234\r\n");
}

TEST_F(Streams, AnUpdateStreamSwitchesBetweenReadingAndWritingAfterASeek) {
  std::unique_ptr<dos::Stream> s = open("Total:  old     \r\nnext line\r\n", "r+");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(chunk_of(*s, 7), "Total:");
  dos::fseek(*s, dos::ftell(*s) + 2);
  dos::fprintf(*s, "1,234");
  // Back to reading where the write ended: the old bytes behind it.
  dos::fseek(*s, dos::ftell(*s));
  EXPECT_EQ(chunk_of(*s), "   \n");
  EXPECT_EQ(chunk_of(*s), "next line\n");
  // Reading again from the start sees the bytes just written.
  dos::fseek(*s, 0);
  EXPECT_EQ(chunk_of(*s), "Total:  1,234   \n");
  dos::fseek(*s, 0);
  dos::fputc('t', *s);
  EXPECT_EQ(s->close(), 0);
  EXPECT_EQ(tree.read("F.TXT"), "total:  1,234   \r\nnext line\r\n");
}

TEST_F(Streams, AReadStreamDoesNotWrite) {
  std::unique_ptr<dos::Stream> s = open("abc", "r");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(dos::fputc('x', *s), dos::Stream::eof_char);
  EXPECT_EQ(s->close(), 0);
  EXPECT_EQ(tree.read("F.TXT"), "abc");
}

TEST_F(Streams, ADirectoryCannotBeOpened) {
  tree.dir("SUB");
  for (const char* mode : {"r", "r+", "w+"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(sys->fopen("C:\\SUB", mode), nullptr);
    EXPECT_EQ(sys->fopen("C:\\", mode), nullptr);
  }
  EXPECT_TRUE(tree.exists("SUB"));
}

// Opening a FIFO would wait for a writer, and reading or writing it could
// not seek.
TEST_F(Streams, OnlyRegularFilesAreOpened) {
  ASSERT_EQ(::mkfifo(tree.at("PIPE.TXT").c_str(), 0600), 0);
  for (const char* mode : {"r", "r+", "w+"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(sys->fopen("C:\\PIPE.TXT", mode), nullptr);
  }
}

TEST_F(Streams, AMissingFileCannotBeReadOrUpdated) {
  for (const char* mode : {"r", "r+"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(sys->fopen("C:\\MISSING.TXT", mode), nullptr);
    EXPECT_EQ(sys->error(), ENOENT);
  }
  EXPECT_FALSE(tree.exists("MISSING.TXT"));
}

TEST_F(Streams, RemoveDeletesAFileButNotADirectory) {
  tree.write("GONE.TXT", "x");
  tree.dir("KEPT");
  EXPECT_EQ(sys->remove("c:\\gone.txt"), 0);
  EXPECT_FALSE(tree.exists("GONE.TXT"));
  EXPECT_NE(sys->remove("C:\\KEPT"), 0);
  EXPECT_TRUE(tree.exists("KEPT"));
  EXPECT_NE(sys->remove("C:\\GONE.TXT"), 0);
}

}  // namespace

// Names kept end to end in one string, in the order added, each behind
// its length and a byte of its owner's (a hint, say).  A name shorter
// than 255 bytes takes 2 bytes more, a longer one 6: less than a vector
// of lengths or of ends beside the names, and one block to grow and to
// hand over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace dos {

class Packed_names {
 public:
  struct Entry {
    std::string_view name;
    std::uint8_t mark;
    std::size_t next;  // where the entry after it begins
  };

  // Names beyond 32 bits of length are more than any caller keeps.
  void add(std::string_view name, std::uint8_t mark = 0) {
    if (name.size() < long_length) {
      bytes_ += static_cast<char>(name.size());
    } else {
      const auto length = static_cast<std::uint32_t>(name.size());
      bytes_ += static_cast<char>(long_length);
      bytes_.append(reinterpret_cast<const char*>(&length), sizeof length);
    }
    bytes_ += static_cast<char>(mark);
    bytes_ += name;
    ++count_;
  }
  // The entry that begins at the offset: 0, or an entry's next.
  Entry at(std::size_t offset) const {
    std::size_t length = static_cast<unsigned char>(bytes_[offset++]);
    if (length == long_length) {
      std::uint32_t long_one;
      std::memcpy(&long_one, bytes_.data() + offset, sizeof long_one);
      length = long_one;
      offset += sizeof long_one;
    }
    const auto mark = static_cast<std::uint8_t>(bytes_[offset++]);
    return {std::string_view(bytes_).substr(offset, length), mark, offset + length};
  }
  // Calls fn(name, mark) for each entry in order.
  template <typename Fn>
  void each(Fn&& fn) const {
    for (std::size_t offset = 0; offset < bytes_.size();) {
      const Entry entry = at(offset);
      fn(entry.name, entry.mark);
      offset = entry.next;
    }
  }
  // Whether an entry of this name is kept.
  bool holds(std::string_view name) const {
    for (std::size_t offset = 0; offset < bytes_.size();) {
      const Entry entry = at(offset);
      if (entry.name == name) return true;
      offset = entry.next;
    }
    return false;
  }
  // The first entry's name; empty when none is kept.
  std::string_view first() const { return empty() ? std::string_view() : at(0).name; }
  void drop_first() {
    if (count_ == 0) return;
    bytes_.erase(0, at(0).next);
    --count_;
  }
  // Empties, and lets the room go.
  void release() {
    std::string().swap(bytes_);
    count_ = 0;
  }

  bool empty() const { return count_ == 0; }
  std::size_t count() const { return count_; }
  // The bytes the entries take, their lengths and marks included.
  std::size_t bytes() const { return bytes_.size(); }

 private:
  static constexpr std::size_t long_length = 255;

  std::string bytes_;
  std::size_t count_ = 0;
};

}  // namespace dos

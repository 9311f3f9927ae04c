// Text in a fixed buffer, built without allocating or throwing, for texts
// made inside a critical section that the audio thread waits on, or once
// per draw. A text
// longer than the buffer is cut; a number that does not fit is left out
// whole. Numbers go through to_chars, which formats like printf in the C
// locale: GTK sets the user's locale, and a decimal comma must not creep in.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace tonmira {

// Holds at most Capacity characters, always followed by a NUL.
template <std::size_t Capacity>
class FixedText {
 public:
  static constexpr std::size_t capacity = Capacity;

  FixedText& text(std::string_view s) {
    const std::size_t n = std::min(s.size(), room());
    std::memcpy(end(), s.data(), n);
    return grow(n);
  }
  template <std::integral Int>
  FixedText& integer(Int v) {
    return advance(std::to_chars(end(), limit(), v));
  }
  FixedText& fixed(double v, int decimals) {
    return advance(std::to_chars(end(), limit(), v, std::chars_format::fixed, decimals));
  }
  FixedText& clear() {
    len_ = 0;
    buf_[0] = '\0';
    return *this;
  }

  const char* c_str() const { return buf_.data(); }
  std::string_view view() const { return {buf_.data(), len_}; }
  std::size_t size() const { return len_; }
  bool empty() const { return len_ == 0; }
  bool operator==(const FixedText& other) const { return view() == other.view(); }

 private:
  FixedText& advance(std::to_chars_result r) {
    if (r.ec != std::errc()) return *this;
    return grow(static_cast<std::size_t>(r.ptr - end()));
  }
  FixedText& grow(std::size_t n) {
    len_ += n;
    buf_[len_] = '\0';
    return *this;
  }
  std::size_t room() const { return Capacity - len_; }
  char* end() { return buf_.data() + len_; }
  char* limit() { return buf_.data() + Capacity; }

  std::array<char, Capacity + 1> buf_{};
  std::size_t len_ = 0;
};

}  // namespace tonmira

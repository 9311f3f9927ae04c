// One line of text in a fixed buffer, built without allocating, so that a
// draw can format its captions on the UI thread's stack. Numbers go through
// to_chars, which formats like printf in the C locale: GTK sets the user's
// locale, and a decimal comma must not creep into the captions.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace tonmira::ui {

class Caption {
 public:
  Caption& text(std::string_view s) {
    const std::size_t n = std::min(s.size(), room());
    std::memcpy(buf_.data() + len_, s.data(), n);
    len_ += n;
    return *this;
  }
  template <class Int>
  Caption& integer(Int v) {
    return advance(std::to_chars(end(), limit(), v));
  }
  Caption& fixed(double v, int decimals) {
    return advance(std::to_chars(end(), limit(), v, std::chars_format::fixed, decimals));
  }
  const char* c_str() {
    buf_[len_] = '\0';
    return buf_.data();
  }

 private:
  // Values from a sane record need a few dozen characters; an absurd one
  // (a gain of 1e300) is dropped rather than overrun the buffer.
  Caption& advance(std::to_chars_result r) {
    if (r.ec == std::errc()) len_ = static_cast<std::size_t>(r.ptr - buf_.data());
    return *this;
  }
  std::size_t room() const { return buf_.size() - 1 - len_; }
  char* end() { return buf_.data() + len_; }
  char* limit() { return buf_.data() + buf_.size() - 1; }

  std::array<char, 512> buf_{};
  std::size_t len_ = 0;
};

}  // namespace tonmira::ui

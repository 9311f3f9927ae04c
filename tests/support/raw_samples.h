// Raw sample files, as the fake device and the sink recorders write them:
// interleaved samples of one type, no header.
#pragma once

#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace tonmira::testing {

// The whole file from sample `skip` on; none when it cannot be read.
template <class T>
std::optional<std::vector<T>> read_raw_samples(const std::string& path, std::size_t skip = 0) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(static_cast<std::streamoff>(skip * sizeof(T)));
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<T> out(bytes.size() / sizeof(T));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
  return out;
}

// Writes the samples as such a file; false when it cannot be written.
template <class T>
bool write_raw_samples(const std::string& path, const std::vector<T>& samples) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(T)));
  return static_cast<bool>(out);
}

}  // namespace tonmira::testing

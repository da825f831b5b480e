#pragma once
// What the fuzz targets share: a check that stops the run with a reason, a
// scratch folder of their own removed at exit, and the current folder and the
// published package interface swapped for a scope.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>

#include "framework/pak/PakInterface.h"
#include "halvo/Log.h"
#include "platform/fs.h"

namespace fuzz_support {

// A memory buffer that cannot tell or set positions: every seek gives -1, as
// on a pipe, so readers take their non-seekable paths.
class SequentialBuf : public std::streambuf {
 public:
  explicit SequentialBuf(std::string data) : data_(std::move(data)) {
    setg(data_.data(), data_.data(), data_.data() + data_.size());
  }

 private:
  std::string data_;
};

// The bytes to read, in a sequential buffer or a seekable one.
inline std::unique_ptr<std::streambuf> MemoryBuffer(bool sequential, std::string bytes) {
  if (sequential) return std::make_unique<SequentialBuf>(std::move(bytes));
  return std::make_unique<std::stringbuf>(std::move(bytes));
}

// A failed check is a finding: libFuzzer keeps the input that aborted.
inline void Check(bool condition, const char* target, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
  }
}

namespace detail {
inline std::string& MadeFolder() {
  static std::string folder;
  return folder;
}
inline void RemoveMadeFolder() {
  std::error_code ec;
  std::filesystem::remove_all(MadeFolder(), ec);
}
}  // namespace detail

// A private folder made on first use (ending in '/'), removed when the
// process ends; one per process.
inline const std::string& ScratchFolder(const char* target) {
  static const std::string folder = [target] {
    std::string base = platform::fs::private_temp_folder();
    if (base.empty()) base = std::filesystem::temp_directory_path().string() + "/";
    std::string made = base + target + "-XXXXXX";
    Check(mkdtemp(made.data()) != nullptr, target, "cannot make a temporary folder");
    detail::MadeFolder() = made;
    std::atexit(detail::RemoveMadeFolder);
    return made + "/";
  }();
  return folder;
}

// Publishes an interface for its own life and puts the old one back.
class Published {
 public:
  explicit Published(PakInterfaceBase* pak) : old_(PublishedPakInterface().exchange(pak)) {}
  ~Published() { PublishedPakInterface().store(old_); }
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

 private:
  PakInterfaceBase* old_;
};

// Makes a folder current for one input and puts the process's own back. The
// fuzzer reads its corpus and writes its findings by paths relative to its
// own folder, between inputs: a target that left it moved would read no more.
class InFolder {
 public:
  InFolder(const char* target, const std::string& folder)
      : old_(platform::fs::current_directory()) {
    Check(!old_.empty() && platform::fs::set_current_directory(folder), target,
          "cannot enter the scratch folder");
  }
  ~InFolder() { platform::fs::set_current_directory(old_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::string old_;
};

// Writes the bytes as the whole file.
inline void WriteFile(const char* target, const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  Check(static_cast<bool>(out), target, "cannot write a temporary file");
}

// A text file in the target's scratch folder; its path.
inline std::string ScratchTextFile(const char* target, const std::string& name, const char* text) {
  const std::string path = ScratchFolder(target) + name;
  WriteFile(target, path, text, std::char_traits<char>::length(text));
  return path;
}

// The input read byte by byte; past its end every byte reads 0.
class ByteInput {
 public:
  ByteInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool more() const { return pos_ < size_; }

  // A byte below 200 picks one of the pool's texts; any other is followed by
  // a length byte (mod 32) and that many raw bytes.
  template <size_t N>
  std::string text(const char* const (&pool)[N]) {
    const uint8_t pick = next();
    if (pick < 200) return pool[pick % N];
    const size_t length = next() % 32;
    std::string raw;
    for (size_t i = 0; i < length; ++i) raw.push_back(static_cast<char>(next()));
    return raw;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Refused inputs are logged; thousands of them are no finding. Call at the
// start of each input: only the first call does anything.
inline void SilenceLogs() {
  static const bool silenced = [] {
    halvo::set_log_limit(halvo::log_kind::error | halvo::log_kind::warning | halvo::log_kind::info,
                         INT32_MIN + 1);
    return true;
  }();
  (void)silenced;
}

}  // namespace fuzz_support

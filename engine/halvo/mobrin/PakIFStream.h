#pragma once
// The engine's object stream over a file read through the package-aware file
// functions: a package entry first, else the file on disk. The 3D animation
// files and the animation frame caches are read with it.
#include <ios>
#include <streambuf>
#include <string>

#include "halvo/stream.h"

struct PakFileHandle;

namespace halvo::mobrin {

// Serves block reads and seeks only, which is all the object stream uses: it
// has no get area, so character reads report the end at once. No writing.
class PakIFStreamBuf : public std::streambuf {
 public:
  PakIFStreamBuf() = default;
  // Closes a file still open.
  ~PakIFStreamBuf() override;
  PakIFStreamBuf(const PakIFStreamBuf&) = delete;
  PakIFStreamBuf& operator=(const PakIFStreamBuf&) = delete;

  // Opens the path in mode "rb"; the handle, or null when it cannot be
  // opened. A file already open is closed first.
  PakFileHandle* open(const std::string& path);
  // PakFClose's result; -1 when nothing is open.
  int close();
  bool is_open() const { return handle_ != nullptr; }

 protected:
  // All or nothing: n when all n bytes were there, else 0 (the bytes that
  // were there are consumed all the same).
  std::streamsize xsgetn(char* s, std::streamsize n) override;
  // The new position, or -1 when there is no file or the seek failed.
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                   std::ios_base::openmode which) override;
  // The object stream steps back to positions it told (measuring what is
  // left before a bounded read): served as a seek from the beginning.
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

 private:
  PakFileHandle* handle_ = nullptr;
};

class PakIFStream : public io::IStream {
 public:
  // Nothing open: a stream over its own buffer with no registry.
  PakIFStream();
  // The same, then open(path).
  explicit PakIFStream(const std::string& path);
  // Closes the file when one is open.
  ~PakIFStream() override;

  // Opens the path and, when that succeeded, reads the object-stream header.
  void open(const std::string& path);
  bool is_open() const { return buffer_.is_open(); }

 private:
  PakIFStreamBuf buffer_;
};

}  // namespace halvo::mobrin

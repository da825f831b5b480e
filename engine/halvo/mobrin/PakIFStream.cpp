/*
 * Feeds the object stream from a package-aware file handle. Opening a path stores the handle in
 * the stream's buffer and then reads the header through it; later block reads and seeks use that
 * same handle until it is closed.
 */
#include "halvo/mobrin/PakIFStream.h"

#include "framework/pak/PakFile.h"

namespace halvo::mobrin {

PakIFStreamBuf::~PakIFStreamBuf() { close(); }

PakFileHandle* PakIFStreamBuf::open(const std::string& path) {
  close();
  handle_ = PakFOpen(path, "rb");
  return handle_;
}

int PakIFStreamBuf::close() {
  if (!handle_) return -1;
  const int result = PakFClose(handle_);
  handle_ = nullptr;
  return result;
}

// Asks for one item of n bytes, so the item count times n is the result: with 16 wanted and 10
// left, it is 0.
std::streamsize PakIFStreamBuf::xsgetn(char* s, std::streamsize n) {
  if (!handle_ || n <= 0) return 0;
  return n * static_cast<std::streamsize>(PakFRead(s, static_cast<size_t>(n), 1, handle_));
}

PakIFStreamBuf::pos_type PakIFStreamBuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                 std::ios_base::openmode) {
  if (!handle_) return pos_type(off_type(-1));
  const int origin = direction == std::ios_base::beg ? 0 : direction == std::ios_base::cur ? 1 : 2;
  if (PakFSeek(handle_, static_cast<long>(offset), origin) != 0) return pos_type(off_type(-1));
  return pos_type(off_type(PakFTell(handle_)));
}

PakIFStreamBuf::pos_type PakIFStreamBuf::seekpos(pos_type position, std::ios_base::openmode which) {
  return seekoff(off_type(position), std::ios_base::beg, which);
}

// The base is constructed before buffer_, so the buffer is handed over here, once it exists.
PakIFStream::PakIFStream() { init(&buffer_, nullptr); }

PakIFStream::PakIFStream(const std::string& path) : PakIFStream() { open(path); }

PakIFStream::~PakIFStream() {
  if (buffer_.is_open()) buffer_.close();
}

void PakIFStream::open(const std::string& path) {
  if (buffer_.open(path)) read_header();
}

}  // namespace halvo::mobrin

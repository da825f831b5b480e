/*
 * Opens and closes object streams over a file buffer. Both directions share open_file, which
 * clears the stream's state, installs the new exception mask and opens the file; the caller then
 * handles the header unless the flags rule it out. Whether a failure throws depends on the mask,
 * so callers must be ready for a plain return too.
 */
#include "halvo/FileStream.h"

#include "halvo/Exception.h"

namespace halvo::io {

namespace {

// Steps shared by both directions, up to the header; false when the file
// could not be opened.
bool open_file(Stream& stream, FileBuf& file, std::string& file_name, const char* name,
               std::ios_base::openmode mode, int32_t exceptions) {
  if (file.is_open()) {
    file.close();
    stream.reset();
  }
  stream.set_state(stream.buffer() ? 0 : state::no_buffer);
  stream.raise_if_masked();
  stream.set_exceptions(exceptions);
  if (!stream.buffer()) stream.set_state(stream.state() | state::no_buffer);
  stream.raise_if_masked();
  file_name = name ? name : "";
  if (!file.open(name, to_open_mode(mode))) {
    ErrorInfo info(name, file.error_info());
    stream.fail(state::failed, &info);
    return false;
  }
  return true;
}

}  // namespace

// The buffer sits in a base built after the stream base, so it is handed over here, once both
// exist.
IFStream::IFStream() { init(&file_buf_, nullptr); }

IFStream::IFStream(const char* name, std::ios_base::openmode mode, int32_t exceptions)
    : IFStream() {
  open(name, mode, exceptions);
}

void IFStream::open(const char* name, std::ios_base::openmode mode, int32_t exceptions) {
  if (!open_file(*this, file_buf_, file_name_, name,
                 mode | std::ios_base::in | std::ios_base::binary, exceptions))
    return;
  if (!(flags() & flags::no_header)) read_header();
}

void IFStream::close() {
  file_buf_.close();
  reset();
}

OFStream::OFStream() { init(&file_buf_, nullptr); }

OFStream::OFStream(const char* name, std::ios_base::openmode mode, int32_t exceptions)
    : OFStream() {
  open(name, mode, exceptions);
}

void OFStream::open(const char* name, std::ios_base::openmode mode, int32_t exceptions) {
  if (!open_file(*this, file_buf_, file_name_, name,
                 mode | std::ios_base::out | std::ios_base::binary, exceptions))
    return;
  if (!(flags() & flags::no_header)) write_header();
}

void OFStream::close() {
  // Remembered before closing, so that closing a stream with no open file is not reported as lost
  // output.
  const bool was_open = file_buf_.is_open();
  const bool closed = file_buf_.close() != nullptr;
  // fail can throw, so the reset is done before it.
  reset();
  if (was_open && !closed) {
    ErrorInfo info(file_name_.c_str(), file_buf_.error_info());
    fail(state::short_transfer | state::failed, &info);
  }
}

}  // namespace halvo::io

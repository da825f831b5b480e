#pragma once
// Object streams over files: opening reads or writes the stream header,
// closing empties the stream's registry, so each file is one self-contained
// pass with its own identities and factory numbering.
#include <cstdint>
#include <ios>
#include <string>

#include "halvo/io/FileBuf.h"
#include "halvo/stream.h"

namespace halvo::io {

// The file buffer both file streams own.
class FStreamMixin {
 public:
  FileBuf& file_buffer() { return file_buf_; }
  bool is_open() const { return file_buf_.is_open(); }

  // The name the file was last opened with (the buffer keeps none).
  const std::string& file_name() const { return file_name_; }

 protected:
  FileBuf file_buf_;
  std::string file_name_;
};

class IFStream : public IStream, public FStreamMixin {
 public:
  // Over its own file buffer, no file open: state 0, exceptions 13, flags 2.
  IFStream();
  IFStream(const char* name, std::ios_base::openmode mode = std::ios_base::in,
           int32_t exceptions = 13);

  // Closes a file already open; a file that cannot be opened adds 4 to the
  // state and raises as the new exceptions say, naming the file. The mode
  // gains input and binary; the header is read unless flag 4 is set.
  void open(const char* name, std::ios_base::openmode mode = std::ios_base::in,
            int32_t exceptions = 13);
  void close();
};

class OFStream : public OStream, public FStreamMixin {
 public:
  OFStream();
  OFStream(const char* name,
           std::ios_base::openmode mode = std::ios_base::out | std::ios_base::trunc,
           int32_t exceptions = 13);

  // As IFStream::open; the mode gains output and binary and the header is
  // written.
  void open(const char* name,
            std::ios_base::openmode mode = std::ios_base::out | std::ios_base::trunc,
            int32_t exceptions = 13);
  // Writes out what is buffered and closes. Output that cannot be written
  // out (a full disk) fails the stream like any other write, naming the
  // file, so a lost save is never reported as done.
  void close();
};

}  // namespace halvo::io

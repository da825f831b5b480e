#pragma once
// Buffered standard stream buffers over the core library's files:
// BasicFileBuf works over any AbstractFile (not owned), FileBuf owns its File.
#include <cwchar>
#include <locale>
#include <streambuf>
#include <string>

#include "halvo/File.h"

namespace halvo {
class ErrorInfo;
}

namespace halvo::io {

// Operations added to the standard stream buffer's.
class StreamBufEx {
 public:
  virtual ~StreamBufEx();
  // The detail of the buffer's file's last failure; null without a file.
  virtual ErrorInfo* error_info() = 0;
  virtual const char* name() = 0;
};

// A file stream buffer (as std::basic_filebuf) over an AbstractFile, working
// on char through the locale's codecvt<char, char, mbstate_t> facet.
// Decisions that differ from the C file model:
// - the buffer is never in input and output mode at once. Reading after
//   writing writes out first. Writing after reading starts at the position
//   of the next character to read where that position is known exactly: in
//   binary mode with a constant width, or when reading met the end of the
//   file; otherwise (text mode, a variable width, characters put back) it
//   needs a seek in between and fails with end-of-file until then;
// - after a failed conversion or write the buffer is in error mode: every
//   later input and output fails until the file is closed.
class BasicFileBuf : public StreamBufEx, public std::streambuf {
 public:
  using codecvt_type = std::codecvt<char, char, std::mbstate_t>;

  explicit BasicFileBuf(AbstractFile* file = nullptr);
  // Frees the buffers; does not close the file.
  ~BasicFileBuf() override;
  BasicFileBuf(const BasicFileBuf&) = delete;
  BasicFileBuf& operator=(const BasicFileBuf&) = delete;

  AbstractFile* file() const { return file_; }

  ErrorInfo* error_info() override;
  const char* name() override { return name_.c_str(); }

  bool in_input_mode() const { return in_input_; }
  bool in_output_mode() const { return in_output_; }
  bool in_error_mode() const { return in_error_; }
  bool in_putback_mode() const { return in_putback_; }

 protected:
  int_type overflow(int_type c = traits_type::eof()) override;
  int_type pbackfail(int_type c = traits_type::eof()) override;
  std::streamsize showmanyc() override;
  int_type underflow() override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                   std::ios_base::openmode which = std::ios_base::in | std::ios_base::out) override;
  pos_type seekpos(pos_type position,
                   std::ios_base::openmode which = std::ios_base::in | std::ios_base::out) override;
  std::streambuf* setbuf(char* buffer, std::streamsize size) override;
  int sync() override;
  void imbue(const std::locale& locale) override;

  // Writes out pending output, leaves every mode and forgets the buffers'
  // contents (the buffers stay allocated). False when the output failed.
  bool finish_and_reset();
  void set_file(AbstractFile* file) { file_ = file; }

  std::string name_;

 private:
  bool file_open() const { return file_ != nullptr && file_->is_open(); }
  void take_facet(const std::locale& locale);
  bool allocate_buffers();
  void free_buffers();
  bool enter_input_mode();
  bool enter_output_mode();
  void leave_input_mode();
  void leave_putback_mode();
  // Start of the external bytes read but not delivered yet (constant width).
  const char* pending_begin() const;
  // Leaves output mode (writing out) and putback mode before a move.
  bool prepare_seek();
  pos_type seek_done(int64_t position, const std::mbstate_t& state);
  int_type input_error();
  int_type output_error();
  bool write_all(const char* begin, const char* end);
  // The position of the get position in the file, input mode with a
  // variable width; -1 when it cannot be measured.
  int64_t measured_position();

  AbstractFile* file_;
  bool constant_width_ = true;
  bool no_conversion_ = true;
  bool internal_owned_ = false;
  bool in_input_ = false;
  bool in_output_ = false;
  bool in_error_ = false;
  bool in_putback_ = false;
  bool at_end_ = false;    // the last input met the end of the file
  bool replaced_ = false;  // a putback changed a character of the get area
  char* internal_begin_ = nullptr;
  char* internal_end_ = nullptr;
  char* external_begin_ = nullptr;
  char* external_end_ = nullptr;
  char* converted_ = nullptr;    // external bytes already converted
  char* end_of_data_ = nullptr;  // external bytes read
  std::mbstate_t state_{};       // state at converted_
  std::mbstate_t end_state_{};   // state at the start of the external buffer
  char* saved_begin_ = nullptr;
  char* saved_next_ = nullptr;
  char* saved_end_ = nullptr;
  const codecvt_type* facet_ = nullptr;
  int width_ = 1;
  int max_width_ = 1;
  static constexpr int putback_size = 8;
  char putback_[putback_size] = {};
};

// A BasicFileBuf with its own File.
class FileBuf : public BasicFileBuf {
 public:
  FileBuf();
  // Attached to an open handle that it does not own: closing leaves it open.
  FileBuf(platform::fs::Handle handle, int mode);
  ~FileBuf() override;

  FileBuf* open(const char* name, int mode);
  // Writes out pending output and closes the file; null when either failed.
  FileBuf* close();
  bool is_open() const { return own_file_.is_open(); }
  File& own_file() { return own_file_; }

 private:
  File own_file_;
};

}  // namespace halvo::io

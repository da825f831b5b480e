/*
 * Moves characters between a stream and a file through two buffers: the internal one holds
 * characters, the external one holds bytes as the file delivers or takes them, with a codecvt
 * facet converting between them. Underflow and overflow enter input or output mode on demand, and
 * the switch first brings the file's position in line with the buffer's or is refused. When the
 * facet never converts, the get area lies directly in the external buffer and output is written
 * directly from the internal one. Seeks write out pending output first, then either move within
 * the get area or drop it.
 */
#include "halvo/io/FileBuf.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace halvo::io {

StreamBufEx::~StreamBufEx() = default;

// ---- BasicFileBuf ------------------------------------------------------------

BasicFileBuf::BasicFileBuf(AbstractFile* file) : file_(file) { take_facet(getloc()); }

BasicFileBuf::~BasicFileBuf() {
  // Output still in the buffer would be lost otherwise; the file stays open.
  if (in_output_ && pptr() != pbase() && file_open()) sync();
  free_buffers();
}

ErrorInfo* BasicFileBuf::error_info() { return file_ ? file_->error_info() : nullptr; }

void BasicFileBuf::take_facet(const std::locale& locale) {
  facet_ = &std::use_facet<codecvt_type>(locale);
  // A codecvt encoding above 0 is the fixed number of bytes per character; 0 (variable) and -1
  // (state-dependent) both clear constant_width_, and width_ is then 1 only as a factor for buffer
  // sizes.
  const int encoding = facet_->encoding();
  constant_width_ = encoding > 0;
  width_ = encoding > 0 ? encoding : 1;
  max_width_ = std::max(1, facet_->max_length());
  no_conversion_ = facet_->always_noconv();
  // An external buffer made for another width is made again when needed.
  if (external_begin_ != nullptr) {
    // Room for a full internal buffer at the new width, but at least one longest character: 4096
    // cells at width 2 need 8192 bytes. A buffer that is too small is dropped here, and
    // allocate_buffers makes the next one.
    const ptrdiff_t needed =
        std::max<ptrdiff_t>((internal_end_ - internal_begin_) * width_, max_width_);
    if (external_end_ - external_begin_ < needed) {
      delete[] external_begin_;
      external_begin_ = external_end_ = converted_ = end_of_data_ = nullptr;
    }
  }
}

bool BasicFileBuf::allocate_buffers() {
  if (internal_begin_ == nullptr) {
    const size_t page = page_size();
    // Rounds 4096 up to whole pages: pages of 4096 give 4096, pages of 65536 give (4096 + 65535) /
    // 65536 * 65536 = 65536.
    const size_t size = (4096 + page - 1) / page * page;
    internal_begin_ = new char[size];
    internal_end_ = internal_begin_ + size;
    internal_owned_ = true;
  }
  if (external_begin_ == nullptr) {
    const ptrdiff_t size =
        std::max<ptrdiff_t>((internal_end_ - internal_begin_) * width_, max_width_);
    external_begin_ = new char[static_cast<size_t>(size)];
    external_end_ = external_begin_ + size;
    converted_ = end_of_data_ = external_begin_;
  }
  return true;
}

void BasicFileBuf::free_buffers() {
  if (internal_owned_) delete[] internal_begin_;
  internal_begin_ = internal_end_ = nullptr;
  internal_owned_ = false;
  delete[] external_begin_;
  external_begin_ = external_end_ = converted_ = end_of_data_ = nullptr;
  setg(nullptr, nullptr, nullptr);
  setp(nullptr, nullptr);
}

std::streambuf* BasicFileBuf::setbuf(char* buffer, std::streamsize size) {
  // Only before the first input or output.
  if (in_input_ || in_output_ || in_error_ || external_begin_ != nullptr) return this;
  // A buffer passed in stays the caller's, and internal_owned_ keeps free_buffers from deleting
  // it, so it must outlive its use here. Null with size 0 asks for unbuffered work: with one cell
  // the put area is empty and each character reaches overflow at once. Other combinations change
  // nothing.
  if (buffer != nullptr && size > 0) {
    if (internal_owned_) delete[] internal_begin_;
    internal_begin_ = buffer;
    internal_end_ = buffer + std::min<std::streamsize>(size, INT_MAX / 4);
    internal_owned_ = false;
  } else if (buffer == nullptr && size == 0) {
    if (internal_owned_) delete[] internal_begin_;
    internal_begin_ = new char[1];
    internal_end_ = internal_begin_ + 1;
    internal_owned_ = true;
  }
  return this;
}

void BasicFileBuf::imbue(const std::locale& locale) {
  // The buffered bytes and state_ belong to the facet that produced them, so a new one is taken
  // only while no mode is active.
  if (!in_input_ && !in_output_ && !in_error_ && !in_putback_) take_facet(locale);
}

// ---- modes -------------------------------------------------------------------------

bool BasicFileBuf::enter_input_mode() {
  if (in_input_) return true;
  if (!file_open() || !(file_->mode() & open_mode::in) || in_error_) return false;
  if (in_output_) {
    // Written out, the file's position is the buffer's.
    if (traits_type::eq_int_type(overflow(traits_type::eof()), traits_type::eof())) return false;
    in_output_ = false;
    setp(nullptr, nullptr);
  }
  allocate_buffers();
  // Both buffers start empty, so the first read goes to the file. end_state_ records the
  // conversion state at the buffer's start, from which measured_position converts again.
  converted_ = end_of_data_ = external_begin_;
  end_state_ = state_;
  setg(external_begin_, external_begin_, external_begin_);
  in_input_ = true;
  at_end_ = false;
  return true;
}

bool BasicFileBuf::enter_output_mode() {
  if (in_output_) return true;
  if (!file_open() || !(file_->mode() & open_mode::out) || in_error_) return false;
  if (in_input_) {
    // The file is ahead of the buffer by the bytes read but not delivered.
    // Output may start only where the buffer's position is known exactly:
    // at the end of the file, or in binary mode with a constant width (in
    // text mode the carriage returns dropped by reading are not known).
    if (in_putback_) return false;
    // The last read found nothing more, each character was delivered and no unconverted bytes
    // remain, so the file already stands where output must begin.
    const bool consumed_to_end = at_end_ && gptr() == egptr() && converted_ == end_of_data_;
    if (!consumed_to_end) {
      if (file_->is_text() || !constant_width_) return false;
      // With the file at 100 and 4 bytes read but not delivered, the seek by -4 puts the first
      // output at 96, the reader's position.
      const int64_t pending = file_->external_length(pending_begin(), end_of_data_);
      if (pending > 0 && file_->seek(-static_cast<int>(pending), 1) < 0) return false;
    }
    leave_input_mode();
  }
  allocate_buffers();
  if (file_->mode() & open_mode::app) state_ = std::mbstate_t();
  // The put area ends one cell before the buffer does; overflow stores the character that did not
  // fit in that cell and writes everything in one go.
  setp(internal_begin_, internal_end_ - 1);
  in_output_ = true;
  return true;
}

const char* BasicFileBuf::pending_begin() const {
  // Without conversion the get area is the external buffer, so gptr() is the answer. Otherwise it
  // counts back from converted_: 3 undelivered characters of width 2 begin 6 bytes before it.
  // Putback mode must be over, since gptr() would then point into putback_.
  return no_conversion_ ? gptr() : converted_ - (egptr() - gptr()) * width_;
}

// Discards what was read but not delivered without moving the file, so a caller that needs the
// reader's position must seek first.
void BasicFileBuf::leave_input_mode() {
  in_input_ = false;
  replaced_ = false;
  in_putback_ = false;
  setg(nullptr, nullptr, nullptr);
  converted_ = end_of_data_ = external_begin_;
}

void BasicFileBuf::leave_putback_mode() {
  if (!in_putback_) return;
  // Returns to the file's own get area; characters put back and not read again are dropped.
  setg(saved_begin_, saved_next_, saved_end_);
  in_putback_ = false;
}

BasicFileBuf::int_type BasicFileBuf::input_error() {
  leave_input_mode();
  in_output_ = false;
  in_error_ = true;
  return traits_type::eof();
}

BasicFileBuf::int_type BasicFileBuf::output_error() {
  in_output_ = false;
  in_error_ = true;
  // Without a put area the next character must go through overflow, where enter_output_mode
  // refuses it because of in_error_.
  setp(nullptr, nullptr);
  return traits_type::eof();
}

bool BasicFileBuf::finish_and_reset() {
  bool ok = true;
  // Pending output has to go out before the flags and the put area are cleared. This is also the
  // one place that ends error mode.
  if (in_output_ && file_open())
    ok = !traits_type::eq_int_type(overflow(traits_type::eof()), traits_type::eof());
  leave_input_mode();
  in_output_ = in_error_ = in_putback_ = false;
  setg(nullptr, nullptr, nullptr);
  setp(nullptr, nullptr);
  state_ = end_state_ = std::mbstate_t();
  return ok;
}

// ---- input -------------------------------------------------------------------------

BasicFileBuf::int_type BasicFileBuf::underflow() {
  // The putback area is used up: go on in the get area it interrupted, and read from the file only
  // if that is empty too.
  if (in_putback_) {
    leave_putback_mode();
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  }
  if (!enter_input_mode()) return traits_type::eof();
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());

  if (no_conversion_) {
    // The bytes read are the get area. A read of nothing keeps the old,
    // consumed area, so the last character can still be put back.
    const int n = file_->read(external_begin_, static_cast<int>(external_end_ - external_begin_));
    at_end_ = n <= 0;
    if (at_end_) return traits_type::eof();
    end_of_data_ = converted_ = external_begin_ + n;
    setg(external_begin_, external_begin_, end_of_data_);
    replaced_ = false;
    return traits_type::to_int_type(*gptr());
  }

  // Keep the bytes not yet converted, at the start of the external buffer.
  const ptrdiff_t rest = end_of_data_ - converted_;
  if (rest > 0 && converted_ != external_begin_)
    std::memmove(external_begin_, converted_, static_cast<size_t>(rest));
  converted_ = external_begin_;
  end_of_data_ = external_begin_ + rest;
  // The snapshot must be taken after the leftover bytes have moved to the front and before the
  // facet advances state_, so that it matches external_begin_.
  end_state_ = state_;
  setg(internal_begin_, internal_begin_, internal_begin_);

  for (;;) {
    bool at_end = false;
    // If leftover bytes fill the buffer, nothing is read and at_end stays false; the conversion
    // below then works on what is there.
    if (end_of_data_ < external_end_) {
      const int n = file_->read(end_of_data_, static_cast<int>(external_end_ - end_of_data_));
      if (n > 0)
        end_of_data_ += n;
      else
        at_end = true;
    }
    // Bytes of an incomplete last character keep at_end_ false, so enter_output_mode does not take
    // the input for fully consumed.
    at_end_ = at_end && converted_ == end_of_data_;
    if (converted_ == end_of_data_) return traits_type::eof();
    const char* from_next = converted_;
    char* to_next = internal_begin_;
    const auto result = facet_->in(state_, converted_, end_of_data_, from_next, internal_begin_,
                                   internal_end_, to_next);
    if (result == std::codecvt_base::noconv) {
      // Copies no more than the internal buffer holds; the remaining bytes stay from converted_ on
      // for the next call.
      const ptrdiff_t count = std::min(end_of_data_ - converted_, internal_end_ - internal_begin_);
      std::memcpy(internal_begin_, converted_, static_cast<size_t>(count));
      converted_ += count;
      setg(internal_begin_, internal_begin_, internal_begin_ + count);
      replaced_ = false;
      return traits_type::to_int_type(*gptr());
    }
    // Characters converted before a broken sequence are delivered first;
    // the next call meets the error.
    if (result == std::codecvt_base::error && to_next == internal_begin_) return input_error();
    converted_ = const_cast<char*>(from_next);
    if (to_next != internal_begin_) {
      setg(internal_begin_, internal_begin_, to_next);
      replaced_ = false;
      return traits_type::to_int_type(*gptr());
    }
    // Nothing whole yet. Bytes at the end of the file that make no whole
    // character end the input; otherwise read more, unless the external
    // buffer cannot take more.
    if (at_end) return traits_type::eof();
    // The buffer is full and still yields no character, so reading more is impossible and the loop
    // could not end otherwise.
    if (end_of_data_ == external_end_) return input_error();
  }
}

// Reached when the get area has no room before it or the character differs from the one there;
// end-of-file as the argument means only to step back. A different character overwrites the
// buffered one, and replaced_ then stops seekoff from moving within this area.
BasicFileBuf::int_type BasicFileBuf::pbackfail(int_type c) {
  if (!in_input_) return traits_type::eof();
  const bool is_eof = traits_type::eq_int_type(c, traits_type::eof());
  if (gptr() > eback()) {
    gbump(-1);
    if (is_eof || traits_type::eq_int_type(c, traits_type::to_int_type(*gptr())))
      return traits_type::to_int_type(*gptr());
    *gptr() = traits_type::to_char_type(c);
    replaced_ = true;
    return c;
  }
  if (is_eof) return traits_type::eof();
  if (!in_putback_) {
    // The get area is set aside and putback_ is filled from its end downwards: the first character
    // goes to index 7, the eighth in a row to index 0, and a ninth is refused.
    saved_begin_ = eback();
    saved_next_ = gptr();
    saved_end_ = egptr();
    putback_[putback_size - 1] = traits_type::to_char_type(c);
    setg(putback_ + putback_size - 1, putback_ + putback_size - 1, putback_ + putback_size);
    in_putback_ = true;
    return c;
  }
  if (eback() == putback_) return traits_type::eof();  // full
  char* const begin = eback() - 1;
  *begin = traits_type::to_char_type(c);
  setg(begin, begin, egptr());
  return c;
}

std::streamsize BasicFileBuf::showmanyc() {
  // -1 promises that no input will come, while 0 below means only that the amount is unknown.
  if (!file_open() || in_output_ || in_error_) return -1;
  if (in_putback_) return egptr() - gptr();
  if (!constant_width_) return 0;
  const int position = file_->seek(0, 1);
  const int size = file_->size();
  if (position < 0 || position > size) return 0;
  // An estimate in characters: size 100, position 40 and width 2 give 30.
  return (size - position) / width_;
}

// ---- output ------------------------------------------------------------------------

bool BasicFileBuf::write_all(const char* begin, const char* end) {
  while (begin < end) {
    const int count = static_cast<int>(std::min<ptrdiff_t>(end - begin, INT_MAX / 2));
    // A short count is a failure; the rest is not tried again.
    if (file_->write(begin, count) != count) return false;
    begin += count;
  }
  return true;
}

// End-of-file as the argument means to write out what is pending. Success returns not_eof(c),
// which differs from end-of-file even then, so callers can tell a flush that worked from one that
// failed.
BasicFileBuf::int_type BasicFileBuf::overflow(int_type c) {
  if (!in_output_ && !enter_output_mode()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof()) && pptr() < epptr()) {
    // Room in the put area (as when output mode just began): just store it.
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }

  // The range is taken before setp empties the put area; the characters themselves stay in the
  // internal buffer until they are written below.
  const char* begin = pbase();
  char* end = pptr();
  setp(internal_begin_, internal_end_ - 1);
  // The put area leaves one cell free for this character.
  if (!traits_type::eq_int_type(c, traits_type::eof())) *end++ = traits_type::to_char_type(c);

  if (no_conversion_) return write_all(begin, end) ? traits_type::not_eof(c) : output_error();

  // The facet may stop when the external buffer is full, so each round writes what was converted
  // and goes on from from_next.
  while (begin != end) {
    const char* from_next = begin;
    char* to_next = external_begin_;
    const auto result =
        facet_->out(state_, begin, end, from_next, external_begin_, external_end_, to_next);
    if (result == std::codecvt_base::noconv)
      return write_all(begin, end) ? traits_type::not_eof(c) : output_error();
    if (result == std::codecvt_base::error) return output_error();
    // A round that takes no character would repeat forever, for instance on a sequence cut off at
    // the end of the range.
    if (from_next == begin) return output_error();  // no progress
    if (!write_all(external_begin_, to_next)) return output_error();
    begin = from_next;
  }
  return traits_type::not_eof(c);
}

int BasicFileBuf::sync() {
  // Only output is written out; in input mode the undelivered characters stay and the file is not
  // moved back.
  if (in_output_)
    return traits_type::eq_int_type(overflow(traits_type::eof()), traits_type::eof()) ? -1 : 0;
  return 0;
}

// ---- positioning -------------------------------------------------------------------

bool BasicFileBuf::prepare_seek() {
  if (in_output_ && traits_type::eq_int_type(overflow(traits_type::eof()), traits_type::eof()))
    return false;
  if (in_output_) {
    in_output_ = false;
    setp(nullptr, nullptr);
  }
  // Input mode itself stays on, because a relative seek still needs the get area to work out the
  // reader's position.
  leave_putback_mode();
  return true;
}

// Takes the result of a file seek that has already been made. A negative one leaves the modes and
// the get area as they were; otherwise the buffered input no longer matches the file and is
// dropped.
BasicFileBuf::pos_type BasicFileBuf::seek_done(int64_t position, const std::mbstate_t& state) {
  if (position < 0) return pos_type(off_type(-1));
  leave_input_mode();
  in_output_ = false;
  setp(nullptr, nullptr);
  state_ = state;
  pos_type result(static_cast<off_type>(position));
  result.state(state_);
  return result;
}

BasicFileBuf::pos_type BasicFileBuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                             std::ios_base::openmode) {
  const pos_type failed(off_type(-1));
  if (!file_open()) return failed;
  // A distance in characters becomes one in bytes only with a fixed width and without text
  // translation; offset 0 is allowed because it needs no such step.
  if (offset != 0 && (!constant_width_ || file_->is_text())) return failed;
  if (!prepare_seek()) return failed;

  const off_type external_offset = offset * width_;
  if (external_offset > INT_MAX || external_offset < INT_MIN) return failed;

  // Outside input mode nothing is buffered after prepare_seek, so the file's own position serves
  // as the current one.
  if (direction == std::ios_base::beg || direction == std::ios_base::end || !in_input_) {
    const int origin = direction == std::ios_base::beg   ? 0
                       : direction == std::ios_base::end ? 2
                                                         : 1;
    return seek_done(file_->seek(static_cast<int>(external_offset), origin), std::mbstate_t());
  }

  // The offset can only be 0 here, so this just reports the position and leaves the get area in
  // place.
  if (!constant_width_) {
    const int64_t position = measured_position();
    if (position < 0) return failed;
    pos_type result(static_cast<off_type>(position));
    result.state(state_);
    return result;
  }

  // Input mode, constant width: the bytes read but not delivered yet.
  const int64_t pending_length = file_->external_length(pending_begin(), end_of_data_);
  const int file_position = file_->seek(0, 1);
  if (file_position < 0) return failed;
  // The file is ahead of the reader: at 100 with 10 bytes pending, the reader is at 90. At width
  // 1, a move by 4 stays in the get area and reports 94, while a move by 20 seeks the file by 20 -
  // 10 = 10, to 110.
  const int64_t current = static_cast<int64_t>(file_position) - pending_length;
  if (offset == 0) return pos_type(static_cast<off_type>(current));
  // A move inside the get area keeps it, unless a putback changed it: the
  // characters at the new position must be the file's.
  if (!replaced_ && offset >= eback() - gptr() && offset <= egptr() - gptr()) {
    gbump(static_cast<int>(offset));
    return pos_type(static_cast<off_type>(current + external_offset));
  }
  const int64_t relative = external_offset - pending_length;
  if (relative > INT_MAX || relative < INT_MIN) return failed;
  return seek_done(file_->seek(static_cast<int>(relative), 1), std::mbstate_t());
}

// Finds how many external bytes made the characters delivered so far, then subtracts the rest from
// the file's position: 12 bytes read up to position 12, of which 5 are consumed, give 12 - 7 = 5.
int64_t BasicFileBuf::measured_position() {
  const int file_position = file_->seek(0, 1);
  if (file_position < 0 || external_begin_ == nullptr) return -1;
  const ptrdiff_t delivered = gptr() - eback();
  std::mbstate_t state = end_state_;
  const int consumed =
      facet_->length(state, external_begin_, converted_, static_cast<size_t>(delivered));
  if (consumed < 0) return -1;
  // Converting those bytes again must give the characters delivered.
  std::vector<char> again(static_cast<size_t>(delivered) + 1);
  // length() advanced the state, so the check must start from the snapshot again. A character
  // replaced by a putback and then read makes the comparison fail.
  state = end_state_;
  const char* from_next = external_begin_;
  char* to_next = again.data();
  const auto result = facet_->in(state, external_begin_, external_begin_ + consumed, from_next,
                                 again.data(), again.data() + again.size(), to_next);
  if (result == std::codecvt_base::error || from_next != external_begin_ + consumed ||
      to_next - again.data() != delivered ||
      std::memcmp(again.data(), eback(), static_cast<size_t>(delivered)) != 0)
    return -1;
  return static_cast<int64_t>(file_position) -
         file_->external_length(external_begin_ + consumed, end_of_data_);
}

BasicFileBuf::pos_type BasicFileBuf::seekpos(pos_type position, std::ios_base::openmode) {
  const pos_type failed(off_type(-1));
  if (!file_open()) return failed;
  if (!prepare_seek()) return failed;
  const off_type offset = off_type(position);
  if (offset < 0 || offset > INT_MAX) return failed;
  // Restores the conversion state stored in the position, so with a state-dependent facet the
  // position should come from an earlier seek on the same file.
  return seek_done(file_->seek(static_cast<int>(offset), 0), position.state());
}

// ---- FileBuf -----------------------------------------------------------------------

FileBuf::FileBuf() : BasicFileBuf(nullptr) { set_file(&own_file_); }

FileBuf::FileBuf(platform::fs::Handle handle, int mode) : BasicFileBuf(nullptr) {
  // The base is constructed before own_file_, so it starts with null and gets the pointer once the
  // member exists.
  set_file(&own_file_);
  own_file_.attach(handle, mode);
}

// Must close here: own_file_ is destroyed before the base destructor runs, and that one leaves the
// file alone only because close() has ended output mode.
FileBuf::~FileBuf() { close(); }

FileBuf* FileBuf::open(const char* name, int mode) {
  return own_file_.open(name, mode) ? this : nullptr;
}

FileBuf* FileBuf::close() {
  if (!own_file_.is_open()) {
    finish_and_reset();
    return nullptr;
  }
  FileBuf* result = this;
  // A failed write still goes on to close the file; either failure turns the result into null.
  if (!finish_and_reset()) result = nullptr;
  if (!own_file_.close()) result = nullptr;
  return result;
}

}  // namespace halvo::io

// The package-aware file functions, the operations on open handles (shared
// by the package interface and the path taken before one is published) and
// the disk files of this layer: the C library's buffered reading, over the
// platform's file handles.
#include "framework/pak/PakFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "framework/pak/PakFormat.h"
#include "framework/pak/PakInterface.h"
#include "platform/system.h"

namespace {

// The one line reader of entries and disk files, as fgets: bytes up to and
// including a line feed, at most length - 1 of them, then a terminator; null
// when the end comes before any byte. next() gives the next byte, or -1 at
// the end. Entries are read as text, so their carriage returns are dropped.
template <class NextByte>
char* ReadLine(char* buffer, int length, bool skip_carriage_returns, NextByte next) {
  // A length of 1 leaves room only for the terminator: the loop never runs, the buffer becomes an
  // empty string and no byte is taken from next().
  if (!buffer || length <= 0) return nullptr;
  int i = 0;
  while (i < length - 1) {
    const int c = next();
    // An end after some bytes closes the line as usual, so a last line without a line feed is
    // still returned; the null comes on the following call.
    if (c < 0) {
      if (i == 0) return nullptr;
      break;
    }
    // A dropped return uses no room, because i stays put: with length 3, "a\r\n" still fits as
    // "a\n" and its terminator.
    if (skip_carriage_returns && c == '\r') continue;
    buffer[i++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[i] = '\0';
  return buffer;
}

}  // namespace

// ---- disk files --------------------------------------------------------------

// A file on disk read the way the C library reads one: buffered, with
// pushed-back characters and an end-of-file flag that a read sets and a
// seek clears. Bytes are delivered as stored (no text-mode translation).
class PakDiskFile {
 public:
  static std::unique_ptr<PakDiskFile> Open(const std::string& name, const std::string& mode);
  ~PakDiskFile() { Close(); }
  // A copy would close the same platform handle a second time.
  PakDiskFile(const PakDiskFile&) = delete;
  PakDiskFile& operator=(const PakDiskFile&) = delete;

  int Close();
  int Seek(long offset, int origin);
  long Tell() const;
  size_t Read(void* buffer, size_t element_size, size_t count);
  int GetC();
  wchar_t GetWC();
  int UnGetC(int character);
  char* GetS(char* buffer, int length);
  int Eof() const { return eof_ ? 1 : 0; }

 private:
  PakDiskFile() = default;
  // Next raw byte, or -1 at the end (setting the flag).
  int NextByte();
  bool Fill();

  // Also the size from which Read bypasses the buffer and fills the caller's memory directly.
  static constexpr size_t kBufferSize = 16384;
  // The C library guarantees one pushed-back character; a few more cost
  // nothing and let readers step back over a byte-order mark.
  static constexpr size_t kMaxPushBack = 8;

  platform::fs::Handle fd_ = platform::fs::invalid_handle;
  // False for "w" and "a" without a plus; reads then deliver nothing and report the end of the
  // file.
  bool readable_ = false;
  std::vector<uint8_t> buffer_;
  // pos_ never exceeds len_, and the platform handle stands at base_ + len_, ahead of the caller
  // by the unread part of the buffer. Fill, Read and Seek must keep both true, or Tell gives wrong
  // positions.
  size_t pos_ = 0;                  // next byte in buffer_
  size_t len_ = 0;                  // valid bytes in buffer_
  int64_t base_ = 0;                // file offset of buffer_[0]
  std::vector<uint8_t> push_back_;  // last pushed is read first
  bool eof_ = false;
};

// Only the first letter and a plus sign anywhere in the mode count, so "rb" opens exactly like
// "r". An empty mode or another first letter sets EINVAL and returns null.
std::unique_ptr<PakDiskFile> PakDiskFile::Open(const std::string& name, const std::string& mode) {
  if (mode.empty()) {
    platform::set_last_error(EINVAL);
    return nullptr;
  }
  const bool plus = mode.find('+') != std::string::npos;
  unsigned access = 0;
  platform::fs::Disposition disposition;
  switch (mode[0]) {
    case 'r':
      access = platform::fs::access_read | (plus ? platform::fs::access_write : 0u);
      disposition = platform::fs::Disposition::open_existing;
      break;
    case 'w':
      access = platform::fs::access_write | (plus ? platform::fs::access_read : 0u);
      disposition = platform::fs::Disposition::create_or_replace;
      break;
    case 'a':
      access = platform::fs::access_write | (plus ? platform::fs::access_read : 0u);
      disposition = platform::fs::Disposition::open_or_create;
      break;
    default:
      platform::set_last_error(EINVAL);
      return nullptr;
  }
  // fopen takes no locks: other openers are not shut out.
  const platform::fs::Handle fd = platform::fs::open(
      name, access, platform::fs::share_read | platform::fs::share_write, disposition);
  if (fd == platform::fs::invalid_handle) return nullptr;
  // The constructor is private, which rules out std::make_unique here.
  std::unique_ptr<PakDiskFile> file(new PakDiskFile);
  file->fd_ = fd;
  file->readable_ = (access & platform::fs::access_read) != 0;
  // Appending starts at the end, so Tell on a newly opened file of 500 bytes gives 500 rather than
  // 0.
  if (mode[0] == 'a') {
    const int64_t end = platform::fs::seek(fd, 0, 2);
    file->base_ = end < 0 ? 0 : end;
  }
  return file;
}

int PakDiskFile::Close() {
  // The handle is reset below, so a second Close, or the destructor after an explicit one, stops
  // here and does not close it again.
  if (fd_ == platform::fs::invalid_handle) return -1;
  const bool ok = platform::fs::close(fd_);
  fd_ = platform::fs::invalid_handle;
  return ok ? 0 : -1;
}

// Replaces the buffer with the next block of the file. Call it only when pos_ equals len_, since
// unread bytes would be lost. A failed read and the end of the file both give false.
bool PakDiskFile::Fill() {
  if (!readable_ || fd_ == platform::fs::invalid_handle) return false;
  if (buffer_.empty()) buffer_.resize(kBufferSize);
  // The old block's length must be added before len_ is cleared. After a first full block base_
  // goes from 0 to 16384, and it stays right for Tell even if the read below brings nothing.
  base_ += static_cast<int64_t>(len_);
  pos_ = len_ = 0;
  const int64_t n = platform::fs::read(fd_, buffer_.data(), buffer_.size());
  if (n <= 0) return false;
  len_ = static_cast<size_t>(n);
  return true;
}

int PakDiskFile::NextByte() {
  // Pushed-back bytes come before whatever is still in the buffer.
  if (!push_back_.empty()) {
    const int c = push_back_.back();
    push_back_.pop_back();
    return c;
  }
  // The flag is set only when a byte is asked for and none is there; reading the last byte of the
  // file leaves it clear.
  if (pos_ == len_ && !Fill()) {
    eof_ = true;
    return -1;
  }
  return buffer_[pos_++];
}

int PakDiskFile::Seek(long offset, int origin) {
  if (fd_ == platform::fs::invalid_handle) return -1;
  int64_t target;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1:
      // Relative to the caller's position, not the platform handle's. After 10 bytes of a large
      // file the handle is already at 16384, but Tell gives 10, so an offset of 5 leads to 15.
      target = Tell() + static_cast<int64_t>(offset);
      break;
    case 2: {
      const int64_t size = platform::fs::size(fd_);
      if (size < 0) return -1;
      target = size + static_cast<int64_t>(offset);
      break;
    }
    default:
      platform::set_last_error(EINVAL);
      return -1;
  }
  if (target < 0) {
    platform::set_last_error(EINVAL);
    return -1;
  }
  // Buffer, pushed-back bytes and end flag are dropped only once the platform has moved; a failed
  // seek leaves them as they were.
  if (platform::fs::seek(fd_, target, 0) < 0) return -1;
  base_ = target;
  pos_ = len_ = 0;
  push_back_.clear();
  eof_ = false;
  return 0;
}

long PakDiskFile::Tell() const {
  if (fd_ == platform::fs::invalid_handle) return -1;
  const int64_t position =
      base_ + static_cast<int64_t>(pos_) - static_cast<int64_t>(push_back_.size());
  // Each pushed-back byte counts as unread. One pushed back at the very start would give -1, which
  // is raised to 0.
  return static_cast<long>(std::max<int64_t>(position, 0));
}

size_t PakDiskFile::Read(void* buffer, size_t element_size, size_t count) {
  if (element_size == 0 || count == 0 || !buffer) return 0;
  // A product too large for size_t is capped instead of wrapping round to a small number.
  const size_t wanted = count > SIZE_MAX / element_size ? SIZE_MAX : element_size * count;
  auto* out = static_cast<uint8_t*>(buffer);
  size_t got = 0;
  while (got < wanted && !push_back_.empty()) {
    out[got++] = push_back_.back();
    push_back_.pop_back();
  }
  while (got < wanted) {
    if (pos_ < len_) {
      const size_t n = std::min(wanted - got, len_ - pos_);
      std::memcpy(out + got, buffer_.data() + pos_, n);
      pos_ += n;
      got += n;
      continue;
    }
    if (!readable_ || fd_ == platform::fs::invalid_handle) break;
    if (wanted - got >= kBufferSize) {
      // Large reads go straight into the caller's buffer.
      base_ += static_cast<int64_t>(len_);
      // The buffer is used up at this point. A read of 40000 bytes with 100 still buffered copies
      // those 100 first and then asks the platform for 39900 in one call.
      pos_ = len_ = 0;
      const size_t asked = wanted - got;
      const int64_t n = platform::fs::read(fd_, out + got, asked);
      if (n <= 0) break;
      base_ += n;
      got += static_cast<size_t>(n);
      if (static_cast<size_t>(n) < asked) break;  // the end of the file
      continue;
    }
    if (!Fill()) break;
  }
  // Any shortfall sets the flag, whether it comes from the end, a failed read or a file not open
  // for reading.
  if (got < wanted) eof_ = true;
  // Only whole elements are counted, though the bytes of a partial one are consumed: 10 bytes read
  // as elements of 4 return 2, and the position still moves by 10.
  return got / element_size;
}

int PakDiskFile::GetC() { return NextByte(); }

// Joins two bytes, low byte first. Carriage returns are kept, unlike in package entries, and a
// lone last byte is consumed and reported as the end.
wchar_t PakDiskFile::GetWC() {
  const int lo = NextByte();
  if (lo < 0) return 0xFFFF;
  const int hi = NextByte();
  if (hi < 0) return 0xFFFF;
  return static_cast<wchar_t>(lo | (hi << 8));
}

int PakDiskFile::UnGetC(int character) {
  if (character < 0 || fd_ == platform::fs::invalid_handle) return -1;
  const auto byte = static_cast<uint8_t>(character);
  // Giving back the byte just read only steps back in the buffer and uses none of the kMaxPushBack
  // places. This holds only while push_back_ is empty: after "ab" is read and 'b', then 'x' are
  // pushed back, a further 'a' must go on the list to be read before 'x'.
  if (push_back_.empty() && pos_ > 0 && buffer_[pos_ - 1] == byte) {
    --pos_;
  } else {
    if (push_back_.size() >= kMaxPushBack) return -1;
    push_back_.push_back(byte);
  }
  eof_ = false;
  return byte;
}

char* PakDiskFile::GetS(char* buffer, int length) {
  return ReadLine(buffer, length, /*skip_carriage_returns=*/false, [this] { return NextByte(); });
}

// ---- open handles ----------------------------------------------------------------

PakFileHandle::PakFileHandle() = default;
// Defaulted here, where PakDiskFile is a complete type, as deleting it through the file member
// requires.
PakFileHandle::~PakFileHandle() = default;

PakFileHandle* PakFileHandle::OpenDisk(const std::string& name, const std::string& mode) {
  std::unique_ptr<PakDiskFile> file = PakDiskFile::Open(name, mode);
  if (!file) return nullptr;
  // Only file is set. The methods below take a null record as the sign of a disk handle and pass
  // the call on to file. The caller owns the handle and gives it up through PakFClose.
  auto* handle = new PakFileHandle;
  handle->file = std::move(file);
  return handle;
}

namespace {

// Points into the package's mapping, so the bytes are still scrambled and must be descrambled by
// the reader.
const uint8_t* EntryBytes(const PakRecord& record) {
  return record.collection->mapping.data() + record.start;
}

// Bytes left in the entry; never negative, even for a position past the size.
uint32_t EntryLeft(const PakFileHandle& handle) {
  // The comparison comes first because the unsigned subtraction would wrap for a position past the
  // size.
  return handle.position < handle.record->size ? handle.record->size - handle.position : 0;
}

// Descrambles one byte and moves on. It checks no bounds, so callers ask EntryLeft first.
uint8_t EntryByte(PakFileHandle& handle) {
  return EntryBytes(*handle.record)[handle.position++] ^ Kovra::pak::kScrambleByte;
}

}  // namespace

int PakFileHandle::CloseFile() {
  // A package entry has no disk file to close, which counts as success.
  if (!file) return 0;
  const int result = file->Close();
  file.reset();
  return result;
}

int PakFileHandle::Seek(long offset, int origin) {
  if (!record) return file ? file->Seek(offset, origin) : -1;
  // 64 bits let the sum fall below zero or pass the 32-bit range before it is clamped.
  int64_t target = position;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1:
      target += offset;
      break;
    // From the end the offset is added, as fseek does on the disk.
    case 2:
      target = static_cast<int64_t>(record->size) + offset;
      break;
    default:
      break;
  }
  // Out-of-range targets are moved to the nearest end rather than refused: in an entry of 100
  // bytes, 150 becomes 100 and -5 becomes 0.
  position = static_cast<uint32_t>(std::clamp<int64_t>(target, 0, record->size));
  return 0;
}

long PakFileHandle::Tell() const {
  if (!record) return file ? file->Tell() : -1;
  return static_cast<long>(position);
}

size_t PakFileHandle::Read(void* buffer, size_t element_size, size_t count) {
  if (!record) return file ? file->Read(buffer, element_size, count) : 0;
  if (element_size == 0 || count == 0 || !buffer) return 0;
  const size_t wanted = count > SIZE_MAX / element_size ? SIZE_MAX : element_size * count;
  const size_t n = std::min<size_t>(wanted, EntryLeft(*this));
  // Block reads deliver the entry's bytes complete, carriage returns included; only the character
  // and line readers drop them.
  Kovra::pak::ScrambleCopy(buffer, EntryBytes(*record) + position, n);
  position += static_cast<uint32_t>(n);
  return n / element_size;
}

int PakFileHandle::GetC() {
  if (!record) return file ? file->GetC() : -1;
  // A loop, because dropped carriage returns may be all that is left of the entry, in which case
  // the end is reported.
  while (EntryLeft(*this) > 0) {
    const uint8_t c = EntryByte(*this);
    if (c != '\r') return c;
  }
  return -1;
}

wchar_t PakFileHandle::GetWC() {
  if (!record) return file ? file->GetWC() : 0xFFFF;
  while (EntryLeft(*this) >= 2) {
    const uint8_t lo = EntryByte(*this);
    const uint8_t hi = EntryByte(*this);
    const wchar_t unit = static_cast<wchar_t>(lo | (hi << 8));
    // The return is matched as a whole 16-bit unit, so a 0x0D byte that is half of another
    // character is kept.
    if (unit != L'\r') return unit;
  }
  // A lone last byte is no character: it is consumed and the end reported.
  position = std::max(position, record->size);
  return 0xFFFF;
}

int PakFileHandle::UnGetC(int character) {
  if (!record) return file ? file->UnGetC(character) : -1;
  // The character is not stored: the entry's own byte is read again.
  if (position > 0) --position;
  return character;
}

char* PakFileHandle::GetS(char* buffer, int length) {
  if (!record) return file ? file->GetS(buffer, length) : nullptr;
  return ReadLine(buffer, length, /*skip_carriage_returns=*/true,
                  [this] { return EntryLeft(*this) > 0 ? int{EntryByte(*this)} : -1; });
}

int PakFileHandle::Eof() const {
  if (!record) return file ? file->Eof() : 1;
  // An entry is at its end as soon as its last byte is read, and an empty one from the start. A
  // disk file reports the end only after a read has come up short.
  return position >= record->size ? 1 : 0;
}

// ---- disk searches ------------------------------------------------------------------

bool PakFindData::StartDiskSearch(const std::string& disk_pattern, FindFileData* data) {
  // Tells PakFindNextFile to carry on through the list instead of starting the disk search again.
  disk_started = true;
  disk_entries = platform::fs::list(disk_pattern);
  disk_next = 0;
  return NextDiskResult(data);
}

bool PakFindData::NextDiskResult(FindFileData* data) {
  if (!data) return false;
  while (disk_next < disk_entries.size()) {
    // The index moves on before the checks, so a skipped folder is not looked at twice.
    const platform::fs::Entry& entry = disk_entries[disk_next++];
    if (entry.attributes.is_directory) {
      // Folders listed in folders_reported are left out here. The key is upper-cased for ASCII
      // letters only, so "Data" is found as "DATA", and the set must hold names in that form.
      std::string key = entry.name;
      for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (folders_reported.count(key)) continue;
    }
    *data = FindFileData{};
    if (entry.attributes.is_directory) data->attributes |= kFileAttributeDirectory;
    if (entry.attributes.read_only) data->attributes |= kFileAttributeReadOnly;
    // The normal attribute stands alone: it is set only when no other one is.
    if (data->attributes == 0) data->attributes = kFileAttributeNormal;
    const uint64_t time = Kovra::pak::UnixToFileTime(entry.attributes.modified);
    // One modification time serves as all three times.
    data->creation_time = data->last_access_time = data->last_write_time = time;
    // The 64-bit size is split in two halves: 5368709120 bytes (5 GiB) give a high part of 1 and a
    // low part of 1073741824.
    data->size_high = static_cast<uint32_t>(entry.attributes.size >> 32);
    data->size_low = static_cast<uint32_t>(entry.attributes.size);
    data->name = entry.name;
    return true;
  }
  return false;
}

// ---- the published interface ----------------------------------------------------------

PakInterfaceBase::~PakInterfaceBase() = default;

std::atomic<PakInterfaceBase*>& PublishedPakInterface() {
  // A local static is initialised on first use, so even code running during static initialisation
  // finds a valid null pointer here.
  static std::atomic<PakInterfaceBase*> published{nullptr};
  return published;
}

PakInterfaceBase* GetPakInterface() {
  // Paired with a release store, acquire makes the interface's construction visible to the thread
  // that reads the pointer.
  return PublishedPakInterface().load(std::memory_order_acquire);
}

// ---- the package-aware functions ----------------------------------------------------

PakFileHandle* PakFOpen(const std::string& name, const std::string& mode) {
  if (PakInterfaceBase* pak = GetPakInterface()) return pak->FOpen(name, mode);
  return PakFileHandle::OpenDisk(name, mode);
}

int PakFClose(PakFileHandle* handle) {
  if (!handle) return -1;
  if (PakInterfaceBase* pak = GetPakInterface()) return pak->FClose(handle);
  // The result is taken before the handle is freed; the caller must not use the handle afterwards,
  // whatever is returned.
  const int result = handle->CloseFile();
  delete handle;
  return result;
}

int PakFSeek(PakFileHandle* handle, long offset, int origin) {
  if (!handle) return -1;
  if (PakInterfaceBase* pak = GetPakInterface()) return pak->FSeek(handle, offset, origin);
  return handle->Seek(offset, origin);
}

long PakFTell(PakFileHandle* handle) {
  if (!handle) return -1;
  if (PakInterfaceBase* pak = GetPakInterface()) return pak->FTell(handle);
  return handle->Tell();
}

size_t PakFRead(void* buffer, size_t element_size, size_t count, PakFileHandle* handle) {
  if (!handle) return 0;
  if (PakInterfaceBase* pak = GetPakInterface())
    return pak->FRead(buffer, element_size, count, handle);
  return handle->Read(buffer, element_size, count);
}

int PakFGetC(PakFileHandle* handle) {
  if (!handle) return -1;
  if (PakInterfaceBase* pak = GetPakInterface()) return pak->FGetC(handle);
  return handle->GetC();
}

int PakUnGetC(int character, PakFileHandle* handle) {
  if (!handle) return -1;
  if (PakInterfaceBase* pak = GetPakInterface()) return pak->UnGetC(character, handle);
  return handle->UnGetC(character);
}

wchar_t PakFGetWC(PakFileHandle* handle) {
  if (!handle) return 0xFFFF;
  if (PakInterfaceBase* pak = GetPakInterface()) return pak->FGetWC(handle);
  return handle->GetWC();
}

int PakFEof(PakFileHandle* handle) {
  if (!handle) return 1;
  if (PakInterfaceBase* pak = GetPakInterface()) return pak->FEof(handle);
  return handle->Eof();
}

bool PakFileExists(const std::string& name) {
  if (PakInterfaceBase* pak = GetPakInterface()) return pak->FileExists(name);
  return platform::fs::attributes(name).has_value();
}

PakFindData* PakFindFirstFile(const std::string& pattern, FindFileData* data) {
  if (!data) return nullptr;
  if (PakInterfaceBase* pak = GetPakInterface()) return pak->FindFirstFile(pattern, data);
  auto* search = new PakFindData;
  search->pattern = pattern;
  // Without an interface there are no package entries to go through, so that stage counts as
  // finished.
  search->packages_done = true;
  if (search->StartDiskSearch(pattern, data)) return search;
  // With no match the search is freed here, and the caller has nothing to close.
  delete search;
  return nullptr;
}

bool PakFindNextFile(PakFindData* search, FindFileData* data) {
  if (!search || !data) return false;
  if (PakInterfaceBase* pak = GetPakInterface()) return pak->FindNextFile(search, data);
  // Covers a search whose disk part has not begun yet; the stored pattern starts it.
  if (!search->disk_started) return search->StartDiskSearch(search->pattern, data);
  return search->NextDiskResult(data);
}

bool PakFindClose(PakFindData* search) {
  if (!search) return false;
  if (PakInterfaceBase* pak = GetPakInterface()) return pak->FindClose(search);
  delete search;
  return true;
}

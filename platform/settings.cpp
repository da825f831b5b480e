// The settings store: one binary file per user.
//
// File layout (all numbers little-endian):
//   "KVRG", format version (u32, 1), value count (u32),
//   per value: key length (u32), key bytes, name length (u32), name bytes,
//              type (u32), data length (u32), data bytes,
//   CRC-32 of everything before it (u32).
// Every length is checked against the bytes that remain before anything is
// allocated; any mismatch makes the file "not a store".
#include "platform/settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "platform/fs.h"
#include "platform/system.h"

namespace platform {
namespace {

// Keeps a user's named, typed values in one file and holds them in memory only for the length of a
// call, as a map sorted by folded key and name. A change takes the process lock, then the file
// lock, loads the map, alters it and saves the whole of it; a read takes the process lock alone
// and searches its own copy of the map. Loading goes through parse, which accepts a file wholly or
// not at all, and saving through serialise, so the two must agree field by field. The dword and
// string forms go through write and read, adding a byte layout and a type check.
constexpr char kMagic[4] = {'K', 'V', 'R', 'G'};
constexpr uint32_t kFormatVersion = 1;

// One lock for the process; the lock file orders the processes.
std::mutex& process_lock() {
  // Being local to the function, the mutex is made at its first use, so a store used while other
  // statics are being constructed still finds it ready.
  static std::mutex lock;
  return lock;
}

// Lowers A to Z by hand rather than through the C locale, so ids come out the same whatever locale
// is set; bytes above 127 pass unchanged.
std::string fold(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Key paths: "a\\b\\" and "\\A\\B" name the same key as "a\b".
std::string tidy_key(std::string_view key) {
  std::string out;
  bool separator = false;
  for (char c : key) {
    if (c == '\\') {
      // A backslash is only remembered here and written once another character follows. Leading
      // ones are dropped because out is still empty, trailing ones because nothing follows, and a
      // run counts as one: "\a\\b\" gives "a\b".
      separator = !out.empty();
      continue;
    }
    if (separator) out += '\\';
    separator = false;
    out += c;
  }
  return out;
}

// One stored value. The map is searched by the folded id, so key and name here serve to keep the
// original spelling for the file.
struct Value {
  std::string key;  // spelling as first written
  std::string name;
  uint32_t type = REG_NONE;
  std::vector<uint8_t> data;
};

// Folded "key\0name" to value.
using Table = std::map<std::string, Value>;

std::string table_id(std::string_view key, std::string_view name) {
  std::string id = fold(key);
  // The zero byte keeps the two parts apart: without it key "ab" with name "c" and key "a" with
  // name "bc" would both become "abc".
  id += '\0';
  id += fold(name);
  return id;
}

// The common reflected CRC-32, one byte per step through a table built at the first call. Entry
// 128 shows the building: seven shifts bring it down to 1, and the eighth, finding the low bit
// set, leaves 0xEDB88320.
uint32_t crc32(const uint8_t* data, size_t size) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_bytes(std::vector<uint8_t>& out, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

// A cursor over bytes it does not own, so the buffer must outlive it and the pointers it hands
// out. A call that asks for more than is left returns false and moves nothing.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), left_(size) {}
  bool u32(uint32_t* v) {
    if (left_ < 4) return false;
    *v = uint32_t(p_[0]) | uint32_t(p_[1]) << 8 | uint32_t(p_[2]) << 16 | uint32_t(p_[3]) << 24;
    p_ += 4;
    left_ -= 4;
    return true;
  }
  bool bytes(size_t n, const uint8_t** out) {
    // Compared as a count, before the pointer moves, so that a huge length read from the file
    // can't carry the pointer past the end.
    if (n > left_) return false;
    *out = p_;
    p_ += n;
    left_ -= n;
    return true;
  }
  size_t left() const { return left_; }

 private:
  const uint8_t* p_;
  size_t left_;
};

std::optional<Table> parse(const std::vector<uint8_t>& file) {
  // The smallest store has no values: magic, version, count and checksum at four bytes each make
  // 16. This also keeps the subtraction below from wrapping.
  if (file.size() < 16) return std::nullopt;
  const size_t body = file.size() - 4;
  Reader tail(file.data() + body, 4);
  uint32_t stored_crc = 0;
  tail.u32(&stored_crc);
  // The checksum is tested before any field is looked at. The structural checks below still
  // matter, since a matching checksum does not prove that the lengths inside make sense.
  if (crc32(file.data(), body) != stored_crc) return std::nullopt;

  Reader in(file.data(), body);
  const uint8_t* magic = nullptr;
  uint32_t version = 0, count = 0;
  if (!in.bytes(4, &magic) || std::memcmp(magic, kMagic, 4) != 0) return std::nullopt;
  if (!in.u32(&version) || version != kFormatVersion) return std::nullopt;
  if (!in.u32(&count)) return std::nullopt;
  // Each value takes at least 16 bytes: a count beyond that is a lie.
  if (count > in.left() / 16) return std::nullopt;
  Table table;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t key_len = 0, name_len = 0, data_len = 0;
    const uint8_t* key = nullptr;
    const uint8_t* name = nullptr;
    const uint8_t* data = nullptr;
    Value v;
    if (!in.u32(&key_len) || !in.bytes(key_len, &key)) return std::nullopt;
    if (!in.u32(&name_len) || !in.bytes(name_len, &name)) return std::nullopt;
    if (!in.u32(&v.type) || !in.u32(&data_len) || !in.bytes(data_len, &data)) return std::nullopt;
    v.key.assign(reinterpret_cast<const char*>(key), key_len);
    v.name.assign(reinterpret_cast<const char*>(name), name_len);
    // Callers look values up by tidied key, so an entry with an empty or untidy key could never be
    // found again; such a file is refused.
    if (v.key.empty() || v.key != tidy_key(v.key)) return std::nullopt;
    v.data.assign(data, data + data_len);
    // The id has to be built before v is moved into the map, as its key and name are needed for
    // it.
    std::string id = table_id(v.key, v.name);
    if (!table.emplace(std::move(id), std::move(v)).second) return std::nullopt;  // duplicate
  }
  // Bytes left between the last value and the checksum mean that the count and the contents
  // disagree.
  if (in.left() != 0) return std::nullopt;
  return table;
}

std::vector<uint8_t> serialise(const Table& table) {
  std::vector<uint8_t> out;
  put_bytes(out, kMagic, 4);
  put_u32(out, kFormatVersion);
  put_u32(out, static_cast<uint32_t>(table.size()));
  // The map's order decides the order in the file, so equal tables with equal spellings give
  // identical bytes. The fields must follow the sequence parse reads them in.
  for (const auto& [id, v] : table) {
    put_u32(out, static_cast<uint32_t>(v.key.size()));
    put_bytes(out, v.key.data(), v.key.size());
    put_u32(out, static_cast<uint32_t>(v.name.size()));
    put_bytes(out, v.name.data(), v.name.size());
    put_u32(out, v.type);
    put_u32(out, static_cast<uint32_t>(v.data.size()));
    put_bytes(out, v.data.data(), v.data.size());
  }
  // The checksum is computed over the finished body before put_u32 appends to it, so it doesn't
  // cover itself.
  put_u32(out, crc32(out.data(), out.size()));
  return out;
}

// Gives the folder that save must sync: "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives
// ".".
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Moves an unreadable store aside: ".bad", else ".bad.1" .. ".bad.99"; an
// existing aside file is never replaced.
void move_aside(const std::string& path) {
  for (int i = 0; i < 100; ++i) {
    std::string target = path + ".bad";
    if (i > 0) target += "." + std::to_string(i);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
      return;
    // A name already taken leads to the next number. Errors other than those of a missing feature
    // end the attempt with the file still in its place.
    if (errno != EEXIST) {
      // File systems without RENAME_NOREPLACE: link never replaces.
      if (errno != EINVAL && errno != ENOSYS) return;
      if (::link(path.c_str(), target.c_str()) == 0) {
        ::unlink(path.c_str());
        return;
      }
      if (errno != EEXIST) return;
    }
  }
}

// Loads the table; a missing file is an empty table, a damaged one is moved
// aside and is an empty table too.
Table load(const std::string& path) {
  if (path.empty()) return {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  std::vector<uint8_t> file;
  bool damaged = false;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {};
  }
  // A file of exactly max_file_size is still read; a larger one counts as damaged without its
  // bytes being loaded.
  if (static_cast<uint64_t>(st.st_size) > SettingsStore::max_file_size) {
    damaged = true;
  } else {
    file.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // read may deliver less than was asked for, so it is repeated until the size seen by fstat is
    // reached. A return of 0 means that the file became shorter meanwhile.
    while (got < file.size()) {
      const ssize_t n = ::read(fd, file.data() + got, file.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got != file.size()) {
      // An I/O error is not proof of damage: read as empty, leave the file.
      ::close(fd);
      return {};
    }
  }
  ::close(fd);
  std::optional<Table> table;
  if (!damaged) table = parse(file);
  // An empty file ends here too: its zero bytes are under parse's minimum of 16, so it is moved
  // aside like a damaged one.
  if (!table) {
    move_aside(path);
    return {};
  }
  return std::move(*table);
}

bool write_all(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 counts as failure, since repeating a write that makes no progress could go on
    // for ever.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Temporary file in the same folder, fsync, rename over, folder sync.
bool save(const std::string& path, const Table& table) {
  const std::vector<uint8_t> bytes = serialise(table);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(attempt);
    // O_EXCL makes sure the file is new, so a leftover with the same name is stepped over by
    // raising the attempt number. Mode 0600 keeps the values readable by their owner alone.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    set_last_error(errno);
    return false;
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the store's name
  // on a file whose contents were never written.
  const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
  // Kept now because close may overwrite errno. When writing succeeded and the rename failed, the
  // rename's own errno is reported instead.
  const int error = errno;
  ::close(fd);
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    set_last_error(written ? errno : error);
    ::unlink(temp.c_str());
    return false;
  }
  // The rename is an entry in the folder, so the folder is synced as well. By now the new store is
  // in place, and a failure here does not change the result.
  const int dir = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// Orders the read-change-write of every process of the user on this store.
class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    if (path.empty()) return;
    // The lock sits on a file of its own because save replaces the store by rename: a process
    // holding a lock on the old file would not hold back one that opened the new file.
    fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

SettingsStore::SettingsStore(std::string file_path) : path_(std::move(file_path)) {}
SettingsStore::SettingsStore() : path_(settings_file_path()) {}

bool SettingsStore::write(std::string_view key, std::string_view name, uint32_t type,
                          const void* data, uint32_t length) {
  const std::string tidy = tidy_key(key);
  if (path_.empty() || tidy.empty() || length > max_value_size || (length > 0 && data == nullptr)) {
    set_last_error(EINVAL);
    return false;
  }
  std::lock_guard<std::mutex> guard(process_lock());
  FileLock file_lock(path_);
  Table table = load(path_);
  Value& v = table[table_id(tidy, name)];
  // Keys are never empty in a stored entry, so an empty one shows that the map has just created
  // it. An existing entry keeps its first spelling and gets a new type and data.
  if (v.key.empty()) {
    v.key = tidy;
    v.name = std::string(name);
  }
  v.type = type;
  const auto* p = static_cast<const uint8_t*>(data);
  v.data.assign(p, p + length);
  return save(path_, table);
}

bool SettingsStore::read(std::string_view key, std::string_view name, uint32_t* type, void* data,
                         uint32_t* length) const {
  const std::string tidy = tidy_key(key);
  if (path_.empty() || tidy.empty()) return false;
  Table table;
  {
    // No file lock is needed to read: save puts a finished file in place by rename, so load opens
    // either the old store or the new one. The lock ends with the block, as the table is a private
    // copy.
    std::lock_guard<std::mutex> guard(process_lock());
    table = load(path_);
  }
  const auto it = table.find(table_id(tidy, name));
  if (it == table.end()) return false;
  const Value& v = it->second;
  const uint32_t size = static_cast<uint32_t>(v.data.size());
  // The buffer's size is taken before *length is overwritten with the value's size. With a null
  // length the room is 0, so a non-empty value can't be copied out.
  const uint32_t room = length ? *length : 0;
  if (type) *type = v.type;
  if (length) *length = size;
  if (data == nullptr) return true;
  if (room < size) return false;
  if (size > 0) std::memcpy(data, v.data.data(), size);
  return true;
}

bool SettingsStore::erase(std::string_view key, std::string_view name) {
  const std::string tidy = tidy_key(key);
  if (path_.empty() || tidy.empty()) return false;
  std::lock_guard<std::mutex> guard(process_lock());
  FileLock file_lock(path_);
  Table table = load(path_);
  // A missing value ends the call before save, so the file is not rewritten for nothing.
  if (table.erase(table_id(tidy, name)) == 0) return false;
  return save(path_, table);
}

bool SettingsStore::write_dword(std::string_view key, std::string_view name, uint32_t value) {
  // The bytes are laid out by shifts, low byte first, so the file is the same on any host:
  // 0x01020304 is stored as 04 03 02 01.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return write(key, name, REG_DWORD, bytes, 4);
}

bool SettingsStore::write_string(std::string_view key, std::string_view name,
                                 std::string_view text) {
  std::string bytes(text);
  // The terminating zero is part of the stored size: empty text takes one byte, and text of
  // exactly max_value_size bytes is refused by write.
  bytes += '\0';
  return write(key, name, REG_SZ, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool SettingsStore::read_dword(std::string_view key, std::string_view name, uint32_t* value) const {
  uint8_t bytes[4] = {};
  uint32_t type = REG_NONE;
  uint32_t length = 4;
  // read also succeeds for a value shorter than the buffer, so the length is checked again here.
  // On failure *value is left as it was.
  if (!read(key, name, &type, bytes, &length) || type != REG_DWORD || length != 4) return false;
  *value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
  return true;
}

bool SettingsStore::read_string(std::string_view key, std::string_view name,
                                std::string* text) const {
  uint32_t type = REG_NONE;
  uint32_t length = 0;
  if (!read(key, name, &type, nullptr, &length) || (type != REG_SZ && type != REG_EXPAND_SZ))
    return false;
  std::string bytes(length, '\0');
  // The file is loaded a second time and may have changed since the size was asked for. A longer
  // value makes read fail; a shorter one is cut to its new length below.
  if (!read(key, name, &type, bytes.data(), &length)) return false;
  bytes.resize(length);
  // The stored text ends at its first zero.
  const size_t zero = bytes.find('\0');
  if (zero != std::string::npos) bytes.resize(zero);
  *text = std::move(bytes);
  return true;
}

std::string settings_file_path() {
  const std::string folder = fs::user_config_folder();
  // An empty path marks a store without a place: write then fails with EINVAL, and read and erase
  // return false.
  if (folder.empty()) return {};
  return fs::to_native(folder + "kovra-registry.dat");
}

}  // namespace platform

#include "halvo/mobrin_game/users/UserManager.h"

#include <cstdint>
#include <exception>
#include <ios>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

#include "halvo/FileStream.h"
#include "halvo/Log.h"
#include "halvo/Path.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin_game/users/User.h"
#include "halvo/stream.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace halvo::mobrin_game {
namespace {

LogChannel& users_warning_channel() {
  static LogChannel& channel = *new LogChannel("MobrinGame.Users", log_kind::warning, 0);
  return channel;
}

LogChannel& users_error_channel() {
  static LogChannel& channel = *new LogChannel("MobrinGame.Users", log_kind::error, 0);
  return channel;
}

// Every failure to open or read throws (13: no buffer, failed, position),
// so one catch sees them all.
constexpr int32_t read_exceptions = 13;

// Reads one player file through body. False, with the reason, when the file
// is missing, has no stream header (read as a headerless stream it would be
// taken for data), or any read fails or throws.
template <class Body>
bool read_file(const std::string& path, Body&& body, std::string& error) {
  try {
    io::IFStream in;
    in.open(path.c_str(), std::ios_base::in, read_exceptions);
    if (in.legacy_registry() != nullptr) {
      error = "no stream header";
      return false;
    }
    body(in);
    if (in.state() != 0) {
      error = "read failed";
      return false;
    }
    return true;
  } catch (const std::exception& failure) {
    error = failure.what();
    return false;
  }
}

// Writes one player file so that it is always either the old or the whole
// new content: the stream goes to memory first, then replaces the file. A
// failure is logged and leaves the old file.
template <class Body>
bool write_file(const std::string& path, Body&& body) {
  std::string bytes;
  try {
    std::stringbuf buffer(std::ios_base::out);
    io::OStream out(&buffer);
    out.write_header();
    body(out);
    if (out.state() != 0) {
      users_error_channel().line() << "Cannot write " << path << ": write failed" << std::endl;
      return false;
    }
    bytes = buffer.str();
  } catch (const std::exception& failure) {
    users_error_channel().line() << "Cannot write " << path << ": " << failure.what() << std::endl;
    return false;
  }
  if (!halvo::create_directories(path.c_str()) ||
      !platform::fs::write_replacing(path, bytes, path + ".tmp")) {
    users_error_channel().line() << "Cannot write " << path << ": "
                                 << platform::error_text(platform::last_error()) << std::endl;
    return false;
  }
  return true;
}

void read_user_body(io::IStream& in, logic::User& user) {
  int32_t version = -1;
  in >> version;
  if (version != 0) in.format_error("Unknown version of a player file.");
  in >> user.tags();
  int32_t map_version = -1;
  in >> map_version;
  if (map_version != 0) in.format_error("Unknown version of the profile objects.");
  in >> user.profile_objects();
}

void write_user_body(io::OStream& out, const logic::User& user) {
  out << int32_t{0} << user.tags() << int32_t{0} << user.profile_objects();
}

}  // namespace

struct UserManager::Impl {
  std::string profiles_folder;
  std::string user_names_path;
  std::string last_logged_user_path;
  std::vector<UserRecord> records;
  std::set<std::wstring> names;
  int32_t next_folder_number = 0;
  std::wstring last_logged_user;

  std::string folder_path(const std::string& folder) const {
    return profiles_folder + "/" + folder;
  }
  std::string user_file(const std::string& folder) const {
    return folder_path(folder) + "/user.dat";
  }

  const UserRecord* find(const std::wstring& name) const {
    for (const UserRecord& record : records)
      if (record.name == name) return &record;
    return nullptr;
  }

  void read_user_names();
  void write_user_names() const;
  // Whether a new player may not take the folder: a player of the list or a
  // folder on disk has it (a lost list must not hand an old save over).
  bool folder_taken(const std::string& folder) const;
};

void UserManager::Impl::read_user_names() {
  records.clear();
  names.clear();
  if (!halvo::file_exists(user_names_path.c_str())) return;
  std::string error;
  const bool read = read_file(
      user_names_path,
      [this](io::IStream& in) {
        in >> next_folder_number;
        int32_t count = 0;
        in >> count;
        // A record is at least its two lengths.
        if (!io::detail::check_count(in, count, 8, "record count")) return;
        for (int32_t i = 0; i < count; ++i) {
          UserRecord record;
          in >> record.name >> record.folder;
          if (!in.good()) return;
          // The folder is deleted with the player: anything but a plain
          // number could name the profiles folder itself or a place outside.
          if (!is_valid_folder(record.folder)) {
            users_warning_channel().line()
                << "Player " << halvo::to_narrow(record.name) << " dropped from " << user_names_path
                << ": bad folder name \"" << record.folder << "\"" << std::endl;
            continue;
          }
          names.insert(record.name);
          records.push_back(std::move(record));
        }
      },
      error);
  if (!read)
    users_warning_channel().line()
        << "Player list " << user_names_path << " read up to a failure: " << error << std::endl;
}

void UserManager::Impl::write_user_names() const {
  write_file(user_names_path, [this](io::OStream& out) {
    out << next_folder_number << static_cast<int32_t>(records.size());
    for (const UserRecord& record : records) {
      if (!out.good()) break;
      out << record.name << record.folder;
    }
  });
}

bool UserManager::Impl::folder_taken(const std::string& folder) const {
  for (const UserRecord& record : records)
    if (record.folder == folder) return true;
  return halvo::file_exists(folder_path(folder).c_str());
}

bool UserManager::is_valid_folder(const std::string& folder) {
  if (folder.empty() || folder.size() > 10) return false;
  for (const char c : folder)
    if (c < '0' || c > '9') return false;
  return true;
}

UserManager::UserManager(std::string profiles_folder) : impl_(std::make_unique<Impl>()) {
  impl_->profiles_folder = std::move(profiles_folder);
  impl_->user_names_path = impl_->profiles_folder + "/user_names.dat";
  impl_->last_logged_user_path = impl_->profiles_folder + "/last_logged_user.dat";
  impl_->read_user_names();
}

UserManager::~UserManager() = default;

const std::set<std::wstring>& UserManager::user_names() const { return impl_->names; }

bool UserManager::user_exists(const std::wstring& name) const {
  return impl_->names.count(name) != 0;
}

std::wstring UserManager::last_logged_user() {
  impl_->last_logged_user.clear();
  if (!halvo::file_exists(impl_->last_logged_user_path.c_str())) return impl_->last_logged_user;
  std::wstring name;
  std::string error;
  if (read_file(
          impl_->last_logged_user_path, [&name](io::IStream& in) { in >> name; }, error)) {
    impl_->last_logged_user = std::move(name);
  } else {
    users_warning_channel().line()
        << "Cannot read " << impl_->last_logged_user_path << ": " << error << std::endl;
  }
  return impl_->last_logged_user;
}

void UserManager::set_last_logged_user(const std::wstring& name) {
  impl_->last_logged_user = name;
  write_file(impl_->last_logged_user_path, [&name](io::OStream& out) { out << name; });
}

std::shared_ptr<logic::User> UserManager::create_user(const std::wstring& name) {
  int32_t number = impl_->next_folder_number < 0 ? 0 : impl_->next_folder_number;
  std::string folder;
  do {
    folder = std::to_string(number);
    number = number == std::numeric_limits<int32_t>::max() ? 0 : number + 1;
  } while (impl_->folder_taken(folder));
  impl_->next_folder_number = number;

  auto user = std::make_shared<logic::User>(name, folder);
  impl_->records.push_back(UserRecord{name, folder});
  impl_->names.insert(name);
  impl_->write_user_names();
  return user;
}

std::shared_ptr<logic::User> UserManager::load_user(const std::wstring& name) {
  const UserRecord* record = impl_->find(name);
  if (record == nullptr) return nullptr;
  const std::string path = impl_->user_file(record->folder);

  auto user = std::make_shared<logic::User>(record->name, record->folder);
  std::string error;
  if (read_file(
          path, [&user](io::IStream& in) { read_user_body(in, *user); }, error)) {
    // The session attaches every profile object: an empty entry is dropped.
    for (auto it = user->profile_objects().begin(); it != user->profile_objects().end();) {
      if (it->second) {
        ++it;
        continue;
      }
      users_warning_channel().line()
          << "Empty profile object \"" << it->first << "\" dropped from " << path << std::endl;
      it = user->profile_objects().erase(it);
    }
    return user;
  }

  platform::debug_output("\nRecreate User: " + halvo::to_narrow(name) + "\n\n");
  // The damaged file is kept aside, never deleted with the folder: the
  // player's saved game lies beside it and stays.
  if (halvo::file_exists(path.c_str())) {
    const std::string bad = path + ".bad";
    halvo::delete_file(bad.c_str());
    const bool kept = halvo::rename_file(path.c_str(), bad.c_str());
    users_warning_channel().line()
        << "Player file " << path << " unreadable (" << error << "); the player starts empty"
        << (kept ? "; the file is kept as " + bad
                 : std::string("; the file could not be moved aside"))
        << std::endl;
  } else {
    users_warning_channel().line() << "Player file " << path << " missing (" << error
                                   << "); the player starts empty" << std::endl;
  }
  return std::make_shared<logic::User>(record->name, record->folder);
}

void UserManager::save_user(const std::shared_ptr<logic::User>& user) {
  if (!user) return;
  if (!is_valid_folder(user->folder())) {
    users_error_channel().line() << "Player " << halvo::to_narrow(user->name())
                                 << " not saved: bad folder name \"" << user->folder() << "\""
                                 << std::endl;
    return;
  }
  write_file(impl_->user_file(user->folder()),
             [&user](io::OStream& out) { write_user_body(out, *user); });
}

void UserManager::delete_user(const std::wstring& name) {
  auto& records = impl_->records;
  auto found = records.begin();
  while (found != records.end() && found->name != name) ++found;
  if (found == records.end()) {
    impl_->write_user_names();
    return;
  }
  // An empty or unusual folder name could make the path the profiles folder
  // itself (every player) or a place outside it.
  if (!is_valid_folder(found->folder)) {
    users_error_channel().line() << "Player " << halvo::to_narrow(name)
                                 << " not deleted: bad folder name \"" << found->folder << "\""
                                 << std::endl;
    return;
  }
  halvo::remove_tree(impl_->folder_path(found->folder).c_str());
  // The last record takes the deleted one's place.
  if (found != records.end() - 1) *found = std::move(records.back());
  records.pop_back();
  impl_->names.erase(name);
  impl_->write_user_names();
}

}  // namespace halvo::mobrin_game

#include "halvo/orlen_vale/session/OrlenValeGameSession.h"

#include <exception>
#include <sstream>
#include <utility>

#include "halvo/AbstractFactory.h"
#include "halvo/Exception.h"
#include "halvo/Log.h"
#include "halvo/Path.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/users/User.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/tutorial/TutorialProfileObject.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace halvo::orlen_vale {

namespace {

namespace logic = halvo::mobrin_game::logic;
namespace base_names = halvo::mobrin_game::action_names;

LogChannel& saves_error_channel() {
  static LogChannel& channel = *new LogChannel("OrlenVale.Saves", log_kind::error, 0);
  return channel;
}

// Every failure to read throws (13: no buffer, failed, position), so one
// catch sees them all.
constexpr int32_t read_exceptions = 13;

// An input stream over memory that names the file in its failures.
class FileBytesStream : public io::IStream {
 public:
  FileBytesStream(std::streambuf* buffer, std::string path)
      : io::IStream(buffer), path_(std::move(path)) {}
  const std::string& name() const override { return path_; }

 private:
  std::string path_;
};

// A saved game larger than this is refused unread.
constexpr int64_t max_saved_game_size = int64_t{256} << 20;

// The whole file, or false with the reason.
bool read_whole_file(const std::string& path, std::string& bytes, std::string& error) {
  namespace fs = platform::fs;
  const fs::Handle h =
      fs::open(path, fs::access_read, fs::share_read, fs::Disposition::open_existing);
  if (h == fs::invalid_handle) {
    error = "cannot open: " + platform::error_text(platform::last_error());
    return false;
  }
  const int64_t size = fs::size(h);
  bool good = size >= 0 && size <= max_saved_game_size;
  if (!good)
    error = size < 0 ? "cannot read: " + platform::error_text(platform::last_error())
                     : "file too large";
  if (good) {
    bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (good && done < bytes.size()) {
      const int64_t n = fs::read(h, bytes.data() + done, bytes.size() - done);
      if (n <= 0) {
        good = false;
        error = n < 0 ? "cannot read: " + platform::error_text(platform::last_error())
                      : "file shorter than its size";
      } else {
        done += static_cast<size_t>(n);
      }
    }
  }
  fs::close(h);
  return good;
}

// Moves the damaged file aside under the first free name of "<path>.bad",
// "<path>.bad2" ... "<path>.bad99"; the name kept, or empty.
std::string set_aside(const std::string& path) {
  for (int n = 1; n < 100; ++n) {
    const std::string bad = path + ".bad" + (n == 1 ? std::string() : std::to_string(n));
    if (platform::fs::attributes(bad)) continue;
    if (platform::fs::move(path, bad)) return bad;
    if (platform::last_error() != EEXIST) return {};
  }
  return {};
}

}  // namespace

OrlenValeGameSession::OrlenValeGameSession()
    : user_manager_(profiles_folder()),
      registrator_(std::make_unique<logic::PacketActionRegistrator>(&actions())) {
  high_scores_.load();
  registrator_->subscribe(base_names::save_game,
                          [this](const logic::BaseAction& action) { on_action(action); });
  registrator_->subscribe(base_names::load_game,
                          [this](const logic::BaseAction& action) { on_action(action); });
}

OrlenValeGameSession::~OrlenValeGameSession() {
  if (user()) user_manager_.save_user(user());
  // The player's profile objects let go of the dispatcher while it lives:
  // whoever still holds the player keeps objects that subscribe to nothing.
  set_user(nullptr);
  registrator_.reset();
}

void OrlenValeGameSession::on_action(const logic::BaseAction& action) {
  if (action.name == base_names::save_game) save_requested_ = true;
  if (action.name == base_names::load_game) load_requested_ = true;
}

void OrlenValeGameSession::on_update(float) {
  if (save_requested_) {
    save_requested_ = false;
    save_game(game(), user());
  }
  if (load_requested_) {
    load_requested_ = false;
    LoadResult loaded = load_game(user());
    if (loaded.game) set_game(std::move(loaded.game));
  }
}

void OrlenValeGameSession::on_user_changed() {
  if (!user()) return;
  auto& objects = user()->profile_objects();
  if (objects.count(TutorialProfileObject::profile_key) == 0)
    objects.emplace(TutorialProfileObject::profile_key, std::make_shared<TutorialProfileObject>());
}

std::string OrlenValeGameSession::saved_game_path(const UserPtr& user) {
  if (!user || !mobrin_game::UserManager::is_valid_folder(user->folder())) return {};
  return saved_game_file(user->folder());
}

bool OrlenValeGameSession::save_game(const GamePtr& game, const UserPtr& user) {
  if (!game || !user) return false;
  const std::string path = saved_game_path(user);
  if (path.empty()) {
    saves_error_channel().line() << "Game not saved: bad player folder \"" << user->folder() << "\""
                                 << std::endl;
    return false;
  }
  std::string bytes;
  try {
    std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
    io::OStream out(&buffer);
    out.write_header();
    out << game;
    if (out.state() != 0) {
      saves_error_channel().line()
          << "Cannot save the game to " << path << ": write failed" << std::endl;
      return false;
    }
    bytes = buffer.str();
  } catch (const std::exception& failure) {
    saves_error_channel().line() << "Cannot save the game to " << path << ": " << failure.what()
                                 << std::endl;
    return false;
  }
  if (!halvo::create_directories(path.c_str()) ||
      !platform::fs::write_replacing(path, bytes, path + ".tmp")) {
    saves_error_channel().line() << "Cannot save the game to " << path << ": "
                                 << platform::error_text(platform::last_error()) << std::endl;
    return false;
  }
  return true;
}

OrlenValeGameSession::LoadResult OrlenValeGameSession::read_saved_game(const std::string& bytes,
                                                                       const std::string& path) {
  LoadResult result;
  std::string cause;
  try {
    std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
    FileBytesStream in(&buffer, path);
    in.set_exceptions(read_exceptions);
    in.read_header();
    if (in.legacy_registry() != nullptr) {
      cause = "no stream header";
    } else {
      GamePtr game;
      in >> game;
      if (in.state() != 0)
        cause = "read failed";
      else if (!std::dynamic_pointer_cast<OrlenValeGame>(game))
        cause = game ? "not a game of this program" : "no game in the file";
      else
        result.game = std::move(game);
    }
  } catch (const std::exception& failure) {
    cause = failure.what();
  }
  if (!result.game) result.error = "Cannot load the saved game " + path + ": " + cause;
  return result;
}

OrlenValeGameSession::LoadResult OrlenValeGameSession::load_game(const UserPtr& user) {
  const std::string path = saved_game_path(user);
  if (path.empty() || !platform::fs::attributes(path)) return {};
  std::string bytes, error;
  LoadResult result;
  if (read_whole_file(path, bytes, error))
    result = read_saved_game(bytes, path);
  else
    result.error = "Cannot load the saved game " + path + ": " + error;
  if (result.game) return result;

  const std::string bad = set_aside(path);
  saves_error_channel().line() << result.error
                               << (bad.empty() ? std::string("; the file could not be moved aside")
                                               : "; the file is kept as " + bad)
                               << std::endl;
  return result;
}

bool OrlenValeGameSession::has_saved_game(const UserPtr& user) const {
  const std::string path = saved_game_path(user);
  return !path.empty() && platform::fs::attributes(path).has_value();
}

void OrlenValeGameSession::delete_saved_game(const UserPtr& user) {
  const std::string path = saved_game_path(user);
  if (path.empty() || !platform::fs::attributes(path)) return;
  if (!platform::fs::delete_file(path)) {
    saves_error_channel().line() << "Cannot delete the saved game " << path << ": "
                                 << platform::error_text(platform::last_error()) << std::endl;
  }
}

const std::vector<std::string>& OrlenValeGameSession::saved_classes() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> table;
    const FactoryEntry* entries = game_factories();
    for (size_t i = 0; i < game_factory_count; ++i) table.emplace_back(entries[i].name);
    return table;
  }();
  return names;
}

}  // namespace halvo::orlen_vale

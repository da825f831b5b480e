#pragma once
// The players of one installation: the list of names with their folders and
// the next folder number ("user_names.dat"), the name of the last player who
// logged in ("last_logged_user.dat") and each player's own file
// ("<folder>/user.dat"), all under the profiles folder given at
// construction and all object streams.
#include <memory>
#include <set>
#include <string>

namespace halvo::mobrin_game {

namespace logic {
class User;
}

// One entry of the player list.
struct UserRecord {
  std::wstring name;
  std::string folder;
};

class UserManager {
 public:
  // Reads the player list at once; a missing or damaged list gives what was
  // read before the damage.
  explicit UserManager(std::string profiles_folder);
  ~UserManager();
  UserManager(const UserManager&) = delete;
  UserManager& operator=(const UserManager&) = delete;

  const std::set<std::wstring>& user_names() const;
  bool user_exists(const std::wstring& name) const;

  // Reads "last_logged_user.dat" again; empty when there is none.
  std::wstring last_logged_user();
  void set_last_logged_user(const std::wstring& name);

  // A new player with the next free folder number, added to the list (which
  // is written). No duplicate check: callers ask user_exists first. The
  // player's folder and file are made when the player is saved.
  std::shared_ptr<logic::User> create_user(const std::wstring& name);
  // The player read from its file; an empty player in the same folder when
  // the file cannot be read (the damaged file is kept as "user.dat.bad");
  // an empty pointer when the name is not in the list.
  std::shared_ptr<logic::User> load_user(const std::wstring& name);
  void save_user(const std::shared_ptr<logic::User>& user);
  // Removes the player and its folder with everything in it.
  void delete_user(const std::wstring& name);

  // A folder of the list: 1 to 10 decimal digits, nothing else.
  static bool is_valid_folder(const std::string& folder);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace halvo::mobrin_game

#pragma once
// Where the engine reads and writes: the program's folder, the user's data
// folder and the product folder below it (per-user files: the user
// configuration, the sound cache, the players' profiles), and the mapping of
// resource paths "data/..." into the language data folder.
//
// The folders are fixed by the first call of set_path_postfix or
// user_file_path (init_paths) and logged once on "MobrinWrapper.PathManager".
// All functions may be called from any thread; the setters belong to start-up.
#include <string>
#include <string_view>

namespace halvo::mobrin {

// Fixes the folders (only the first call does anything): the program's
// folder, the user's data folder ($XDG_DATA_HOME) and, when a postfix is set,
// the product folder, which is created on disk.
void init_paths();

// The product's sub-folder below the user's data folder, such as
// "Company/Product/Publisher". Only a relative path of plain names is taken
// (no "..", "." or empty names, no drive, not absolute); anything else is
// refused with a log line and false. Then initialises the paths; a postfix
// set after they were fixed no longer moves the product folder.
bool set_path_postfix(std::string_view postfix);
std::string path_postfix();

// The product folder followed by the relative path, or the program's folder
// followed by it while there is no product folder. Initialises the paths.
// Nothing is inserted between the two: the folders end with a separator.
std::string user_file_path(std::string_view relative_path);

// The folders as fixed by init_paths (empty before), each ending with a
// separator; the product path is empty when no postfix was set or the user
// folder is unknown.
std::string process_path();
std::string user_path();
std::string product_path();

// The path rewritten into the language data folder: the first whole path
// segment "data" (in any letter case; in a path below the program's folder
// only what follows that folder is searched) and everything before it are
// replaced by "data/<language>", or by the override folder when one is set;
// the rest follows in lower case. Without such a segment the path comes back
// unchanged. "data/Images/Logo.png" gives "data/en/images/logo.png".
std::string localized_data_path(std::string_view path);

// A folder that replaces "data/<language>" in localized_data_path; one
// trailing separator is removed. Only a relative path of plain names is
// taken (an empty folder clears it); anything else is refused with false.
bool set_data_override_folder(std::string_view folder);
std::string data_override_folder();

// The language code of the data folder ("en"); empty at start, in which case
// the data folder itself is used. One plain name only (no separators), else
// refused with false.
bool set_skin_language(std::string_view language);
std::string skin_language();

// True for a relative path whose names, split at "/" or "\", are all plain:
// not empty, not "." or "..", without ":" or control characters. A single
// trailing separator is allowed when allow_trailing_separator is set.
bool is_plain_relative_path(std::string_view path, bool allow_trailing_separator = false);

namespace detail {
// Tests: forgets the fixed folders, the postfix, the override folder and the
// language, so that the next call initialises again.
void reset_paths_for_tests();
}  // namespace detail

}  // namespace halvo::mobrin

#include "halvo/orlen_vale/high_scores/HighScores.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <ios>
#include <sstream>
#include <string_view>

#include "halvo/FileStream.h"
#include "halvo/Log.h"
#include "halvo/Path.h"
#include "halvo/mobrin/xml/Xml.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/stream.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace halvo::orlen_vale {
namespace {

LogChannel& high_score_warnings() {
  static LogChannel& channel = *new LogChannel("OrlenVale.HighScores", log_kind::warning, 0);
  return channel;
}

LogChannel& error_channel() {
  static LogChannel& channel = *new LogChannel("OrlenVale.HighScores", log_kind::error, 0);
  return channel;
}

// Every failure to open or read throws (no buffer, failed, position).
constexpr int32_t read_exceptions = 13;
// The fewest bytes of one record: its version, the name's length and the time.
constexpr int64_t score_record_bytes = 12;

// The decimal number at the start of the text as the C library reads one
// (leading blanks, a sign), in every locale; 0 when there is none.
float decimal_number(std::string_view text) {
  size_t start = 0;
  while (start < text.size() &&
         (text[start] == ' ' || (text[start] >= '\t' && text[start] <= '\r')))
    ++start;
  bool negative = false;
  if (start < text.size() && (text[start] == '+' || text[start] == '-')) {
    negative = text[start] == '-';
    ++start;
  }
  // A second sign is no number (from_chars would take a '-' here).
  if (start < text.size() && (text[start] == '+' || text[start] == '-')) return 0;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value,
                                            std::chars_format::general);
  // Out of range reads as infinite, which the caller drops.
  if (error == std::errc::result_out_of_range) return HUGE_VALF;
  if (error != std::errc()) return 0;
  (void)end;
  return static_cast<float>(negative ? -value : value);
}

}  // namespace

HighScores::~HighScores() { save(); }

void HighScores::load() { load(high_scores_file(), default_scores_file()); }

void HighScores::load(const std::string& table_path, const std::string& defaults_path) {
  path_ = table_path;
  std::string error;
  if (read_table(error)) return;
  records_.clear();

  // A damaged table is kept aside: the defaults are about to be written
  // over its name.
  if (halvo::file_exists(path_.c_str())) {
    const std::string bad = path_ + ".bad";
    halvo::delete_file(bad.c_str());
    const bool kept = halvo::rename_file(path_.c_str(), bad.c_str());
    high_score_warnings().line() << "High scores " << path_ << " unreadable (" << error
                             << "); the default list replaces them"
                             << (kept ? "; the file is kept as " + bad
                                      : std::string("; the file could not be moved aside"))
                             << std::endl;
  }
  read_defaults(defaults_path);
}

bool HighScores::read_table(std::string& error) {
  std::vector<Record> read;
  try {
    io::IFStream in;
    in.open(path_.c_str(), std::ios_base::in, read_exceptions);
    // Read without a header the bytes would be taken for a table.
    if (in.legacy_registry() != nullptr) {
      error = "no stream header";
      return false;
    }
    const int32_t count = io::detail::read_sequence_count(in, score_record_bytes);
    for (int32_t i = 0; i < count && in.good(); ++i) {
      int32_t version = 0;
      Record record;
      in >> version >> record.name >> record.time;
      if (!in.good()) break;
      if (!std::isfinite(record.time)) {
        high_score_warnings().line() << "High score of " << halvo::to_narrow(record.name) << " in "
                                 << path_ << " dropped: the time is no number" << std::endl;
        continue;
      }
      read.push_back(std::move(record));
    }
    if (in.state() != 0) {
      error = "read failed";
      return false;
    }
  } catch (const std::exception& failure) {
    error = failure.what();
    return false;
  }
  // The table is kept in order and within its limit whatever the file holds.
  std::stable_sort(read.begin(), read.end(),
                   [](const Record& a, const Record& b) { return a.time < b.time; });
  if (read.size() > static_cast<size_t>(limit_)) read.resize(static_cast<size_t>(limit_));
  records_ = std::move(read);
  return true;
}

void HighScores::read_defaults(const std::string& defaults_path) {
  mobrin::xml::Document document;
  if (!document.load(defaults_path)) return;
  const mobrin::xml::NodePtr scores = document.find_node("root/scores/orlen_vale");
  if (!scores) return;
  bool placed = false;
  for (const mobrin::xml::NodePtr& entry : scores->children) {
    const mobrin::xml::Attribute* name = entry->find_attribute("name");
    const mobrin::xml::Attribute* time = entry->find_attribute("time");
    if (name == nullptr || time == nullptr) continue;
    Record record{name->value(), decimal_number(halvo::to_narrow(time->value()))};
    if (!std::isfinite(record.time)) continue;
    place(record);
    placed = true;
  }
  // One write for the whole list: the same table as saving after each entry.
  if (placed) save();
}

int32_t HighScores::place(const Record& record) {
  const auto row =
      std::upper_bound(records_.begin(), records_.end(), record.time,
                       [](float time, const Record& entry) { return time < entry.time; });
  int32_t result = static_cast<int32_t>(row - records_.begin());
  records_.insert(row, record);
  if (records_.size() > static_cast<size_t>(limit_)) {
    records_.resize(static_cast<size_t>(limit_));
    if (result >= limit_) result = -1;
  }
  return result;
}

int32_t HighScores::insert(const Record& record) {
  const int32_t result = place(record);
  save();
  return result;
}

void HighScores::save() const {
  if (path_.empty()) return;
  std::string bytes;
  try {
    std::stringbuf buffer(std::ios_base::out);
    io::OStream out(&buffer);
    out.write_header();
    out << static_cast<int32_t>(records_.size());
    for (const Record& record : records_) {
      if (!out.good()) break;
      out << int32_t{0} << record.name << record.time;
    }
    if (out.state() != 0) {
      error_channel().line() << "Cannot write " << path_ << ": write failed" << std::endl;
      return;
    }
    bytes = buffer.str();
  } catch (const std::exception& failure) {
    error_channel().line() << "Cannot write " << path_ << ": " << failure.what() << std::endl;
    return;
  }
  // Written beside and renamed over the table: a failed write never leaves
  // a cut-off table behind.
  if (!halvo::create_directories(path_.c_str()) ||
      !platform::fs::write_replacing(path_, bytes, path_ + ".tmp")) {
    error_channel().line() << "Cannot write " << path_ << ": "
                           << platform::error_text(platform::last_error()) << std::endl;
  }
}

}  // namespace halvo::orlen_vale

#pragma once
// The ten best completion times of the scenario, shortest first, shared by
// every player of the installation. The table lives in an object-stream file
// in the profiles folder ("orlen_vale.hs"); when that cannot be read it is
// seeded from the language's default list. Every change is written at once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace halvo::orlen_vale {

class HighScores {
 public:
  struct Record {
    std::wstring name;
    float time = 0;  // seconds
  };

  static constexpr int32_t default_limit = 10;

  // Empty, no file: save does nothing until load names one.
  HighScores() = default;
  // Saves the table.
  ~HighScores();
  HighScores(const HighScores&) = delete;
  HighScores& operator=(const HighScores&) = delete;

  // The table file of the profiles folder, seeded from the language's
  // default list when it cannot be read.
  void load();
  // The same with the two files named. A table file that exists but cannot
  // be read is kept as "<table>.bad" before the defaults replace it.
  void load(const std::string& table_path, const std::string& defaults_path);
  // Writes the table so that the file is always the old or the whole new
  // content; failures are logged and dropped.
  void save() const;

  // Enters the record in time order (after entries of equal time) and saves
  // the table. The record's row, or -1 when it did not stay in the table.
  int32_t insert(const Record& record);

  size_t size() const { return records_.size(); }
  // 0 is the best time.
  const Record& at(size_t index) const { return records_.at(index); }
  const std::vector<Record>& records() const { return records_; }
  int32_t limit() const { return limit_; }
  const std::string& path() const { return path_; }

 private:
  // Reads the table file; false, with the reason, when it cannot be read.
  bool read_table(std::string& error);
  void read_defaults(const std::string& defaults_path);
  // Enters the record in order and cuts the table to its limit.
  int32_t place(const Record& record);

  std::vector<Record> records_;
  int32_t limit_ = default_limit;
  std::string path_;
};

}  // namespace halvo::orlen_vale

#pragma once
// The package interface: a read-only file system over the package files.
// Each package is mapped into memory whole and its directory read into one
// table ordered by key (the stored name upper-cased); names that are entries
// are read from the packages, descrambling every byte, and every other name
// goes to the disk. A package added later overrides same-named entries of
// the earlier ones.
//
// One interface exists per process: gPakInterface, created by a static
// initialiser and published so that the package-aware file functions of
// framework/pak/PakFile.h find it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/pak/PakFile.h"
#include "platform/fs.h"
#include "platform/mapping.h"

// One added package.
struct PakCollection {
  platform::ReadOnlyMapping mapping;
};

// One entry of the record table.
struct PakRecord {
  PakCollection* collection = nullptr;
  std::string name;        // as stored in the directory
  uint64_t file_time = 0;  // as stored
  uint32_t start = 0;      // offset of the data from the start of the package
  uint32_t size = 0;
};

class PakDiskFile;

// One open file: a package entry (record set) or a disk file (file set).
// The read operations are the same whether or not an interface is published.
struct PakFileHandle {
  PakRecord* record = nullptr;
  uint32_t position = 0;
  std::unique_ptr<PakDiskFile> file;

  PakFileHandle();
  ~PakFileHandle();
  PakFileHandle(const PakFileHandle&) = delete;
  PakFileHandle& operator=(const PakFileHandle&) = delete;

  // A disk file opened as fopen would with this mode; null when it fails.
  static PakFileHandle* OpenDisk(const std::string& name, const std::string& mode);

  // Closes the disk file (fclose's result; 0 for an entry). The handle is
  // not freed.
  int CloseFile();
  int Seek(long offset, int origin);
  long Tell() const;
  size_t Read(void* buffer, size_t element_size, size_t count);
  int GetC();
  wchar_t GetWC();
  int UnGetC(int character);
  char* GetS(char* buffer, int length);
  int Eof() const;
};

// One wildcard search: package entries first, in key order, then the disk.
struct PakFindData {
  std::string pattern;                     // normalised
  std::string last_key;                    // key of the entry reported last
  std::set<std::string> folders_reported;  // upper case
  bool packages_done = false;
  bool disk_started = false;
  std::vector<platform::fs::Entry> disk_entries;
  size_t disk_next = 0;

  // Lists the disk's matches of `disk_pattern` and reports the first;
  // false when there is none.
  bool StartDiskSearch(const std::string& disk_pattern, FindFileData* data);
  // The next disk match; false at the end. Folders already reported by the
  // package part are passed over, so each folder is reported once.
  bool NextDiskResult(FindFileData* data);
};

class PakInterfaceBase {
 public:
  virtual ~PakInterfaceBase();

  virtual PakFileHandle* FOpen(const std::string& name, const std::string& mode) = 0;
  virtual int FClose(PakFileHandle* handle) = 0;
  virtual int FSeek(PakFileHandle* handle, long offset, int origin) = 0;
  virtual long FTell(PakFileHandle* handle) = 0;
  virtual size_t FRead(void* buffer, size_t element_size, size_t count, PakFileHandle* handle) = 0;
  virtual int FGetC(PakFileHandle* handle) = 0;
  virtual wchar_t FGetWC(PakFileHandle* handle) = 0;
  virtual int UnGetC(int character, PakFileHandle* handle) = 0;
  virtual char* FGetS(char* buffer, int length, PakFileHandle* handle) = 0;
  virtual int FEof(PakFileHandle* handle) = 0;
  virtual bool FileExists(const std::string& name) = 0;
  virtual bool ExistsInPak(const std::string& name) = 0;
  virtual PakFindData* FindFirstFile(const std::string& pattern, FindFileData* data) = 0;
  virtual bool FindNextFile(PakFindData* search, FindFileData* data) = 0;
  virtual bool FindClose(PakFindData* search) = 0;
};

class PakInterface : public PakInterfaceBase {
 public:
  // Publishes itself when no interface is published yet.
  PakInterface();
  // Unmaps every package; withdraws the published pointer when it is this
  // interface, so nothing reaches a deleted one.
  ~PakInterface() override;
  PakInterface(const PakInterface&) = delete;
  PakInterface& operator=(const PakInterface&) = delete;

  // Adds one package. False when the file cannot be mapped or is not a sound
  // package (bad magic or version, a directory not closed before the end,
  // data running past the end): then none of its directory entries is added.
  bool AddPakFile(const std::string& path);

  // Only the modes r, rb and rt (any letter case) look in the packages;
  // every other case opens the name as given from the disk.
  PakFileHandle* FOpen(const std::string& name, const std::string& mode) override;
  int FClose(PakFileHandle* handle) override;
  // Positions in an entry are clamped to 0..size; always 0 for an entry.
  int FSeek(PakFileHandle* handle, long offset, int origin) override;
  long FTell(PakFileHandle* handle) override;
  // Bytes exactly as stored, carriage returns included.
  size_t FRead(void* buffer, size_t element_size, size_t count, PakFileHandle* handle) override;
  // Character and line reads treat every entry as text: carriage returns
  // are skipped.
  int FGetC(PakFileHandle* handle) override;
  wchar_t FGetWC(PakFileHandle* handle) override;
  // On an entry the position moves back by one byte (not below 0).
  int UnGetC(int character, PakFileHandle* handle) override;
  // fgets-like: the line feed is part of the line.
  char* FGetS(char* buffer, int length, PakFileHandle* handle) override;
  int FEof(PakFileHandle* handle) override;
  // An entry, or a file or folder on disk.
  bool FileExists(const std::string& name) override;
  bool ExistsInPak(const std::string& name) override;
  PakFindData* FindFirstFile(const std::string& pattern, FindFileData* data) override;
  bool FindNextFile(PakFindData* search, FindFileData* data) override;
  bool FindClose(PakFindData* search) override;

  // The lookup form of a name: the current folder dropped from an absolute
  // name inside it, runs of separators made one backslash, "\.." removing
  // the component before it, ASCII letters upper-cased. False when the
  // result would exceed 255 characters (such a name is never an entry).
  static bool NormalizePath(const std::string& name, std::string& out);

 private:
  PakRecord* Lookup(const std::string& name);
  bool MatchPackages(PakFindData& search, FindFileData* data);

  std::vector<std::unique_ptr<PakCollection>> collections_;
  std::map<std::string, PakRecord> records_;
};

// The process's package interface, made before main runs.
extern PakInterface* gPakInterface;

// The published pointer: one per process, read by GetPakInterface on every
// call. Tests may swap it.
std::atomic<PakInterfaceBase*>& PublishedPakInterface();

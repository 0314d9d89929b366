#pragma once
// The settings file as the programs share it. Each copy of the program keeps
// an image of the file in memory and reloads it when the file changed; every
// write outside a batch rewrites the whole file at once, a batch writes once
// when it closes. Loads and writes are serialised across processes by a lock
// on the file's path, and the file is re-read under that lock before each
// write, so two copies writing different keys lose neither write.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>

#include "IniFile.h"
#include "SettingsText.h"
#include "platform/FileLock.h"

namespace qh::settings {

// How the items of a stored list are keyed: "Item[0]" or "Item0".
enum class ListItemKeys { Bracketed, Plain };

// "A\B\C" means key "C" of section "A\B": the section is everything before the
// last backslash.
struct StoragePath {
  std::string section;
  std::string key;
};
StoragePath splitStoragePath(const std::string& path);

class SettingsStore {
 public:
  struct Options {
    bool crossProcessLock = true;
  };

  explicit SettingsStore(std::filesystem::path file);
  SettingsStore(std::filesystem::path file, Options options);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  const std::filesystem::path& fileName() const { return file_; }

  // Called with the reason when a write fails: the file or its folder cannot
  // be written, or the file is read-only or not this user's to write. The
  // values stay changed in memory.
  std::function<void(const std::string& message)> onWriteError;

  // Whether this process may write the file: an existing file needs a write
  // permission bit and write access for this user, a missing one a folder
  // (the nearest that exists) this user can add to, and a file that could
  // not be read is never written. The reason otherwise.
  bool writable(std::string* why = nullptr) const;

  // Why the file's content is not in use: it could not be read (a folder in
  // its place, no permission) or is not settings text (SettingsText.h).
  // Empty when it was read or is missing. The first load then gives every
  // setting its default, a later one keeps what was read before; the store
  // refuses to write such a file, through onWriteError, until it reads again.
  const std::string& unreadableReason() const { return unreadable_; }

  std::optional<std::string> read(const std::string& section, const std::string& key);
  void write(const std::string& section, const std::string& key, const std::string& value);
  void remove(const std::string& section, const std::string& key);

  // Typed access; the Read* calls throw EConvertError for a stored text of another type.
  std::string readString(const std::string& section, const std::string& key, const std::string& fallback);
  int readInteger(const std::string& section, const std::string& key, int fallback);
  bool readBoolean(const std::string& section, const std::string& key, bool fallback);
  QDateTime readDateTime(const std::string& section, const std::string& key, const QDateTime& fallback);
  void writeString(const std::string& section, const std::string& key, const std::string& value);
  void writeInteger(const std::string& section, const std::string& key, int value);
  void writeBoolean(const std::string& section, const std::string& key, bool value);
  void writeDateTime(const std::string& section, const std::string& key, const QDateTime& value);

  // A list kept in the section "<section>\<key>" with a "Count" key. Reading
  // gives nothing when that section has no "Count"; throws EConvertError for a
  // "Count" that is not a number or beyond any sensible list.
  std::optional<std::vector<std::string>> readStringList(const std::string& section, const std::string& key,
                                                         ListItemKeys itemKeys);
  void writeStringList(const std::string& section, const std::string& key,
                       const std::vector<std::string>& items, ListItemKeys itemKeys);

  // Writes inside a batch go to memory; the file is written once when the
  // outermost batch ends. The cross-process lock is held for the whole batch.
  void beginBatch();
  void endBatch();

  class Batch {
   public:
    explicit Batch(SettingsStore& store) : store_(store) { store_.beginBatch(); }
    ~Batch() { store_.endBatch(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    SettingsStore& store_;
  };

 private:
  struct Signature {
    std::int64_t mtimeNs = -1;
    std::int64_t size = -1;
    std::uint64_t inode = 0;
    bool operator==(const Signature&) const = default;
  };

  class Guard;
  void acquire();
  void release();
  Signature currentSignature() const;
  void reloadIfChanged();
  void reloadIfContentChanged();
  void reloadFrom(FileBytes content, Signature signature);
  void load(FileBytes content, Signature signature);
  void flush();
  void reportWriteError(const std::string& message);

  std::filesystem::path file_;
  Options options_;
  platform::FileLock lock_;
  int lockDepth_ = 0;
  int batchDepth_ = 0;
  bool dirty_ = false;
  IniFile image_;
  TextEncoding encoding_ = TextEncoding::Bytes;
  FileBytes loaded_;
  std::string unreadable_;
  Signature loadedSignature_;
};

}  // namespace qh::settings

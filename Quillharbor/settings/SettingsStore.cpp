#include "SettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>

#include "ValueForms.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace qh::settings {

namespace fs = std::filesystem;

namespace {

// A damaged "Count" must not make a read allocate without bound.
constexpr int kMaxListItems = 100000;

std::string itemKey(int index, ListItemKeys style) {
  return style == ListItemKeys::Bracketed ? "Item[" + std::to_string(index) + "]"
                                          : "Item" + std::to_string(index);
}

// A missing file and an empty one read alike; a failed read differs from
// both, and from a read that failed for another reason.
bool sameContent(const FileBytes& a, const FileBytes& b) {
  const bool aFailed = a.state == FileBytes::State::Failed, bFailed = b.state == FileBytes::State::Failed;
  if (aFailed != bFailed) return false;
  return aFailed ? a.error == b.error : a.bytes == b.bytes;
}

}  // namespace

StoragePath splitStoragePath(const std::string& path) {
  const auto slash = path.rfind('\\');
  if (slash == std::string::npos) return {{}, path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

class SettingsStore::Guard {
 public:
  explicit Guard(SettingsStore& store) : store_(store) { store_.acquire(); }
  ~Guard() { store_.release(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  SettingsStore& store_;
};

SettingsStore::SettingsStore(fs::path file) : SettingsStore(std::move(file), Options {}) {}

SettingsStore::SettingsStore(fs::path file, Options options)
    : file_(std::move(file)), options_(options), lock_(file_) {
  Guard guard(*this);
  load(readFileBytes(file_), currentSignature());
}

SettingsStore::~SettingsStore() = default;

void SettingsStore::acquire() {
  if (lockDepth_++ > 0 || !options_.crossProcessLock) return;
  if (!lock_.lock()) log::warning("Settings lock not taken: " + lock_.error());
}

void SettingsStore::release() {
  if (--lockDepth_ == 0) lock_.unlock();
}

SettingsStore::Signature SettingsStore::currentSignature() const {
  struct stat st {};
  if (::stat(file_.c_str(), &st) != 0) return {};
  return {static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          static_cast<std::int64_t>(st.st_size), static_cast<std::uint64_t>(st.st_ino)};
}

void SettingsStore::load(FileBytes content, Signature signature) {
  std::string problem;
  std::optional<SettingsText> text;
  if (content.state == FileBytes::State::Failed) {
    problem = content.error;
  } else if (std::string why; !(text = decodeSettingsText(content.bytes, &why))) {
    problem = file_.string() + ": " + why;
  }
  if (text) {
    image_ = IniFile::parse(text->text);
    encoding_ = text->encoding;
  } else {
    // What was read before is still the best image of the file; at the first
    // load that is nothing, and every setting keeps its default.
    log::error("Settings file not read: " + problem + "; it is not written until it can be read");
  }
  unreadable_ = std::move(problem);
  loaded_ = std::move(content);
  loadedSignature_ = signature;
  dirty_ = false;
}

void SettingsStore::reloadFrom(FileBytes content, Signature signature) {
  if (sameContent(content, loaded_)) {
    loadedSignature_ = signature;
    return;
  }
  load(std::move(content), signature);
}

void SettingsStore::reloadIfChanged() {
  const Signature now = currentSignature();
  if (now == loadedSignature_) return;
  reloadFrom(readFileBytes(file_), now);
}

void SettingsStore::reloadIfContentChanged() {
  // The modification time is too coarse to see every write of another
  // process; under the lock, the content itself tells.
  const Signature now = currentSignature();
  reloadFrom(readFileBytes(file_), now);
}

bool SettingsStore::writable(std::string* why) const {
  auto refuse = [why](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  if (!unreadable_.empty()) return refuse(unreadable_ + "; it could not be read, so it is not overwritten");
  struct stat st {};
  if (::stat(file_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return refuse(file_.string() + ": not a regular file");
    // Without any write bit the file is read-only, also for root, who may
    // write anything: an administrator marks the machine-wide file that way.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return refuse(file_.string() + ": the file is read-only");
    if (::access(file_.c_str(), W_OK) != 0) return refuse(file_.string() + ": " + std::strerror(errno));
    return true;
  }
  if (errno != ENOENT) return refuse(file_.string() + ": " + std::strerror(errno));
  // A missing file is created in its folder, and missing folders under the
  // nearest one that exists.
  fs::path folder = file_.parent_path();
  for (int depth = 0; depth < 256 && !folder.empty() && ::stat(folder.c_str(), &st) != 0; ++depth) {
    if (errno != ENOENT) return refuse(folder.string() + ": " + std::strerror(errno));
    folder = folder.parent_path();
  }
  if (folder.empty()) folder = ".";
  if (::stat(folder.c_str(), &st) != 0) return refuse(folder.string() + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return refuse(folder.string() + ": not a folder");
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return refuse(folder.string() + ": " + std::strerror(errno));
  return true;
}

void SettingsStore::reportWriteError(const std::string& message) {
  log::error(message);
  if (onWriteError) onWriteError(message);
}

void SettingsStore::flush() {
  struct stat old {};
  const bool exists = ::stat(file_.c_str(), &old) == 0;
  // A write this user may not make is a failed write, not one to skip: the
  // options dialog turns it into its locked state.
  if (std::string why; exists && !writable(&why)) {
    reportWriteError("Unable to write " + why);
    return;
  }
  std::error_code ec;
  if (!file_.parent_path().empty()) fs::create_directories(file_.parent_path(), ec);
  if (ec) {
    reportWriteError("Unable to create " + file_.parent_path().string() + ": " + ec.message());
    return;
  }
  const std::string content = encodeSettingsText(image_.serialize(), encoding_);

  bool written = false;
  // A new file or one of our own is replaced whole, so that a failed write
  // never leaves half a file; another user's file is rewritten in place to
  // keep its owner. A new file is the user's alone (saved queries name
  // patients); an existing one keeps the mode it was given.
  if (!exists || old.st_uid == ::geteuid()) {
    std::string temp = file_.string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());  // mode 0600
    if (fd >= 0) {
      if (exists) ::fchmod(fd, old.st_mode & 07777);
      const bool ok = platform::writeAll(fd, content) && ::fsync(fd) == 0;
      const int writeErrno = errno;
      ::close(fd);
      if (!ok || ::rename(temp.c_str(), file_.c_str()) != 0) {
        const int err = ok ? errno : writeErrno;
        ::unlink(temp.c_str());
        reportWriteError("Unable to write " + file_.string() + ": " + std::strerror(err));
        return;
      }
      written = true;
    } else if (!exists) {
      reportWriteError("Unable to write " + file_.string() + ": " + std::strerror(errno));
      return;
    }
  }
  if (!written) {
    const int fd = ::open(file_.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || !platform::writeAll(fd, content)) {
      const int err = errno;
      if (fd >= 0) ::close(fd);
      reportWriteError("Unable to write " + file_.string() + ": " + std::strerror(err));
      return;
    }
    ::close(fd);
  }
  loaded_ = {FileBytes::State::Read, content, {}};
  loadedSignature_ = currentSignature();
  dirty_ = false;
}

std::optional<std::string> SettingsStore::read(const std::string& section, const std::string& key) {
  Guard guard(*this);
  if (batchDepth_ == 0) reloadIfChanged();
  return image_.value(section, key);
}

void SettingsStore::write(const std::string& section, const std::string& key, const std::string& value) {
  Guard guard(*this);
  if (batchDepth_ == 0) reloadIfContentChanged();
  image_.setValue(section, key, value);
  dirty_ = true;
  if (batchDepth_ == 0) flush();
}

void SettingsStore::remove(const std::string& section, const std::string& key) {
  Guard guard(*this);
  if (batchDepth_ == 0) reloadIfContentChanged();
  if (!image_.removeValue(section, key)) return;
  dirty_ = true;
  if (batchDepth_ == 0) flush();
}

void SettingsStore::beginBatch() {
  acquire();
  if (batchDepth_++ == 0) reloadIfContentChanged();
}

void SettingsStore::endBatch() {
  if (--batchDepth_ == 0 && dirty_) flush();
  release();
}

std::string SettingsStore::readString(const std::string& section, const std::string& key,
                                      const std::string& fallback) {
  return read(section, key).value_or(fallback);
}

int SettingsStore::readInteger(const std::string& section, const std::string& key, int fallback) {
  const auto value = read(section, key);
  return value ? parseInteger(*value) : fallback;
}

bool SettingsStore::readBoolean(const std::string& section, const std::string& key, bool fallback) {
  const auto value = read(section, key);
  return value ? parseBoolean(*value) : fallback;
}

QDateTime SettingsStore::readDateTime(const std::string& section, const std::string& key,
                                      const QDateTime& fallback) {
  const auto value = read(section, key);
  return value ? parseDateTime(*value) : fallback;
}

void SettingsStore::writeString(const std::string& section, const std::string& key, const std::string& value) {
  write(section, key, value);
}

void SettingsStore::writeInteger(const std::string& section, const std::string& key, int value) {
  write(section, key, formatInteger(value));
}

void SettingsStore::writeBoolean(const std::string& section, const std::string& key, bool value) {
  write(section, key, formatBoolean(value));
}

void SettingsStore::writeDateTime(const std::string& section, const std::string& key, const QDateTime& value) {
  write(section, key, formatDateTime(value));
}

std::optional<std::vector<std::string>> SettingsStore::readStringList(const std::string& section,
                                                                      const std::string& key,
                                                                      ListItemKeys itemKeys) {
  Guard guard(*this);
  if (batchDepth_ == 0) reloadIfChanged();
  // One look at the file and one index lookup per item: a long list is read
  // in time linear in its length.
  const IniFile::Section* list = image_.section(section + "\\" + key);
  const IniFile::Entry* count = list ? list->find("Count") : nullptr;
  if (count == nullptr) return std::nullopt;
  const int n = parseInteger(count->value);
  if (n > kMaxListItems) throw EConvertError("'" + count->value + "' is not a valid item count");
  std::vector<std::string> items;
  items.reserve(static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    const IniFile::Entry* item = list->find(itemKey(i, itemKeys));
    items.push_back(item ? item->value : std::string());
  }
  return items;
}

void SettingsStore::writeStringList(const std::string& section, const std::string& key,
                                    const std::vector<std::string>& items, ListItemKeys itemKeys) {
  Batch batch(*this);
  const std::string listSection = section + "\\" + key;
  for (std::size_t i = 0; i < items.size(); ++i) {
    write(listSection, itemKey(static_cast<int>(i), itemKeys), items[i]);
  }
  write(listSection, "Count", formatInteger(static_cast<int>(items.size())));
}

}  // namespace qh::settings

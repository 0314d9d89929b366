#include "DebugArchive.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "AppFolders.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace fs = std::filesystem;

namespace qh::support {

namespace {

void setError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// The whole file, read through a descriptor that cannot be a planted link.
bool readOwnFile(const std::string& file, std::string& bytes, std::string* error) {
  std::string why;
  const int fd = platform::openOwnFile(file, O_RDONLY, &why);
  if (fd < 0) {
    const int saved = errno;  // the caller tells a file that went from one that cannot be read
    setError(error, file + ": " + why);
    errno = saved;
    return false;
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      setError(error, file + ": " + std::strerror(errno));
      ::close(fd);
      return false;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return true;
}

struct ZipSourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};

}  // namespace

void RetrieveFileNames(const std::string& folder, const std::string& pattern, std::vector<std::string>& names,
                       int& count) {
  log::LogMethod method("RetrieveFileNames");
  const fs::path path = fs::path(Get_APPDATAFolderPath()) / folder;
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (::fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) != 0) continue;
    if (!platform::isOwnFile(it->path(), nullptr)) continue;
    found.push_back(it->path().string());
  }
  std::sort(found.begin(), found.end());
  for (const std::string& file : found) {
    if (count >= kMaxDebugArchiveFiles) {
      log::warning("Debug archive full; left out: " + file);
      continue;
    }
    names.push_back(file);
    log::text("FileNames[" + std::to_string(count) + "]", file);
    ++count;
  }
}

std::vector<std::string> CollectDebugFiles() {
  std::vector<std::string> names;
  int count = 0;
  RetrieveFileNames("Quillharbor/Config", "*", names, count);
  RetrieveFileNames("Quillharbor/Spool", "*", names, count);
  for (const char* pattern : {"*.emf", "*.hdr", "*.pdf"}) RetrieveFileNames("Quillharbor", pattern, names, count);
  return names;
}

bool WriteDebugArchive(const std::string& target, const std::vector<std::string>& files,
                       const std::string& baseFolder, std::string* error) {
  log::LogMethod method("WriteDebugArchive");
  log::text("Archive", target);
  // Built in memory and written through our own descriptor: libzip's own
  // file output would give the archive the mode of a fresh file (0644 with
  // the usual umask) for every other user to read.
  zip_error_t zipError;
  zip_error_init(&zipError);
  std::unique_ptr<zip_source_t, ZipSourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &zipError));
  zip_t* archive = buffer ? zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &zipError) : nullptr;
  if (archive == nullptr) {
    setError(error, std::string("no ZIP archive: ") + zip_error_strerror(&zipError));
    zip_error_fini(&zipError);
    return false;
  }
  zip_error_fini(&zipError);
  zip_source_keep(buffer.get());  // the archive releases it on close; we still read it then

  // The contents must outlive the archive: libzip reads them on close.
  std::vector<std::string> contents(files.size());
  int added = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!readOwnFile(files[i], contents[i], error)) {
      // The spooler may have delivered a spool file since it was listed.
      if (errno == ENOENT) {
        log::text("Gone before it was archived", files[i]);
        continue;
      }
      zip_discard(archive);
      return false;
    }
    std::string entry = fs::path(files[i]).lexically_relative(baseFolder).generic_string();
    if (entry.empty() || entry.rfind("..", 0) == 0) entry = fs::path(files[i]).filename().string();
    zip_source_t* source = zip_source_buffer(archive, contents[i].data(), contents[i].size(), 0);
    if (source == nullptr || zip_file_add(archive, entry.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      if (source != nullptr) zip_source_free(source);
      setError(error, entry + ": " + zip_strerror(archive));
      zip_discard(archive);
      return false;
    }
    ++added;
  }
  if (added == 0) {
    // libzip writes no archive without entries; an empty file would pass for one.
    setError(error, "there are no files to put into it");
    zip_discard(archive);
    return false;
  }
  if (zip_close(archive) != 0) {
    setError(error, std::string("the archive could not be made: ") + zip_strerror(archive));
    zip_discard(archive);
    return false;
  }

  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(buffer.get(), &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 ||
      zip_source_open(buffer.get()) != 0) {
    setError(error, "the archive could not be read back from memory");
    return false;
  }
  std::string bytes(static_cast<std::size_t>(stat.size), '\0');
  const zip_int64_t read = zip_source_read(buffer.get(), bytes.data(), stat.size);
  zip_source_close(buffer.get());
  if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
    setError(error, "the archive could not be read back from memory");
    return false;
  }
  std::string why;
  if (!platform::writeFileDurably(target, bytes, &why)) {
    setError(error, why);
    return false;
  }
  log::integer("Files", static_cast<int>(files.size()));
  return true;
}

}  // namespace qh::support

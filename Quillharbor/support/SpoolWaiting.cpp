#include "SpoolWaiting.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

#include "Elements.h"
#include "Said.h"
#include "Spooling.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "toolkit/OrvaneDicom.h"

namespace qh::support {

namespace fs = std::filesystem;

namespace {

std::string said(const char* text, const std::vector<std::string>& values = {}) {
  return Said("Spool", text, values);
}

// The pages of a document share its series; a file whose series cannot be
// read counts as a document of its own.
std::string documentOf(const std::string& file) {
  std::unique_ptr<toolkit::TDcmDataSet> head;
  if (toolkit::LoadFileHead(file, head).Good() && head) {
    const std::string series = GetStringElement(*head, 0x0020, 0x000E);
    if (!series.empty()) return series;
  }
  return file;
}

std::string destinationOf(const std::string& file) {
  const auto destination = ReadDestination(file);
  if (!destination) return "";
  return said(QT_TRANSLATE_NOOP("Spool", "%1 at %2:%3"), {destination->StoragePacsAet, destination->StoragePacsHost,
                                                           destination->StoragePacsPort});
}

// When the file was spooled; nothing when it is gone (delivered meanwhile).
std::optional<std::time_t> spooledAt(const std::string& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return std::nullopt;
  return st.st_mtime;
}

// "12 Dec 14:02", with the year when it is not this year's; month names
// and order as the language of the texts has them.
std::string dateText(std::time_t when, std::time_t now) {
  const QDateTime at = QDateTime::fromSecsSinceEpoch(when);
  const QString format =
      at.date().year() == QDateTime::fromSecsSinceEpoch(now).date().year()
          ? QCoreApplication::translate("Spool", "d MMM HH:mm", "date and time of this year")
          : QCoreApplication::translate("Spool", "d MMM yyyy HH:mm", "date and time of another year");
  return QLocale().toString(at, format).toStdString();
}

// Each count in a sentence of its own for one and for more, so that a
// language can bend the words around it.
std::string forDestination(const WaitingDocuments& w, std::time_t now) {
  const std::string since = dateText(w.since, now);
  if (w.destination.empty()) {
    return w.documents == 1
               ? said(QT_TRANSLATE_NOOP("Spool", "1 document waits for an unknown destination since %1"), {since})
               : said(QT_TRANSLATE_NOOP("Spool", "%1 documents wait for an unknown destination since %2"),
                      {std::to_string(w.documents), since});
  }
  return w.documents == 1 ? said(QT_TRANSLATE_NOOP("Spool", "1 document waits for %1 since %2"), {w.destination, since})
                          : said(QT_TRANSLATE_NOOP("Spool", "%1 documents wait for %2 since %3"),
                                 {std::to_string(w.documents), w.destination, since});
}

// One part of the line for several destinations: "2 for A at a:104 since ...".
std::string partForDestination(const WaitingDocuments& w, std::time_t now) {
  const std::string since = dateText(w.since, now);
  if (w.destination.empty()) {
    return said(QT_TRANSLATE_NOOP("Spool", "%1 for an unknown destination since %2"),
                {std::to_string(w.documents), since});
  }
  return said(QT_TRANSLATE_NOOP("Spool", "%1 for %2 since %3"), {std::to_string(w.documents), w.destination, since});
}

// The mark of what the user has seen of the Failed folder.
std::string seenMark() { return FailedFolder() + ".seen"; }

std::optional<std::timespec> modifiedAt(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return std::nullopt;
  return st.st_mtim;
}

bool later(const std::timespec& a, const std::timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

int DocumentsNotStored() {
  log::LogMethod method("DocumentsNotStored");
  const std::timespec seen = modifiedAt(seenMark()).value_or(std::timespec {});
  std::set<std::string> documents;
  std::error_code ec;
  for (fs::directory_iterator it(FailedFolder(), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& file = it->path();
    // Reasons, the mark, and files still being written are no documents.
    if (file.extension() == ".txt" || file.extension() == ".part" || file.filename().string().starts_with(".")) {
      continue;
    }
    if (!platform::isOwnFile(file, nullptr)) continue;
    // A file moved here from the spool keeps its old time; the reason
    // written beside it says when it came.
    std::timespec kept = modifiedAt(file).value_or(std::timespec {});
    for (const fs::path& reason : {fs::path(file).replace_extension(".txt"), fs::path(file.string() + ".txt")}) {
      if (const auto at = modifiedAt(reason); at && later(*at, kept)) kept = *at;
    }
    if (!later(kept, seen)) continue;
    documents.insert(file.extension() == ".dcm" ? documentOf(file.string()) : file.string());
  }
  log::integer("Documents", static_cast<std::int64_t>(documents.size()));
  return static_cast<int>(documents.size());
}

void DismissDocumentsNotStored() {
  log::LogMethod method("DismissDocumentsNotStored");
  std::string error;
  if (!platform::writeFileDurably(seenMark(), "", &error)) log::error("Not marked as seen: " + error);
}

std::string NotStoredLine(int documents) {
  if (documents <= 0) return "";
  return documents == 1
             ? said(QT_TRANSLATE_NOOP("Spool", "1 document could not be stored"))
             : said(QT_TRANSLATE_NOOP("Spool", "%1 documents could not be stored"), {std::to_string(documents)});
}

std::vector<std::string> OwnSpoolFiles() {
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::directory_iterator it(SpoolFolder(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".dcm") continue;
    std::string why;
    if (!platform::isOwnFile(it->path(), &why)) {
      log::warning("Ignored " + it->path().string() + ": " + why);
      continue;
    }
    files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<WaitingDocuments> DocumentsWaiting() {
  log::LogMethod method("DocumentsWaiting");
  struct Group {
    std::set<std::string> documents;
    std::time_t since = 0;
  };
  std::map<std::string, Group> groups;
  for (const auto& file : OwnSpoolFiles()) {
    const auto at = spooledAt(file);
    const std::string destination = destinationOf(file);
    // A spooler may deliver the file while we look at it.
    if (!at || (destination.empty() && !fs::exists(file))) continue;
    Group& group = groups[destination];
    if (group.documents.empty() || *at < group.since) group.since = *at;
    group.documents.insert(documentOf(file));
  }
  std::vector<WaitingDocuments> waiting;
  for (const auto& [destination, group] : groups) {
    waiting.push_back({destination, static_cast<int>(group.documents.size()), group.since});
  }
  std::stable_sort(waiting.begin(), waiting.end(),
                   [](const WaitingDocuments& a, const WaitingDocuments& b) { return a.since < b.since; });
  return waiting;
}

std::string WaitingDocumentsLine(const std::vector<WaitingDocuments>& waiting, std::time_t now) {
  if (waiting.empty()) return "";
  if (waiting.size() == 1) return forDestination(waiting[0], now);
  int total = 0;
  std::string parts;
  for (const auto& w : waiting) {
    total += w.documents;
    parts = parts.empty() ? partForDestination(w, now)
                          : said(QT_TRANSLATE_NOOP("Spool", "%1, %2"),
                                 {parts, partForDestination(w, now)});
  }
  return said(QT_TRANSLATE_NOOP("Spool", "%1 documents wait: %2"), {std::to_string(total), parts});
}

std::string WaitingDocumentsLine() {
  log::LogMethod method("WaitingDocumentsLine");
  const std::string line = WaitingDocumentsLine(DocumentsWaiting(), std::time(nullptr));
  log::text("Line", line);
  return line;
}

SpoolerStart StartSpoolerForWaitingFiles(std::string* error) {
  log::LogMethod method("StartSpoolerForWaitingFiles");
  // Looking costs nothing and creates no folder for a user who never spooled.
  const auto files = OwnSpoolFiles();
  log::integer("Spool files", static_cast<std::int64_t>(files.size()));
  if (files.empty()) return SpoolerStart::NothingWaits;
  std::string why;
  switch (GetSpoolerState(&why)) {
    case SpoolerState::Runs:
      log::message("Spooler runs");
      return SpoolerStart::AlreadyRuns;
    case SpoolerState::Broken:
      log::error("No spooler can run: " + why);
      if (error) *error = why;
      return SpoolerStart::CannotRun;
    case SpoolerState::Idle:
      break;
  }
  if (!StartSpoolerAsUser(SpoolerFileName(), &why)) {
    if (error) *error = why;
    return SpoolerStart::CannotRun;
  }
  return SpoolerStart::Started;
}

}  // namespace qh::support

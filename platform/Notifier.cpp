/*
 * Keeps one process-wide Notifier, installed under a mutex and created as a ConsoleNotifier on
 * first use. ConsoleNotifier writes messages to stderr and answers every question with kTimedOut.
 * RecordingNotifier logs every call as an Entry and answers from a queue of scripted answers.
 */
#include "Notifier.h"

#include <cstdio>
#include <mutex>

namespace qh::platform {

namespace {

std::mutex installMutex;
std::shared_ptr<Notifier> installed;

const char* kindName(Notifier::Kind kind) {
  switch (kind) {
    case Notifier::Kind::Information: return "Information";
    case Notifier::Kind::Warning: return "Warning";
    case Notifier::Kind::Error: return "Error";
  }
  // Reached only for a value outside the enum. The caption comparison then never matches.
  return "";
}

}  // namespace

void Notifier::showSendPageError(const std::vector<std::string>& reportLines, const std::string& label, bool safe) {
  std::string text;
  for (const auto& line : reportLines) text += line + "\n";
  // Each report line is followed by a newline, and the label comes last. With `safe`, both the
  // kind and the caption become "Information".
  show(safe ? Kind::Information : Kind::Error, safe ? "Information" : "Error", text + label);
}

int ConsoleNotifier::askYesNo(const std::string& caption, const std::string& text, int, int) {
  std::fprintf(stderr, "%s: %s (no answer without a screen)\n", caption.c_str(), text.c_str());
  return kTimedOut;
}

void ConsoleNotifier::show(Kind kind, const std::string& caption, const std::string& rawText) {
  // A terminal has no buttons: a line asking to press one is left out.
  std::string text;
  // npos is clamped to the text's size, so the last line without '\n' is still taken. For example,
  // "Saved\n\rPress Ok" keeps "Saved\n" and drops "\rPress Ok".
  for (std::size_t start = 0; start < rawText.size();) {
    const std::size_t end = std::min(rawText.find('\n', start), rawText.size());
    const std::string line = rawText.substr(start, end - start);
    // The message boxes' texts end their lines with "\n\r".
    const std::size_t first = line.find_first_not_of('\r');
    if (first == std::string::npos || line.compare(first, 8, "Press Ok") != 0) {
      text += line + (end < rawText.size() ? "\n" : "");
    }
    start = end + 1;
  }
  // The error report's caption is "Error" itself: said once.
  if (caption == kindName(kind)) std::fprintf(stderr, "%s: %s\n", kindName(kind), text.c_str());
  else std::fprintf(stderr, "%s: %s: %s\n", kindName(kind), caption.c_str(), text.c_str());
}

int RecordingNotifier::askYesNo(const std::string& caption, const std::string& text, int timeoutMs,
                                int defaultAnswer) {
  entries_.push_back({true, Kind::Information, caption, text, timeoutMs, defaultAnswer});
  // With the script used up, a question gets kTimedOut, as the console does.
  if (answers_.empty()) return kTimedOut;
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void RecordingNotifier::show(Kind kind, const std::string& caption, const std::string& text) {
  entries_.push_back({false, kind, caption, text, 0});
  // The entry is passed by reference into entries_. The reference is invalid after the next push,
  // so the callback must copy it if it keeps it.
  if (onShow) onShow(entries_.back());
}

// The reference lives only as long as the installed object. setNotifier can destroy it, while
// installedNotifier hands out a shared owner.
Notifier& notifier() {
  std::lock_guard lock(installMutex);
  if (!installed) installed = std::make_shared<ConsoleNotifier>();
  return *installed;
}

std::shared_ptr<Notifier> installedNotifier() {
  std::lock_guard lock(installMutex);
  if (!installed) installed = std::make_shared<ConsoleNotifier>();
  return installed;
}

void setNotifier(std::shared_ptr<Notifier> notifier) {
  std::lock_guard lock(installMutex);
  installed = std::move(notifier);
}

}  // namespace qh::platform

#pragma once
// Every message box of the programs goes through a notifier, so that code
// which asks the user something never blocks a test or a run without a screen.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qh::platform {

class Notifier {
 public:
  // Results of askYesNo, the values the system's message boxes give.
  static constexpr int kYes = 6;
  static constexpr int kNo = 7;
  static constexpr int kTimedOut = 32000;

  enum class Kind { Information, Warning, Error };

  virtual ~Notifier() = default;

  // A question with Yes and No; a timeout of 0 waits for ever. `defaultAnswer`
  // (kYes or kNo) is what Enter gives: kNo where Yes destroys something.
  virtual int askYesNo(const std::string& caption, const std::string& text, int timeoutMs,
                       int defaultAnswer = kYes) = 0;
  virtual void show(Kind kind, const std::string& caption, const std::string& text) = 0;
  // The report of a document that may not have been stored: the report's
  // lines and the line under them. Shown as an error unless overridden.
  // `safe`: every object is stored or waits in the spool; the line says so
  // plainly instead of in the error colour, so that nobody prints again.
  virtual void showSendPageError(const std::vector<std::string>& reportLines, const std::string& label,
                                 bool safe = false);
};

// For command-line tools: messages go to stderr, questions get no answer.
class ConsoleNotifier final : public Notifier {
 public:
  int askYesNo(const std::string& caption, const std::string& text, int timeoutMs,
               int defaultAnswer = kYes) override;
  void show(Kind kind, const std::string& caption, const std::string& text) override;
};

// For tests: answers questions from a script and keeps everything shown.
class RecordingNotifier final : public Notifier {
 public:
  struct Entry {
    bool question = false;
    Kind kind = Kind::Information;
    std::string caption;
    std::string text;
    int timeoutMs = 0;
    int defaultAnswer = kYes;  // of a question
  };

  void queueAnswer(int answer) { answers_.push_back(answer); }
  const std::vector<Entry>& entries() const { return entries_; }

  int askYesNo(const std::string& caption, const std::string& text, int timeoutMs,
               int defaultAnswer = kYes) override;
  void show(Kind kind, const std::string& caption, const std::string& text) override;
  void clear() { entries_.clear(); }
  // Called as each message is shown, while whoever showed it waits.
  std::function<void(const Entry&)> onShow;

 private:
  std::deque<int> answers_;
  std::vector<Entry> entries_;
};

// The process's notifier; a console notifier until one is installed.
Notifier& notifier();
void setNotifier(std::shared_ptr<Notifier> notifier);
// The notifier installed now, to put back after standing in for it.
std::shared_ptr<Notifier> installedNotifier();

}  // namespace qh::platform

#pragma once
// The notifier of the main program: message boxes on the screen, and the
// send error report in its own dialog.

#include "platform/qt/QtNotifier.h"

namespace qh::forms {

class GuiNotifier final : public platform::Notifier {
 public:
  int askYesNo(const std::string& caption, const std::string& text, int timeoutMs,
               int defaultAnswer = kYes) override {
    return boxes_.askYesNo(caption, text, timeoutMs, defaultAnswer);
  }
  void show(Kind kind, const std::string& caption, const std::string& text) override {
    boxes_.show(kind, caption, text);
  }
  void showSendPageError(const std::vector<std::string>& reportLines, const std::string& label,
                         bool safe = false) override;

 private:
  platform::QtNotifier boxes_;
};

}  // namespace qh::forms

#pragma once
// Message boxes on the screen: application-modal, on top of every window, and
// closed by a timer when the question has a timeout.

#include "../Notifier.h"

namespace qh::platform {

class QtNotifier final : public Notifier {
 public:
  int askYesNo(const std::string& caption, const std::string& text, int timeoutMs,
               int defaultAnswer = kYes) override;
  void show(Kind kind, const std::string& caption, const std::string& text) override;
};

}  // namespace qh::platform

#include "GuiNotifier.h"

#include "SendPageErrorForm.h"

namespace qh::forms {

void GuiNotifier::showSendPageError(const std::vector<std::string>& reportLines, const std::string& label) {
  TSendPageError dialog;
  dialog.setReport(reportLines, label);
  dialog.exec();
}

}  // namespace qh::forms

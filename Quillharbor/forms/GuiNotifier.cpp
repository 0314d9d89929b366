/*
 * Shows the send error report in a modal dialog, which blocks until the user closes it.
 */
#include "GuiNotifier.h"

#include "SendPageErrorForm.h"

namespace qh::forms {

void GuiNotifier::showSendPageError(const std::vector<std::string>& reportLines, const std::string& label,
                                    bool safe) {
  TSendPageError dialog;
  dialog.setReport(reportLines, label, safe);
  dialog.exec();
}

}  // namespace qh::forms

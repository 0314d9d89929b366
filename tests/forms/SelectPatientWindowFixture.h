#pragma once
// What the tests of the selection window share: a user's folders of their
// own, a recording notifier, the window opened on a print file, and its
// controls found by name.

#include <filesystem>
#include <memory>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "forms/SelectPatientForm.h"
#include "platform/Notifier.h"
#include "query/OrvanePatientSelectorListView.h"
#include "support/AppFolders.h"

namespace qh::test {

class SelectPatientWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setNotifier(notifier);
    support::ClearDataFolderCache();  // each test has folders of its own
  }
  void TearDown() override { platform::setNotifier(std::make_shared<platform::ConsoleNotifier>()); }

  // The window on the print file, shown as start-up shows it.
  std::unique_ptr<forms::TSelectPatient> openWindow() {
    auto form = std::make_unique<forms::TSelectPatient>();
    form->findChild<QLineEdit*>("Edit1")->setText(QString::fromStdString(pdf.string()));
    form->show();
    return form;
  }

  // Presses "Search" and waits (at most 20 s) for that search to end.
  static bool searchAndWait(forms::TSelectPatient& form) {
    int finished = 0;
    auto connection = QObject::connect(&form.listView(), &TOrvanePatientSelectorListView::queryFinished,
                                       [&](const QString&, bool current) { finished += current; });
    c<QPushButton>(form, "SBSearch")->click();
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
      if (finished > 0) loop.quit();
    });
    tick.start(10);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    QCoreApplication::processEvents();
    return finished > 0;
  }

  template <typename T>
  static T* c(forms::TSelectPatient& form, const char* name) {
    auto* w = form.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  TempDir dir;
  ScopedEnv local {"XDG_DATA_HOME", (dir / "local").string()};
  ScopedEnv common {"QUILLHARBOR_COMMON_DATA", (dir / "common").string()};
  ScopedEnv client {"CLIENTNAME", std::nullopt};
  std::filesystem::path settingsFile = dir / "local/Quillharbor/Config/Quillharbor.ini";
  std::filesystem::path pdf = dir / "doc.pdf";
  std::shared_ptr<platform::RecordingNotifier> notifier = std::make_shared<platform::RecordingNotifier>();
};

}  // namespace qh::test

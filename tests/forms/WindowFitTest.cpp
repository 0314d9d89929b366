// Every window as a user on a Linux desktop sees it: with the platform's
// own font, at 100 % and 150 % scale, no caption, button, check box, column
// title or combo item is cut off and each window fits a 1366 x 768 screen;
// every field is named by its caption, for the keyboard and the screen reader.
//
// Qt reads QT_SCALE_FACTOR only when the application starts, so the fit is
// measured by this same program started again with "--fit-report" once per
// scale factor; it prints one line per window walked and per text that does
// not fit.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QWindow>
#include <QThread>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStyleOptionFrame>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QtMath>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include "common/PdfFixtures.h"
#include "common/RunProgram.h"
#include "common/TestSupport.h"
#include "forms/AboutDialog.h"
#include "forms/CheckDatePicker.h"
#include "forms/DicomOptionsForm.h"
#include "forms/SelectPatientForm.h"
#include "forms/SendPageErrorForm.h"
#include "forms/TlsSettingsForm.h"
#include "forms/Translations.h"
#include "platform/Notifier.h"
#include "support/AppFolders.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;

// A 1366 x 768 screen less what a desktop keeps for itself: a panel and the
// window manager's title bar (about 32 px each on the common desktops).
constexpr int kScreenWidth = 1366;
constexpr int kUsableHeight = 768 - 2 * 32;

// ---------------------------------------------------------------------------
// The walk: what a user would see cut off.

struct Walk {
  std::string window;
  int texts = 0;
  std::vector<std::string> misfits;

  void misfit(const QWidget* widget, const QString& text, const std::string& what) {
    misfits.push_back(window + " | " + widget->objectName().toStdString() + " \"" + text.toStdString() + "\": " + what);
  }
  void need(const QWidget* widget, const QString& text, const char* dimension, int needed, int has) {
    ++texts;
    if (needed > has) {
      misfit(widget, text, std::string(dimension) + " needs " + std::to_string(needed) + " px, has " +
                               std::to_string(has));
    }
  }
};

QString withoutMnemonics(QString text) {
  text.replace("&&", QString(QChar(1)));
  text.remove('&');
  text.replace(QChar(1), "&");
  return text;
}

// A widget shows all of its contents only when no ancestor clips it.
void checkUnclipped(Walk& walk, QWidget* widget, const QString& text) {
  QRect inWindow(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
  for (QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
    // Pages that scroll (a window too large for its screen) show the rest by scrolling.
    if (up->parentWidget() != nullptr && up->parentWidget()->objectName() == "PagesScroll") break;
    const QRect shown(up->mapTo(widget->window(), QPoint(0, 0)), up->size());
    if (!shown.contains(inWindow)) {
      walk.misfit(widget, text, "reaches outside " + up->objectName().toStdString());
      return;
    }
  }
}

void checkLabel(Walk& walk, QLabel* label) {
  const QString text = label->text();
  if (text.isEmpty()) return;  // a picture, or a value not given yet
  const QFontMetrics metrics(label->font());
  const int margin = label->margin();
  const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
  const bool rich = label->textFormat() == Qt::RichText ||
                    (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
  QSize needed;
  if (rich) {
    QTextDocument document;
    document.setDefaultFont(label->font());
    document.setDocumentMargin(0);
    document.setHtml(text);
    if (label->wordWrap()) document.setTextWidth(room.width());
    needed = QSize(qCeil(document.idealWidth()), qCeil(document.size().height()));
  } else if (label->wordWrap()) {
    needed = metrics.boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, text).size();
    // Each piece between two places where a line may break must fit: in
    // English the words, in Japanese single characters and their punctuation.
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    for (qsizetype from = 0, to = breaks.toNextBoundary(); to >= 0; from = to, to = breaks.toNextBoundary()) {
      const QString piece = text.mid(from, to - from).trimmed();
      needed.setWidth(std::max(needed.width(), metrics.horizontalAdvance(piece)));
    }
  } else {
    const QString shown = label->buddy() ? withoutMnemonics(text) : text;
    needed = metrics.size(0, shown);
  }
  walk.need(label, text, "width", needed.width(), room.width());
  walk.need(label, text, "height", needed.height(), room.height());
  checkUnclipped(walk, label, text);
}

void checkButton(Walk& walk, QAbstractButton* button) {
  const QString text = withoutMnemonics(button->text());
  if (text.isEmpty()) return;
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  option.icon = button->icon();
  option.iconSize = button->iconSize();
  QStyle::SubElement contents = QStyle::SE_PushButtonContents;
  if (qobject_cast<QCheckBox*>(button)) contents = QStyle::SE_CheckBoxContents;
  if (qobject_cast<QRadioButton*>(button)) contents = QStyle::SE_RadioButtonContents;
  if (!qobject_cast<QPushButton*>(button) && contents == QStyle::SE_PushButtonContents) {
    walk.need(button, text, "width", button->sizeHint().width(), button->width());
    return;
  }
  const QRect room = button->style()->subElementRect(contents, &option, button);
  const QFontMetrics metrics(button->font());
  int needed = metrics.horizontalAdvance(text);
  if (!option.icon.isNull()) needed += option.iconSize.width() + 4;
  walk.need(button, text, "width", needed, room.width());
  walk.need(button, text, "height", metrics.height(), room.height());
  checkUnclipped(walk, button, text);
}

void checkHeader(Walk& walk, QHeaderView* header) {
  if (header->model() == nullptr) return;
  const QFontMetrics metrics(header->font());
  const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  const int extent = header->orientation() == Qt::Horizontal ? header->viewport()->width()
                                                             : header->viewport()->height();
  for (int section = 0; section < header->count(); ++section) {
    if (header->isSectionHidden(section)) continue;
    const QString text = header->model()->headerData(section, header->orientation()).toString();
    if (text.isEmpty()) continue;
    int needed = metrics.horizontalAdvance(text) + 2 * margin;
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section) {
      needed += header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + margin;
    }
    walk.need(header, text, "column width", needed, header->sectionSize(section));
    // A title that starts scrolled out of view is as unreadable as a cut one.
    const int end = header->sectionViewportPosition(section) + header->sectionSize(section);
    walk.need(header, text, "room for the column", end, extent);
  }
}

// A closed drop-down list shows one item; each may become the one shown.
void checkCombo(Walk& walk, QComboBox* combo) {
  if (combo->isEditable()) return;  // typed text scrolls like an edit's
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.editable = false;
  option.frame = combo->hasFrame();
  const QRect room =
      combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
  const QFontMetrics metrics(combo->font());
  for (int i = 0; i < combo->count(); ++i) {
    walk.need(combo, combo->itemText(i), "width", metrics.horizontalAdvance(combo->itemText(i)), room.width());
  }
}

// A value the program puts into a field (an AE title, a port, a found
// patient's data) shows whole; only what a user types on may scroll.
void checkLineEdit(Walk& walk, QLineEdit* edit) {
  const QString text = edit->text();
  QWidget* owner = edit->parentWidget();
  if (text.isEmpty() || qobject_cast<QComboBox*>(owner) || qobject_cast<QAbstractSpinBox*>(owner)) return;
  ++walk.texts;
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.rect = edit->rect();
  option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
  room = room.marginsRemoved(edit->textMargins());
  // The edit keeps two pixels free on each side of its text.
  walk.need(edit, text, "width", QFontMetrics(edit->font()).horizontalAdvance(text) + 4, room.width());
}

// A report opens at its first line: that names the destination.
void checkReport(Walk& walk, QPlainTextEdit* memo) {
  ++walk.texts;
  if (memo->verticalScrollBar()->value() != memo->verticalScrollBar()->minimum()) {
    walk.misfit(memo, memo->document()->firstBlock().text(), "first line scrolled out of view");
  }
}

void walkWindow(Walk& walk, QWidget* window) {
  QApplication::processEvents();
  // On a real display the window manager's frame comes a moment after the
  // window is mapped: where the window really is, in the screen's pixels.
  if (QGuiApplication::platformName() == "xcb") {
    for (int i = 0; i < 100; ++i) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      const QWindow* handle = window->windowHandle();
      if (handle != nullptr && !handle->frameMargins().isNull()) break;
      QThread::msleep(20);
    }
    // Then where the window settles once framed (a window placing itself by its frame does so now).
    for (int i = 0; i < 15; ++i) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(20);
    }
    const QRect frame = window->frameGeometry();
    const qreal ratio = window->devicePixelRatioF();
    std::cout << "ONSCREEN " << walk.window << " | " << qRound(frame.x() * ratio) << " " << qRound(frame.y() * ratio)
              << " " << qRound(frame.width() * ratio) << " " << qRound(frame.height() * ratio) << std::endl;
  }
  const QSize size = window->frameGeometry().size();
  std::cout << "WINDOW " << walk.window << " | " << size.width() << " x " << size.height() << std::endl;
  if (size.width() > kScreenWidth || size.height() > kUsableHeight) {
    walk.misfits.push_back(walk.window + " | window " + std::to_string(size.width()) + " x " +
                           std::to_string(size.height()) + " does not fit " + std::to_string(kScreenWidth) + " x " +
                           std::to_string(kUsableHeight));
  }
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(window)) continue;
    if (auto* label = qobject_cast<QLabel*>(widget)) checkLabel(walk, label);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget)) checkButton(walk, button);
    else if (auto* header = qobject_cast<QHeaderView*>(widget)) checkHeader(walk, header);
    else if (auto* combo = qobject_cast<QComboBox*>(widget)) checkCombo(walk, combo);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) checkReport(walk, memo);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget)) checkLineEdit(walk, edit);
  }
  std::cout << "WALKED " << walk.window << " | " << walk.texts << std::endl;
  for (const auto& line : walk.misfits) std::cout << "MISFIT " << line << std::endl;
}

// ---------------------------------------------------------------------------
// The windows, set up by the environment the test gives the child: options
// that show every optional control, four destinations.

void writeOptions(const fs::path& file) {
  std::string text = "[DicomOptions]\r\nStringGrid1_RowCount=5\r\n";
  const std::vector<std::vector<std::string>> rows {{"Worklist", "127.0.0.1", "104", "WORKLIST", "0"},
                                                    {"Archive", "127.0.0.1", "105", "ARCHIVE", "2"},
                                                    {"Storage ward 3", "pacs.example.org", "11112", "STORE", "3"},
                                                    {"Storage ward 4", "pacs.example.org", "11113", "STORE", "3"}};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < 5; ++c) {
      text += "Cell_" + std::to_string(r + 1) + "_" + std::to_string(c) + "=" + rows[r][c] + "\r\n";
    }
  }
  for (const char* box : {"DOCBSaveQueries", "DOCBAddNewPatients", "DOCBImportSourceDoc"}) {
    text += std::string(box) + "_Checked=TRUE\r\n";
  }
  text += "\r\n[DicomOptions\\LBDefaultStudyDescription_Items]\r\nCount=2\r\nItem[0]=Thorax\r\nItem[1]=Abdomen\r\n";
  fs::create_directories(file.parent_path());
  writeFile(file, text);
}

template <typename T>
T* child(QWidget& window, const char* name) {
  auto* widget = window.findChild<T*>(name);
  if (widget == nullptr) throw std::runtime_error(std::string("no control ") + name);
  return widget;
}

std::unique_ptr<forms::TSelectPatient> selectionWindow(const char* queryDestination, const char* page) {
  auto form = std::make_unique<forms::TSelectPatient>();
  child<QLineEdit>(*form, "Edit1")->setText(QString::fromLocal8Bit(std::getenv("QH_FIT_PDF")));
  form->show();
  child<QComboBox>(*form, "CBQueryDestinations")->setEditText(queryDestination);
  form->CBQueryDestinationsChange();
  auto* pages = child<QTabWidget>(*form, "PageControl1");
  pages->setCurrentWidget(child<QWidget>(*form, page));
  return form;
}

std::unique_ptr<forms::TDicomOptions> optionsDialog(const char* page) {
  // Made without the selection window, the dialog keeps "Options Locked"
  // shown: its tallest state.
  auto dialog = std::make_unique<forms::TDicomOptions>(support::OptionsSettingsFileName());
  dialog->show();
  // An AE title as long as one may be.
  child<QLineEdit>(*dialog, "LECallingAET")->setText("QUILLHARBORPRINT");
  child<QTabWidget>(*dialog, "PageControl1")->setCurrentWidget(child<QWidget>(*dialog, page));
  return dialog;
}

std::unique_ptr<forms::TSendPageError> sendErrorReport() {
  std::vector<std::string> lines {"While sending the document to the destination:", "", "Hostname: pacs.example.org",
                                  "Port: 11112", "AET: STORE", "", "The following error occurred:", ""};
  for (int i = 1; i <= 30; ++i) {
    lines.push_back("DIMSE Failed to receive message: association aborted by the peer, part " + std::to_string(i));
  }
  auto dialog = std::make_unique<forms::TSendPageError>();
  dialog->setReport(lines, "The document might not have been stored or only partially!");
  dialog->show();
  return dialog;
}

struct WindowCase {
  const char* name;
  std::function<std::unique_ptr<QWidget>()> open;
};

const std::vector<WindowCase>& windowCases() {
  static const std::vector<WindowCase> cases {
      {"selection window, worklist layout", [] { return selectionWindow("Worklist", "TabSheet1"); }},
      {"selection window, search layout", [] { return selectionWindow("Archive", "TabSheet1"); }},
      {"selection window, Add Patient page", [] { return selectionWindow("Archive", "TabSheet2"); }},
      {"options dialog, Dicom Options page", [] { return optionsDialog("TabDicomOptions"); }},
      {"options dialog, General options page", [] { return optionsDialog("TabGeneralOptions"); }},
      {"options dialog, Matching page", [] { return optionsDialog("TabMatching"); }},
      {"send error report, long report", [] { return sendErrorReport(); }},
      {"TLS of a destination", [] {
         toolkit::TTlsParameters tls;
         tls.Enabled = true;
         tls.CAFile = "/etc/quillharbor/hospital-ca.pem";
         auto dialog = std::make_unique<forms::TTlsSettings>("Main archive", tls, nullptr);
         dialog->show();
         return dialog;
       }},
      {"About box", [] {
         auto box = std::make_unique<forms::TAboutBox>();
         // Owned here, not released on closing.
         box->setAttribute(Qt::WA_DeleteOnClose, false);
         box->show();
         return box;
       }},
  };
  return cases;
}

int fitReport() {
  platform::setNotifier(std::make_shared<platform::RecordingNotifier>());
  std::cout << "FONT " << QApplication::font().toString().toStdString() << std::endl;
  for (const auto& windowCase : windowCases()) {
    Walk walk;
    walk.window = windowCase.name;
    auto window = windowCase.open();
    walkWindow(walk, window.get());
  }
  return 0;
}

// ---------------------------------------------------------------------------

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    writeOptions(dir / "local/Quillharbor/Config/Quillharbor.ini");
    writePdf(pdf.string(), {{}, {}});
    platform::setNotifier(notifier);
  }
  void TearDown() override { platform::setNotifier(std::make_shared<platform::ConsoleNotifier>()); }

  TempDir dir;
  ScopedEnv local {"XDG_DATA_HOME", (dir / "local").string()};
  ScopedEnv common {"QUILLHARBOR_COMMON_DATA", (dir / "common").string()};
  ScopedEnv client {"CLIENTNAME", std::nullopt};
  fs::path pdf = dir / "doc.pdf";
  ScopedEnv pdfName {"QH_FIT_PDF", pdf.string()};
  std::shared_ptr<platform::RecordingNotifier> notifier = std::make_shared<platform::RecordingNotifier>();
};

TEST_F(Windows, EveryTextAndEveryWindowFitsAtScale100To150) {
  // The platform's font at both scales, and the larger 11 pt font of many
  // desktops at 100 %.
  const struct {
    const char* scale;
    const char* fontPoints;
  } setups[] = {{"1", ""}, {"1.25", ""}, {"1.5", ""}, {"1", "11"}};
  for (const auto& setup : setups) {
    SCOPED_TRACE(std::string("QT_SCALE_FACTOR=") + setup.scale + " font " + setup.fontPoints);
    ScopedEnv factor {"QT_SCALE_FACTOR", setup.scale};
    ScopedEnv font {"QH_FIT_FONT_POINTS", std::string(setup.fontPoints)};
    const auto result = runProgram(fs::read_symlink("/proc/self/exe").string(), {"--fit-report"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::map<std::string, int> walked;
    std::string misfits;
    for (const auto& line : lines(result.out)) {
      if (line.rfind("WALKED ", 0) == 0) {
        const auto bar = line.rfind(" | ");
        walked[line.substr(7, bar - 7)] = std::stoi(line.substr(bar + 3));
      }
      if (line.rfind("MISFIT ", 0) == 0) misfits += line.substr(7) + "\n";
    }
    // Every window was walked and had texts to measure: no vacuous pass.
    for (const auto& windowCase : windowCases()) EXPECT_GT(walked[windowCase.name], 3) << windowCase.name;
    EXPECT_EQ(misfits, "") << result.out;
  }
}

// German texts are about a third longer and Japanese needs its own font:
// in each language, at 100 % and 150 %, every text and every window fits.
TEST_F(Windows, EveryTextAndEveryWindowFitsInGermanAndJapanese) {
  for (const char* language : {"de", "ja"}) {
    for (const char* scale : {"1", "1.5"}) {
      SCOPED_TRACE(std::string(language) + " QT_SCALE_FACTOR=" + scale);
      ScopedEnv factor {"QT_SCALE_FACTOR", scale};
      ScopedEnv chosen {"QH_FIT_LANGUAGE", language};
      const auto result = runProgram(fs::read_symlink("/proc/self/exe").string(), {"--fit-report"});
      ASSERT_EQ(result.status, 0) << result.err;
      std::string misfits;
      int walked = 0;
      for (const auto& line : lines(result.out)) {
        if (line.rfind("WALKED ", 0) == 0) ++walked;
        if (line.rfind("MISFIT ", 0) == 0) misfits += line.substr(7) + "\n";
      }
      EXPECT_GT(walked, 3);
      EXPECT_EQ(misfits, "") << result.out;
    }
  }
}

// The field a caption names is the first field after it in reading order:
// to its right on the same row or below it, whichever is nearer.
QWidget* fieldAfter(QLabel* label, const std::vector<QWidget*>& fields) {
  const QWidget* window = label->window();
  const QRect at(label->mapTo(window, QPoint(0, 0)), label->size());
  QWidget* best = nullptr;
  long bestDistance = 0;
  for (QWidget* field : fields) {
    const QRect f(field->mapTo(window, QPoint(0, 0)), field->size());
    const bool sameRow = f.top() < at.bottom() && f.bottom() > at.top() && f.left() >= at.right();
    const bool below = f.top() >= at.bottom() && f.left() < at.right() && f.right() > at.left();
    if (!sameRow && !below) continue;
    const long distance = sameRow ? f.left() - at.right() : f.top() - at.bottom() + std::abs(f.left() - at.left());
    if (best == nullptr || distance < bestDistance) {
      best = field;
      bestDistance = distance;
    }
  }
  return best;
}

// On a real X server of 1366 x 768 with a window manager, at 100 % and
// 150 %, in English, German and Japanese: every window, its frame included,
// lies on the screen, so that its title bar and the buttons that end it can
// be reached, and no text is wider than its widget.
TEST_F(Windows, EveryWindowLiesOnARealScreenAt100To150) {
  if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/openbox")) GTEST_SKIP() << "needs Xvfb and openbox";
  const auto end = [](pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 250 && ::waitpid(pid, nullptr, WNOHANG) != pid; ++i) QThread::msleep(20);
  };
  pid_t server = -1;
  pid_t manager = -1;
  // Ended also when an assertion leaves the test early.
  const std::shared_ptr<void> stop(nullptr, [&](void*) {
    end(manager);
    end(server);
  });
  // The server picks a display no other holds and writes its number.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  server = startProgram({"/usr/bin/Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1366x768x24",
                         "-nolisten", "tcp"});
  ::close(pipeFds[1]);
  ASSERT_GT(server, 0);
  std::string number;
  pollfd ready {pipeFds[0], POLLIN, 0};
  for (int i = 0; i < 100 && number.find('\n') == std::string::npos && ::poll(&ready, 1, 100) >= 0; ++i) {
    char buffer[16];
    if ((ready.revents & (POLLIN | POLLHUP)) == 0) continue;
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb gave no display";
  const std::string display = ":" + number.substr(0, number.find('\n'));
  // The manager has taken the screen once it names itself on the root
  // window; a window shown before that is placed without a frame. A manager
  // that ended first is started again, and what it said is shown.
  const std::string managerLog = (fs::temp_directory_path() / ("qh-openbox-" + std::to_string(::getpid()))).string();
  const auto startManager = [&] {
    ScopedEnv x {"DISPLAY", display};
    return startProgram({"/bin/sh", "-c", "exec /usr/bin/openbox > '" + managerLog + "' 2>&1"});
  };
  manager = startManager();
  bool managed = false;
  for (int i = 0, starts = 1; i < 500 && !managed; ++i) {
    ScopedEnv x {"DISPLAY", display};
    managed = runProgram("/usr/bin/xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") !=
              std::string::npos;
    if (managed) break;
    if (::waitpid(manager, nullptr, WNOHANG) == manager && starts < 3) {
      manager = startManager();
      ++starts;
    }
    QThread::msleep(20);
  }
  std::string said;
  if (std::ifstream in(managerLog); in) said.assign(std::istreambuf_iterator<char>(in), {});
  fs::remove(managerLog);
  ASSERT_TRUE(managed) << "openbox did not take the screen " << display << ": " << said;
  // English at each scale; German, the longest, and Japanese, with its own
  // font, at both ends.
  const struct {
    const char* language;
    const char* scale;
  } setups[] = {{"", "1"}, {"", "1.25"}, {"", "1.5"}, {"de", "1"}, {"de", "1.5"}, {"ja", "1"}, {"ja", "1.5"}};
  for (const auto& [language, scale] : setups) {
    SCOPED_TRACE(std::string(language) + " QT_SCALE_FACTOR=" + scale);
    ScopedEnv factor {"QT_SCALE_FACTOR", scale};
    ScopedEnv chosen {"QH_FIT_LANGUAGE", std::string(language)};
    ScopedEnv x {"DISPLAY", display};
    ScopedEnv platform {"QT_QPA_PLATFORM", "xcb"};
    ScopedEnv real {"QH_FIT_ON_DISPLAY", "1"};
    const auto result = runProgram(fs::read_symlink("/proc/self/exe").string(), {"--fit-report"});
    ASSERT_EQ(result.status, 0) << result.err;
    int windows = 0;
    std::string misfits;
    for (const auto& line : lines(result.out)) {
      if (line.rfind("MISFIT ", 0) == 0) misfits += line.substr(7) + "\n";
      if (line.rfind("ONSCREEN ", 0) != 0) continue;
      ++windows;
      const auto bar = line.rfind(" | ");
      int x = 0, y = 0, width = 0, height = 0;
      ASSERT_EQ(std::sscanf(line.c_str() + bar + 3, "%d %d %d %d", &x, &y, &width, &height), 4) << line;
      // Qt reports the frame in its own units: at a fractional scale the
      // inside and the frame's margins are rounded apart, so a frame at the
      // screen's edge may read one pixel beyond it.
      const int slack = std::string(scale) == "1.25" ? 1 : 0;
      EXPECT_TRUE(x >= -slack && y >= -slack && x + width <= 1366 + slack && y + height <= 768 + slack)
          << line.substr(9, bar - 9) << ": frame " << width << " x " << height << " at " << x << "," << y;
    }
    EXPECT_EQ(windows, static_cast<int>(windowCases().size())) << result.out;
    // Read from the widgets as the real screen's fonts lay them out.
    EXPECT_EQ(misfits, "") << result.out;
  }
}

// Each field the user can reach is named by its caption label (its buddy),
// the label is the one in front of or above the field, and no two fields
// share a group's title as their only name (a screen reader would announce
// them all by it).
TEST_F(Windows, EveryFieldIsNamedByTheCaptionInFrontOfIt) {
  struct Page {
    const char* window;
    std::function<std::unique_ptr<QWidget>()> open;
  };
  const std::vector<Page> pages {
      {"selection window, worklist layout", [] { return selectionWindow("Worklist", "TabSheet1"); }},
      {"selection window, Add Patient page", [] { return selectionWindow("Archive", "TabSheet2"); }},
      {"options dialog, Dicom Options page", [] { return optionsDialog("TabDicomOptions"); }},
      {"options dialog, General options page", [] { return optionsDialog("TabGeneralOptions"); }},
      {"options dialog, Matching page", [] { return optionsDialog("TabMatching"); }},
  };
  for (const auto& page : pages) {
    SCOPED_TRACE(page.window);
    auto window = page.open();
    QApplication::processEvents();
    std::vector<QWidget*> fields;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
      if (!widget->isVisibleTo(window.get())) continue;
      const bool field = qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
                         qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<forms::TCheckDatePicker*>(widget);
      // The edit inside a combo or spin box and the parts of a date picker
      // are named with the field they belong to.
      const QWidget* up = widget->parentWidget();
      const bool part = qobject_cast<const QComboBox*>(up) || qobject_cast<const QAbstractSpinBox*>(up) ||
                        qobject_cast<const forms::TCheckDatePicker*>(up);
      if (field && !part) fields.push_back(widget);
    }
    ASSERT_FALSE(fields.empty());
    std::map<QWidget*, QLabel*> captionOf;
    for (QLabel* label : window->findChildren<QLabel*>()) {
      QWidget* buddy = label->buddy();
      if (buddy == nullptr || !label->isVisibleTo(window.get())) continue;
      EXPECT_FALSE(label->text().isEmpty()) << buddy->objectName().toStdString();
      EXPECT_EQ(captionOf.count(buddy), 0u) << "two captions for " << buddy->objectName().toStdString();
      captionOf[buddy] = label;
      QWidget* next = fieldAfter(label, fields);
      EXPECT_EQ(next, buddy) << "\"" << label->text().toStdString() << "\" names "
                             << buddy->objectName().toStdString() << " but stands before "
                             << (next ? next->objectName().toStdString() : std::string("no field"));
    }
    std::map<QGroupBox*, std::vector<std::string>> namedByGroupOnly;
    for (QWidget* field : fields) {
      if (captionOf.count(field) || !field->accessibleName().isEmpty()) continue;
      QWidget* up = field->parentWidget();
      while (up != nullptr && !qobject_cast<QGroupBox*>(up)) up = up->parentWidget();
      auto* group = qobject_cast<QGroupBox*>(up);
      // One field alone in its group is rightly named by the group's title
      // ("Default Study Descriptions" for its editor); elsewhere it has no name.
      if (group == nullptr) ADD_FAILURE() << field->objectName().toStdString() << " has no name";
      else namedByGroupOnly[group].push_back(field->objectName().toStdString());
    }
    for (const auto& [group, names] : namedByGroupOnly) {
      std::string all;
      for (const auto& name : names) all += name + " ";
      EXPECT_EQ(names.size(), 1u) << "announced as \"" << group->title().toStdString() << "\": " << all;
    }
  }
}

}  // namespace
}  // namespace qh::test

int main(int argc, char** argv) {
  const bool report = argc > 1 && std::string(argv[1]) == "--fit-report";
  // The report runs on a real display when the test asks for it; otherwise
  // offscreen, on a screen of 1366 x 768 as the windows must fit.
  std::string screenConfig;
  if (std::getenv("QH_FIT_ON_DISPLAY") == nullptr) {
    char name[] = "/tmp/qh-fit-screen-XXXXXX";
    const int fd = ::mkstemp(name);
    const std::string json =
        R"({"screens":[{"name":"fit","x":0,"y":0,"width":1366,"height":768,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
    if (fd >= 0 && ::write(fd, json.data(), json.size()) == static_cast<ssize_t>(json.size())) screenConfig = name;
    if (fd >= 0) ::close(fd);
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screenConfig).c_str(), 1);
  }
  QApplication app(argc, argv);
  if (const char* points = std::getenv("QH_FIT_FONT_POINTS"); points && *points) {
    QFont font = QApplication::font();
    font.setPointSize(std::atoi(points));
    QApplication::setFont(font);
  }
  if (const char* language = std::getenv("QH_FIT_LANGUAGE"); language && *language) {
    qh::forms::InstallTranslations(std::string(language) == "ja"   ? qh::forms::Language::Japanese
                                   : std::string(language) == "de" ? qh::forms::Language::German
                                                                   : qh::forms::Language::English);
  }
  int result = 0;
  if (report) {
    result = qh::test::fitReport();
  } else {
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  if (!screenConfig.empty()) ::unlink(screenConfig.c_str());
  return result;
}

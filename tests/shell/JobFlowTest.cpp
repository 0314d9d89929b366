// One print job from start to end, with the real converter: the question, the
// conversion, the form, the clean-up of the print files and the exit code.

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "common/RunProgram.h"
#include "common/TestSupport.h"
#include "platform/Notifier.h"
#include "shell/JobFlow.h"
#include "support/ExitCode.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;
using platform::Notifier;
using platform::RecordingNotifier;

constexpr const char* kPostScriptJob =
    "%!PS\n/Helvetica findfont 24 scalefont setfont\n72 720 moveto (Quillharbor test page) show\nshowpage\n";

// What the test's selection form saw while it was open.
struct FormVisit {
  bool opened = false;
  std::string pdfFileName;
  std::string pdfStart;  // the first bytes of the document
};

// A selection form stand-in: reads the document named in Edit1, sets the exit
// code as the real form does, and closes, which ends the job.
shell::SelectionFormFactory visitingForm(FormVisit& visit, int exitCode) {
  return [&visit, exitCode] {
    auto form = std::make_unique<QWidget>();
    auto* edit = new QLineEdit(form.get());
    edit->setObjectName("Edit1");
    edit->hide();
    support::SetExitCode(1);
    QWidget* raw = form.get();
    QTimer::singleShot(0, raw, [raw, edit, &visit, exitCode] {
      visit.opened = true;
      visit.pdfFileName = edit->text().toStdString();
      visit.pdfStart = readFile(visit.pdfFileName).substr(0, 5);
      support::SetExitCode(exitCode);
      raw->close();
    });
    return form;
  };
}

class JobFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    support::SetExitCode(0);
    writeFile(xps, kPostScriptJob);
  }

  void setCombineFiles(const std::string& value) {
    writeFile(dir / "local/Quillharbor/Config/Quillharbor.ini",
              "[DicomOptions]\r\nDOCBCombineFiles_Checked=" + value + "\r\n\r\n");
  }

  std::vector<fs::path> leftInTemp() const {
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(dir / "tmp")) {
      if (e.path().filename().string().starts_with("Quillharbor")) left.push_back(e.path());
    }
    return left;
  }

  std::string logText() const { return readFile(dir / "local/Quillharbor/Quillharbor.log"); }

  TempDir dir;
  ScopedEnv xdg {"XDG_DATA_HOME", (dir / "local").string()};
  ScopedEnv common {"QUILLHARBOR_COMMON_DATA", (dir / "common").string()};
  ScopedEnv tmp {"TMPDIR", (fs::create_directories(dir / "tmp"), (dir / "tmp").string())};
  fs::path xps = dir / "local/Quillharbor/QuillharborPort.xps";
};

TEST_F(JobFlow, QuestionOnlyWhenCombiningIsOnAndOneArgument) {
  const struct {
    std::optional<std::string> combine;  // nothing: no settings file
    QStringList arguments;
    std::optional<int> answer;  // nothing: the question must not be asked
    bool formOpens;
  } cases[] = {
      {std::nullopt, {}, std::nullopt, true},
      {"TRUE", {"job"}, Notifier::kYes, true},
      {"TRUE", {"job"}, Notifier::kNo, false},
      {"TRUE", {"job"}, Notifier::kTimedOut, false},
      {"true", {"job"}, std::nullopt, true},
      {"TRUE", {}, std::nullopt, true},
      {"TRUE", {"job", "more"}, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.combine.value_or("(no file)") + " args=" + std::to_string(c.arguments.size()));
    SetUp();
    if (c.combine) setCombineFiles(*c.combine);
    RecordingNotifier notifier;
    if (c.answer) notifier.queueAnswer(*c.answer);
    FormVisit visit;

    const int code = shell::RunPrintJob(c.arguments, notifier, visitingForm(visit, 1));

    EXPECT_EQ(code, 1);
    if (c.answer) {
      ASSERT_EQ(notifier.entries().size(), 1u);
      EXPECT_TRUE(notifier.entries()[0].question);
      EXPECT_EQ(notifier.entries()[0].caption, "Select printingmode");
      EXPECT_EQ(notifier.entries()[0].text, "Continue to select patient ?");
      EXPECT_EQ(notifier.entries()[0].timeoutMs, 5000);
    } else {
      EXPECT_TRUE(notifier.entries().empty());
    }
    EXPECT_EQ(visit.opened, c.formOpens);
    if (c.formOpens) {
      EXPECT_EQ(visit.pdfStart, "%PDF-");
      EXPECT_EQ(fs::path(visit.pdfFileName).filename(), "Quillharbor.pdf");
      EXPECT_EQ(fs::path(visit.pdfFileName).parent_path().parent_path(), dir / "tmp");
    }
    // Declined or not, the converter ran to its end first.
    EXPECT_NE(logText().find("Commandline"), std::string::npos);
    EXPECT_FALSE(fs::exists(xps));
    EXPECT_TRUE(leftInTemp().empty()) << leftInTemp().front();
    fs::remove_all(dir / "common/Quillharbor");
  }
}

TEST_F(JobFlow, DontPrintEndsWithZeroAndDeletesThePdf) {
  RecordingNotifier notifier;
  FormVisit visit;
  EXPECT_EQ(shell::RunPrintJob({}, notifier, visitingForm(visit, 0)), 0);
  EXPECT_TRUE(visit.opened);
  EXPECT_TRUE(leftInTemp().empty());
  const auto log = logText();
  EXPECT_NE(log.find("ExitCode = 0"), std::string::npos);
  EXPECT_NE(log.find("Exit Quillharbor.exe"), std::string::npos);
}

TEST_F(JobFlow, ConverterThatCannotStartIsReportedAndPrintFileStillDeleted) {
  TempDir emptyBin;
  ScopedEnv path("PATH", emptyBin.str());
  RecordingNotifier notifier;
  FormVisit visit;

  EXPECT_EQ(shell::RunPrintJob({}, notifier, visitingForm(visit, 1)), 1);

  EXPECT_FALSE(visit.opened);
  EXPECT_FALSE(fs::exists(xps));
  EXPECT_TRUE(leftInTemp().empty());
  ASSERT_EQ(notifier.entries().size(), 1u);
  const auto& report = notifier.entries()[0];
  EXPECT_EQ(report.kind, Notifier::Kind::Error);
  EXPECT_NE(report.text.find("gs -sDEVICE=pdfwrite -dNOPAUSE -dNOCACHE -dBATCH -sOutputFile="), std::string::npos)
      << report.text;
  EXPECT_NE(report.text.find("No such file or directory"), std::string::npos) << report.text;
}

// The only copy of a job nobody could read is kept, never deleted: in the
// user's Failed folder, for the user's eyes only, with the reason beside it.
TEST_F(JobFlow, UnreadablePrintFileIsKeptWithItsReasonAndStillOpensTheForm) {
  writeFile(xps, "this is not a document");
  RecordingNotifier notifier;
  FormVisit visit;
  EXPECT_EQ(shell::RunPrintJob({}, notifier, visitingForm(visit, 1)), 1);
  EXPECT_TRUE(visit.opened);  // "Don't print" must still end the job
  EXPECT_FALSE(fs::exists(xps));
  EXPECT_TRUE(leftInTemp().empty());

  const fs::path failed = dir / "local/Quillharbor/Failed";
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(failed)) kept.push_back(e.path());
  std::sort(kept.begin(), kept.end());
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(readFile(kept[0]), "this is not a document");
  EXPECT_EQ(kept[1], fs::path(kept[0].string() + ".txt"));
  const std::string reason = readFile(kept[1]);
  EXPECT_NE(reason.find("could not be read"), std::string::npos) << reason;
  EXPECT_NE(reason.find("Converter output"), std::string::npos) << reason;
  EXPECT_EQ(fs::status(kept[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(failed).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

  // A second unreadable job gets a name of its own.
  writeFile(xps, "another broken job");
  EXPECT_EQ(shell::RunPrintJob({}, notifier, visitingForm(visit, 1)), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(failed), fs::directory_iterator()), 4);
}

TEST_F(JobFlow, XpsPrintFileIsConvertedByTheXpsConverter) {
  fs::copy_file(fs::path(QH_FIXTURES_DIR) / "one-page.xps", xps, fs::copy_options::overwrite_existing);
  RecordingNotifier notifier;
  FormVisit visit;
  EXPECT_EQ(shell::RunPrintJob({}, notifier, visitingForm(visit, 1)), 1);
  EXPECT_EQ(visit.pdfStart, "%PDF-");
  EXPECT_NE(logText().find("xpstopdf"), std::string::npos);
  EXPECT_FALSE(fs::exists(xps));
  EXPECT_TRUE(leftInTemp().empty());
}

TEST(ConverterCommand, ChosenByContentAndOutputNameKeptLiteral) {
  TempDir dir;
  writeFile(dir / "ps.xps", "%!PS\n");
  writeFile(dir / "zip.xps", std::string("PK\x03\x04rest", 8));
  const auto ps = shell::ConverterCommandFor((dir / "ps.xps").string(), "/tmp/50%/Quillharbor.pdf");
  EXPECT_EQ(ps.program, "gs");
  EXPECT_EQ(ps.arguments, (QStringList {"-sDEVICE=pdfwrite", "-dNOPAUSE", "-dNOCACHE", "-dBATCH",
                                        "-sOutputFile=/tmp/50%%/Quillharbor.pdf",
                                        QString::fromStdString((dir / "ps.xps").string())}));
  const auto xps = shell::ConverterCommandFor((dir / "zip.xps").string(), "/tmp/x/Quillharbor.pdf");
  EXPECT_EQ(xps.program, "xpstopdf");
  EXPECT_EQ(xps.arguments,
            (QStringList {QString::fromStdString((dir / "zip.xps").string()), "/tmp/x/Quillharbor.pdf"}));
}

// The program itself, as a user meets it: nobody answers the question, it
// times out after five seconds, and the job ends with nothing left behind.
TEST_F(JobFlow, ProgramEndsWhenTheQuestionTimesOut) {
  setCombineFiles("TRUE");
  ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
  const auto r = runProgram(QH_QUILLHARBOR_EXE, {"job"}, std::chrono::seconds(60));
  ASSERT_NE(r.status, -2) << "Quillharbor did not end";
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(xps));
  EXPECT_TRUE(leftInTemp().empty());
  EXPECT_NE(logText().find("ExitCode = 1"), std::string::npos);
}

// The desktop session ends while the window is open: the document is kept
// in the Failed folder with the reason, for the user's eyes only, and the
// program ends as if the window had closed, leaving nothing in the
// temporary folder. On a real X server (Xvfb, 1366 x 768) the window opens
// centred, with the size it ends up with, not the one it was designed with.
TEST_F(JobFlow, SessionEndKeepsTheDocumentAndTheWindowOpensCentred) {
  using namespace std::chrono_literals;
  auto waitFor = [](auto done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool result = done();
    while (!result && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
      result = done();
    }
    return result;
  };
  // Ends `pid` with `signal`; its wait status, or nothing when it did not end in time.
  auto end = [&](pid_t pid, int signal) -> std::optional<int> {
    ::kill(pid, signal);
    int status = 0;
    bool reaped = false;
    if (waitFor([&] { return reaped = reaped || ::waitpid(pid, &status, WNOHANG) == pid; }, 30s)) return status;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return std::nullopt;
  };

  const bool haveXvfb = fs::exists("/usr/bin/Xvfb");
  for (const std::string platform : {"offscreen", "xcb"}) {
    SCOPED_TRACE(platform);
    if (platform == "xcb" && !haveXvfb) continue;
    SetUp();
    fs::remove_all(dir / "local/Quillharbor/Failed");
    fs::remove(dir / "local/Quillharbor/Quillharbor.log");
    pid_t server = -1;
    const std::string display = ":" + std::to_string(100 + ::getpid() % 400);
    if (platform == "xcb") {
      server = startProgram({"/usr/bin/Xvfb", display, "-screen", "0", "1366x768x24", "-nolisten", "tcp"});
      ASSERT_GT(server, 0);
      const std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
      ASSERT_TRUE(waitFor([&] { return fs::exists(socket); }, 10s));
    }
    ScopedEnv qpa("QT_QPA_PLATFORM", platform);
    ScopedEnv x("DISPLAY", display);
    const pid_t pid = startProgram({QH_QUILLHARBOR_EXE});
    ASSERT_GT(pid, 0);
    const bool shown = waitFor([&] { return logText().find("Window shown and PDF loaded") != std::string::npos; }, 60s);
    const auto status = end(pid, SIGTERM);
    if (server > 0) end(server, SIGTERM);
    ASSERT_TRUE(shown) << logText();
    ASSERT_TRUE(status.has_value()) << "Quillharbor did not end after SIGTERM";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 1);  // nothing was stored

    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(dir / "local/Quillharbor/Failed")) kept.push_back(e.path());
    std::sort(kept.begin(), kept.end());
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(kept[0].filename().string().starts_with("Quillharbor-")) << kept[0];
    EXPECT_EQ(kept[0].extension(), ".pdf");
    EXPECT_EQ(readFile(kept[0]).substr(0, 5), "%PDF-");
    EXPECT_EQ(kept[1], fs::path(kept[0].string() + ".txt"));
    EXPECT_NE(readFile(kept[1]).find("SIGTERM"), std::string::npos) << readFile(kept[1]);
    for (const auto& file : kept) {
      EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
          << file;
    }
    EXPECT_FALSE(fs::exists(xps));
    EXPECT_TRUE(leftInTemp().empty()) << leftInTemp().front();
    EXPECT_NE(logText().find("ExitCode = 1"), std::string::npos);

    if (platform == "xcb") {
      const std::string log = logText();
      const std::string line = log.substr(log.find("Window shown and PDF loaded"));
      int x = 0, y = 0, width = 0, height = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "Window shown and PDF loaded = \"%*d pages, at %d,%d size %dx%d", &x, &y,
                            &width, &height),
                4)
          << line;
      ASSERT_LE(width, 1366);
      EXPECT_LE(std::abs(x + width / 2 - 683), 1) << line;
      if (height <= 768) EXPECT_LE(std::abs(y + height / 2 - 384), 1) << line;
    }
  }
}

}  // namespace
}  // namespace qh::test

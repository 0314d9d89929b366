// Every object of a document ends stored, spooled, or in the Failed folder
// with its reason, whatever the archive or the disk does; and the spooler
// neither loops for ever nor trusts what it did not write.

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "SendingFixture.h"
#include "support/DocumentSending.h"

namespace qh::test {
namespace {

using support::DocumentTally;
using support::TDocumentSender;

// Changing a file's owner to another uid with chown needs an effective uid of 0; the test that
// plants another user's files is skipped otherwise.
bool isRoot() { return ::geteuid() == 0; }
// Used as both owner and group when planting files, so they belong to a uid other than the running
// root's.
constexpr uid_t kOtherUser = 65534;  // nobody

// Adds two things to the Sending fixture: sending several pages as one document, and emptying the
// Spool and Failed folders and the notifier. The emptying is needed because table-driven cases
// share one data folder.
class NothingLost : public Sending {
 protected:
  // Sends pages 0..n-1 of the three-page document as one document.
  std::vector<SendOutcome> sendDocument(const TSendParameters& params, int pages, DocumentTally* tally = nullptr) {
    // One sender carries every page, so the outcomes and the tally describe the whole document and
    // not one page alone.
    TDocumentSender sender(params, true);
    std::vector<SendOutcome> outcomes;
    for (int i = 0; i < pages; ++i) {
      // page(i) builds a fresh secondary capture data set, and i must stay below 3, the fixture
      // PDF's page count.
      outcomes.push_back(sender.Send(page(i), support::kSecondaryCaptureImageStorage));
    }
    sender.Finish();
    // The tally is copied only after Finish, so the test sees its state at the document's end.
    if (tally) *tally = sender.tally();
    return outcomes;
  }

  void forgetFolders() {
    // Without this, a case would count files and notifications left by the case before it.
    fs::remove_all(data / "Spool");
    fs::remove_all(data / "Failed");
    notifier->clear();
  }

  static std::string reasonsIn(const fs::path& folder) {
    std::string all;
    // Joins every .txt reason file, so a phrase can be searched without knowing which object's
    // file holds it. A missing folder adds nothing, because filesIn then returns no files.
    for (const auto& f : filesIn(folder, ".txt")) all += readFile(f);
    return all;
  }
};

// Each case starts a test archive in the given mode, or none, and sends two pages. The expected
// outcome then fixes which folder holds both objects, how many reports and warnings appear, and
// where the reason must be found.
TEST_F(NothingLost, EachArchiveAnswerEndsStoredSpooledOrKept) {
  const struct {
    const char* name;
    const char* mode;  // nullptr: nobody listens
    SendOutcome outcome;
    const char* reason;  // in the report and, for kept objects, beside them
  } cases[] = {
      {"nobody listens", nullptr, SendOutcome::Spooled, "refused"},
      {"connection dropped", "drop", SendOutcome::Spooled, ""},
      {"out of resources", "status:A700", SendOutcome::Spooled, "0xA700"},
      {"no storage context", "refuse", SendOutcome::Kept, "does not accept"},
      {"failure status", "status:C000", SendOutcome::Kept, "0xC000"},
      {"association rejected", "reject", SendOutcome::Kept, "rejected"},
      {"echo rejected too", "rejectall", SendOutcome::Kept, "Called AE Title Not Recognized"},
      {"warning 0001", "status:0001", SendOutcome::Stored, ""},
      {"warning 0107", "status:0107", SendOutcome::Stored, ""},
      {"warning 0116", "status:0116", SendOutcome::Stored, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forgetFolders();
    // A fresh port for each case, so an archive started for an earlier case cannot answer this
    // one.
    const int port = freeLoopbackPort();
    std::unique_ptr<PeerProcess> archive;
    if (c.mode) archive = startTestScp(c.mode, port);
    DocumentTally tally;
    // Two pages, so the check covers every object of the document, not only the first.
    const auto outcomes = sendDocument(destination(port), 2, &tally);
    EXPECT_EQ(outcomes, std::vector<SendOutcome>(2, c.outcome));
    EXPECT_EQ(tally.lost, 0);
    EXPECT_FALSE(tally.documentKept);
    // A stored document shows no report, while spooled and kept ones show exactly one. For
    // example, "warning 0107" expects 0 reports, and "no storage context" expects 1 containing
    // "does not accept".
    const std::size_t expectedReports = c.outcome == SendOutcome::Stored ? 0 : 1;
    ASSERT_EQ(reports().size(), expectedReports);
    if (expectedReports) EXPECT_NE(reports()[0].find(c.reason), std::string::npos) << reports()[0];
    // The "PACS unavailable." warning appears only when spooling, and once for the document
    // although two objects went to the spool.
    EXPECT_EQ(warnings(), c.outcome == SendOutcome::Spooled ? 1 : 0);
    EXPECT_EQ(filesIn(data / "Spool", ".dcm").size(), c.outcome == SendOutcome::Spooled ? 2u : 0u);
    EXPECT_EQ(filesIn(data / "Failed", ".dcm").size(), c.outcome == SendOutcome::Kept ? 2u : 0u);
    if (c.outcome == SendOutcome::Kept) EXPECT_NE(reasonsIn(data / "Failed").find(c.reason), std::string::npos);
  }
}

// The silent archive gets a marker file and records one line in it per connection. Comparing line
// counts before and after sending shows that three spooled pages cost a single connection.
TEST_F(NothingLost, SilentArchiveCostsOneEchoForTheWholeDocument) {
  const int port = freeLoopbackPort();
  const auto marker = dir / "connections";
  auto archive = startTestScp("silent", port, marker.string());
  // The start-up probe is counted too, as soon as the peer gets to it.
  ASSERT_TRUE(waitFor([&] { return lines(readFile(marker)).size() == 1; }, std::chrono::seconds(10)));
  // Taken only after the first line exists, so that line stays out of the difference measured
  // below: for example, 1 line before and 2 after gives 1.
  const auto before = lines(readFile(marker)).size();
  const auto outcomes = sendDocument(destination(port), 3);
  EXPECT_EQ(outcomes, std::vector<SendOutcome>(3, SendOutcome::Spooled));
  EXPECT_EQ(lines(readFile(marker)).size() - before, 1u);
  EXPECT_EQ(warnings(), 1);
  EXPECT_EQ(reports().size(), 1u);
  EXPECT_EQ(filesIn(data / "Spool", ".dcm").size(), 3u);
}

// An archive that takes longer than the configured time-out to answer a
// store, or to let go of the association afterwards, has the object: it must
// neither be lost nor be reported as failed (a reprint would duplicate it).
class SlowArchive : public NothingLost {
 protected:
  // Runs DCMTK's storescp with options that slow it down and sends one encapsulated PDF. It then
  // requires Stored, no report, exactly one received file and an empty spool.
  void expectStored(const std::vector<std::string>& storescpOptions) {
    const int port = freeLoopbackPort();
    const auto received = dir / "received";
    fs::create_directories(received);
    auto archive = startStorescp(received.string(), port, "ARCHIVE", storescpOptions);
    TDocumentSender sender(destination(port), true);
    EXPECT_EQ(sender.Send(encapsulatedPdf(), support::kEncapsulatedPdfStorage), SendOutcome::Stored);
    EXPECT_TRUE(sender.Finish());
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(filesIn(received).size(), 1u);
    EXPECT_TRUE(filesIn(data / "Spool").empty());
  }
};

// storescp sleeps 7 seconds during the store, which is longer than the 5-second TimeOut that
// destination() sets.
TEST_F(SlowArchive, AnswerSlowerThanTheTimeOut) { expectStored({"--sleep-during", "7"}); }

TEST_F(SlowArchive, ReleaseSlowerThanTheTimeOut) {
  // With --exec-sync, storescp waits for "sleep 12" after each reception before going on, so
  // letting go of the association takes longer than the 5-second time-out.
  expectStored({"--exec-on-reception", "sleep 12", "--exec-sync"});
}

// A regular file named Spool, and in the second case one named Failed, stands where a folder is
// needed. Neither folder can then be used, and the fallback decides the outcome.
TEST_F(NothingLost, WhatTheSpoolCannotTakeIsKeptElsewhere) {
  const struct {
    const char* name;
    bool failedBlocked;
  } cases[] = {{"spool folder blocked", false}, {"spool and Failed folders blocked", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forgetFolders();
    support::ClearDataFolderCache();
    fs::create_directories(data);
    writeFile(data / "Spool", "a file where the folder should be");
    if (c.failedBlocked) writeFile(data / "Failed", "a file where the folder should be");
    DocumentTally tally;
    // Nothing listens on the fresh port, so every page would go to the spool if the Spool folder
    // could take it.
    const auto outcomes = sendDocument(destination(freeLoopbackPort()), 2, &tally);
    ASSERT_EQ(reports().size(), 1u);
    const std::string report = reports()[0];
    EXPECT_NE(report.find("The spool folder could not take the document: "), std::string::npos) << report;
    // No "PACS unavailable." warning is shown, since nothing reached the spool.
    EXPECT_EQ(warnings(), 0);
    // If Failed is usable, both objects are Kept there with "could not be spooled", and the PDF
    // itself is not kept. If Failed is blocked too, the outcomes are Failed and the whole PDF is
    // reported kept at its own path.
    if (!c.failedBlocked) {
      EXPECT_EQ(outcomes, std::vector<SendOutcome>(2, SendOutcome::Kept));
      EXPECT_EQ(filesIn(data / "Failed", ".dcm").size(), 2u);
      EXPECT_NE(reasonsIn(data / "Failed").find("could not be spooled"), std::string::npos);
      EXPECT_FALSE(support::DocumentFileKept(pdf));
    } else {
      EXPECT_EQ(outcomes, std::vector<SendOutcome>(2, SendOutcome::Failed));
      EXPECT_TRUE(tally.documentKept);
      EXPECT_EQ(tally.documentLocation, pdf);
      EXPECT_TRUE(support::DocumentFileKept(pdf));
      EXPECT_NE(report.find("kept whole as " + pdf), std::string::npos) << report;
    }
    // These blocking files are removed here so that none is left behind after the last case.
    fs::remove_all(data / "Spool");
    fs::remove_all(data / "Failed");
  }
}

TEST_F(NothingLost, SpooledFileIsSafeAndPrivateBeforeTheUserIsTold) {
  std::size_t spooledWhenTold = 0;
  // The hook runs as the recording notifier shows an entry. Counting spool files at that moment
  // proves the file was written before the user read the warning.
  notifier->onShow = [&](const platform::RecordingNotifier::Entry& e) {
    if (e.text.starts_with("PACS unavailable.")) spooledWhenTold = filesIn(data / "Spool", ".dcm").size();
  };
  ASSERT_EQ(sendDocument(destination(freeLoopbackPort()), 1), std::vector<SendOutcome> {SendOutcome::Spooled});
  EXPECT_EQ(spooledWhenTold, 1u);
  // Said plainly, not as an error: printing it again would store it twice.
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_TRUE(reports()[0].ends_with("The document is safe: it waits in the spool and is sent when the archive answers."))
      << reports()[0];
  EXPECT_EQ(reports()[0].find("might not have been stored"), std::string::npos);
  for (const fs::path& folder : {data, data / "Spool"}) {
    // Folders must be 0700 and spooled files 0600; masking with perms::all leaves special bits out
    // of the comparison.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
  }
  for (const auto& file : filesIn(data / "Spool")) {
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << file;
    // A .part name marks an unfinished write, and none may remain by the time the user is told.
    EXPECT_NE(file.extension(), ".part");
  }
}

// Builds a spool file for the port, its destination then changed by `edit`.
class SpoolerDelivery : public NothingLost {
 protected:
  // Spools one encapsulated PDF for destination(port) through ProcessOfflineMode and returns the
  // spool file's path. The optional change alters the data set before spooling, and the optional
  // edit rewrites the text of the .dest file that DestinationFileFor finds beside it.
  fs::path spoolFor(int port, const std::function<void(std::string&)>& edit = {},
                    const std::function<void(TDcmDataSet&)>& change = {}) {
    auto ds = encapsulatedPdf();
    if (change) change(*ds);
    const auto result = support::ProcessOfflineMode(*ds, destination(port), false);
    EXPECT_EQ(result.where, support::SpoolResult::Where::Spool);
    if (edit) {
      std::string text = readFile(support::DestinationFileFor(result.file));
      edit(text);
      writeFile(support::DestinationFileFor(result.file), text);
    }
    return result.file;
  }
  static void replace(std::string& text, const std::string& from, const std::string& to) {
    // Replaces the first occurrence only. The text must contain from, because find returning npos
    // makes std::string::replace throw out_of_range.
    text.replace(text.find(from), from.size(), to);
  }
};

// Every case is spooled before one single delivery round. Delivered and waiting files must then be
// absent from Failed, while every other file must be in Failed with its reason and without its
// .dest.
TEST_F(SpoolerDelivery, UnusableFilesGoToFailedAndOnlyWhatMaySucceedLaterWaits) {
  const int storing = freeLoopbackPort();
  const auto received = dir / "received";
  fs::create_directories(received);
  auto archive = startStorescp(received.string(), storing);
  const int busy = freeLoopbackPort();
  auto busyArchive = startTestScp("status:A700", busy);
  const int warning = freeLoopbackPort();
  auto warningArchive = startTestScp("status:0107", warning);
  const int rejecting = freeLoopbackPort();
  auto rejectingArchive = startTestScp("reject", rejecting);

  const struct {
    const char* name;
    fs::path file;
    const char* ends;  // "delivered", "waiting", or the reason kept beside it in Failed
  } cases[] = {
      {"bad port", spoolFor(storing, [&](auto& t) { replace(t, "Port=" + std::to_string(storing), "Port=abc"); }),
       "port \"abc\""},
      {"bad time-out", spoolFor(storing, [](auto& t) { replace(t, "TimeOut=5", "TimeOut=5s"); }), "time-out \"5s\""},
      {"empty host", spoolFor(storing, [](auto& t) { replace(t, "Host=127.0.0.1", "Host="); }), "host"},
      {"no SOP class", spoolFor(storing, {}, [](TDcmDataSet& ds) { ds.Remove({0x0008, 0x0016}); }), "SOP class"},
      {"rejected", spoolFor(rejecting), "rejected"},
      {"CR LF line ends",
       spoolFor(storing, [](auto& t) {
         std::string crlf;
         for (char ch : t) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
         t = crlf;
       }),
       "delivered"},
      {"warning status", spoolFor(warning), "delivered"},
      {"out of resources", spoolFor(busy), "waiting"},
  };
  // The round returns 1, which matches the single "waiting" case, the out-of-resources archive
  // that may accept later.
  EXPECT_EQ(support::DeliverSpoolFilesOnce(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ends = c.ends;
    // The reason file takes the spool file's name with .txt in the Failed folder: Spool/<uid>.dcm
    // gives Failed/<uid>.txt.
    const auto failed = (data / "Failed" / c.file.filename()).replace_extension(".txt");
    // Only a waiting file is still in the spool; delivered and failed files have left it.
    EXPECT_EQ(fs::exists(c.file), ends == "waiting");
    if (ends == "delivered" || ends == "waiting") {
      EXPECT_FALSE(fs::exists(failed));
    } else {
      EXPECT_NE(readFile(failed).find(c.ends), std::string::npos) << readFile(failed);
      EXPECT_TRUE(fs::exists(fs::path(failed).replace_extension(".dcm")));
      EXPECT_FALSE(fs::exists(support::DestinationFileFor(c.file.string())));
    }
  }
  EXPECT_EQ(filesIn(received).size(), 1u);  // the CR LF file; the warning archive keeps nothing
}

// c.dest has no .dcm beside it. After the backdating, the old .part and this .dest must go, while
// the .part written just now stays.
TEST_F(SpoolerDelivery, LeftoversOfUnfinishedWritesAreRemovedOnceStale) {
  fs::create_directories(data / "Spool");
  const auto oldPart = data / "Spool/a.dcm.123456.part";
  const auto newPart = data / "Spool/b.dcm.123456.part";
  const auto oldDest = data / "Spool/c.dest";
  for (const auto& f : {oldPart, newPart, oldDest}) writeFile(f, "x");
  // Sets both the access and the modification time to one hour before now.
  const utimbuf hourAgo {::time(nullptr) - 3600, ::time(nullptr) - 3600};
  ::utime(oldPart.c_str(), &hourAgo);
  ::utime(oldDest.c_str(), &hourAgo);
  // 0, because no .dcm file waits in the spool.
  EXPECT_EQ(support::DeliverSpoolFilesOnce(), 0);
  EXPECT_FALSE(fs::exists(oldPart));
  EXPECT_FALSE(fs::exists(oldDest));
  EXPECT_TRUE(fs::exists(newPart));  // a write may still be under way
}

// Runs the spooler program with help or bad arguments. --help exits 0, each usage error exits 2,
// and the expected words are searched in stdout and stderr together.
TEST_F(SpoolerDelivery, KestrelrunCommandLine) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"--help"}, 0, "usage: Kestrelrun"},
      {{"--bogus"}, 2, "unknown argument --bogus"},
      {{"--retry-ms"}, 2, "needs a value"},
      {{"--retry-ms", "soon"}, 2, "milliseconds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const auto r = runProgram(QH_KESTRELRUN, c.args, std::chrono::seconds(30));
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
  }
  EXPECT_FALSE(fs::exists(data / "Spool"));  // no delivery round ran
}

// What a hostile local user may have put into the user's folders (here put
// there by root for them): nothing of it is trusted, and the user hears of it.
TEST_F(SpoolerDelivery, FilesOfAnotherUserAreNotTrusted) {
  // Handing files to another uid with chown needs root.
  if (!isRoot()) GTEST_SKIP() << "needs root to plant another user's files";
  const int victimsPort = freeLoopbackPort();
  const int attackersPort = freeLoopbackPort();
  const auto attackers = dir / "attacker";
  fs::create_directories(attackers);
  // A second storescp stands for the other user's archive; its folder must stay empty.
  auto attackerArchive = startStorescp(attackers.string(), attackersPort);

  // A destination rewritten by someone else: the document goes to Failed, never to the attacker.
  const auto rewritten = spoolFor(victimsPort);
  const auto dest = support::DestinationFileFor(rewritten.string());
  fs::remove(dest);
  // The new destination points at the second port and is otherwise ordinary, so only its owner
  // marks it as foreign.
  writeFile(dest, "Host=127.0.0.1\nPort=" + std::to_string(attackersPort) +
                      "\nCalledAET=ARCHIVE\nCallingAET=QUILLTEST\nTimeOut=5\n");
  ASSERT_EQ(::chown(dest.c_str(), kOtherUser, kOtherUser), 0);
  // A spool file of someone else: neither delivered nor touched.
  const auto foreign = spoolFor(attackersPort);
  // Here the spool file's owner changes and its .dest keeps its owner; the file must stay in the
  // spool, neither sent nor moved.
  ASSERT_EQ(::chown(foreign.c_str(), kOtherUser, kOtherUser), 0);

  // 0 while the foreign file is still present, so a file owned by another user is not counted as
  // waiting.
  EXPECT_EQ(support::DeliverSpoolFilesOnce(), 0);
  EXPECT_TRUE(filesIn(attackers).empty());
  const auto reason = readFile((data / "Failed" / rewritten.filename()).replace_extension(".txt"));
  EXPECT_NE(reason.find("belongs to another user"), std::string::npos) << reason;
  EXPECT_TRUE(fs::exists(foreign));

  // A lock squatted by someone else: no spooler can run, and that is said, not hidden.
  fs::remove(support::SpoolerLockFile());
  // An empty lock file owned by another uid, which the spooler must report instead of using.
  writeFile(support::SpoolerLockFile(), "");
  ASSERT_EQ(::chown(support::SpoolerLockFile().c_str(), kOtherUser, kOtherUser), 0);
  std::string why;
  EXPECT_EQ(support::GetSpoolerState(&why), support::SpoolerState::Broken);
  EXPECT_NE(why.find("another user"), std::string::npos) << why;
  // The spooler exits with 1 and gives the reason both on stderr and in Kestrelrun.log in the data
  // folder.
  const auto r = runProgram(QH_KESTRELRUN, {"--retry-ms", "100"}, std::chrono::seconds(30));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("lock cannot be used"), std::string::npos) << r.err;
  EXPECT_NE(readFile(data / "Kestrelrun.log").find("lock cannot be used"), std::string::npos);
  notifier->clear();
  // No archive listens on this port, so the page is spooled, and the report must add that no
  // spooler can send it.
  sendDocument(destination(victimsPort), 1);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_NE(reports()[0].find("no spooler can send it"), std::string::npos) << reports()[0];
}

}  // namespace
}  // namespace qh::test

// Storing in real archives on the loopback: DCMTK's storescp, and a small
// archive that refuses, fails, aborts or hangs up. Nothing may be lost.

#include "SendingFixture.h"
#include "platform/Log.h"
#include "support/DocumentSending.h"

namespace qh::test {
namespace {

// Sends one encapsulated PDF and three pages to storescp, then loads every received file. Their
// SOP Instance UIDs (0008,0018) must equal the set sent, and the PDF's content must equal the
// original file.
TEST_F(Sending, StoredObjectsArriveAsBuilt) {
  const int port = freeLoopbackPort();
  const auto received = dir / "received";
  fs::create_directories(received);
  auto archive = startStorescp(received.string(), port);

  // An echo to the running storescp must succeed before anything is stored.
  EXPECT_TRUE(support::IsOnLine(std::string("127.0.0.1"), std::to_string(port), "ARCHIVE", "QUILLTEST"));
  std::set<std::string> sent;
  auto epdf = encapsulatedPdf();
  const std::string pdfUid = support::GetStringElement(*epdf, 0x0008, 0x0018);
  sent.insert(pdfUid);
  SendOutcome outcome = SendOutcome::Failed;
  EXPECT_TRUE(support::SendPage2Pacs(std::move(epdf), support::kEncapsulatedPdfStorage, destination(port), true,
                                     &outcome));
  EXPECT_EQ(outcome, SendOutcome::Stored);
  for (int i = 0; i < 3; ++i) {
    auto sc = page(i);
    sent.insert(support::GetStringElement(*sc, 0x0008, 0x0018));
    EXPECT_TRUE(support::SendPage2Pacs(std::move(sc), support::kSecondaryCaptureImageStorage, destination(port), true));
  }
  // Stored objects show no notification of any kind.
  EXPECT_TRUE(notifier->entries().empty());

  std::set<std::string> arrived;
  for (const auto& file : filesIn(received)) {
    std::unique_ptr<TDcmDataSet> ds;
    ASSERT_TRUE(toolkit::LoadFile(file.string(), ds).Good());
    const auto uid = support::GetStringElement(*ds, 0x0008, 0x0018);
    arrived.insert(uid);
    if (uid == pdfUid) {
      std::vector<std::uint8_t> bytes;
      // The Encapsulated Document (0042,0011) may be padded to an even length. Its length element
      // (0042,0015) gives the real size to cut it back to: for example, a 1001-byte PDF arrives as
      // 1002 bytes and is resized to 1001.
      ds->FindAndGetBytes({0x0042, 0x0011}, bytes);
      const auto original = readFile(pdf);
      bytes.resize(std::stoul(support::GetStringElement(*ds, 0x0042, 0x0015)));
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), original);
    }
  }
  EXPECT_EQ(arrived, sent);
}

TEST_F(Sending, OfflineArchiveSpoolsAndKestrelrunDeliversLater) {
  installSpooler();
  const int port = freeLoopbackPort();  // nobody listens yet
  std::set<std::string> spooled;
  for (int i = 0; i < 2; ++i) {
    auto sc = page(i);
    spooled.insert(support::GetStringElement(*sc, 0x0008, 0x0018));
    SendOutcome outcome = SendOutcome::Failed;
    EXPECT_FALSE(support::SendPage2Pacs(std::move(sc), support::kSecondaryCaptureImageStorage, destination(port),
                                        true, &outcome));
    EXPECT_EQ(outcome, SendOutcome::Spooled);
    // Waits after the first page until the spooler runs, so the second page finds it running and
    // exactly one spooler process exists.
    if (i == 0) {
      ASSERT_TRUE(waitFor([] { return support::SpoolerRuns(); }, std::chrono::seconds(10)));
    }
  }
  EXPECT_EQ(warnings(), 1);
  // Each page was sent with its own call and has its own report, while the warning appeared once.
  ASSERT_EQ(reports().size(), 2u);
  EXPECT_NE(reports()[0].find("the spooler sends it when the destination answers"), std::string::npos) << reports()[0];
  EXPECT_EQ(filesIn(data / "Spool", ".dcm").size(), 2u);
  EXPECT_EQ(filesIn(data / "Spool", ".dest").size(), 2u);
  EXPECT_EQ(processesOf(spooler).size(), 1u);

  const auto received = dir / "received";
  fs::create_directories(received);
  // Starting storescp on the same port lets the waiting spooler deliver. The spool must then empty
  // within 60 s, and the spooler must exit within 20 s after that.
  auto archive = startStorescp(received.string(), port);
  EXPECT_TRUE(waitFor([&] { return filesIn(data / "Spool").empty(); }, std::chrono::seconds(60)));
  EXPECT_TRUE(waitFor([&] { return processesOf(spooler).empty(); }, std::chrono::seconds(20)));
  std::set<std::string> arrived;
  for (const auto& file : filesIn(received)) {
    std::unique_ptr<TDcmDataSet> ds;
    ASSERT_TRUE(toolkit::LoadFile(file.string(), ds).Good());
    arrived.insert(support::GetStringElement(*ds, 0x0008, 0x0018));
  }
  EXPECT_EQ(arrived, spooled);
}

// Whether the window's store or the spooler's delivery meets the refusal,
// the object is kept in the Failed folder with the archive's own words.
TEST_F(Sending, RefusedObjectIsKeptWithItsReason) {
  const struct {
    const char* mode;
    const char* comment;
    const char* reason;
  } cases[] = {
      {"refuse", "", "does not accept Encapsulated PDF Storage (1.2.840.10008.5.1.4.1.1.104.1)"},
      {"status:C000", "", "status 0xC000"},
      {"status:A900", "Patient ID does not match", "status 0xA900: Patient ID does not match"},
      {"nosyntax", "",
       "accepts Encapsulated PDF Storage (1.2.840.10008.5.1.4.1.1.104.1) in none of the transfer syntaxes offered: "
       "Explicit VR Little Endian (1.2.840.10008.1.2.1), Explicit VR Big Endian (1.2.840.10008.1.2.2), "
       "Implicit VR Little Endian (1.2.840.10008.1.2)"},
  };
  // Each mode is met twice: first by a direct send, then by a spool file in one delivery round.
  // Both must leave the archive's reason in Failed/<uid>.txt.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    notifier->clear();
    const int port = freeLoopbackPort();
    auto archive = startTestScp(c.mode, port, "", c.comment);
    auto ds = encapsulatedPdf();
    const std::string uid = support::GetStringElement(*ds, 0x0008, 0x0018);
    // Starts at a value the send must overwrite, so Kept proves the outcome was set.
    SendOutcome outcome = SendOutcome::Stored;
    EXPECT_FALSE(support::SendPage2Pacs(std::move(ds), support::kEncapsulatedPdfStorage, destination(port), true,
                                        &outcome));
    EXPECT_EQ(outcome, SendOutcome::Kept);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_NE(reports()[0].find(c.reason), std::string::npos) << reports()[0];
    EXPECT_NE(reports()[0].find("kept in " + (data / "Failed").string()), std::string::npos) << reports()[0];
    EXPECT_TRUE(fs::exists(data / "Failed" / (uid + ".dcm")));
    EXPECT_NE(readFile(data / "Failed" / (uid + ".txt")).find(c.reason), std::string::npos);
    EXPECT_TRUE(filesIn(data / "Spool", ".dcm").empty());

    auto spooled = encapsulatedPdf();
    const std::string spooledUid = support::GetStringElement(*spooled, 0x0008, 0x0018);
    // A second object is spooled for the same refusing archive, so the spooler's path meets the
    // refusal too.
    ASSERT_EQ(support::ProcessOfflineMode(*spooled, destination(port), false).where, support::SpoolResult::Where::Spool);
    EXPECT_EQ(support::DeliverSpoolFilesOnce(), 0);  // a refusal is not tried again
    EXPECT_NE(readFile(data / "Failed" / (spooledUid + ".txt")).find(c.reason), std::string::npos);
  }
}

// Stored is stored, but what the archive warned of is said wherever the
// store is told of: the log, and the report when one is shown.
TEST_F(Sending, WarningStatusIsStoredWithTheWarning) {
  const auto logFile = dir / "log" / "Quillharbor.sil";
  // File logging must open, or the log checks at the end could not be made.
  ASSERT_TRUE(log::setUpFileLog({logFile}).opened);
  const struct {
    const char* mode;
    const char* comment;
    const char* said;
  } cases[] = {
      {"status:B000", "", "stored with warning 0xB000"},
      {"status:B007", "Elements coerced to the archive's data model",
       "stored with warning 0xB007: Elements coerced to the archive's data model"},
      {"status:0000", "", "stored"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const int port = freeLoopbackPort();
    auto archive = startTestScp(c.mode, port, "", c.comment);
    auto ds = encapsulatedPdf();
    // StoreDataSet stores without spooling or reporting, and StoredText turns its result into the
    // phrase the log and reports use.
    const auto report = support::StoreDataSet(*ds, support::kEncapsulatedPdfStorage, destination(port));
    EXPECT_EQ(report.outcome, support::StoreOutcome::Stored);
    EXPECT_EQ(support::StoredText(report), c.said);

    // A document kept whole after its first object went: the report names the warning.
    notifier->clear();
    support::TDocumentSender sender(destination(port), true);
    EXPECT_EQ(sender.Send(encapsulatedPdf(), support::kEncapsulatedPdfStorage), SendOutcome::Stored);
    // Keeping the document whole after one object was stored makes Finish return false and show a
    // report that counts that object.
    sender.KeepWholeDocument("page 2 cannot be rendered");
    EXPECT_FALSE(sender.Finish());
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_NE(reports()[0].find("1 object of the document stored.\n"), std::string::npos) << reports()[0];
    // For status 0000 the phrase is just "stored", so the warning line must be absent; for the two
    // warning statuses it must be present.
    const bool warned = std::string(c.said) != "stored";
    EXPECT_EQ(reports()[0].find("1 object " + std::string(c.said) + "\n") != std::string::npos, warned)
        << reports()[0];
  }
  // Logging is switched off before the file is read back.
  log::setUpNullLog();
  const std::string logged = readFile(logFile);
  EXPECT_NE(logged.find("The object was stored with warning 0xB000\n"), std::string::npos);
  EXPECT_NE(logged.find("The object was stored with warning 0xB007: Elements coerced to the archive's data model"),
            std::string::npos);
}

// The comment of a find's final answer reaches the query code with its status.
TEST_F(Sending, FindAnswerKeepsTheArchivesComment) {
  const char* patientRoot = "1.2.840.10008.5.1.4.1.2.1.1";
  const struct {
    const char* mode;
    const char* comment;
    std::uint16_t status;
  } cases[] = {
      {"status:A700", "Too many matches, narrow the search", 0xA700},
      {"status:0000", "", 0x0000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const int port = freeLoopbackPort();
    auto archive = startTestScp(c.mode, port, "", c.comment);
    toolkit::TAssociation association;
    ASSERT_TRUE(support::CreateAssociation("127.0.0.1", std::to_string(port), "ARCHIVE", "QUILLTEST", patientRoot, 5,
                                           association));
    const std::uint8_t context = association.ASC_findAcceptedPresentationContextID(patientRoot);
    // 0 means the archive accepted no presentation context for the class.
    ASSERT_NE(context, 0);
    TDcmDataSet identifier;
    support::PutAnsiElement(identifier, 0x0008, 0x0052, "PATIENT");
    support::PutAnsiElement(identifier, 0x0010, 0x0010, "DOE*");
    toolkit::TFindRequest request;
    request.MessageID = association.NextMessageID();
    request.AffectedSOPClassUID = patientRoot;
    toolkit::TFindResponse response;
    // Preset so the test sees it overwritten by the archive's comment, or emptied when the archive
    // sends none.
    response.ErrorComment = "left over";
    EXPECT_TRUE(association.DIMSE_FindUser(context, request, identifier, nullptr, nullptr, 5, response).Good());
    EXPECT_EQ(response.DimseStatus, c.status);
    EXPECT_EQ(response.ErrorComment, c.comment);
    association.ASC_releaseAssociation();
  }
}

TEST_F(Sending, StoreThatBreaksOffIsSpooled) {
  // An archive that hangs up and one that aborts mid-store must both leave the object in the spool
  // with its .dest naming the port used.
  for (const char* mode : {"drop", "abort"}) {
    SCOPED_TRACE(mode);
    const int port = freeLoopbackPort();
    auto archive = startTestScp(mode, port);
    auto ds = encapsulatedPdf();
    const std::string uid = support::GetStringElement(*ds, 0x0008, 0x0018);
    SendOutcome outcome = SendOutcome::Failed;
    EXPECT_FALSE(support::SendPage2Pacs(std::move(ds), support::kEncapsulatedPdfStorage, destination(port), true,
                                        &outcome));
    EXPECT_EQ(outcome, SendOutcome::Spooled);
    EXPECT_TRUE(fs::exists(data / "Spool" / (uid + ".dcm")));
    const auto recorded = support::ReadDestination((data / "Spool" / (uid + ".dcm")).string());
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->StoragePacsPort, std::to_string(port));
  }
}

TEST_F(Sending, WithoutSpoolingNothingIsWritten) {
  const int port = freeLoopbackPort();
  SendOutcome outcome = SendOutcome::Spooled;
  // false as the fourth argument turns spooling off: the failed send writes nothing and warns of
  // nothing, yet one report is still shown.
  EXPECT_FALSE(support::SendPage2Pacs(encapsulatedPdf(), support::kEncapsulatedPdfStorage, destination(port), false,
                                      &outcome));
  EXPECT_EQ(outcome, SendOutcome::Failed);
  EXPECT_EQ(warnings(), 0);
  EXPECT_EQ(reports().size(), 1u);
  EXPECT_TRUE(filesIn(data / "Spool").empty());
}

// A peer abort is left unanswered. A peer's release request during a store is answered with an
// abort, and either way nothing is stored.
TEST_F(Sending, PeerAbortIsLeftAloneAndPeerReleaseIsAborted) {
  const struct {
    const char* mode;
    unsigned code;
    bool abortSent;
  } cases[] = {{"abort", toolkit::TOFCondition::kPeerAborted, false},
               {"release", toolkit::TOFCondition::kPeerRequestedRelease, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const int port = freeLoopbackPort();
    auto archive = startTestScp(c.mode, port);
    auto ds = encapsulatedPdf();
    const auto report = support::StoreDataSet(*ds, support::kEncapsulatedPdfStorage, destination(port));
    EXPECT_EQ(report.outcome, support::StoreOutcome::NotStored);
    EXPECT_EQ(report.abortSent, c.abortSent);
  }
}

TEST_F(Sending, EchoAnswersOnlyWhereAnArchiveListens) {
  const int port = freeLoopbackPort();
  // Echo fails on a closed port and, just below, on the port "abc", whose value LastErrorText
  // names. An archive that refuses storage still answers an echo.
  EXPECT_FALSE(support::IsOnLine(QString("127.0.0.1"), QString::number(port), QString("ARCHIVE"), QString("Q")));
  EXPECT_FALSE(support::LastErrorText().empty());
  EXPECT_FALSE(support::IsOnLine(std::string("127.0.0.1"), "abc", "ARCHIVE", "Q"));
  EXPECT_NE(support::LastErrorText().find("abc"), std::string::npos);
  auto archive = startTestScp("refuse", port);
  EXPECT_TRUE(support::IsOnLine(QString("127.0.0.1"), QString::number(port), QString("ARCHIVE"), QString("Q")));
}

TEST_F(Sending, EveryAssociationHasNagleSwitchedOff) {
  // Already set before the first association: setting it later, from
  // whichever thread makes one, races every thread reading the environment.
  ASSERT_NE(std::getenv("TCP_NODELAY"), nullptr);
  EXPECT_STREQ(std::getenv("TCP_NODELAY"), "1");
  // Making an association must leave the variable as it was.
  support::IsOnLine(std::string("127.0.0.1"), std::to_string(freeLoopbackPort()), "ARCHIVE", "Q");
  EXPECT_STREQ(std::getenv("TCP_NODELAY"), "1");
}

TEST_F(Sending, HeaderFileBesideThePdf) {
  // Nothing needs to listen on port 4242: only the header file is written.
  TSendParameters p = destination(4242);
  p.DataSetParameters.PDFFile = pdf;
  p.SourceFile = "/home/user/letter.odt";
  // PrepareHeader writes pdf + ".hdr" in implicit little endian. The source file and the
  // destination go into (0033,0033)..(0033,0038), and the patient values go in beside them.
  EXPECT_TRUE(support::PrepareHeader(p));
  std::unique_ptr<TDcmDataSet> header;
  ASSERT_TRUE(toolkit::LoadFile(pdf + ".hdr", header).Good());
  EXPECT_EQ(header->GetOriginalXfer(), toolkit::kXferImplicitLittleEndian);
  EXPECT_EQ(support::GetStringElement(*header, 0x0033, 0x0033), "/home/user/letter.odt");
  EXPECT_EQ(support::GetStringElement(*header, 0x0033, 0x0034), "127.0.0.1");
  EXPECT_EQ(support::GetStringElement(*header, 0x0033, 0x0035), "4242");
  EXPECT_EQ(support::GetStringElement(*header, 0x0033, 0x0036), "ARCHIVE");
  EXPECT_EQ(support::GetStringElement(*header, 0x0033, 0x0037), "5");
  EXPECT_EQ(support::GetStringElement(*header, 0x0033, 0x0038), "QUILLTEST");
  EXPECT_EQ(support::GetStringElement(*header, 0x0010, 0x0010), "DOE^JANE");
  EXPECT_EQ(support::GetStringArrayElement(*header, 0x0008, 0x0008), "ORIGINAL\\SECONDARY\\UNCOMPRESSED");
}

TEST_F(Sending, KestrelrunKeepsWhatCannotBeDeliveredAndEndsWhenDone) {
  const int port = freeLoopbackPort();
  auto archive = startTestScp("refuse", port);
  auto refused = encapsulatedPdf();
  const std::string refusedUid = support::GetStringElement(*refused, 0x0008, 0x0018);
  ASSERT_EQ(support::ProcessOfflineMode(*refused, destination(port)).where, support::SpoolResult::Where::Spool);
  // Damaged and incomplete spool files, as a crash or a full disk leaves them.
  writeFile(data / "Spool/garbage.dcm", "not DICOM");
  ASSERT_TRUE(support::WriteDestination((data / "Spool/garbage.dcm").string(), destination(port)));
  // A copy of a real spool file with no .dest beside it.
  writeFile(data / "Spool/orphan.dcm", readFile(data / "Spool" / (refusedUid + ".dcm")));
  writeFile(data / "Spool/half.dcm.part", "half");

  // Short retries. Exit 0 once nothing is left waiting: the damaged files go to Failed with their
  // reasons, and the .part file stays untouched.
  const auto r = runProgram(QH_KESTRELRUN, {"--retry-ms", "100"}, std::chrono::seconds(60));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(filesIn(data / "Spool", ".dcm").empty());
  EXPECT_TRUE(fs::exists(data / "Spool/half.dcm.part"));  // never taken for a spool file
  EXPECT_NE(readFile(data / "Failed" / (refusedUid + ".txt")).find("does not accept"), std::string::npos);
  EXPECT_NE(readFile(data / "Failed/garbage.txt").find("cannot be read"), std::string::npos);
  EXPECT_NE(readFile(data / "Failed/orphan.txt").find("no usable destination"), std::string::npos);
  EXPECT_TRUE(fs::exists(data / "Failed" / (refusedUid + ".dcm")));
}

TEST_F(Sending, RefusedFileStaysWhileTheFailedFolderCannotTakeIt) {
  const int port = freeLoopbackPort();
  auto archive = startTestScp("refuse", port);
  auto ds = encapsulatedPdf();
  const std::string uid = support::GetStringElement(*ds, 0x0008, 0x0018);
  ASSERT_EQ(support::ProcessOfflineMode(*ds, destination(port)).where, support::SpoolResult::Where::Spool);
  // A regular file named Failed blocks keeping the refused object, so it stays in the spool with
  // its .dest and counts as waiting.
  writeFile(data / "Failed", "a file where the folder should be");

  EXPECT_EQ(support::DeliverSpoolFilesOnce(), 1);  // still waiting, so the spooler backs off
  EXPECT_TRUE(fs::exists(data / "Spool" / (uid + ".dcm")));
  EXPECT_TRUE(fs::exists(data / "Spool" / (uid + ".dest")));
}

TEST_F(Sending, SecondKestrelrunEndsAtOnce) {
  auto ds = encapsulatedPdf();
  ASSERT_EQ(support::ProcessOfflineMode(*ds, destination(freeLoopbackPort())).where,
            support::SpoolResult::Where::Spool);
  auto lock = platform::FileLock::onOwnLockFile(support::SpoolerLockFile());
  // While the lock is held, a second spooler exits 0 at once and leaves the spooled file where it
  // is.
  ASSERT_TRUE(lock.tryLock());  // as a running spooler holds it
  const auto r = runProgram(QH_KESTRELRUN, {"--retry-ms", "100"}, std::chrono::seconds(30));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(filesIn(data / "Spool", ".dcm").size(), 1u);
}

}  // namespace
}  // namespace qh::test

/*
 * Builds the DICOM objects of one PDF document from the command line and either writes each into
 * an output folder or sends them all to an archive through one TDocumentSender. RunSendTool parses
 * the arguments into Options. For writing it creates the folder; for sending it picks a calling AE
 * title and starts a spooler for files already waiting. runDocument checks the document, then
 * buildObjects has BuildDocumentObjects call deliverObject once per object as it is built. The
 * exit status comes from the sender's tally. Stdout carries one line per object and every other
 * message goes to stderr.
 */
#include "SendTool.h"

#include <charconv>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include <QPdfDocument>

#include "CommandLine.h"
#include "query/OrvaneTypes.h"
#include "settings/IniFile.h"
#include "settings/SettingsText.h"
#include "support/AppFolders.h"
#include "support/DataSetBuilding.h"
#include "support/DocumentSending.h"
#include "support/Sending.h"
#include "support/SpoolWaiting.h"
#include "support/Elements.h"
#include "toolkit/OrvaneDicom.h"

namespace qh::shell {

namespace {

namespace fs = std::filesystem;

// Printed on stderr after each usage error, and on stdout with kTlsUsage after it for --help; the
// exit statuses listed are the values runDocument and RunSendTool return.
constexpr const char* kUsage =
    "usage: quillharbor-send --out DIR [--mode epdf|sc] [--dpi N] [--model patient|study|mwl]\n"
    "                        [--set FIELD=VALUE]... DOCUMENT.pdf\n"
    "       quillharbor-send --host H --port P --aet AET [--calling-aet AET] [--timeout S]\n"
    "                        [--no-spool] [--mode epdf|sc] [--dpi N] [--model patient|study|mwl]\n"
    "                        [--set FIELD=VALUE]... DOCUMENT.pdf\n"
    "                        [--tls [--tls-profile P] [--ca-file F | --ca-folder D] [--cert F --key F\n"
    "                        [--key-password-file F]] [--no-verify]]\n"
    "--dpi: the resolution of Secondary Capture pages, 72 to 300 (default 150).\n"
    "--compression jpeg-ls|rle|none: what Secondary Capture pages are offered in first\n"
    "  when sent (default jpeg-ls; uncompressed is always offered too; --out writes\n"
    "  them uncompressed).\n"
    "Exit status: 0 stored (or written), 3 stored or spooled for the spooler to send,\n"
    "1 not stored (objects the archive refused are kept in the Failed folder with the\n"
    "reason), 4 not stored and kept only as the whole document (its place is printed),\n"
    "2 usage error.\n";

// Filled by parse. Whether destination is set is what selects sending over writing, and parse lets
// through only one of outDir and destination.
struct Options {
  toolkit::TTlsParameters tls;
  // Set by ParseTlsOption, so parse can refuse TLS options given without --host even when they
  // leave Enabled off.
  bool tlsAsked = false;
  std::string outDir;
  std::optional<TSendParameters> destination;  // sending instead of writing files
  bool spooling = true;
  bool secondaryCapture = false;
  int dotsPerInch = support::kDefaultResolution;
  // Copied into the destination by parse; writeObject does not use it.
  COMPRESSION compression = COMPRESSION_JPEG_LS_LOSSLESS;
  INFORMATION_MODEL model = INFORMATION_MODEL_PATIENT_ROOT;
  // Filled field by field through --set; runDocument adds PDFFile before building.
  TDataSetParameters params;
  std::string document;
};

// Splits at the first '=', so "NAME=a=b" sets NAME to "a=b". The name must equal a field name from
// DataSetParameterFields exactly, and the value is stored through that field's member pointer. An
// empty value is accepted; a missing '=' or an unknown name gives false.
bool setField(TDataSetParameters& params, const std::string& assignment) {
  const auto eq = assignment.find('=');
  if (eq == std::string::npos) return false;
  const std::string name = assignment.substr(0, eq);
  for (const auto& field : DataSetParameterFields()) {
    if (name == field.name) {
      params.*field.member = assignment.substr(eq + 1);
      return true;
    }
  }
  return false;
}

// Asked for the usage: printed, and the tool ends with status 0.
struct UsageWanted {};

// Reads the arguments left to right, and a repeated option overwrites the earlier value. The one
// argument not starting with "--" is the document. Checks that depend on several options (document
// present, --out against --host, host, port and AET all given, TLS only with --host) run after the
// loop.
Options parse(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") throw UsageWanted {};
    auto value = [&]() -> const std::string& { return OptionValue(args, i); };
    // Any of --host, --port, --aet, --calling-aet or --timeout creates the destination and so
    // switches to sending; the check after the loop refuses it while host, port or AET is still
    // missing.
    auto destination = [&]() -> TSendParameters& {
      if (!o.destination) o.destination = TSendParameters {};
      return *o.destination;
    };
    if (a == "--out") {
      o.outDir = value();
    } else if (a == "--host") {
      destination().StoragePacsHost = value();
    } else if (a == "--port") {
      destination().StoragePacsPort = value();
    } else if (a == "--aet") {
      destination().StoragePacsAet = value();
    } else if (a == "--calling-aet") {
      destination().CallingAET = value();
    } else if (a == "--timeout") {
      destination().TimeOut = value();
      // Checked as given; the default of 5 seconds is filled in only after the loop.
      if (!support::TimeoutSeconds(destination().TimeOut)) throw UsageError {"--timeout must be whole seconds"};
    } else if (a == "--no-spool") {
      o.spooling = false;
    } else if (a == "--mode") {
      const auto& m = value();
      if (m != "epdf" && m != "sc") throw UsageError {"--mode must be epdf or sc"};
      o.secondaryCapture = m == "sc";
    } else if (a == "--dpi") {
      const auto& text = value();
      int dpi = 0;
      // from_chars alone would read "150x" as 150; requiring end to reach the end of the text
      // refuses trailing characters, and empty text fails with an error code.
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), dpi);
      if (ec != std::errc() || end != text.data() + text.size() || dpi < support::kMinResolution ||
          dpi > support::kMaxResolution) {
        throw UsageError {"--dpi must be a whole number from 72 to 300"};
      }
      o.dotsPerInch = dpi;
    } else if (a == "--compression") {
      const auto& c = value();
      if (c == "jpeg-ls") o.compression = COMPRESSION_JPEG_LS_LOSSLESS;
      else if (c == "rle") o.compression = COMPRESSION_RLE;
      else if (c == "none") o.compression = COMPRESSION_NONE;
      else throw UsageError {"--compression must be jpeg-ls, rle or none"};
    } else if (a == "--model") {
      o.model = ParseModel(value());
    } else if (a == "--set") {
      const auto& assignment = value();
      if (!setField(o.params, assignment)) throw UsageError {"unknown field in --set " + assignment};
    } else if (ParseTlsOption(args, i, o.tls, o.tlsAsked)) {
    } else if (a.starts_with("--")) {
      throw UsageError {"unknown option " + a};
    } else if (o.document.empty()) {
      o.document = a;
    } else {
      throw UsageError {"more than one document"};
    }
  }
  if (o.document.empty()) throw UsageError {"no document"};
  if (!o.destination && (o.tls.Enabled || o.tlsAsked)) throw UsageError {"TLS options need --host"};
  if (o.destination) {
    if (!o.outDir.empty()) throw UsageError {"--out and --host exclude each other"};
    if (o.destination->StoragePacsHost.empty() || o.destination->StoragePacsPort.empty() ||
        o.destination->StoragePacsAet.empty()) {
      throw UsageError {"--host, --port and --aet are all required for sending"};
    }
    // The 5-second default applies only to sending.
    if (o.destination->TimeOut.empty()) o.destination->TimeOut = "5";
    o.destination->Tls = o.tls;
    CheckTlsOptions(o.destination->Tls, o.tlsAsked, stderr);
    o.destination->Compression = o.compression;
    // The support code's last check of the whole destination; any message it returns becomes a
    // usage error.
    if (const std::string problem = support::DestinationProblem(*o.destination); !problem.empty()) {
      throw UsageError {problem};
    }
  } else if (o.outDir.empty()) {
    throw UsageError {"--out or --host is required"};
  }
  return o;
}

// The calling AE title of the options dialog, else the product's name; a
// settings file that cannot be read (a folder in its place, say) gives the
// default, as a missing one does.
std::string defaultCallingAet() {
  const std::string file = support::OptionsSettingsFileName();
  std::string error;
  const auto text = settings::ReadSettingsText(file, &error);
  if (!text) std::fprintf(stderr, "quillharbor-send: settings not read (%s); defaults are used\n", error.c_str());
  // A file that could not be read parses as empty text, so the value is absent and the product
  // name is used; an empty value in the file is treated the same way.
  const auto value = settings::IniFile::parse(text.value_or("")).value("DicomOptions", "LECallingAET_Text");
  return value && !value->empty() ? *value : support::kProductName;
}

// Each report names the document's path first and goes to stderr.
void fail(const Options& o, const std::string& reason) {
  std::fprintf(stderr, "%s: %s\n", o.document.c_str(), reason.c_str());
}

// The document's objects go to the archive through one sender, so that an
// archive that is away costs one echo and one report for the whole document.
struct Tally {
  // Null in writing mode; deliverObject tests o.destination rather than this pointer, and
  // runDocument creates the sender only when a destination exists.
  std::unique_ptr<support::TDocumentSender> sender;
};

// Declared ahead because deliverObject calls it.
bool writeObject(const Options& o, toolkit::TDcmDataSet& dataSet);

// Sends the object or writes it into the output folder, and says which;
// false when it was neither stored, spooled nor written.
bool deliverObject(Options& o, std::unique_ptr<toolkit::TDcmDataSet> dataSet, const std::string& sopClass,
                   Tally& tally) {
  // Writing mode does not need the SOP class.
  if (!o.destination) return writeObject(o, *dataSet);
  // Element (0008,0018) is the SOP Instance UID; it is read before the data set is moved into the
  // sender.
  const std::string uid = support::GetStringElement(*dataSet, 0x0008, 0x0018);
  const support::SendOutcome outcome = tally.sender->Send(std::move(dataSet), sopClass);
  // A stored object is described by StoredText of the sender's last report; the other outcomes get
  // a fixed word.
  const std::string word = outcome == support::SendOutcome::Stored    ? support::StoredText(tally.sender->lastReport())
                           : outcome == support::SendOutcome::Spooled ? "spooled"
                           : outcome == support::SendOutcome::Kept    ? "kept"
                                                                      : "failed";
  std::printf("%s %s\n", uid.c_str(), word.c_str());
  std::fflush(stdout);
  // Spooled counts as delivered here; runDocument separates stored from spooled through the
  // sender's tally.
  return outcome == support::SendOutcome::Stored || outcome == support::SendOutcome::Spooled;
}

// Writes the object into the output folder; false (reported) on failure.
bool writeObject(const Options& o, toolkit::TDcmDataSet& dataSet) {
  const std::string uid = support::GetStringElement(dataSet, 0x0008, 0x0018);
  // Named after the SOP Instance UID, e.g. UID 1.2.3 with --out DIR gives DIR/1.2.3.dcm.
  const std::string path = (fs::path(o.outDir) / (uid + ".dcm")).string();
  const auto condition = toolkit::TDcmFileFormat(dataSet).SaveFile(path);
  if (condition.Bad()) {
    fail(o, "cannot write " + path + ": " + condition.Text());
    return false;
  }
  // Only the path goes to stdout, one line per object, flushed so that a script reading the pipe
  // sees each line at once.
  std::printf("%s\n", path.c_str());
  std::fflush(stdout);
  return true;
}

// Builds the document's objects and delivers each as it is built.
bool buildObjects(Options& o, Tally& tally) {
  const auto deliver = [&o, &tally](std::unique_ptr<toolkit::TDcmDataSet> dataSet, const std::string& sopClass) {
    return deliverObject(o, std::move(dataSet), sopClass, tally);
  };
  const auto report = [&o](const std::string& reason) { fail(o, reason); };
  // Encapsulated PDF: BuildDocumentObjects is given the path and no QPdfDocument, so no document
  // is opened here.
  if (!o.secondaryCapture) {
    return support::BuildDocumentObjects(false, o.model, o.document, nullptr, o.params, tally.sender.get(), deliver,
                                         report);
  }
  // Secondary Capture renders pages, so the PDF is loaded first. A file that loads but has no
  // pages is refused as well.
  QPdfDocument document;
  const auto loaded = document.load(QString::fromStdString(o.document));
  if (loaded != QPdfDocument::Error::None || document.pageCount() < 1) {
    // Error::None can reach this point only with zero pages, hence "no pages".
    fail(o, loaded == QPdfDocument::Error::FileNotFound ? "the document does not exist"
            : loaded == QPdfDocument::Error::None       ? "the document has no pages"
                                                        : "the document cannot be read as a PDF");
    return false;
  }
  return support::BuildDocumentObjects(true, o.model, o.document, &document, o.params, tally.sender.get(), deliver,
                                       report, o.dotsPerInch);
}

// Builds the document and stores or writes it; returns the exit status.
int runDocument(Options& options) {
  options.params.PDFFile = options.document;
  Tally tally;
  if (options.destination) {
    // The sender gets a copy of the destination with the information model and the data-set fields
    // added; options.destination itself receives neither.
    TSendParameters params = *options.destination;
    params.InformationModel = options.model;
    params.DataSetParameters = options.params;
    tally.sender = std::make_unique<support::TDocumentSender>(params, options.spooling);
  }
  // One check of the document for both kinds of object: nothing goes to the
  // archive that nobody could open. A file that is there but cannot be used
  // is kept with the reason, as any document that is not stored.
  if (const std::string problem = support::PdfDocumentProblem(options.document); !problem.empty()) {
    fail(options, problem);
    std::error_code ec;
    // Without a sender (writing mode) or without a regular file to keep, only the report remains
    // and the status is 1. Otherwise the whole file is kept with the reason, its place is printed,
    // and the status is 4.
    if (!tally.sender || !fs::is_regular_file(options.document, ec)) return 1;
    tally.sender->KeepWholeDocument(problem);
    tally.sender->Finish();
    std::fprintf(stderr, "%s: not stored; the document is kept as %s\n", options.document.c_str(),
                 tally.sender->tally().documentLocation.c_str());
    return 4;
  }
  const bool ok = buildObjects(options, tally);
  // Writing mode: 0 only when building and writing every object succeeded.
  if (!tally.sender) return ok ? 0 : 1;
  const bool allStored = tally.sender->Finish();
  const support::DocumentTally& t = tally.sender->tally();
  // Checked first: a kept document outranks every other result.
  if (t.documentKept) {
    std::fprintf(stderr, "%s: not stored; the document is kept as %s\n", options.document.c_str(),
                 t.documentLocation.c_str());
    return 4;
  }
  if (allStored && ok) return 0;
  // Order of results: everything stored gives 0; any object kept or any build failure gives 1;
  // otherwise something was spooled, which gives 1 when no spooler can run and 3 when one can.
  if (t.kept > 0 || !ok) return 1;
  // Spooled, but no spooler can run to send it: not a "will arrive".
  if (!t.spoolerError.empty()) {
    std::fprintf(stderr, "%s: spooled, but no spooler can send it: %s\n", options.document.c_str(),
                 t.spoolerError.c_str());
    return 1;
  }
  return 3;
}

}  // namespace

// A parse error gives 2 with the usage on stderr, and --help gives 0. Writing mode creates the
// output folder and its parents first. Sending mode fills in a missing calling AE title, starts a
// spooler for files already waiting, runs the document, and then reports what still waits.
int RunSendTool(const std::vector<std::string>& arguments) {
  Options options;
  try {
    options = parse(arguments);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "quillharbor-send: %s\n%s", e.text.c_str(), kUsage);
    return 2;
  } catch (const UsageWanted&) {
    std::fputs(kUsage, stdout);
    std::fputs(kTlsUsage, stdout);
    return 0;
  }
  if (!options.destination) {
    std::error_code ec;
    fs::create_directories(options.outDir, ec);
    if (ec) {
      fail(options, "cannot create " + options.outDir + ": " + ec.message());
      return 1;
    }
    return runDocument(options);
  }
  // An explicit --calling-aet skips reading the settings file.
  if (options.destination->CallingAET.empty()) options.destination->CallingAET = defaultCallingAet();
  // Documents an earlier spooler left (it ended with its session) go out
  // now, whatever becomes of this one.
  std::string spoolerError;
  // Only CannotRun is reported, and it does not change this document's exit status.
  if (support::StartSpoolerForWaitingFiles(&spoolerError) == support::SpoolerStart::CannotRun) {
    std::fprintf(stderr, "quillharbor-send: documents wait in the spool, but no spooler can send them: %s\n",
                 spoolerError.c_str());
  }
  const int status = runDocument(options);
  // What still waits, this document's spooled objects included; on stderr,
  // so that stdout stays one line per object.
  if (const std::string waiting = support::WaitingDocumentsLine(); !waiting.empty()) {
    std::fprintf(stderr, "quillharbor-send: %s\n", waiting.c_str());
  }
  return status;
}

}  // namespace qh::shell

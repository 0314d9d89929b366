/*
 * Reads the command line into Options, optionally lets the settings file's matching rules turn a
 * document into search terms, then drives the patient selector's list view without showing it. The
 * view gets the connection and search fields, Search or the selection of a single patient row
 * starts the query, and a local event loop runs until the view reports that the current query has
 * finished. The rows or studies that arrived then go to stdout as a padded table or as JSON,
 * errors go to stderr, and the status is 0, 1 or 2.
 */
#include "FindTool.h"

#include <cstdio>
#include <memory>

#include <QEventLoop>
#include <QTreeWidget>

#include "CommandLine.h"
#include "query/DocumentMatching.h"
#include "query/ListViewData.h"
#include "query/OrvanePatientSelectorListView.h"
#include "query/PersonName.h"
#include "settings/SettingsStore.h"
#include "support/AppFolders.h"

namespace qh::shell {

namespace {

// Printed together with kTlsUsage for --help; after a usage error it is printed alone, below the
// error text.
constexpr const char* kUsage =
    "usage: quillharbor-find --model mwl|study|patient --host H --port P --aet AET [--calling-aet AET]\n"
    "                        [--timeout S] [--name N] [--id ID] [--birth-date YYYYMMDD] [--sex M|F|O]\n"
    "                        [--study-date YYYYMMDD] [--accession A] [--req-proc-id X] [--station-aet X]\n"
    "                        [--sps-date YYYYMMDD] [--modality M] [--no-star] [--studies-of PATIENTID] [--json]\n"
    "                        [--match DOCUMENT.pdf] [--tls [--tls-profile P] [--ca-file F | --ca-folder D]\n"
    "                        [--cert F --key F [--key-password-file F]] [--no-verify]]\n"
    "       quillharbor-find --match DOCUMENT.pdf\n"
    "       quillharbor-find --help\n"
    "Prints the patients found (or with --studies-of the patient's studies) as a table or as JSON.\n"
    "--timeout S is the longest wait for the connection and for each answer (default 5 s).\n"
    "Exit status: 0 the query ran to its end; 1 it failed or stopped early: the error goes to stderr,\n"
    "the rows that arrived still go to stdout (JSON: {\"incomplete\":true,\"error\":...,\"patients\" or\n"
    "\"studies\":[...]}); 2 usage error.\n"
    "--match prints what the matching rules of the settings file find in the document and the search\n"
    "they give; with a destination that search runs too (not when the document names two patients\n"
    "or nothing is recognised: exit status 1). Alone it only prints; exit status 1 for a document that\n"
    "cannot be read.\n";

// Asked for the usage.
struct UsageWanted {};

// What the command line asks for. star goes to the view's setAppendAsterixToQuery and is turned
// off by --no-star or by --match; a repeated option keeps its last value.
struct Options {
  std::optional<INFORMATION_MODEL> model;
  std::string host, aet, callingAet = "Quillharbor", studiesOf;
  int port = 0;
  int timeoutSeconds = 5;
  bool json = false, star = true, studies = false;
  std::string name, id, birthDate, sex, studyDate, accession, reqProcId, stationAet, spsDate, modality;
  std::string match;  // a document whose identifiers make the search
  // Set only by applyMatch, from a value that the rules found exactly once.
  std::optional<QString> exactId, exactAccession;  // what the document names, to be matched exactly
  toolkit::TTlsParameters tls;
  bool tlsAsked = false;
};

// Accepts only text that stoi reads to its very end and that lies within low..high; "12x", an
// empty text, 0 for --port and a value beyond int (stoi throws out_of_range) all end in the same
// UsageError. For example, --port 70000 fails and --timeout 30 gives 30.
int number(const std::string& option, const std::string& text, int low, int high) {
  try {
    std::size_t end = 0;
    const int value = std::stoi(text, &end);
    if (end == text.size() && value >= low && value <= high) return value;
  } catch (const std::exception&) {
  }
  throw UsageError {option + " must be a number from " + std::to_string(low) + " to " + std::to_string(high)};
}

// Arguments are handled in order, so "--bogus --help" ends in a usage error, while "--help
// --bogus" prints the usage.
Options parse(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes i by reference, so that OptionValue moves the loop past the value it consumes.
    auto value = [&]() -> const std::string& { return OptionValue(args, i); };
    if (a == "--help" || a == "-h") throw UsageWanted {};
    if (a == "--model") {
      o.model = ParseModel(value());
    } else if (a == "--host") o.host = value();
    else if (a == "--port") o.port = number(a, value(), 1, 65535);
    else if (a == "--aet") o.aet = value();
    else if (a == "--calling-aet") o.callingAet = value();
    else if (a == "--timeout") o.timeoutSeconds = number(a, value(), 1, 3600);
    else if (a == "--name") o.name = value();
    else if (a == "--id") o.id = value();
    else if (a == "--birth-date") o.birthDate = value();
    else if (a == "--sex") o.sex = value();
    else if (a == "--study-date") o.studyDate = value();
    else if (a == "--accession") o.accession = value();
    else if (a == "--req-proc-id") o.reqProcId = value();
    else if (a == "--station-aet") o.stationAet = value();
    else if (a == "--sps-date") o.spsDate = value();
    else if (a == "--modality") o.modality = value();
    else if (a == "--no-star") o.star = false;
    else if (a == "--json") o.json = true;
    else if (a == "--match") o.match = value();
    else if (ParseTlsOption(args, i, o.tls, o.tlsAsked)) {
    } else if (a == "--studies-of") {
      o.studiesOf = value();
      // Switches the run from a search to listing the studies of that one patient.
      o.studies = true;
    } else throw UsageError {"unknown argument " + a};
  }
  // --match without --model and without --host only prints what the rules find: port and AET are
  // not checked, and any TLS option is a usage error because nothing connects. With --host but
  // without --model the run falls through to "--model is required".
  if (!o.match.empty() && !o.model && o.host.empty()) {  // only what the rules find
    if (o.tls.Enabled || o.tlsAsked) throw UsageError {"TLS options need --host"};
    return o;
  }
  // Here the --no-verify warning reaches stderr, before any connection is attempted.
  CheckTlsOptions(o.tls, o.tlsAsked, stderr);
  if (!o.model) throw UsageError {"--model is required"};
  if (o.host.empty() || o.port == 0 || o.aet.empty()) throw UsageError {"--host, --port and --aet are required"};
  if (o.studies && *o.model != INFORMATION_MODEL_PATIENT_ROOT) {
    throw UsageError {"--studies-of needs --model patient"};
  }
  return o;
}

void appendJson(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  if (c < 0x20) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", c);
    out += escape;
  } else {
    out += static_cast<char>(c);
  }
}

// Each value goes out as raw bytes, with the study's CharacterSet_0008_0005 alongside, so that a
// reader can decode the others itself.
std::string studyJson(const TStudyData& s) {
  return "{\"Date_0008_0020\":" + JsonBytes(s.Date_0008_0020) + ",\"Time_0008_0030\":" + JsonBytes(s.Time_0008_0030) +
         ",\"AccessionNumber_0008_0050\":" + JsonBytes(s.AccessionNumber_0008_0050) +
         ",\"ReferringPhysicianName_0008_0090\":" + JsonBytes(s.ReferringPhysicianName_0008_0090) +
         ",\"ID_0020_0010\":" + JsonBytes(s.ID_0020_0010) + ",\"InstanceUID_0020_000D\":" +
         JsonBytes(s.InstanceUID_0020_000D) + ",\"Description_0008_1030\":" + JsonBytes(s.Description_0008_1030) +
         ",\"CharacterSet_0008_0005\":" + JsonBytes(s.CharacterSet_0008_0005) + "}";
}

std::string studiesJson(const TStudyList& studies) {
  std::string out = "[";
  // A comma before every element but the first; an empty list gives "[]".
  for (std::size_t i = 0; i < studies.size(); ++i) out += (i ? "," : "") + studyJson(studies[i].Study);
  return out + "]";
}

// Appends the raw bytes as a JSON string: each byte becomes the code point of the same value.
void appendBytes(std::string& out, const std::string& bytes) {
  out += '"';
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      appendJson(out, c);
    } else {
      // The byte is written as the two-byte UTF-8 form of the code point of the same value: 0xE9
      // gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29), and a reader gets the original byte back as
      // U+00E9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out += '"';
}

// Ten thousand worklist rows are written in one piece, without a string per field.
void appendPatientJson(std::string& out, const TListViewData& row) {
  const TPatientData& p = row.patient();
  bool first = true;
  // first decides between opening the object and adding a comma; CharacterSet_0008_0005 is the
  // first field, so it opens the object.
  auto field = [&](const char* name, const std::string& bytes) {
    out += first ? "{\"" : ",\"";
    first = false;
    out += name;
    out += "\":";
    appendBytes(out, bytes);
  };
  field("CharacterSet_0008_0005", p.CharacterSet_0008_0005);
  field("Name_0010_0010", p.Name_0010_0010);
  out += ",\"UTF8DisplayName\":";
  // Already text: toStdString yields UTF-8, so JsonText copies it rather than re-encoding each
  // byte.
  out += JsonText(p.UTF8DisplayName.toStdString());
  field("ID_0010_0020", p.ID_0010_0020);
  field("IssuerOfPatientID_0010_0021", p.IssuerOfPatientID_0010_0021);
  field("BirthDate_0010_0030", p.BirthDate_0010_0030);
  field("Sex_0010_0040", p.Sex_0010_0040);
  field("MWL_AccessionNumber_0008_0050", p.MWL_AccessionNumber_0008_0050);
  field("MWL_ReferringPhysicianName_0008_0090", p.MWL_ReferringPhysicianName_0008_0090);
  field("MWL_OtherPatientIds_0010_1000", p.MWL_OtherPatientIds_0010_1000);
  field("MWL_StudyInstanceUID_0020_000D", p.MWL_StudyInstanceUID_0020_000D);
  field("MWL_RequestedProcedureID_0040_1001", p.MWL_RequestedProcedureID_0040_1001);
  field("MWL_SeqSPSAET_0040_0001", p.MWL_SeqSPSAET_0040_0001);
  field("MWL_SeqSPSStartDate_0040_0002", p.MWL_SeqSPSStartDate_0040_0002);
  field("MWL_SeqSPSStartTime_0040_0003", p.MWL_SeqSPSStartTime_0040_0003);
  field("MWL_SeqSPSDescription_0040_0007", p.MWL_SeqSPSDescription_0040_0007);
  field("MWL_SeqSPSID_0040_0009", p.MWL_SeqSPSID_0040_0009);
  field("MWL_SeqProtocolCodes_0040_0008", p.MWL_SeqProtocolCodes_0040_0008);
  field("MWL_SeqModality_0008_0060", p.MWL_SeqModality_0008_0060);
  field("MWL_RequestedProcedureDescription_0032_1060", p.MWL_RequestedProcedureDescription_0032_1060);
  field("MWL_RequestedProcedureCodes_0032_1064", p.MWL_RequestedProcedureCodes_0032_1064);
  field("MWL_ReferencedStudies_0008_1110", p.MWL_ReferencedStudies_0008_1110);
  field("MWL_IssuerOfAccessionNumber_0008_0051", p.MWL_IssuerOfAccessionNumber_0008_0051);
  field("MWL_AdmissionID_0038_0010", p.MWL_AdmissionID_0038_0010);
  field("MWL_StudyDescription_0008_1030", p.MWL_StudyDescription_0008_1030);
  field("MWL_StudyId_0020_0010", p.MWL_StudyId_0020_0010);
  field("MWL_SeriesDescription_0008_103E", p.MWL_SeriesDescription_0008_103E);
  // The key is present only for a row that holds a study list.
  if (row.Studies() != nullptr) {
    out += ",\"Studies\":";
    out += studiesJson(*row.Studies());
  }
  out += '}';
}

// A cell for the terminal: control characters (ESC and the like, which a
// peer's bytes may hold) become U+FFFD instead of reaching it raw, and the
// cell is padded to `width` characters, not bytes.
std::string cell(const QString& text, int width) {
  std::u32string shown;
  for (char32_t c : text.toStdU32String()) {
    // C0 controls, DEL and the C1 range 0x80–0x9F are replaced.
    shown += c < 0x20 || (c >= 0x7F && c < 0xA0) ? U'\uFFFD' : c;
  }
  // Width counts code points, so "Müller" gets 18 spaces for a width of 24 although it is 7 bytes
  // in UTF-8; a longer text is not cut and shifts the columns after it.
  if (static_cast<int>(shown.size()) < width) shown.append(static_cast<std::size_t>(width) - shown.size(), U' ');
  return QString::fromStdU32String(shown).toStdString();
}

void printRow(const QStringList& cells) {
  std::string line;
  // Every cell is padded to 24 characters and cells are joined by one space; the trailing spaces
  // are then removed, so the last column carries no padding.
  for (int c = 0; c < cells.size(); ++c) line += (c ? " " : "") + cell(cells[c], 24);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  std::printf("%s\n", line.c_str());
}

// The header comes from the model's horizontal header data; row r is read through HandleOwnerData
// at firstPatientRow() + r.
void printTable(const TOrvanePatientSelectorListView& view, int rows, int columns) {
  auto* model = view.model();
  QStringList header;
  for (int c = 0; c < columns; ++c) header << model->headerData(c, Qt::Horizontal).toString();
  printRow(header);
  for (int r = 0; r < rows; ++r) {
    QStringList cells;
    for (int c = 0; c < columns; ++c) cells << view.HandleOwnerData(view.firstPatientRow() + r, c);
    printRow(cells);
  }
}

// Prints what the rules find in the document and the search it gives, and
// puts that search into `o`; 0, or 1 when the document cannot be read or
// names two patients.
int applyMatch(Options& o) {
  settings::SettingsStore store(support::OptionsSettingsFileName());
  QStringList problems;
  // Rules that could not be read are reported and left out; the others are still applied.
  const auto rules = matching::readRules(store, &problems);
  for (const QString& p : problems) std::fprintf(stderr, "quillharbor-find: rule left out: %s\n", p.toUtf8().constData());
  QString error;
  const auto text = matching::documentText(QString::fromStdString(o.match), &error);
  if (!error.isEmpty()) {
    std::fprintf(stderr, "quillharbor-find: %s: %s\n", o.match.c_str(), error.toUtf8().constData());
    return 1;
  }
  const auto findings = matching::match(text, rules);
  // Rules are numbered from 1 in the output; each lists the findings and the unread places that
  // carry its index, or "nothing found".
  for (std::size_t i = 0; i < rules.size(); ++i) {
    QStringList found;
    for (const auto& f : findings.found) {
      if (f.rule == static_cast<int>(i)) found << matching::describe(f);
    }
    for (const auto& u : findings.unread) {
      if (u.rule == static_cast<int>(i)) found << "no value at " + matching::describe(u);
    }
    std::printf("rule %zu (%s): %s\n", i + 1, matching::captionOf(rules[i].field).toUtf8().constData(),
                found.isEmpty() ? "nothing found" : found.join("; ").toUtf8().constData());
  }
  // A document naming conflicting values gives no search and status 1, even when the tool only
  // prints.
  if (const QStringList reasons = matching::conflictReasons(findings); !reasons.isEmpty()) {
    for (const QString& reason : reasons) std::printf("conflict: the document names %s\n", reason.toUtf8().constData());
    std::printf("search: none (no patient is preselected)\n");
    return 1;
  }
  std::string search;
  // Fills a search field only when findings.only yields a value for that field, overwriting what
  // the command line gave for it, and records it in the printed search.
  auto use = [&](matching::Field field, std::string& into, const char* option) {
    if (const auto f = findings.only(field)) {
      into = f->value.toStdString();
      search += std::string(search.empty() ? "" : " ") + option + " " + into;
    }
  };
  use(matching::Field::PatientId, o.id, "--id");
  use(matching::Field::AccessionNumber, o.accession, "--accession");
  use(matching::Field::RequestedProcedureId, o.reqProcId, "--req-proc-id");
  // Name and birth date are used only when no identifier was found, and the birth date only
  // together with a found name: a document with a name and a birth date but no ID gives "--name N
  // --birth-date D".
  if (search.empty()) {
    use(matching::Field::PatientName, o.name, "--name");
    if (!search.empty()) use(matching::Field::BirthDate, o.birthDate, "--birth-date");
  }
  std::printf("search: %s\n", search.empty() ? "none (nothing recognised)" : search.c_str());
  // As in the window: the document's identifiers are searched as written
  // and only entries carrying them exactly are listed.
  o.star = false;
  if (const auto id = findings.only(matching::Field::PatientId)) o.exactId = id->value;
  if (const auto accession = findings.only(matching::Field::AccessionNumber)) o.exactAccession = accession->value;
  // Without anything found a search would list everybody.
  return search.empty() && o.model ? 1 : 0;
}

}  // namespace

std::string JsonText(const std::string& utf8) {
  std::string out;
  // Room for the bytes and the two quotes; escapes may still make the string grow.
  out.reserve(utf8.size() + 2);
  out += '"';
  for (unsigned char c : utf8) appendJson(out, c);
  out += '"';
  return out;
}

std::string JsonBytes(const std::string& bytes) {
  std::string out;
  // Twice the size, since each byte of 0x80 and above becomes two.
  out.reserve(bytes.size() * 2 + 2);
  appendBytes(out, bytes);
  return out;
}

int RunFindTool(const std::vector<std::string>& arguments) {
  Options o;
  try {
    o = parse(arguments);
  } catch (const UsageWanted&) {
    std::fputs(kUsage, stdout);
    std::fputs(kTlsUsage, stdout);
    return 0;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "quillharbor-find: %s\n%s", e.text.c_str(), kUsage);
    return 2;
  }
  if (!o.match.empty()) {
    const int status = applyMatch(o);
    // A failed match, or a run that only prints, ends here without any query.
    if (status != 0 || !o.model) return status;
  }
  TListTree rows;
  // The view's studies list, which is never shown.
  QTreeWidget studies;
  studies.setColumnCount(4);
  TOrvanePatientSelectorListView view;
  view.setListTree(&rows);
  view.setStudiesListView(&studies);
  view.setInformationModel(*o.model);
  view.setPacsHostName(QString::fromStdString(o.host));
  view.setPacsPort(static_cast<std::uint32_t>(o.port));
  view.setPacsAET(QString::fromStdString(o.aet));
  view.setCallingAET(QString::fromStdString(o.callingAet));
  view.setTls(o.tls);
  // Seconds become milliseconds; parse limits the timeout to 3600 s, which gives 3,600,000.
  view.setTimeout(static_cast<std::uint32_t>(o.timeoutSeconds) * 1000);
  view.setAppendAsterixToQuery(o.star);
  // The exact accession number is not passed on for the patient root model.
  view.setExactIdentifiers(o.exactId, *o.model == INFORMATION_MODEL_PATIENT_ROOT ? std::nullopt : o.exactAccession);
  view.setPatientName(QString::fromStdString(o.name));
  view.setPatientID(QString::fromStdString(o.id));
  view.setPatientBirthDate(QString::fromStdString(o.birthDate));
  view.setPatientSex(QString::fromStdString(o.sex));
  view.setStudyDate(QString::fromStdString(o.studyDate));
  view.setAccessionNumber(QString::fromStdString(o.accession));
  view.setRequestedProcedureId(QString::fromStdString(o.reqProcId));
  view.setScheduledStationAET(QString::fromStdString(o.stationAet));
  view.setSPSStartDate(QString::fromStdString(o.spsDate));
  view.setModality(QString::fromStdString(o.modality));

  QEventLoop loop;
  QString error;
  QObject::connect(&view, &TOrvanePatientSelectorListView::queryFinished, &loop,
                   [&](const QString& text, bool current) {
                     // Only a finish of the current query ends the loop; text is the error, empty
                     // when the query succeeded.
                     if (!current) return;
                     error = text;
                     loop.quit();
                   });
  if (o.studies) {
    // The studies of one patient, as selecting that patient's row asks for them.
    auto row = std::make_unique<TListViewData>();
    TPatientData patient;
    patient.ID_0010_0020 = o.studiesOf;
    row->setPatientData(patient);
    rows.push_back(std::move(row));
    view.showAllRows();
    view.selectRow(0);
  } else {
    view.Search();
  }
  // Blocks until the queryFinished handler above calls quit.
  loop.exec();

  // A query that failed or stopped early still shows what arrived, marked
  // incomplete; the status says so too, so that no script takes the list
  // for the whole answer.
  const bool failed = !error.isEmpty();
  if (failed) std::fprintf(stderr, "quillharbor-find: %s\n", error.toUtf8().constData());
  if (o.studies) {
    const TStudyList& found = view.lastStudies();
    if (o.json) {
      if (failed) {
        // A failed query wraps what arrived in an object marked incomplete; a successful one
        // prints the bare array.
        std::printf("{\"incomplete\":true,\"error\":%s,\"studies\":%s}\n", JsonText(error.toStdString()).c_str(),
                    studiesJson(found).c_str());
      } else {
        std::printf("%s\n", studiesJson(found).c_str());
      }
    } else {
      printRow({"Study ID", "Description", "Date", "Accession #"});
      for (const auto& node : found) {
        const TStudyData& s = node.Study;
        // In the set the archive's answer declared, not the terminal's.
        printRow({DecodeText(s.ID_0020_0010, s.CharacterSet_0008_0005),
                  DecodeText(s.Description_0008_1030, s.CharacterSet_0008_0005),
                  TOrvanePatientSelectorListView::FormatDicomDate(s.Date_0008_0020),
                  DecodeText(s.AccessionNumber_0008_0050, s.CharacterSet_0008_0005)});
      }
      // Printed only when the query failed after some studies had arrived; the header row is
      // printed in every case.
      if (failed && !found.empty()) std::printf("(incomplete list)\n");
    }
    return failed ? 1 : 0;
  }
  if (o.json) {
    // The object opening is written with printf and the array with fwrite, both to stdout, so they
    // keep their order.
    if (failed) std::printf("{\"incomplete\":true,\"error\":%s,\"patients\":", JsonText(error.toStdString()).c_str());
    std::string out = "[";
    out.reserve(1 << 17);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i) out += ",\n";
      appendPatientJson(out, *rows[i]);
      // The text is flushed to stdout once it passes 64 KiB; the 128 KiB reserved above leaves
      // room for the row that crosses that limit.
      if (out.size() > (1 << 16)) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
      }
    }
    // Closes the array and, when the query failed, the surrounding object.
    out += failed ? "]}\n" : "]\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
  } else if (!rows.empty()) {
    printTable(view, static_cast<int>(rows.size()), view.model()->columnCount());
    if (failed) std::printf("(incomplete list)\n");
  } else if (!failed) {
    printTable(view, 0, view.model()->columnCount());
  }
  return failed ? 1 : 0;
}

}  // namespace qh::shell

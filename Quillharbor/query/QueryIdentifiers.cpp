#include "QueryIdentifiers.h"

#include "support/CharacterSets.h"
#include "support/Elements.h"
#include "toolkit/OrvaneDicom.h"

namespace qh {

using support::PutAnsiElement;
using toolkit::TDcmDataSet;
using toolkit::TDcmItem;

namespace {

// Only texts take a wildcard: DICOM allows none in a date, and archives
// answer a date with "*" with a failure or with nothing.
std::string withWildcard(const QString& text, bool appendStar) {
  std::string bytes = text.toUtf8().toStdString();
  if (appendStar && !bytes.empty() && bytes.find('*') == std::string::npos) bytes += '*';
  return bytes;
}

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

void put(TDcmItem& item, std::uint16_t g, std::uint16_t e, const std::string& bytes) {
  auto element = std::make_unique<toolkit::TDcmElement>(g, e);
  element->PutString(bytes);
  item.Insert(std::move(element), true);
}

void empty(TDcmItem& item, std::uint16_t g, std::uint16_t e) { put(item, g, e, ""); }

}  // namespace

QUERY_LEVEL FillPatientSearch(TDcmDataSet& ds, INFORMATION_MODEL model, const TPatientSearchCriteria& c) {
  QUERY_LEVEL level = QUERY_LEVEL_PATIENT;
  switch (model) {
    case INFORMATION_MODEL_PATIENT_ROOT:
      put(ds, 0x0008, 0x0052, "PATIENT");
      break;
    case INFORMATION_MODEL_STUDY_ROOT:
      level = QUERY_LEVEL_STUDY;
      put(ds, 0x0008, 0x0052, "STUDY");
      for (auto [g, e] : {std::pair {0x0008, 0x0030}, {0x0008, 0x0050}, {0x0008, 0x0090}, {0x0020, 0x0010},
                          {0x0020, 0x000D}, {0x0008, 0x1030}}) {
        empty(ds, static_cast<std::uint16_t>(g), static_cast<std::uint16_t>(e));
      }
      break;
    case INFORMATION_MODEL_MODALITY_WORKLIST: {
      // What a worklist item holds and a stored document links back to
      // (IHE Scheduled Workflow). Study and series attributes are no
      // worklist keys: a worklist sends them at best unasked.
      for (auto [g, e] : {std::pair {0x0008, 0x0050}, {0x0008, 0x0090}, {0x0010, 0x1000}, {0x0020, 0x000D},
                          {0x0032, 0x1060}, {0x0038, 0x0010}}) {
        empty(ds, static_cast<std::uint16_t>(g), static_cast<std::uint16_t>(e));
      }
      for (auto [g, e] : {std::pair {0x0008, 0x0051}, {0x0008, 0x1110}, {0x0032, 0x1064}}) {
        ds.PutEmptySeq(static_cast<std::uint16_t>(g), static_cast<std::uint16_t>(e));
      }
      auto step = ds.StartSeq(0x0040, 0x0100);
      if (step) {
        put(*step, 0x0040, 0x0001, c.ScheduledStationAET.toUtf8().toStdString());
        put(*step, 0x0040, 0x0002, c.SPSStartDate.toUtf8().toStdString());
        empty(*step, 0x0040, 0x0003);
        empty(*step, 0x0040, 0x0007);
        step->PutEmptySeq(0x0040, 0x0008);
        empty(*step, 0x0040, 0x0009);
        put(*step, 0x0008, 0x0060, c.Modality.toUtf8().toStdString());
      }
      put(ds, 0x0040, 0x1001, c.RequestedProcedureId.toUtf8().toStdString());
      break;
    }
  }
  put(ds, 0x0010, 0x0010, withWildcard(c.PatientName, c.AppendAsterixToQuery));
  put(ds, 0x0010, 0x0020, withWildcard(c.PatientID, c.AppendAsterixToQuery));
  empty(ds, 0x0010, 0x0021);
  put(ds, 0x0010, 0x0030, utf8(c.PatientBirthDate));
  put(ds, 0x0010, 0x0040, utf8(c.PatientSex));
  // A patient-level query has no study keys to return; one the user typed
  // still goes out, or the search would silently widen.
  const bool patientLevel = model == INFORMATION_MODEL_PATIENT_ROOT;
  if (!patientLevel || !c.StudyDate.isEmpty()) put(ds, 0x0008, 0x0020, utf8(c.StudyDate));
  if (!patientLevel || !c.AccessionNumber.isEmpty()) put(ds, 0x0008, 0x0050, utf8(c.AccessionNumber));
  // Typed text beyond ASCII goes out as UTF-8 and says so: without the
  // declaration a peer reads the bytes in its default set and finds nothing.
  bool nonAscii = false;
  for (const QString* text : {&c.PatientName, &c.PatientID, &c.AccessionNumber, &c.RequestedProcedureId,
                              &c.ScheduledStationAET, &c.Modality}) {
    nonAscii = nonAscii || !support::IsAscii(utf8(*text));
  }
  if (nonAscii) put(ds, 0x0008, 0x0005, "ISO_IR 192");
  else if (c.Unicode) empty(ds, 0x0008, 0x0005);
  return level;
}

QString SearchKeyProblem(const TPatientSearchCriteria& c) {
  // A backslash separates values: "A\B" would ask for A or B, or nothing.
  for (const QString* text : {&c.PatientName, &c.PatientID, &c.AccessionNumber, &c.RequestedProcedureId,
                              &c.ScheduledStationAET, &c.Modality}) {
    if (text->contains('\\')) return QStringLiteral("\\ cannot be searched");
  }
  return {};
}

void FillStudyQuery(TDcmDataSet& ds, const std::string& patientId, const std::string& characterSet) {
  put(ds, 0x0008, 0x0052, "STUDY");
  // The ID goes back in the set it came in; the answers say theirs.
  put(ds, 0x0008, 0x0005, support::IsAscii(patientId) ? std::string() : characterSet);
  for (auto [g, e] : {std::pair {0x0008, 0x0020}, {0x0008, 0x0030}, {0x0008, 0x0050}, {0x0008, 0x0090}}) {
    empty(ds, static_cast<std::uint16_t>(g), static_cast<std::uint16_t>(e));
  }
  PutAnsiElement(ds, 0x0010, 0x0020, patientId);
  for (auto [g, e] : {std::pair {0x0020, 0x0010}, {0x0020, 0x000D}, {0x0008, 0x1030}}) {
    empty(ds, static_cast<std::uint16_t>(g), static_cast<std::uint16_t>(e));
  }
}

void FillSeriesQuery(TDcmDataSet& ds, const std::string& patientId, const std::string& studyId) {
  put(ds, 0x0008, 0x0052, "SERIES");
  PutAnsiElement(ds, 0x0010, 0x0020, patientId);
  PutAnsiElement(ds, 0x0020, 0x0010, studyId);
  empty(ds, 0x0020, 0x000E);
  empty(ds, 0x0020, 0x0011);
  empty(ds, 0x0008, 0x103E);
}

}  // namespace qh

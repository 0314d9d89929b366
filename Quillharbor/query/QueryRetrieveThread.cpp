#include "QueryRetrieveThread.h"

#include <QCoreApplication>

#include "PersonName.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "support/CharacterSets.h"
#include "support/Said.h"
#include "support/Sending.h"
#include "support/SequenceText.h"
#include "toolkit/OrvaneDicom.h"

namespace qh {

using toolkit::TDcmItem;

namespace {

std::string first(const TDcmItem& ds, std::uint16_t g, std::uint16_t e, bool intoSequences = false) {
  std::string value;
  ds.FindAndGetString({g, e}, value, 0, intoSequences);
  return value.substr(0, 1024);
}

std::string whole(const TDcmItem& ds, std::uint16_t g, std::uint16_t e) {
  std::string value;
  ds.FindAndGetStringArray({g, e}, value, false);
  return value.substr(0, 1024);
}

// A value as the record keeps it: at most 1024 bytes, moved, not copied again.
void keep(std::string& field, std::string value) {
  if (value.size() > 1024) value.resize(1024);
  field = std::move(value);
}

// The values of one Scheduled Procedure Step.
struct Step {
  std::string station, date, time, id, description, modality;
  support::SequenceRows protocol;  // the step's Scheduled Protocol Code Sequence
};

// A field of a row of sequence items, the row made when first met.
std::string& rowField(support::SequenceRows& rows, int item, std::size_t field, std::size_t fields) {
  if (rows.size() <= static_cast<std::size_t>(item)) rows.resize(static_cast<std::size_t>(item) + 1);
  auto& row = rows[static_cast<std::size_t>(item)];
  if (row.size() < fields) row.resize(fields);
  return row[field];
}

// The field of a code item an element holds, or -1: value, scheme, version, meaning.
int codeField(std::uint32_t tag) {
  switch (tag) {
    case 0x00080100: return 0;
    case 0x00080102: return 1;
    case 0x00080103: return 2;
    case 0x00080104: return 3;
    default: return -1;
  }
}

// The patient fields of a response; with `worklist` the worklist fields too,
// all in one walk over the response: worklists run to thousands of items.
// "Into sequences" takes the first occurrence at any depth, the others the
// top level only; the values of each scheduled procedure step are kept per
// step in `steps`.
std::unique_ptr<TPatientNodeData> patientOf(const TDcmItem& ds, bool worklist = false,
                                            std::vector<Step>* steps = nullptr) {
  auto node = std::make_unique<TPatientNodeData>();
  TPatientData& p = node->Patient;
  auto firstAnywhere = [](std::string& field, bool& seen, const toolkit::TElementView& e) {
    if (!seen) keep(field, e.first());
    seen = true;
  };
  bool procedure = false, modality = false, station = false, date = false, description = false, studyDescription = false,
       studyId = false;
  support::SequenceRows procedureCodes, referencedStudies, accessionIssuer;
  std::vector<Step> ownSteps;
  if (steps == nullptr) steps = &ownSteps;
  int step = -1;  // the scheduled procedure step whose item the walk is in
  ds.ForEachElement([&](const toolkit::TElementView& e) {
    const std::uint32_t tag = (std::uint32_t {e.tag.group} << 16) | e.tag.element;
    if (e.depth == 0) {
      switch (tag) {
        case 0x00080005: keep(p.CharacterSet_0008_0005, e.whole()); return;
        case 0x00100010: keep(p.Name_0010_0010, e.whole()); return;
        case 0x00100020: keep(p.ID_0010_0020, e.first()); return;
        case 0x00100021: keep(p.IssuerOfPatientID_0010_0021, e.first()); return;
        case 0x00100030: keep(p.BirthDate_0010_0030, e.first()); return;
        case 0x00100040: keep(p.Sex_0010_0040, e.first()); return;
        default: break;
      }
    }
    if (!worklist) return;
    const std::uint32_t in = (std::uint32_t {e.sequence.group} << 16) | e.sequence.element;
    if (e.depth == 1 && in == 0x00400100 && e.item >= 0) {
      step = e.item;
      if (steps->size() <= static_cast<std::size_t>(step)) steps->resize(static_cast<std::size_t>(step) + 1);
      Step& s = (*steps)[static_cast<std::size_t>(step)];
      switch (tag) {
        case 0x00400001: keep(s.station, e.first()); break;
        case 0x00400002: keep(s.date, e.first()); break;
        case 0x00400003: keep(s.time, e.first()); break;
        case 0x00400007: keep(s.description, e.first()); break;
        case 0x00400009: keep(s.id, e.first()); break;
        case 0x00080060: keep(s.modality, e.first()); break;
        default: break;
      }
    }
    if (e.depth == 2 && in == 0x00400008 && step >= 0 && codeField(tag) >= 0) {
      keep(rowField((*steps)[static_cast<std::size_t>(step)].protocol, e.item, codeField(tag), 4), e.first());
    }
    if (e.depth == 1 && in == 0x00321064 && codeField(tag) >= 0) {
      keep(rowField(procedureCodes, e.item, codeField(tag), 4), e.first());
    }
    if (e.depth == 1 && in == 0x00081110 && (tag == 0x00081150 || tag == 0x00081155)) {
      keep(rowField(referencedStudies, e.item, tag == 0x00081150 ? 0 : 1, 2), e.first());
    }
    if (e.depth == 1 && in == 0x00080051 && tag >= 0x00400031 && tag <= 0x00400033) {
      keep(rowField(accessionIssuer, e.item, tag - 0x00400031, 3), e.first());
    }
    switch (tag) {
      case 0x00080050: if (e.depth == 0) keep(p.MWL_AccessionNumber_0008_0050, e.first()); break;
      case 0x00080090: if (e.depth == 0) keep(p.MWL_ReferringPhysicianName_0008_0090, e.whole()); break;
      case 0x00101000: if (e.depth == 0) keep(p.MWL_OtherPatientIds_0010_1000, e.whole()); break;
      case 0x0020000D: if (e.depth == 0) keep(p.MWL_StudyInstanceUID_0020_000D, e.first()); break;
      case 0x0008103E: if (e.depth == 0) keep(p.MWL_SeriesDescription_0008_103E, e.first()); break;
      case 0x00401001: firstAnywhere(p.MWL_RequestedProcedureID_0040_1001, procedure, e); break;
      case 0x00080060: firstAnywhere(p.MWL_SeqModality_0008_0060, modality, e); break;
      case 0x00400001: firstAnywhere(p.MWL_SeqSPSAET_0040_0001, station, e); break;
      case 0x00400002: firstAnywhere(p.MWL_SeqSPSStartDate_0040_0002, date, e); break;
      case 0x00400007: firstAnywhere(p.MWL_SeqSPSDescription_0040_0007, description, e); break;
      case 0x00081030: firstAnywhere(p.MWL_StudyDescription_0008_1030, studyDescription, e); break;
      case 0x00200010: firstAnywhere(p.MWL_StudyId_0020_0010, studyId, e); break;
      case 0x00321060: if (e.depth == 0) keep(p.MWL_RequestedProcedureDescription_0032_1060, e.first()); break;
      case 0x00380010: if (e.depth == 0) keep(p.MWL_AdmissionID_0038_0010, e.first()); break;
      default: break;
    }
  });
  if (worklist) {
    p.MWL_RequestedProcedureCodes_0032_1064 = support::EncodeSequenceRows(procedureCodes);
    p.MWL_ReferencedStudies_0008_1110 = support::EncodeSequenceRows(referencedStudies);
    p.MWL_IssuerOfAccessionNumber_0008_0051 = support::EncodeSequenceRows(accessionIssuer);
    if (!steps->empty()) {
      const Step& only = steps->front();
      p.MWL_SeqSPSStartTime_0040_0003 = only.time;
      p.MWL_SeqSPSID_0040_0009 = only.id;
      p.MWL_SeqProtocolCodes_0040_0008 = support::EncodeSequenceRows(only.protocol);
    }
  }
  return node;
}

bool withoutPatient(const TPatientData& p) {
  return p.CharacterSet_0008_0005.empty() && p.Name_0010_0010.empty() && p.ID_0010_0020.empty() &&
         p.BirthDate_0010_0030.empty() && p.Sex_0010_0040.empty();
}

// A response without (0008,0005) may still carry bytes above 0x7F (DCMTK's
// worklist server does so unless told to keep the files' character set).
// Whatever is built later from the record declares the record's set, so it
// must name one that holds those bytes: UTF-8 when every such text is valid
// UTF-8 (what such servers mostly hold today), else ISO 8859-1, in which
// every byte is some character. Then the name is decoded with it.
constexpr const char* kUtf8 = "ISO_IR 192";

// The set that holds texts which came without one: UTF-8 when every text
// beyond ASCII is valid UTF-8, else ISO 8859-1; empty when all are ASCII.
template <std::size_t N>
std::string setHolding(const std::string* const (&texts)[N]) {
  bool eightBit = false, utf8 = true;
  for (const std::string* text : texts) {
    if (text == nullptr || support::IsAscii(*text)) continue;
    eightBit = true;
    utf8 = utf8 && support::IsValidUtf8(*text);
  }
  return eightBit ? (utf8 ? kUtf8 : "ISO_IR 100") : "";
}

void completePatient(TQueryRetrieveData& data, TPatientData& p, const TStudyData* study = nullptr) {
  if (p.CharacterSet_0008_0005.empty()) {
    const std::string* texts[] = {
        &p.Name_0010_0010, &p.ID_0010_0020, &p.BirthDate_0010_0030, &p.Sex_0010_0040,
        &p.MWL_AccessionNumber_0008_0050, &p.MWL_ReferringPhysicianName_0008_0090, &p.MWL_OtherPatientIds_0010_1000,
        &p.MWL_StudyInstanceUID_0020_000D, &p.MWL_RequestedProcedureID_0040_1001, &p.MWL_SeqSPSAET_0040_0001,
        &p.MWL_SeqSPSStartDate_0040_0002, &p.MWL_SeqSPSDescription_0040_0007, &p.MWL_SeqModality_0008_0060,
        &p.MWL_StudyDescription_0008_1030, &p.MWL_StudyId_0020_0010, &p.MWL_SeriesDescription_0008_103E,
        &p.MWL_RequestedProcedureDescription_0032_1060, &p.MWL_RequestedProcedureCodes_0032_1064,
        &p.MWL_SeqProtocolCodes_0040_0008, &p.MWL_IssuerOfAccessionNumber_0008_0051,
        study ? &study->AccessionNumber_0008_0050 : nullptr, study ? &study->ReferringPhysicianName_0008_0090 : nullptr,
        study ? &study->ID_0020_0010 : nullptr, study ? &study->Description_0008_1030 : nullptr,
    };
    p.CharacterSet_0008_0005 = setHolding(texts);
    if (!p.CharacterSet_0008_0005.empty()) {
      bool& logged = p.CharacterSet_0008_0005 == kUtf8 ? data.GuessedUtf8 : data.GuessedLatin1;
      if (!logged) {
        logged = true;
        log::text("Answer without character set, taken as", p.CharacterSet_0008_0005);
        log::text("First patient ID so taken", p.ID_0010_0020);
      }
    }
  }
  p.UTF8DisplayName = DecodePersonName(p.Name_0010_0010, p.CharacterSet_0008_0005);
}

TStudyData studyOf(const TDcmItem& ds) {
  TStudyData s;
  s.CharacterSet_0008_0005 = whole(ds, 0x0008, 0x0005);
  s.Date_0008_0020 = first(ds, 0x0008, 0x0020);
  s.Time_0008_0030 = first(ds, 0x0008, 0x0030);
  s.AccessionNumber_0008_0050 = first(ds, 0x0008, 0x0050);
  s.ReferringPhysicianName_0008_0090 = whole(ds, 0x0008, 0x0090);
  s.Description_0008_1030 = first(ds, 0x0008, 0x1030);
  s.ID_0020_0010 = first(ds, 0x0020, 0x0010);
  s.InstanceUID_0020_000D = first(ds, 0x0020, 0x000D);
  return s;
}

std::string withoutPadding(const std::string& value) {
  const auto first = value.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return value.substr(first, value.find_last_not_of(' ') - first + 1);
}

bool plainAscii(const std::string& value) {
  return support::IsAscii(value) && value.find('\x1b') == std::string::npos && value.find('\x0e') == std::string::npos;
}

// An identifier of an answer against the one asked for, byte for byte
// (padding aside), or as the same text when either comes in a set other
// than plain ASCII (a typed ID is UTF-8; the answer may come in its own set).
bool sameIdentifier(const std::string& answered, const std::string& answerSet, const std::string& wanted,
                    const std::string& wantedSet) {
  const std::string value = withoutPadding(answered);
  const std::string asked = withoutPadding(wanted);
  if (value == asked) return true;
  if (value.empty() || (plainAscii(value) && plainAscii(asked))) return false;
  const auto a = support::DecodeValue(value, answerSet);
  const auto b = support::DecodeValue(asked, wantedSet);
  return a && b && *a == *b;
}

// False, logged, for an answer that is not the patient or entry asked for.
bool isAskedFor(TQueryRetrieveData& data, const std::string& patientId, const std::string& accessionNumber,
                const std::string& characterSet, const std::string* issuer = nullptr) {
  const bool idOk =
      !data.ExactPatientID || sameIdentifier(patientId, characterSet, *data.ExactPatientID, data.ExactCharacterSet);
  const bool accessionOk = !data.ExactAccessionNumber || sameIdentifier(accessionNumber, characterSet,
                                                                        *data.ExactAccessionNumber,
                                                                        data.ExactCharacterSet);
  // An answer that names no issuer cannot be told apart by it; one that
  // names another is someone else.
  const bool issuerOk = issuer == nullptr || data.ExactIssuer.empty() || issuer->empty() ||
                        withoutPadding(*issuer) == withoutPadding(data.ExactIssuer);
  if (idOk && accessionOk && issuerOk) return true;
  ++data.DroppedAnswers;
  log::text("Answer dropped: Patient ID", patientId);
  if (data.ExactPatientID) log::text("Patient ID asked for", *data.ExactPatientID);
  if (!accessionOk) log::text("Answer dropped: accession number", accessionNumber);
  if (!issuerOk) log::text("Answer dropped: issuer of Patient ID", *issuer);
  return false;
}

void PatientLevelResponse(void* callbackData, int responseCount, const toolkit::TFindResponse& response,
                          const TDcmItem* identifier) {
  auto* data = static_cast<TQueryRetrieveData*>(callbackData);
  if (response.DataSetType != 1 || identifier == nullptr) return;
  data->QueryResponseCounter = responseCount;  // the toolkit counts from 1
  const bool worklist = data->InformationModel == INFORMATION_MODEL_MODALITY_WORKLIST;
  std::vector<Step> steps;
  auto node = patientOf(*identifier, worklist, &steps);
  if (withoutPatient(node->Patient)) return;
  completePatient(*data, node->Patient);
  const TPatientData& p = node->Patient;
  if (!isAskedFor(*data, p.ID_0010_0020, worklist ? p.MWL_AccessionNumber_0008_0050 : std::string(),
                  p.CharacterSet_0008_0005)) {
    return;
  }
  // A worklist item with several scheduled procedure steps: each step is a
  // row of its own, with its own date, station, modality and description.
  if (steps.size() <= 1) {
    data->Results.Patients.push_back(std::move(node));
    return;
  }
  for (const Step& step : steps) {
    auto row = std::make_unique<TPatientNodeData>();
    row->Patient = node->Patient;
    row->Patient.MWL_SeqSPSAET_0040_0001 = step.station;
    row->Patient.MWL_SeqSPSStartDate_0040_0002 = step.date;
    row->Patient.MWL_SeqSPSStartTime_0040_0003 = step.time;
    row->Patient.MWL_SeqSPSID_0040_0009 = step.id;
    row->Patient.MWL_SeqProtocolCodes_0040_0008 = support::EncodeSequenceRows(step.protocol);
    row->Patient.MWL_SeqSPSDescription_0040_0007 = step.description;
    row->Patient.MWL_SeqModality_0008_0060 = step.modality;
    data->Results.Patients.push_back(std::move(row));
  }
}

// Study Root answers become one patient row per person: the same ID from
// the same issuer with the same name and birth date. An archive of several
// sites may hold "12345" of one site and "12345" of another, or a name
// changed under one ID; those stay apart, so that neither the user nor the
// document matching takes one for the other.
bool samePerson(const TPatientData& a, const TPatientData& b) {
  return a.ID_0010_0020 == b.ID_0010_0020 && a.IssuerOfPatientID_0010_0021 == b.IssuerOfPatientID_0010_0021 &&
         a.Name_0010_0010 == b.Name_0010_0010 && a.BirthDate_0010_0030 == b.BirthDate_0010_0030;
}

void StudyLevelResponse(void* callbackData, int responseCount, const toolkit::TFindResponse& response,
                        const TDcmItem* identifier) {
  auto* data = static_cast<TQueryRetrieveData*>(callbackData);
  if (response.DataSetType != 1 || identifier == nullptr) return;
  if (data->InformationModel == INFORMATION_MODEL_MODALITY_WORKLIST) return;
  data->QueryResponseCounter = responseCount;
  if (data->InformationModel == INFORMATION_MODEL_PATIENT_ROOT) {
    auto study = std::make_unique<TStudyNodeData>();
    study->Study = studyOf(*identifier);
    TStudyData& s = study->Study;
    if (s.CharacterSet_0008_0005.empty()) {
      // As for patients: a set that holds the bytes, so that they are read
      // and stored as they came.
      const std::string* texts[] = {&s.AccessionNumber_0008_0050, &s.ReferringPhysicianName_0008_0090,
                                    &s.ID_0020_0010, &s.Description_0008_1030};
      s.CharacterSet_0008_0005 = setHolding(texts);
    }
    const std::string issuer = first(*identifier, 0x0010, 0x0021);
    if (!isAskedFor(*data, first(*identifier, 0x0010, 0x0020), study->Study.AccessionNumber_0008_0050,
                    study->Study.CharacterSet_0008_0005, &issuer)) {
      return;
    }
    data->Results.Studies.push_back(std::move(study));
    return;
  }
  auto patient = patientOf(*identifier);
  if (withoutPatient(patient->Patient)) return;
  TStudyNodeData study;
  study.Study = studyOf(*identifier);
  completePatient(*data, patient->Patient, &study.Study);
  // A guessed set holds the study's texts as well: they came in one answer.
  study.Study.CharacterSet_0008_0005 = patient->Patient.CharacterSet_0008_0005;
  if (!isAskedFor(*data, patient->Patient.ID_0010_0020, study.Study.AccessionNumber_0008_0050,
                  patient->Patient.CharacterSet_0008_0005)) {
    return;
  }
  for (auto& known : data->Results.Patients) {
    if (samePerson(known->Patient, patient->Patient)) {
      known->Studies->push_back(std::move(study));
      return;
    }
  }
  patient->Studies = std::make_unique<TStudyList>();
  patient->Studies->push_back(std::move(study));
  data->Results.Patients.push_back(std::move(patient));
}

void SeriesLevelResponse(void* callbackData, int responseCount, const toolkit::TFindResponse& response,
                         const TDcmItem* identifier) {
  auto* data = static_cast<TQueryRetrieveData*>(callbackData);
  if (response.DataSetType != 1 || identifier == nullptr) return;
  data->QueryResponseCounter = responseCount;
  auto series = std::make_unique<TSeriesNodeData>();
  series->Series.InstanceUID_0020_000E = first(*identifier, 0x0020, 0x000E);
  series->Series.Number_0020_0011 = first(*identifier, 0x0020, 0x0011);
  series->Series.Description_0008_103E = first(*identifier, 0x0008, 0x103E);
  data->Results.Series.push_back(std::move(series));
}

// The toolkit's codes for a wait for the peer that ran out.
constexpr unsigned kNoAnswerInTime = 0x207;
constexpr unsigned kReadTimedOut = 0x31A;

bool FindSucceeded(std::uint16_t status) {
  // Success, and the warnings (0x0001, 0xBxxx), which still deliver every match.
  return status == 0x0000 || status == 0x0001 || (status & 0xF000) == 0xB000;
}

// A sentence about the peer, written whole for the worklist and for the
// archive: a language may inflect the peer's noun and the words around it
// (German "die Arbeitsliste", "das Archiv").
struct PeerSentence {
  const char* worklist;
  const char* archive;
};

QString say(bool worklist, const PeerSentence& sentence) {
  return QCoreApplication::translate("Search", worklist ? sentence.worklist : sentence.archive);
}

QString say(const char* text) { return QCoreApplication::translate("Search", text); }

// The sentence with its values put in in one pass: a host or an AE title
// holding "%2" stays as it is.
QString say(bool worklist, const PeerSentence& sentence, const std::vector<std::string>& values) {
  return QString::fromStdString(support::Said("Search", worklist ? sentence.worklist : sentence.archive, values));
}

QString FindStatusMeaning(std::uint16_t status) {
  if ((status & 0xFF00) == 0xA700) return say(QT_TRANSLATE_NOOP("Search", "out of resources"));
  if (status == 0xA900) return say(QT_TRANSLATE_NOOP("Search", "identifier does not match SOP class"));
  if ((status & 0xF000) == 0xC000) return say(QT_TRANSLATE_NOOP("Search", "unable to process"));
  if (status == 0x0122) return say(QT_TRANSLATE_NOOP("Search", "SOP class not supported"));
  if (status == 0xFE00) return say(QT_TRANSLATE_NOOP("Search", "cancelled"));
  if (status == 0xFF00 || status == 0xFF01) return say(QT_TRANSLATE_NOOP("Search", "still pending"));
  return say(QT_TRANSLATE_NOOP("Search", "failure"));
}

}  // namespace

TQueryRetrieveData::TQueryRetrieveData() = default;
TQueryRetrieveData::~TQueryRetrieveData() = default;

TQueryRetrieveThread::TQueryRetrieveThread(TQueryRetrieveData* data) : m_QueryRetrieveData(data) {
  log::message("QRThread Create Start");
  data->Parent = this;
  data->ErrorMessage.clear();
  start();
}

TQueryRetrieveThread::~TQueryRetrieveThread() { wait(); }

void TQueryRetrieveThread::post(int message) {
  if (m_QueryRetrieveData->ClientHandle != nullptr) {
    QCoreApplication::postEvent(m_QueryRetrieveData->ClientHandle, new TQueryMessage(message, m_QueryRetrieveData));
  }
}

void TQueryRetrieveThread::Abort() {
  // No C-CANCEL from here: written by this thread it could reach the peer
  // before the worker's C-FIND, which the peer would then answer in full
  // while Search waits. The worker sends it at the first response it reads
  // after this.
  std::lock_guard lock(m_CriticalSection);
  if (terminated_) return;
  log::message("QRThread Abort");
  terminated_ = true;
}

void TQueryRetrieveThread::findResponse(void* worker, int responseCount, const toolkit::TFindResponse& response,
                                        const TDcmItem* identifier) {
  auto& self = *static_cast<TQueryRetrieveThread*>(worker);
  // Beyond the cap nothing more is kept (2 million matches once took 2.6 GB)
  // and the peer is asked to stop.
  if (responseCount > kMaxMatches) self.capped_ = true;
  // A response shows that the peer holds the find, so the cancel can no
  // longer arrive before it.
  if ((self.terminated_ || self.capped_) && !self.cancelSent_) {
    self.cancelSent_ = true;
    const auto cancelled =
        self.m_Association->DIMSE_SendCancelRequest(self.m_PresentationContextID, self.findMessageId_);
    log::boolean("QRThread C-CANCEL sent", cancelled.Good());
    log::integer("QRThread C-CANCEL at response", responseCount);
  }
  // Still counted after an abort's cancel: NumberOfResults tells how far the find went.
  if (self.responseHandler_ != nullptr && !self.capped_) {
    self.responseHandler_(self.m_QueryRetrieveData, responseCount, response, identifier);
    // Worklist items of many steps give a row per step: rows count too.
    if (self.m_QueryRetrieveData->Results.Patients.size() > static_cast<std::size_t>(kMaxMatches)) {
      self.m_QueryRetrieveData->Results.Patients.resize(static_cast<std::size_t>(kMaxMatches));
      self.capped_ = true;
    }
  }
}

void TQueryRetrieveThread::run() {
  log::message("QRThread Execute Start");
  try {
    execute();
  } catch (const std::exception& e) {
    m_QueryRetrieveData->ErrorMessage = say(QT_TRANSLATE_NOOP("Search", "The query failed: %1")).arg(e.what());
  } catch (...) {
    m_QueryRetrieveData->ErrorMessage = say(QT_TRANSLATE_NOOP("Search", "The query failed."));
  }
  m_Association.reset();
  TQueryRetrieveData& d = *m_QueryRetrieveData;
  if (!terminated_) {
    if (d.QueryLevel == QUERY_LEVEL_PATIENT ||
        (d.QueryLevel == QUERY_LEVEL_STUDY && d.InformationModel == INFORMATION_MODEL_STUDY_ROOT)) {
      post(WM_QR_PATIENTS_READY);
    } else if (d.QueryLevel == QUERY_LEVEL_STUDY && d.InformationModel == INFORMATION_MODEL_PATIENT_ROOT) {
      post(WM_QR_STUDIES_READY);
    } else if (d.QueryLevel == QUERY_LEVEL_SERIES) {
      post(WM_QR_SERIES_READY);
    }
  }
  std::lock_guard lock(m_CriticalSection);
  if (!terminated_) d.Parent = nullptr;
  post(WM_QR_FINISHED);
}

void TQueryRetrieveThread::execute() {
  TQueryRetrieveData& d = *m_QueryRetrieveData;
  m_Association = std::make_unique<toolkit::TAssociation>();
  toolkit::TAssociation& assoc = *m_Association;
  const char* abstractSyntax = d.InformationModel == INFORMATION_MODEL_PATIENT_ROOT ? "1.2.840.10008.5.1.4.1.2.1.1"
                               : d.InformationModel == INFORMATION_MODEL_MODALITY_WORKLIST ? "1.2.840.10008.5.1.4.31"
                                                                                           : "1.2.840.10008.5.1.4.1.2.2.1";
  // The request carries milliseconds; the network counts whole seconds.
  const int timeout = d.Timeout == 0 ? 0 : static_cast<int>((d.Timeout + 999) / 1000);
  auto step = [&](bool ok, const QString& failure) {
    if (!ok && !failure.isNull() && d.ErrorMessage.isEmpty()) d.ErrorMessage = failure;
    return ok && !terminated_;
  };

  if (!step(assoc.ASC_initializeNetwork(toolkit::kRoleRequestor, 0, timeout, 0).Good(),
            say(QT_TRANSLATE_NOOP("Search", "Failed to initialize the network")))) return;
  log::message("QRThread LogMessage2");
  log::boolean("TLS", d.Tls.Enabled);
  const bool worklist = d.InformationModel == INFORMATION_MODEL_MODALITY_WORKLIST;
  const auto tlsFailure = [&d, worklist](const std::string& words) {
    return say(worklist,
               {QT_TRANSLATE_NOOP("Search", "TLS with the worklist at %1:%2 failed: %3"),
                QT_TRANSLATE_NOOP("Search", "TLS with the archive at %1:%2 failed: %3")},
               {d.HostName, std::to_string(d.Port), words});
  };
  if (d.Tls.Enabled) {
    const auto tls = assoc.UseTls(d.Tls, d.HostName);
    if (!step(tls.Good(), tlsFailure(tls.Text()))) return;
  }
  if (!step(assoc.ASC_createAssociationParameters(support::kMaxReceivePdu, support::kImplementationClassUID,
                                                  support::kImplementationVersionName).Good(),
            say(QT_TRANSLATE_NOOP("Search", "Failed to create association parameters")))) return;
  if (!step(assoc.ASC_setAPTitles(d.CallingAET, d.CalledAET, "").Good(),
            say(QT_TRANSLATE_NOOP("Search", "Failed to set the AP titles")))) return;
  if (!step(assoc.ASC_setTransportLayerType(d.Tls.Enabled).Good(),
            say(QT_TRANSLATE_NOOP("Search", "Failed to set the transport layer type")))) return;
  const std::string ourHost = platform::hostName().substr(0, 63);
  if (!step(!ourHost.empty(), QString())) return;
  if (!step(assoc.ASC_setPresentationAddresses(ourHost, d.HostName + ":" + std::to_string(d.Port)).Good(),
            say(QT_TRANSLATE_NOOP("Search", "Failed to set the presentation addresses")))) return;
  if (!step(assoc.ASC_addPresentationContext(1, abstractSyntax, {"1.2.840.10008.1.2"}, toolkit::kContextRoleDefault)
                .Good(),
            say(QT_TRANSLATE_NOOP("Search", "Failed to add presentation context")))) return;
  log::message("QRThread ASC_requestAssoc");
  const auto requested = assoc.ASC_requestAssociation();
  if (!requested.Good()) {
    log::text("QRThread association refused", requested.Text());
    d.ToolkitText = QString::fromStdString(requested.Text());
  }
  if (!requested.Good() && assoc.tlsRefused()) {
    step(false, tlsFailure(requested.Text()));
    return;
  }
  if (!step(requested.Good(), AssociationFailureText(worklist, d.HostName, static_cast<int>(d.Port), d.CallingAET,
                                                     d.CalledAET, timeout, requested.Text()))) {
    return;
  }
  m_PresentationContextID = assoc.ASC_findAcceptedPresentationContextID(abstractSyntax);
  if (!step(m_PresentationContextID != 0, say(QT_TRANSLATE_NOOP("Search", "No presentation context")))) {
    assoc.ASC_releaseAssociation();
    return;
  }

  toolkit::TFindRequest request;
  request.AffectedSOPClassUID = abstractSyntax;
  request.MessageID = assoc.NextMessageID();
  request.Priority = 2;
  request.DataSetType = 1;
  toolkit::TFindResponse response;
  responseHandler_ = d.QueryLevel == QUERY_LEVEL_PATIENT ? PatientLevelResponse
                     : d.QueryLevel == QUERY_LEVEL_STUDY ? StudyLevelResponse
                     : d.QueryLevel == QUERY_LEVEL_SERIES ? SeriesLevelResponse
                                                          : nullptr;
  if (responseHandler_ == nullptr) log::error("Wrong query level");
  d.QueryResponseCounter = 0;
  findMessageId_ = request.MessageID;
  // Aborted before the find: the peer is asked nothing more.
  if (terminated_) {
    assoc.ASC_abortAssociation();
    return;
  }
  // Each response is awaited for the request's time-out, the first one too,
  // so a peer that stops answering ends the find and neither the worker nor
  // a waiting Search hangs; an archive that searches longer than that before
  // its first match needs a longer time-out.
  const auto found =
      assoc.DIMSE_FindUser(m_PresentationContextID, request, *d.DataSet, findResponse, this, timeout, response);
  d.NumberOfResults = d.QueryResponseCounter;
  log::integer("QRThread responses", d.QueryResponseCounter);
  if (d.DroppedAnswers > 0) log::integer("QRThread answers for another identifier, dropped", d.DroppedAnswers);
  log::integer("QRThread final status", found.Good() ? response.DimseStatus : -1);
  // A find that ends in any other way than with success leaves a list the
  // user must not take for the whole answer: a patient missing from it would
  // be typed in by hand and stored under a second identity.
  if (capped_) {
    d.ErrorMessage =
        say(QT_TRANSLATE_NOOP("Search",
                              "The search found more matches than shown; refine the search (the list stops at %1)."))
            .arg(kMaxMatches);
  } else if (found.Code() == toolkit::TOFCondition::kPeerAborted) {
    d.ErrorMessage = say(
        worklist, {QT_TRANSLATE_NOOP(
                       "Search", "The search failed: the worklist broke off the connection before the search ended."),
                   QT_TRANSLATE_NOOP(
                       "Search", "The search failed: the archive broke off the connection before the search ended.")});
  } else if (found.Code() == kNoAnswerInTime || found.Code() == kReadTimedOut) {
    d.ErrorMessage =
        say(worklist,
            {QT_TRANSLATE_NOOP("Search", "The search failed: the worklist sent no answer within %1 s (the time-out)."),
             QT_TRANSLATE_NOOP("Search", "The search failed: the archive sent no answer within %1 s (the time-out).")})
            .arg(timeout);
  } else if (found.Bad()) {
    d.ErrorMessage =
        say(worklist,
            {QT_TRANSLATE_NOOP("Search", "The search failed: an answer of the worklist could not be read (%1)."),
             QT_TRANSLATE_NOOP("Search", "The search failed: an answer of the archive could not be read (%1).")})
            .arg(QString::fromStdString(found.Text()));
  } else if (!terminated_ && !FindSucceeded(response.DimseStatus)) {
    const QString code = QString::number(response.DimseStatus, 16).toUpper().rightJustified(4, '0');
    // The peer's own words say what it did not like ("Wildcards are not allowed").
    if (response.ErrorComment.empty()) {
      d.ErrorMessage =
          say(worklist, {QT_TRANSLATE_NOOP("Search", "The search failed: the worklist ended it with status 0x%1 (%2)."),
                         QT_TRANSLATE_NOOP("Search", "The search failed: the archive ended it with status 0x%1 (%2).")})
              .arg(code, FindStatusMeaning(response.DimseStatus));
    } else {
      d.ErrorMessage =
          say(worklist,
              {QT_TRANSLATE_NOOP("Search", "The search failed: the worklist ended it with status 0x%1 (%2): %3."),
               QT_TRANSLATE_NOOP("Search", "The search failed: the archive ended it with status 0x%1 (%2): %3.")})
              .arg(code, FindStatusMeaning(response.DimseStatus), DecodeText(response.ErrorComment, ""));
    }
  }
  if (!d.ErrorMessage.isEmpty()) log::text("QRThread failure", d.ErrorMessage.toStdString());
  if (found.Code() == 0) {
    assoc.ASC_releaseAssociation();
  } else if (found.Code() != toolkit::TOFCondition::kPeerAborted) {
    assoc.ASC_abortAssociation();
  }
}

QString AssociationFailureText(bool worklist, const std::string& host, int port, const std::string& callingAet,
                               const std::string& calledAet, int timeoutSeconds, const std::string& toolkitText) {
  const QString raw = QString::fromStdString(toolkitText);
  const auto has = [&](const char* text) { return raw.contains(text, Qt::CaseInsensitive); };
  // Every sentence but the unknown host's says where: "%1:%2" is host and
  // port, "%3" what more it says.
  const auto at = [&](const PeerSentence& sentence, const std::string& more = {}) {
    return say(worklist, sentence, {host, std::to_string(port), more});
  };
  if (has("Connection refused")) {
    return at(
        {QT_TRANSLATE_NOOP("Search", "The worklist at %1:%2 refused the connection: nothing listens on that port."),
         QT_TRANSLATE_NOOP("Search", "The archive at %1:%2 refused the connection: nothing listens on that port.")});
  }
  if (has("timeout") || has("timed out")) {
    return at({QT_TRANSLATE_NOOP("Search", "The worklist at %1:%2 did not answer within %3 s."),
               QT_TRANSLATE_NOOP("Search", "The archive at %1:%2 did not answer within %3 s.")},
            std::to_string(timeoutSeconds));
  }
  if (has("Calling AE Title Not Recognized")) {
    return at({QT_TRANSLATE_NOOP("Search", "The worklist at %1:%2 does not know this station's AE title %3."),
               QT_TRANSLATE_NOOP("Search", "The archive at %1:%2 does not know this station's AE title %3.")},
            callingAet);
  }
  if (has("Called AE Title Not Recognized")) {
    return at({QT_TRANSLATE_NOOP(
                   "Search",
                   "The worklist at %1:%2 does not answer to the AE title %3: check the AE title in the options."),
               QT_TRANSLATE_NOOP(
                   "Search",
                   "The archive at %1:%2 does not answer to the AE title %3: check the AE title in the options.")},
            calledAet);
  }
  if (has("Name or service not known") || has("unknown host") || has("Temporary failure in name resolution")) {
    return say(worklist,
               {QT_TRANSLATE_NOOP("Search", "The worklist's host name %1 is not known on this network."),
                QT_TRANSLATE_NOOP("Search", "The archive's host name %1 is not known on this network.")},
               {host});
  }
  if (has("No route to host") || has("Network is unreachable") || has("Host is unreachable")) {
    return at({QT_TRANSLATE_NOOP("Search", "The worklist at %1:%2 cannot be reached from this computer."),
               QT_TRANSLATE_NOOP("Search", "The archive at %1:%2 cannot be reached from this computer.")});
  }
  if (has("Association Rejected")) {
    return at({QT_TRANSLATE_NOOP("Search", "The worklist at %1:%2 refused the search (%3)."),
               QT_TRANSLATE_NOOP("Search", "The archive at %1:%2 refused the search (%3).")},
            raw.simplified().toStdString());
  }
  return at({QT_TRANSLATE_NOOP("Search", "The worklist at %1:%2 could not be reached (%3)."),
             QT_TRANSLATE_NOOP("Search", "The archive at %1:%2 could not be reached (%3).")},
            raw.simplified().toStdString());
}

}  // namespace qh

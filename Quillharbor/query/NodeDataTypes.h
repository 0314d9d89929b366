#pragma once
// What a query returns: patients, studies and series as the peer sent them
// (8-bit texts with the peer's bytes; only the display name is decoded).

#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "OrvaneTypes.h"

namespace qh {

struct TPatientData {
  std::string CharacterSet_0008_0005;
  std::string Name_0010_0010;
  QString UTF8DisplayName;
  std::string ID_0010_0020;
  std::string BirthDate_0010_0030;
  std::string Sex_0010_0040;
  std::string MWL_AccessionNumber_0008_0050;
  std::string MWL_ReferringPhysicianName_0008_0090;
  std::string MWL_OtherPatientIds_0010_1000;
  std::string MWL_StudyInstanceUID_0020_000D;
  std::string MWL_RequestedProcedureID_0040_1001;
  std::string MWL_SeqSPSAET_0040_0001;
  std::string MWL_SeqSPSStartDate_0040_0002;
  std::string MWL_SeqSPSStartTime_0040_0003;
  std::string MWL_SeqSPSID_0040_0009;
  std::string MWL_SeqSPSDescription_0040_0007;
  // Sequences of the item, as support/SequenceText.h keeps them: the step's
  // protocol codes (value, scheme, version, meaning per code), the requested
  // procedure's codes, the referenced studies (class, instance) and the
  // issuer of the accession number (local, universal, type).
  std::string MWL_SeqProtocolCodes_0040_0008;
  std::string MWL_RequestedProcedureCodes_0032_1064;
  std::string MWL_ReferencedStudies_0008_1110;
  std::string MWL_IssuerOfAccessionNumber_0008_0051;
  std::string MWL_RequestedProcedureDescription_0032_1060;
  std::string MWL_AdmissionID_0038_0010;
  std::string MWL_SeqModality_0008_0060;
  std::string MWL_StudyDescription_0008_1030;
  std::string MWL_StudyId_0020_0010;
  std::string MWL_SeriesDescription_0008_103E;
  std::string IssuerOfPatientID_0010_0021;
};

struct TStudyData {
  std::string Date_0008_0020;
  std::string Time_0008_0030;
  std::string AccessionNumber_0008_0050;
  std::string ReferringPhysicianName_0008_0090;
  std::string ID_0020_0010;
  std::string InstanceUID_0020_000D;
  std::string Description_0008_1030;
  // The set of the answer that brought the study; its texts are in it.
  std::string CharacterSet_0008_0005;
};

struct TSeriesData {
  std::string InstanceUID_0020_000E;
  std::string Number_0020_0011;
  std::string Description_0008_103E;
};

struct TStudyNodeData {
  LEVEL Level = LEVEL_STUDY;
  STATE State = STATE_UNINITIALIZED;
  TStudyData Study;
};

// A list of studies; a patient without one has studies not known yet.
using TStudyList = std::vector<TStudyNodeData>;

struct TPatientNodeData {
  LEVEL Level = LEVEL_PATIENT;
  STATE State = STATE_UNINITIALIZED;
  TPatientData Patient;
  std::unique_ptr<TStudyList> Studies;  // Study Root results only
};

struct TSeriesNodeData {
  LEVEL Level = LEVEL_SERIES;
  STATE State = STATE_UNINITIALIZED;
  TSeriesData Series;
};

// The records a query collected, by the level it ran at.
struct TResults {
  std::vector<std::unique_ptr<TPatientNodeData>> Patients;
  std::vector<std::unique_ptr<TStudyNodeData>> Studies;
  std::vector<std::unique_ptr<TSeriesNodeData>> Series;
};

}  // namespace qh

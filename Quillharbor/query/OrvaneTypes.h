#pragma once
// The enumerations and plain records that cross module boundaries: query
// models and levels, and the values a data set is built from.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/TlsConfig.h"

namespace qh {

enum LEVEL : std::uint8_t { LEVEL_NONE, LEVEL_ROOT, LEVEL_PATIENT, LEVEL_STUDY, LEVEL_SERIES, LEVEL_IMAGE };

enum STATE : std::uint8_t {
  STATE_UNINITIALIZED,
  STATE_INITIALIZING,
  STATE_INITIALIZING_SILENTLY,
  STATE_INITIALIZED,
  STATE_ERROR
};

enum INFORMATION_MODEL : std::uint8_t {
  INFORMATION_MODEL_PATIENT_ROOT,
  INFORMATION_MODEL_STUDY_ROOT,
  INFORMATION_MODEL_MODALITY_WORKLIST
};

enum INPUT_CHECK : std::uint8_t {
  INPUT_CHECK_NONE,
  INPUT_CHECK_STUDIES,
  INPUT_CHECK_SERIES,
  INPUT_CHECK_STUDIES_AND_SERIES
};

// Patient, study, series and worklist values of one document, as 8-bit
// texts: typed values in the locale's encoding (UTF-8), values from a query
// with the peer's bytes. Building a data set writes back the dates, times and
// UIDs it completes, so that every page of a document shares study and series.
struct TDataSetParameters {
  std::string StudyInstanceUID_0020_000D;
  std::string StudyDate_0008_0020;
  std::string StudyTime_0008_0030;
  std::string StudyID_0020_0010;
  std::string StudyDescription_0008_1030;
  std::string StudyAccessionNumber_0008_0050;
  std::string StudyReferringPhysicianName_0008_0090;
  std::string SeriesDate_0008_0021;
  std::string SeriesTime_0008_0031;
  std::string SeriesDescription_0008_103E;
  std::string SeriesInstanceUID_0020_000E;
  std::string SeriesNumber_0020_0011;
  std::string CharacterSet_0008_0005;
  std::string DefaultInstitutionName;
  std::string DefaultStationName_0008_1010;
  std::string OperatorsName_0008_1070;
  std::string MWL_AccessionNumber_0008_0050;
  std::string MWL_ReferringPhysicianName_0008_0090;
  std::string MWL_OtherPatientIDs_0010_1000;
  std::string MWL_InstanceUID_0020_000D;
  std::string MWL_RequestedProcedureID_0040_1001;
  std::string MWL_StudyDescription_0008_1030;
  std::string MWL_StudyId_0020_0010;
  std::string MWL_SeriesDescription_0008_103E;
  std::string PatientName_0010_0010;
  std::string PatientID_0010_0020;
  std::string PatientBirthDate_0010_0030;
  std::string PatientSex_0010_0040;
  std::string ImageNumber_0020_0013;
  std::string PDFFile;
  // Several sites may hand out the same Patient ID: the issuer tells whose it is.
  std::string IssuerOfPatientID_0010_0021;
  // The worklist item's order and step the document belongs to; the
  // sequences as support/SequenceText.h keeps them.
  std::string MWL_ScheduledProcedureStepID_0040_0009;
  std::string MWL_ScheduledProcedureStepDescription_0040_0007;
  std::string MWL_ScheduledProtocolCodes_0040_0008;
  std::string MWL_RequestedProcedureDescription_0032_1060;
  std::string MWL_RequestedProcedureCodes_0032_1064;
  std::string MWL_ReferencedStudies_0008_1110;
  std::string MWL_IssuerOfAccessionNumber_0008_0051;
  // When the document was made ("Continue"), shared by its pages.
  std::string PerformedProcedureStepID_0040_0253;
  std::string PerformedProcedureStepStartDate_0040_0244;
  std::string PerformedProcedureStepStartTime_0040_0245;
  // The fields among the study and series texts (by their names above) that
  // hold the peer's bytes in CharacterSet_0008_0005 rather than typed UTF-8:
  // what the worklist or archive said, untouched by the user, is stored as
  // it said it.
  std::vector<std::string> PeerTexts;
  bool isPeerText(const char* field) const {
    for (const auto& name : PeerTexts) {
      if (name == field) return true;
    }
    return false;
  }
};

enum COMPRESSION : std::uint8_t {
  COMPRESSION_NONE,
  COMPRESSION_RLE,
  COMPRESSION_BASELINE_PROCESS_1,
  COMPRESSION_EXTENDED_PROCESS_2_4,
  COMPRESSION_SPECTRAL_SELECTION_NON_HIERARCHICAL_PROCESS_6_8,
  COMPRESSION_FULL_PROGRESSION_NON_HIERARCHICAL_PROCESS_10_12,
  COMPRESSION_LOSSLESS_NON_HIERARCHICAL_PROCESS_14,
  COMPRESSION_LOSSLESS_HIERARCHICAL_FIRST_ORDER_PREDICTION_PROCESS_14,
  COMPRESSION_JPEG_LS_LOSSLESS
};

// Where and how a document is stored, with its values.
struct TSendParameters {
  std::string StoragePacsHost;
  std::string StoragePacsAet;
  std::string StoragePacsPort;  // decimal text
  std::string CallingAET;
  COMPRESSION Compression = COMPRESSION_NONE;
  std::string TimeOut;  // seconds, decimal text
  INFORMATION_MODEL InformationModel = INFORMATION_MODEL_PATIENT_ROOT;
  std::string SourceFile;
  TDataSetParameters DataSetParameters;
  toolkit::TTlsParameters Tls;
};

struct TDataSetParameterField {
  const char* name;
  std::string TDataSetParameters::*member;
};

// Every field by its name, in field order.
inline const std::array<TDataSetParameterField, 41>& DataSetParameterFields() {
#define QH_FIELD(f) TDataSetParameterField {#f, &TDataSetParameters::f}
  static const std::array<TDataSetParameterField, 41> fields {
      QH_FIELD(StudyInstanceUID_0020_000D),         QH_FIELD(StudyDate_0008_0020),
      QH_FIELD(StudyTime_0008_0030),                QH_FIELD(StudyID_0020_0010),
      QH_FIELD(StudyDescription_0008_1030),         QH_FIELD(StudyAccessionNumber_0008_0050),
      QH_FIELD(StudyReferringPhysicianName_0008_0090), QH_FIELD(SeriesDate_0008_0021),
      QH_FIELD(SeriesTime_0008_0031),               QH_FIELD(SeriesDescription_0008_103E),
      QH_FIELD(SeriesInstanceUID_0020_000E),        QH_FIELD(SeriesNumber_0020_0011),
      QH_FIELD(CharacterSet_0008_0005),             QH_FIELD(DefaultInstitutionName),
      QH_FIELD(DefaultStationName_0008_1010),       QH_FIELD(OperatorsName_0008_1070),
      QH_FIELD(MWL_AccessionNumber_0008_0050),      QH_FIELD(MWL_ReferringPhysicianName_0008_0090),
      QH_FIELD(MWL_OtherPatientIDs_0010_1000),      QH_FIELD(MWL_InstanceUID_0020_000D),
      QH_FIELD(MWL_RequestedProcedureID_0040_1001), QH_FIELD(MWL_StudyDescription_0008_1030),
      QH_FIELD(MWL_StudyId_0020_0010),              QH_FIELD(MWL_SeriesDescription_0008_103E),
      QH_FIELD(PatientName_0010_0010),              QH_FIELD(PatientID_0010_0020),
      QH_FIELD(PatientBirthDate_0010_0030),         QH_FIELD(PatientSex_0010_0040),
      QH_FIELD(ImageNumber_0020_0013),              QH_FIELD(PDFFile),
      QH_FIELD(IssuerOfPatientID_0010_0021),
      QH_FIELD(MWL_ScheduledProcedureStepID_0040_0009), QH_FIELD(MWL_ScheduledProcedureStepDescription_0040_0007),
      QH_FIELD(MWL_ScheduledProtocolCodes_0040_0008), QH_FIELD(MWL_RequestedProcedureDescription_0032_1060),
      QH_FIELD(MWL_RequestedProcedureCodes_0032_1064), QH_FIELD(MWL_ReferencedStudies_0008_1110),
      QH_FIELD(MWL_IssuerOfAccessionNumber_0008_0051), QH_FIELD(PerformedProcedureStepID_0040_0253),
      QH_FIELD(PerformedProcedureStepStartDate_0040_0244), QH_FIELD(PerformedProcedureStepStartTime_0040_0245),
  };
#undef QH_FIELD
  return fields;
}

}  // namespace qh

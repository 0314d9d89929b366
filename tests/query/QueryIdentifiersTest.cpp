// The identifiers the patient selector sends: keys per query kind, the
// wildcard rule and the character set key.

#include <gtest/gtest.h>

#include "query/QueryIdentifiers.h"
#include "support/Elements.h"
#include "toolkit/OrvaneDicom.h"

namespace qh::test {
namespace {

using support::GetStringArrayElement;
using toolkit::TDcmDataSet;

TEST(QueryIdentifiers, PatientSearchPerModel) {
  TPatientSearchCriteria c;
  c.PatientName = QString::fromUtf8("M\xC3\xBCller");
  c.PatientID = "12*";
  c.PatientSex = "F";
  c.AccessionNumber = "ACC";
  c.ScheduledStationAET = "STATION1";
  c.SPSStartDate = "20261213";
  c.Modality = "OT";
  c.RequestedProcedureId = "RP1";

  TDcmDataSet patientRoot;
  EXPECT_EQ(FillPatientSearch(patientRoot, INFORMATION_MODEL_PATIENT_ROOT, c), QUERY_LEVEL_PATIENT);
  EXPECT_EQ(GetStringArrayElement(patientRoot, 0x0008, 0x0052), "PATIENT");
  EXPECT_EQ(GetStringArrayElement(patientRoot, 0x0010, 0x0010), "M\xC3\xBCller*");  // UTF-8, wildcard added
  EXPECT_EQ(GetStringArrayElement(patientRoot, 0x0010, 0x0020), "12*");            // has one already
  EXPECT_EQ(GetStringArrayElement(patientRoot, 0x0010, 0x0030), "");               // empty stays empty
  EXPECT_EQ(GetStringArrayElement(patientRoot, 0x0010, 0x0040), "F");
  EXPECT_EQ(GetStringArrayElement(patientRoot, 0x0008, 0x0050), "ACC");            // no wildcard rule
  EXPECT_TRUE(patientRoot.Contains({0x0008, 0x0005}));
  EXPECT_FALSE(patientRoot.Contains({0x0040, 0x0100}));

  TDcmDataSet studyRoot;
  EXPECT_EQ(FillPatientSearch(studyRoot, INFORMATION_MODEL_STUDY_ROOT, c), QUERY_LEVEL_STUDY);
  EXPECT_EQ(GetStringArrayElement(studyRoot, 0x0008, 0x0052), "STUDY");
  for (auto tag : {std::pair {0x0008, 0x0030}, {0x0008, 0x0090}, {0x0020, 0x0010}, {0x0020, 0x000D}, {0x0008, 0x1030}}) {
    EXPECT_TRUE(studyRoot.Contains({static_cast<std::uint16_t>(tag.first), static_cast<std::uint16_t>(tag.second)}));
  }
  EXPECT_EQ(GetStringArrayElement(studyRoot, 0x0008, 0x0050), "ACC");  // the criterion replaces the empty key

  TDcmDataSet worklist;
  c.AppendAsterixToQuery = false;
  c.Unicode = false;
  EXPECT_EQ(FillPatientSearch(worklist, INFORMATION_MODEL_MODALITY_WORKLIST, c), QUERY_LEVEL_PATIENT);
  EXPECT_FALSE(worklist.Contains({0x0008, 0x0052}));
  // The typed name's bytes are UTF-8, which the request declares even without the Unicode flag.
  EXPECT_EQ(GetStringArrayElement(worklist, 0x0008, 0x0005), "ISO_IR 192");
  EXPECT_EQ(GetStringArrayElement(worklist, 0x0010, 0x0010), "M\xC3\xBCller");
  EXPECT_EQ(GetStringArrayElement(worklist, 0x0040, 0x1001), "RP1");
  EXPECT_EQ(support::GetStringElement(worklist, 0x0040, 0x0001, true), "STATION1");
  EXPECT_EQ(support::GetStringElement(worklist, 0x0040, 0x0002, true), "20261213");
  EXPECT_EQ(support::GetStringElement(worklist, 0x0008, 0x0060, true), "OT");
  // What a worklist item holds and a document links back to is asked for;
  // study and series keys, which no worklist holds, are not.
  const struct {
    std::uint16_t group, element;
    bool asked;
  } keys[] = {
      {0x0010, 0x1000, true},  {0x0010, 0x0021, true},  {0x0032, 0x1060, true},  {0x0032, 0x1064, true},
      {0x0008, 0x1110, true},  {0x0008, 0x0051, true},  {0x0038, 0x0010, true},  {0x0020, 0x000D, true},
      {0x0008, 0x103E, false}, {0x0020, 0x0010, false}, {0x0008, 0x1030, false},
  };
  for (const auto& k : keys) EXPECT_EQ(worklist.Contains({k.group, k.element}), k.asked) << k.group << "," << k.element;
  // The step's own ID and time, inside the step.
  for (std::uint16_t e : {0x0003, 0x0009}) {
    std::string ignored;
    EXPECT_TRUE(worklist.FindAndGetString({0x0040, e}, ignored, 0, true).Good()) << "(0040," << e << ")";
  }

  // A patient-level query returns no study keys; typed ones still narrow it.
  TPatientSearchCriteria plain;
  plain.PatientName = "DOE";
  TDcmDataSet patientLevel;
  FillPatientSearch(patientLevel, INFORMATION_MODEL_PATIENT_ROOT, plain);
  EXPECT_FALSE(patientLevel.Contains({0x0008, 0x0020}));
  EXPECT_FALSE(patientLevel.Contains({0x0008, 0x0050}));
}

TEST(QueryIdentifiers, StudyAndSeriesQueriesKeepTheReceivedBytes) {
  TDcmDataSet studies;
  FillStudyQuery(studies, "ID\xE9");
  EXPECT_EQ(GetStringArrayElement(studies, 0x0008, 0x0052), "STUDY");
  EXPECT_EQ(GetStringArrayElement(studies, 0x0010, 0x0020), "ID\xE9");
  EXPECT_TRUE(studies.Contains({0x0020, 0x000D}));

  TDcmDataSet series;
  FillSeriesQuery(series, "P1", "S7");
  EXPECT_EQ(GetStringArrayElement(series, 0x0008, 0x0052), "SERIES");
  EXPECT_EQ(GetStringArrayElement(series, 0x0020, 0x0010), "S7");
  EXPECT_TRUE(series.Contains({0x0020, 0x000E}));
}

}  // namespace
}  // namespace qh::test

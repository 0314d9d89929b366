#pragma once
// The C-FIND identifiers of the patient selector's queries.

#include <string>

#include <QString>

#include "OrvaneTypes.h"
#include "QueryRetrieveThread.h"

namespace qh::toolkit { class TDcmDataSet; }

namespace qh {

struct TPatientSearchCriteria {
  QString PatientName, PatientID, PatientBirthDate, PatientSex, StudyDate, AccessionNumber;
  QString RequestedProcedureId, ScheduledStationAET, SPSStartDate, Modality;  // worklist only
  bool AppendAsterixToQuery = true;
  bool Unicode = true;  // ask for the Specific Character Set
};

// Fills the patient search for the model and returns the query level it runs at.
QUERY_LEVEL FillPatientSearch(toolkit::TDcmDataSet& dataSet, INFORMATION_MODEL model,
                              const TPatientSearchCriteria& criteria);
// Why the criteria cannot be searched (a backslash in a text), or empty.
QString SearchKeyProblem(const TPatientSearchCriteria& criteria);
// The studies of one patient (Patient Root), by the patient ID's bytes as
// received in `characterSet`.
void FillStudyQuery(toolkit::TDcmDataSet& dataSet, const std::string& patientId,
                    const std::string& characterSet = {});
void FillSeriesQuery(toolkit::TDcmDataSet& dataSet, const std::string& patientId, const std::string& studyId);

}  // namespace qh

#pragma once
// One patient row of the patient selector: its own copy of the patient and,
// once known, the patient's studies.

#include <memory>

#include "NodeDataTypes.h"

namespace qh {

class TListViewData {
 public:
  TListViewData() = default;

  TPatientData PatientData() const { return fPatientData; }
  void setPatientData(const TPatientData& data) { fPatientData = data; }
  void setPatientData(TPatientData&& data) { fPatientData = std::move(data); }
  const TPatientData& patient() const { return fPatientData; }

  // Nothing while the studies are not known; a list (maybe empty) once they are.
  TStudyList* Studies() const { return fStudies.get(); }
  void setStudies(std::unique_ptr<TStudyList> studies) { fStudies = std::move(studies); }

 private:
  TPatientData fPatientData;
  std::unique_ptr<TStudyList> fStudies;
};

using TListTree = std::vector<std::unique_ptr<TListViewData>>;

}  // namespace qh

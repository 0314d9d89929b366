/*
 * Turns a DCMTK OFCondition into the toolkit's TOFCondition and logs bad ones with the action
 * named, or "DICOM toolkit" when none is given.
 */
#include "Condition.h"

#include "platform/Log.h"

namespace qh::toolkit {

TOFCondition MakeCondition(const OFCondition& condition, const char* doing) {
  TOFCondition result(condition.good(), condition.module(), condition.code(), condition.text());
  if (result.Bad()) {
    log::error(std::string(doing ? doing : "DICOM toolkit") + ": " + result.Text() + " (" +
               std::to_string(result.Code()) + ")");
  }
  return result;
}

}  // namespace qh::toolkit

#pragma once
// Internal to the toolkit layer: the one place where a DCMTK condition
// becomes ours.

#include "dcmtk/config/osconfig.h"
#include "dcmtk/ofstd/ofcond.h"

#include "OrvaneDicom.h"

namespace qh::toolkit {

// Converts and, when bad, logs the condition with what was being done.
TOFCondition MakeCondition(const OFCondition& condition, const char* doing = nullptr);

}  // namespace qh::toolkit

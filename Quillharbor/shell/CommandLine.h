#pragma once
// What the command-line tools share in reading their arguments.

#include <string>
#include <vector>

#include "query/OrvaneTypes.h"

namespace qh::shell {

// A wrong command line; the tool prints its text and its usage, and ends with status 2.
struct UsageError {
  std::string text;
};

// The value of the option at args[i]; moves i onto it.
inline const std::string& OptionValue(const std::vector<std::string>& args, std::size_t& i) {
  if (i + 1 >= args.size()) throw UsageError {args[i] + " needs a value"};
  return args[++i];
}

// "patient", "study" or "mwl".
inline INFORMATION_MODEL ParseModel(const std::string& text) {
  if (text == "patient") return INFORMATION_MODEL_PATIENT_ROOT;
  if (text == "study") return INFORMATION_MODEL_STUDY_ROOT;
  if (text == "mwl") return INFORMATION_MODEL_MODALITY_WORKLIST;
  throw UsageError {"--model must be patient, study or mwl"};
}

}  // namespace qh::shell

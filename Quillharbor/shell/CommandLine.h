#pragma once
// What the command-line tools share in reading their arguments.

#include <cstdio>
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

constexpr const char* kTlsUsage =
    "--tls: over DICOM TLS (then never in the clear). With it: --tls-profile BCP195-ND|BCP195|BCP195-Extended\n"
    "  (default BCP195-ND), --ca-file F or --ca-folder D (trusted certificates; default the system's),\n"
    "  --cert F --key F [--key-password-file F] (a client certificate; key and password files readable\n"
    "  by their owner only), --no-verify (INSECURE: the peer's certificate is not checked).\n";

// Takes the TLS option at args[i] into `tls`; false when args[i] is none.
inline bool ParseTlsOption(const std::vector<std::string>& args, std::size_t& i, toolkit::TTlsParameters& tls,
                           bool& tlsAsked) {
  const std::string& a = args[i];
  if (a == "--tls") {
    tls.Enabled = true;
  } else if (a == "--tls-profile") {
    tls.Profile = OptionValue(args, i);
    bool known = false;
    for (const char* p : toolkit::kTlsProfiles) known = known || tls.Profile == p;
    if (!known) throw UsageError {"--tls-profile must be BCP195-ND, BCP195 or BCP195-Extended"};
  } else if (a == "--ca-file") {
    tls.CAFile = OptionValue(args, i);
  } else if (a == "--ca-folder") {
    tls.CAFolder = OptionValue(args, i);
  } else if (a == "--cert") {
    tls.CertificateFile = OptionValue(args, i);
  } else if (a == "--key") {
    tls.KeyFile = OptionValue(args, i);
  } else if (a == "--key-password-file") {
    tls.KeyPasswordFile = OptionValue(args, i);
  } else if (a == "--no-verify") {
    tls.VerifyPeer = false;
  } else {
    return false;
  }
  if (a != "--tls") tlsAsked = true;
  return true;
}

// TLS options without --tls would be silently ignored; --no-verify is said aloud.
inline void CheckTlsOptions(const toolkit::TTlsParameters& tls, bool tlsAsked, std::FILE* warnings) {
  if (tlsAsked && !tls.Enabled) throw UsageError {"TLS options need --tls"};
  if (tls.Enabled && !tls.VerifyPeer) {
    std::fputs("WARNING: --no-verify is insecure: the peer's certificate is not checked, and anyone on the\n"
               "network can pretend to be it and read what is sent.\n",
               warnings);
  }
}

}  // namespace qh::shell

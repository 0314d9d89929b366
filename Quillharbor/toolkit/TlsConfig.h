#pragma once
// How one destination is reached over DICOM TLS. Plain values: kept in the
// settings, recorded beside spool files, shown in the options dialog.

#include <array>
#include <string>

namespace qh::toolkit {

// The security profiles offered, by the names the settings keep; the first
// is the default (it never falls back to a TLS version older than 1.2).
inline constexpr std::array<const char*, 3> kTlsProfiles {"BCP195-ND", "BCP195", "BCP195-Extended"};

struct TTlsParameters {
  bool Enabled = false;
  std::string Profile = kTlsProfiles[0];
  // Trusted certificates: a file, or a folder of hashed certificates; the
  // system's store (/etc/ssl/certs) when both are empty.
  std::string CAFile;
  std::string CAFolder;
  // A peer whose certificate does not chain to a trusted one is refused.
  bool VerifyPeer = true;
  // A peer whose certificate is not made out to the host name (or address)
  // the destination names is refused.
  bool VerifyHostName = true;
  // Our own certificate, for a peer that asks for one; the key file must be
  // readable by its owner only. A key with a password names a file holding
  // the password (first line), also readable by its owner only.
  std::string CertificateFile;
  std::string KeyFile;
  std::string KeyPasswordFile;

  bool operator==(const TTlsParameters&) const = default;
};

}  // namespace qh::toolkit

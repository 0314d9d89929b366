/*
 * Reads and writes a destination's TLS parameters as keys of the section that TlsSection builds
 * for it. Reading takes each key on its own, so a missing key keeps a default. Writing first reads
 * what is stored, and writes all nine keys in one batch only when something differs.
 */
#include "TlsSettings.h"

#include "ValueForms.h"

namespace qh::settings {

namespace {

// A missing key gives the fallback, and text that parseBoolean rejects gives true.
bool switchOn(SettingsStore& store, const std::string& section, const char* key, bool fallback) {
  const auto text = store.read(section, key);
  if (!text) return fallback;
  try {
    return parseBoolean(*text);
  } catch (const std::exception&) {
    // Because an unreadable switch counts as on, a damaged Enabled or Verify value leans toward
    // checked TLS.
    return true;
  }
}

}  // namespace

std::string TlsSection(const std::string& description) { return "TLS\\" + description; }

toolkit::TTlsParameters ReadTlsSettings(SettingsStore& store, const std::string& description) {
  const std::string section = TlsSection(description);
  toolkit::TTlsParameters tls;
  tls.Enabled = switchOn(store, section, "Enabled", false);
  // Profile falls back to the default TTlsParameters already holds; the file keys fall back to
  // empty.
  tls.Profile = store.read(section, "Profile").value_or(tls.Profile);
  tls.CAFile = store.read(section, "CAFile").value_or("");
  tls.CAFolder = store.read(section, "CAFolder").value_or("");
  tls.VerifyPeer = switchOn(store, section, "VerifyPeer", true);
  tls.VerifyHostName = switchOn(store, section, "VerifyHostName", true);
  tls.CertificateFile = store.read(section, "CertificateFile").value_or("");
  tls.KeyFile = store.read(section, "KeyFile").value_or("");
  tls.KeyPasswordFile = store.read(section, "KeyPasswordFile").value_or("");
  return tls;
}

void WriteTlsSettings(SettingsStore& store, const std::string& description, const toolkit::TTlsParameters& tls) {
  const std::string section = TlsSection(description);
  // Unchanged values are not written again; a section never written reads as no TLS.
  if (tls == ReadTlsSettings(store, description)) return;
  // The batch turns the nine writes into one file write, which happens when the function returns.
  SettingsStore::Batch batch(store);
  store.writeBoolean(section, "Enabled", tls.Enabled);
  store.writeString(section, "Profile", tls.Profile);
  store.writeString(section, "CAFile", tls.CAFile);
  store.writeString(section, "CAFolder", tls.CAFolder);
  store.writeBoolean(section, "VerifyPeer", tls.VerifyPeer);
  store.writeBoolean(section, "VerifyHostName", tls.VerifyHostName);
  store.writeString(section, "CertificateFile", tls.CertificateFile);
  store.writeString(section, "KeyFile", tls.KeyFile);
  store.writeString(section, "KeyPasswordFile", tls.KeyPasswordFile);
}

}  // namespace qh::settings

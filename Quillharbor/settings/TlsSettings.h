#pragma once
// How each destination is reached over TLS, kept in a section of its own,
// "[TLS\<description>]", so that the destination table keeps its keys.

#include <string>

#include "SettingsStore.h"
#include "toolkit/TlsConfig.h"

namespace qh::settings {

std::string TlsSection(const std::string& description);

// The destination's TLS values; the defaults (TLS off) when the section is
// missing. A switch that cannot be read counts as on: a damaged file never
// sends in the clear or unchecked what was meant to go over checked TLS.
toolkit::TTlsParameters ReadTlsSettings(SettingsStore& store, const std::string& description);

// Writes the section when its values changed; a destination without TLS
// that never had a section gets none.
void WriteTlsSettings(SettingsStore& store, const std::string& description, const toolkit::TTlsParameters& tls);

}  // namespace qh::settings

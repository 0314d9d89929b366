#pragma once
// Read-only values of the site, set by the administrator: the file
// /etc/quillharbor/site.conf, or the file named by $QUILLHARBOR_SITE_CONF,
// with lines "Name=Value" and "#" comments.

#include <map>
#include <optional>
#include <string>

namespace qh::platform {

std::string siteConfigPath();

// The site's values, or nothing when the file does not exist or cannot be read.
// Names are matched without regard to letter case.
std::optional<std::map<std::string, std::string>> readSiteConfig();

// One value: nothing when the file cannot be read, an empty text when the
// file has no such value.
std::optional<std::string> siteValue(const std::string& name);

}  // namespace qh::platform

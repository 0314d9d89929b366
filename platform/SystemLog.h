#pragma once
// Events of a system service for the administrator: syslog, which journald
// keeps under the service's name.

#include <string_view>

namespace qh::platform {

void openSystemLog(const char* serviceName);
void systemLogInfo(std::string_view text);
void systemLogError(std::string_view text);

}  // namespace qh::platform

/*
 * Sends service events to syslog under the daemon facility, each tagged with the process id.
 */
#include "SystemLog.h"

#include <syslog.h>

#include <string>

namespace qh::platform {

void openSystemLog(const char* serviceName) { ::openlog(serviceName, LOG_PID, LOG_DAEMON); }

// The "%s" format keeps any "%" in the text literal.
void systemLogInfo(std::string_view text) { ::syslog(LOG_INFO, "%s", std::string(text).c_str()); }

void systemLogError(std::string_view text) { ::syslog(LOG_ERR, "%s", std::string(text).c_str()); }

}  // namespace qh::platform

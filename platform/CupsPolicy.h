#pragma once
// Whether CUPS proves who prints on a queue. The job's user decides whose
// folder and whose session get a document, so a queue on our backend must
// take that user from CUPS's authentication of the client (on the local
// socket: its peer credentials), never from the name the client claims
// ("lp -U"). That holds when the queue's operation policy asks for an
// authentication type other than None for Create-Job and Print-Job.

#include <optional>
#include <string>
#include <string_view>

#include "PrintServer.h"

namespace qh::platform {

// Nothing when `cupsdConf` (the text of cupsd.conf) makes the operation
// policy `policy` authenticate Create-Job and Print-Job; otherwise why a
// client may print there in another user's name. Read as cupsd reads it:
// a <Limit> naming the operation before <Limit All>, "AuthType Default"
// meaning DefaultAuthType (Basic when the file does not set it), and a
// <Limit> without AuthType asking for none.
std::optional<std::string> unprovenJobUser(std::string_view cupsdConf, std::string_view policy);

// The same for the queue `printer` of `server`, its policy asked of the
// server and cupsd.conf read from `cupsdConfPath`. Anything that cannot be
// found out (the server does not answer, the queue or the file is missing)
// is a reason too: a job whose user is not known to be proven is refused.
// `unknown` is set when the reason is that it could not be found out (worth
// asking again), cleared when the policy itself does not prove the user.
std::optional<std::string> unprovenJobUserOn(PrintServer& server, const std::string& printer,
                                             const std::string& cupsdConfPath, bool* unknown = nullptr);

}  // namespace qh::platform

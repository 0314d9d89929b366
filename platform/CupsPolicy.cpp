/*
 * Decides whether a cupsd.conf operation policy makes CUPS authenticate Create-Job and Print-Job,
 * and applies that test to one queue of a print server. unprovenJobUser scans the configuration
 * text line by line. It keeps DefaultAuthType, and records one Limit per <Limit> block found
 * inside the named policy, with its operations, AuthType and Satisfy. It then picks the block that
 * governs each operation and returns a reason when that block asks for no authentication.
 * unprovenJobUserOn first asks the server for the queue's policy name, then reads the file and
 * puts the queue name in front of any reason.
 */
#include "CupsPolicy.h"

#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <vector>

namespace qh::platform {

namespace {

// Lower-cases ASCII only; every bytes outside A–Z passes unchanged, which is enough for directive
// and policy names.
std::string lower(std::string_view text) {
  std::string result(text);
  for (auto& c : result) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return result;
}

// Splits on whitespace as operator>> does; a blank line gives no words.
std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> result;
  std::istringstream in {std::string(line)};
  for (std::string word; in >> word;) result.push_back(word);
  return result;
}

struct Limit {
  std::vector<std::string> operations;  // lower case; "all" for <Limit All>
  std::string authType;                 // lower case; empty when the block sets none
  bool satisfyAny = false;              // an allowed address lets the client in without a login
};

// cupsd ends a line at the first "#" that no backslash escapes.
std::string withoutComment(const std::string& line) {
  // A backslash skips the character after it, so "\#" stays part of the line; the backslash itself
  // is kept.
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '#') {
      return line.substr(0, i);
    }
  }
  return line;
}

}  // namespace

std::optional<std::string> unprovenJobUser(std::string_view cupsdConf, std::string_view policy) {
  std::string defaultAuthType = "basic";
  std::vector<Limit> limits;  // of `policy`
  bool policyFound = false;
  bool inPolicy = false;
  bool inLimit = false;
  std::istringstream in {std::string(cupsdConf)};
  for (std::string line; std::getline(in, line);) {
    auto w = words(withoutComment(line));
    if (w.empty()) continue;
    // "<Policy name>" may come as "<Policy" "name>".
    if (w.back().back() == '>') {
      w.back().pop_back();
      if (w.back().empty()) w.pop_back();
      if (w.empty()) continue;
    }
    const std::string directive = lower(w[0]);
    // DefaultAuthType is ignored inside the named policy; a later top-level line overrides an
    // earlier one.
    if (directive == "defaultauthtype" && w.size() > 1 && !inPolicy) {
      defaultAuthType = lower(w[1]);
    } else if (directive == "<policy") {
      // Policy names match case-insensitively; any other policy's header sets inPolicy to false,
      // so its blocks are skipped.
      inPolicy = w.size() > 1 && lower(w[1]) == lower(policy);
      policyFound = policyFound || inPolicy;
    } else if (directive == "</policy") {
      inPolicy = false;
    } else if (inPolicy && (directive == "<limit" || directive == "<limitexcept")) {
      // limits is never empty while inLimit is true, which keeps the limits.back() calls below
      // valid.
      inLimit = true;
      Limit limit;
      for (std::size_t i = 1; i < w.size(); ++i) limit.operations.push_back(lower(w[i]));
      // "LimitExcept" is not used for operations by cupsd: treat it as applying to none.
      if (directive == "<limitexcept") limit.operations.clear();
      limits.push_back(limit);
    } else if (directive == "</limit" || directive == "</limitexcept") {
      inLimit = false;
    } else if (inPolicy && inLimit && directive == "authtype" && w.size() > 1) {
      limits.back().authType = lower(w[1]);
    } else if (inPolicy && inLimit && directive == "satisfy" && w.size() > 1) {
      limits.back().satisfyAny = lower(w[1]) == "any";
    }
  }
  const std::string name(policy);
  if (!policyFound) return "cupsd.conf has no operation policy \"" + name + "\"";
  // For each operation, the first block that names it wins; only when none does is the first
  // <Limit All> used.
  for (const char* operation : {"create-job", "print-job"}) {
    const Limit* applies = nullptr;
    for (const auto& limit : limits) {
      for (const auto& op : limit.operations) {
        if (op == operation && applies == nullptr) applies = &limit;
      }
    }
    for (const auto& limit : limits) {
      for (const auto& op : limit.operations) {
        if (op == "all" && applies == nullptr) applies = &limit;
      }
    }
    // With no governing block the type is empty, which is reported as asking for no AuthType.
    std::string type = applies != nullptr ? applies->authType : std::string();
    const std::string op = operation == std::string_view("print-job") ? "Print-Job" : "Create-Job";
    if (applies != nullptr && applies->satisfyAny) {
      return "the operation policy \"" + name + "\" lets any client print in another user's name (" + op +
             " is satisfied by the client's address alone: Satisfy any)";
    }
    // Example: a block "<Limit Create-Job Print-Job>" with "AuthType Default", under a top-level
    // "DefaultAuthType None", resolves to "none" through the default, so the Default message is
    // returned for Create-Job, the operation checked first.
    const bool viaDefault = type == "default";
    if (viaDefault) type = defaultAuthType;
    if (type.empty() || type == "none") {
      return "the operation policy \"" + name + "\" lets any client print in another user's name (" + op +
             (viaDefault ? " asks for AuthType Default, and DefaultAuthType is None)" : " asks for no AuthType)");
    }
  }
  return std::nullopt;
}

std::optional<std::string> unprovenJobUserOn(PrintServer& server, const std::string& printer,
                                             const std::string& cupsdConfPath, bool* unknown) {
  // unknown stays true for every early return before the file has been read, so callers know to
  // ask again.
  if (unknown) *unknown = true;
  std::string error;
  const auto printers = server.printers(&error);
  if (!printers) return "the print server does not say the printer's operation policy: " + error;
  const PrinterInfo* found = nullptr;
  for (const auto& p : *printers) {
    // There is no break, so with duplicate names the last matching printer is used.
    if (p.name == printer) found = &p;
  }
  if (found == nullptr) return "the print server has no printer \"" + printer + "\"";
  if (found->opPolicy.empty()) return "the print server does not say the operation policy of \"" + printer + "\"";
  // Close-on-exec: a program started as a user meanwhile must not inherit it.
  const int fd = ::open(cupsdConfPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return cupsdConfPath + " cannot be read, so whether CUPS authenticates who prints is unknown";
  std::string text;
  char buffer[8192];
  // Reading stops at end of file, on a read error, or once 1 MiB (1u << 20) has been collected;
  // the text can exceed that by at most one buffer.
  for (ssize_t n; text.size() < (1u << 20) && (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // From here on, any reason comes from the policy text itself.
  if (unknown) *unknown = false;
  if (auto why = unprovenJobUser(text, found->opPolicy)) {
    return "the printer \"" + printer + "\": " + *why;
  }
  return std::nullopt;
}

}  // namespace qh::platform

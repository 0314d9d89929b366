#include "CupsPolicy.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace qh::platform {

namespace {

std::string lower(std::string_view text) {
  std::string result(text);
  for (auto& c : result) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return result;
}

std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> result;
  std::istringstream in {std::string(line)};
  for (std::string word; in >> word;) result.push_back(word);
  return result;
}

struct Limit {
  std::vector<std::string> operations;  // lower case; "all" for <Limit All>
  std::string authType;                 // lower case; empty when the block sets none
};

}  // namespace

std::optional<std::string> unprovenJobUser(std::string_view cupsdConf, std::string_view policy) {
  std::string defaultAuthType = "basic";
  std::vector<Limit> limits;  // of `policy`
  bool policyFound = false;
  bool inPolicy = false;
  bool inLimit = false;
  std::istringstream in {std::string(cupsdConf)};
  for (std::string line; std::getline(in, line);) {
    auto w = words(line);
    if (w.empty() || w[0][0] == '#') continue;
    // "<Policy name>" may come as "<Policy" "name>".
    if (w.back().back() == '>') {
      w.back().pop_back();
      if (w.back().empty()) w.pop_back();
      if (w.empty()) continue;
    }
    const std::string directive = lower(w[0]);
    if (directive == "defaultauthtype" && w.size() > 1 && !inPolicy) {
      defaultAuthType = lower(w[1]);
    } else if (directive == "<policy") {
      inPolicy = w.size() > 1 && lower(w[1]) == lower(policy);
      policyFound = policyFound || inPolicy;
    } else if (directive == "</policy") {
      inPolicy = false;
    } else if (inPolicy && (directive == "<limit" || directive == "<limitexcept")) {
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
    }
  }
  const std::string name(policy);
  if (!policyFound) return "cupsd.conf has no operation policy \"" + name + "\"";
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
    std::string type = applies != nullptr ? applies->authType : std::string();
    const bool viaDefault = type == "default";
    if (viaDefault) type = defaultAuthType;
    if (type.empty() || type == "none") {
      const std::string op = operation == std::string_view("print-job") ? "Print-Job" : "Create-Job";
      return "the operation policy \"" + name + "\" lets any client print in another user's name (" + op +
             (viaDefault ? " asks for AuthType Default, and DefaultAuthType is None)" : " asks for no AuthType)");
    }
  }
  return std::nullopt;
}

std::optional<std::string> unprovenJobUserOn(PrintServer& server, const std::string& printer,
                                             const std::string& cupsdConfPath) {
  std::string error;
  const auto printers = server.printers(&error);
  if (!printers) return "the print server does not say the printer's operation policy: " + error;
  const PrinterInfo* found = nullptr;
  for (const auto& p : *printers) {
    if (p.name == printer) found = &p;
  }
  if (found == nullptr) return "the print server has no printer \"" + printer + "\"";
  if (found->opPolicy.empty()) return "the print server does not say the operation policy of \"" + printer + "\"";
  std::ifstream file(cupsdConfPath);
  if (!file) return cupsdConfPath + " cannot be read, so whether CUPS authenticates who prints is unknown";
  std::ostringstream text;
  text << file.rdbuf();
  if (auto why = unprovenJobUser(text.str(), found->opPolicy)) {
    return "the printer \"" + printer + "\": " + *why;
  }
  return std::nullopt;
}

}  // namespace qh::platform

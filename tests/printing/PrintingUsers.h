#pragma once
// The local users the printing tests print as, and the sessions they are
// "logged in" with. Runs as root: the users are created when missing and
// their home is pointed at the test's folder, since the backend and the
// daemon find a user's folders through the system's user database, as they
// do on a workstation.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "common/RunProgram.h"
#include "common/TestSupport.h"
#include "platform/UserAccounts.h"
#include "platform/UserSessions.h"

namespace qh::test {

struct TestUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::filesystem::path home;
  std::filesystem::path documents() const { return home / "Documents"; }
  std::filesystem::path portFile() const { return documents() / "QuillharborPort"; }
  std::filesystem::path handedOff() const { return home / ".local/share/Quillharbor/QuillharborPort.xps"; }
};

// The user (a person's account, uid from UID_MIN up, without a login shell:
// the root programs act for no system account), its home now `home`.
inline std::optional<TestUser> testUser(const std::string& name, const std::filesystem::path& home) {
  // Other tests may be adding their users at the same moment: the user
  // database is locked then, for a moment.
  auto change = [](const std::string& tool, const std::vector<std::string>& args) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (runProgram(tool, args, std::chrono::seconds(30)).status == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  };
  // Made as a system user by earlier versions of these tests: made again.
  if (const passwd* old = ::getpwnam(name.c_str()); old != nullptr && old->pw_uid < platform::firstPersonUid()) {
    if (!change("/usr/sbin/userdel", {name})) return std::nullopt;
  }
  const bool ok = ::getpwnam(name.c_str()) == nullptr
                      ? change("/usr/sbin/useradd", {"--no-create-home", "--home-dir", home.string(), "--shell",
                                                     "/usr/sbin/nologin", name})
                      : change("/usr/sbin/usermod", {"-d", home.string(), name});
  if (!ok) return std::nullopt;
  const passwd* pw = ::getpwnam(name.c_str());
  if (pw == nullptr || pw->pw_dir != home.string() || pw->pw_uid < platform::firstPersonUid()) return std::nullopt;
  TestUser user {name, pw->pw_uid, pw->pw_gid, home};
  std::filesystem::create_directories(home);
  if (::chown(home.c_str(), user.uid, user.gid) != 0) return std::nullopt;
  std::filesystem::permissions(home, std::filesystem::perms(0755));
  return user;
}

inline std::set<gid_t> groupsOf(const TestUser& user) {
  int count = 64;
  std::vector<gid_t> groups(64);
  ::getgrouplist(user.name.c_str(), user.gid, groups.data(), &count);
  groups.resize(static_cast<std::size_t>(std::max(count, 0)));
  return {groups.begin(), groups.end()};
}

// The test's stand-in for logind: who is logged in is what the test says.
class TestSessions final : public platform::UserSessions {
 public:
  void logIn(const TestUser& user, const std::string& display = ":99") {
    std::lock_guard lock(mutex_);
    platform::UserSession s;
    s.id = "test-" + user.name;
    s.uid = user.uid;
    s.display = display;
    s.runtimeDir = (user.home / "run").string();
    s.busAddress = "unix:path=" + (user.home / "run/bus").string();
    sessions_[user.uid] = s;
  }
  void logOut(const TestUser& user) {
    std::lock_guard lock(mutex_);
    sessions_.erase(user.uid);
  }
  // Each look at the user's session takes that long, as when the user's
  // service manager does not answer.
  void slowDown(const TestUser& user, std::chrono::milliseconds each) {
    std::lock_guard lock(mutex_);
    slow_[user.uid] = each;
  }
  int looksAt(const TestUser& user) {
    std::lock_guard lock(mutex_);
    return looks_[user.uid];
  }
  std::optional<platform::UserSession> activeSessionOf(uid_t uid) override {
    std::chrono::milliseconds delay {0};
    {
      std::lock_guard lock(mutex_);
      ++looks_[uid];
      if (const auto slow = slow_.find(uid); slow != slow_.end()) delay = slow->second;
    }
    std::this_thread::sleep_for(delay);
    std::lock_guard lock(mutex_);
    const auto it = sessions_.find(uid);
    if (it == sessions_.end()) return std::nullopt;
    return it->second;
  }
  std::vector<uid_t> usersWithActiveSessions() override {
    std::lock_guard lock(mutex_);
    std::vector<uid_t> uids;
    for (const auto& [uid, s] : sessions_) uids.push_back(uid);
    return uids;
  }
  struct Notification {
    uid_t uid = 0;
    std::string summary;
    std::string body;
  };
  bool notify(const platform::UserSession& session, const std::string& summary, const std::string& body,
              std::string*) override {
    std::lock_guard lock(mutex_);
    notifications_.push_back({session.uid, summary, body});
    return true;
  }
  std::vector<Notification> notifications() {
    std::lock_guard lock(mutex_);
    return notifications_;
  }

 private:
  std::mutex mutex_;
  std::map<uid_t, platform::UserSession> sessions_;
  std::map<uid_t, std::chrono::milliseconds> slow_;
  std::map<uid_t, int> looks_;
  std::vector<Notification> notifications_;
};

// Polls `done` every 20 ms for at most `limit`; true when it came true.
template <typename Done>
bool waitFor(Done done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// What the stand-in program wrote down: "name=value" lines.
inline std::map<std::string, std::string> readRecord(const std::filesystem::path& file) {
  std::map<std::string, std::string> record;
  for (const auto& line : lines(readFile(file))) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) record[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return record;
}

inline std::vector<std::filesystem::path> filesNamed(const std::filesystem::path& folder, const std::string& prefix,
                                                     const std::string& extension) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (name.rfind(prefix, 0) == 0 && it->path().extension() == extension) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A one-page PDF showing `text`, built by hand (offsets and all), so that
// each test's documents differ byte for byte.
inline std::string onePagePdf(const std::string& text) {
  const std::string content = "BT /F1 24 Tf 72 720 Td (" + text + ") Tj ET";
  const std::vector<std::string> objects {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const auto offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace qh::test

#pragma once
// DICOM servers for the tests: DCMTK's own programs and our misbehaving
// archive, started on a free loopback port and stopped with the fixture.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qh::test {

inline sockaddr_in loopbackAddress(int port) {
  sockaddr_in addr {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  return addr;
}

// A port nobody listens on. Each test process takes its ports from a block
// of its own below the system's ephemeral range, so that two tests running
// at once do not both pick a port the system just handed back.
inline int freeLoopbackPort() {
  static int next = 0;
  const int base = 10000 + static_cast<int>(::getpid() % 2000) * 10;
  for (int tries = 0; tries < 2000; ++tries) {
    const int port = base + (next++ % 20000);
    if (port >= 32768) continue;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in addr = loopbackAddress(port);
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (free) return port;
  }
  throw std::runtime_error("no free port");
}

inline bool portAccepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in addr = loopbackAddress(port);
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// A server process on 127.0.0.1:port; the port is appended by the caller's arguments.
class PeerProcess {
 public:
  PeerProcess(const std::string& program, const std::vector<std::string>& args, int port) : port_(port) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string("LD_PRELOAD=") + QH_LOOPBACK_SHIM);
    env.push_back("TCP_NODELAY=1");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv {const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
      throw std::runtime_error("cannot start " + program);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!portAccepts(port_)) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error(program + " ended at once");
      }
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error(program + " does not listen");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~PeerProcess() { stop(); }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_;
};

// DCMTK's storescp writing every object it receives into `folder`, named by
// its SOP Instance UID.
// `extra` options go before the port (e.g. "--sleep-during", "7").
inline std::unique_ptr<PeerProcess> startStorescp(const std::string& folder, int port, const std::string& aet = "ARCHIVE",
                                                  const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args {"-aet", aet, "-od", folder, "-uf"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(std::to_string(port));
  return std::make_unique<PeerProcess>("storescp", args, port);
}

// Our misbehaving archive (tests/peers/TestStoreScp.cpp); `comment` is the
// Error Comment its status answers carry.
inline std::unique_ptr<PeerProcess> startTestScp(const std::string& mode, int port, const std::string& marker = "",
                                                 const std::string& comment = "") {
  std::vector<std::string> args {"--port", std::to_string(port), "--mode", mode};
  if (!marker.empty()) args.insert(args.end(), {"--marker", marker});
  if (!comment.empty()) args.insert(args.end(), {"--comment", comment});
  return std::make_unique<PeerProcess>(QH_TEST_STORE_SCP, args, port);
}

// Our misbehaving worklist and query archive (tests/peers/TestFindScp.cpp):
// `pending` matches, then what `mode` says; `bad` is the response a
// "truncated" or "garbage" mode spoils.
inline std::unique_ptr<PeerProcess> startTestFindScp(const std::string& mode, int port, int pending = 3, int bad = 2,
                                                     const std::string& marker = "", const std::string& comment = "") {
  std::vector<std::string> args {"--port", std::to_string(port), "--mode", mode, "--pending", std::to_string(pending),
                                 "--bad", std::to_string(bad)};
  if (!marker.empty()) args.insert(args.end(), {"--marker", marker});
  if (!comment.empty()) args.insert(args.end(), {"--comment", comment});
  return std::make_unique<PeerProcess>(QH_TEST_FIND_SCP, args, port);
}

// Our query peer answering every find with the data sets of the files in
// `answers` (in name order) and writing each request's identifier to `record`.
inline std::unique_ptr<PeerProcess> startRecordingFindScp(int port, const std::string& answers,
                                                          const std::string& record) {
  return std::make_unique<PeerProcess>(
      QH_TEST_FIND_SCP,
      std::vector<std::string> {"--port", std::to_string(port), "--mode", "success", "--answers", answers, "--record",
                                record},
      port);
}

// DCMTK's worklist server answering for `aet` from the .wl files in
// `folder`/`aet` (which gets the lock file the server needs).
inline std::unique_ptr<PeerProcess> startWlmscpfs(const std::string& folder, const std::string& aet, int port) {
  const std::string lockFile = folder + "/" + aet + "/lockfile";
  if (FILE* f = std::fopen(lockFile.c_str(), "a")) std::fclose(f);
  return std::make_unique<PeerProcess>(
      "wlmscpfs", std::vector<std::string> {"-dfr", "-dfp", folder, "-csk", std::to_string(port)}, port);
}

// DCMTK's archive with one AE title `aet` whose database folder `database`
// was indexed with dcmqridx.
inline std::unique_ptr<PeerProcess> startDcmqrscp(const std::string& configFile, int port) {
  return std::make_unique<PeerProcess>("dcmqrscp",
                                       std::vector<std::string> {"-c", configFile,
                                                                 std::to_string(port)},
                                       port);
}

inline std::string dcmqrscpConfig(int port, const std::string& aet, const std::string& database) {
  return "NetworkTCPPort = " + std::to_string(port) +
         "\nMaxPDUSize = 16384\nMaxAssociations = 16\nHostTable BEGIN\nHostTable END\n"
         "VendorTable BEGIN\nVendorTable END\nAETable BEGIN\n" +
         aet + " " + database + " RW (200, 1024mb) ANY\nAETable END\n";
}

}  // namespace qh::test

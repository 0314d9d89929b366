// DICOM over TLS against DCMTK's own storescp (+tls) and, for the worklist,
// wlmscpfs behind socat's TLS (this wlmscpfs has no TLS of its own): storing,
// searching and the spooler over TLS, and each refusal in words with the
// document where the refusal says it belongs.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/DicomPeers.h"
#include "common/PdfFixtures.h"
#include "common/RunProgram.h"
#include "common/TestSupport.h"
#include "support/Elements.h"
#include "toolkit/OrvaneDicom.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;

// A test CA and certificates made by openssl, once for the whole suite.
class Certificates {
 public:
  Certificates() {
    const std::string script = "set -e; cd '" + dir.str() + "'\n" + R"(
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 -subj "/CN=Test CA" 2>/dev/null
make() { # name, subject alternative names, days
  openssl req -newkey rsa:2048 -nodes -keyout $1.key -out $1.csr -subj "/CN=$1" 2>/dev/null
  printf 'subjectAltName=%s\n' "$2" > $1.ext
  openssl x509 -req -in $1.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out $1.pem -days $3 -extfile $1.ext 2>/dev/null
}
make server "DNS:localhost,IP:127.0.0.1" 30
make client "DNS:client" 30
make wrongname "DNS:elsewhere.example" 30
make expired "DNS:localhost,IP:127.0.0.1" -1
openssl req -x509 -newkey rsa:2048 -nodes -keyout untrusted.key -out untrusted.pem -days 30 -subj "/CN=untrusted" \
  -addext "subjectAltName=IP:127.0.0.1" 2>/dev/null
chmod 600 *.key
)";
    ok = std::system(script.c_str()) == 0;
  }
  std::string operator()(const std::string& name) const { return (dir / name).string(); }
  TempDir dir;
  bool ok = false;
};

const Certificates& certificates() {
  static const Certificates made;
  return made;
}

std::unique_ptr<PeerProcess> startTlsStorescp(const std::string& folder, int port, const std::string& name,
                                              const std::vector<std::string>& peerAuthentication = {"-ic"}) {
  const auto& c = certificates();
  std::vector<std::string> extra {"+tls", c(name + ".key"), c(name + ".pem"), "+cf", c("ca.pem")};
  extra.insert(extra.end(), peerAuthentication.begin(), peerAuthentication.end());
  return startStorescp(folder, port, "ARCHIVE", extra);
}

class Tls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(certificates().ok) << "openssl could not make the test certificates";
    writePdf(pdf, {{}});
    fs::create_directories(received);
  }
  void TearDown() override { killProcessesOf(QH_KESTRELRUN, dir.str()); }

  ProgramResult send(int port, const std::vector<std::string>& extra) {
    std::vector<std::string> args {"--host", "127.0.0.1", "--port", std::to_string(port), "--aet", "ARCHIVE",
                                   "--set", "PatientID_0010_0020=TLS-1", "--set", "PatientName_0010_0010=SAFE^SAM"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(pdf);
    auto result = runProgram(QH_SEND_TOOL, args);
    // The spooler a spooling send starts is the test's to run, when it says.
    killProcessesOf(QH_KESTRELRUN, dir.str());
    return result;
  }
  std::vector<fs::path> filesIn(const fs::path& folder, const std::string& extension) const {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      // storescp names what it receives without an extension: "" takes every file.
      if (it->is_regular_file() && (extension.empty() || it->path().extension() == extension)) {
        found.push_back(it->path());
      }
    }
    return found;
  }

  TempDir dir;
  ScopedEnv xdg {"XDG_DATA_HOME", (dir / "data").string()};
  ScopedEnv site {"QUILLHARBOR_SITE_CONF", (dir / "site.conf").string()};
  std::string pdf = (dir / "letter.pdf").string();
  fs::path received = dir / "received";
  fs::path spool = dir / "data/Quillharbor/Spool";
  fs::path failed = dir / "data/Quillharbor/Failed";
  std::vector<std::string> trusting {"--tls", "--ca-file", certificates()("ca.pem")};
};

// What arrives over TLS is what arrives in the clear: the same document
// under the same patient; a peer that asks for our certificate gets it.
TEST_F(Tls, StoresOverTlsWhatTheClearPathStores) {
  const int clearPort = freeLoopbackPort();
  const fs::path clearFolder = dir / "clear";
  fs::create_directories(clearFolder);
  auto clear = startStorescp(clearFolder.string(), clearPort);
  const int tlsPort = freeLoopbackPort();
  auto secure = startTlsStorescp(received.string(), tlsPort, "server", {"-rc"});

  ASSERT_EQ(send(clearPort, {}).status, 0);
  auto withClient = trusting;
  withClient.insert(withClient.end(), {"--cert", certificates()("client.pem"), "--key", certificates()("client.key")});
  const auto r = send(tlsPort, withClient);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const auto plainFiles = filesIn(clearFolder, "");
  const auto tlsFiles = filesIn(received, "");
  ASSERT_EQ(plainFiles.size(), 1u);
  ASSERT_EQ(tlsFiles.size(), 1u);
  std::unique_ptr<toolkit::TDcmDataSet> a, b;
  ASSERT_TRUE(toolkit::LoadFile(plainFiles[0].string(), a).Good());
  ASSERT_TRUE(toolkit::LoadFile(tlsFiles[0].string(), b).Good());
  for (const auto& [group, element] : std::vector<std::pair<int, int>> {
           {0x0008, 0x0016}, {0x0010, 0x0010}, {0x0010, 0x0020}, {0x0042, 0x0011}, {0x0042, 0x0015}}) {
    SCOPED_TRACE(std::to_string(group) + "," + std::to_string(element));
    EXPECT_EQ(support::GetStringElement(*a, group, element), support::GetStringElement(*b, group, element));
  }
  EXPECT_FALSE(support::GetStringElement(*b, 0x0042, 0x0015).empty());
}

// Each refusal says why in words naming the destination. A refusal waits
// for nobody: the objects go to Failed with the reason, nothing is spooled,
// and nothing reaches a peer that does not speak TLS. Only a destination
// that does not answer at all is waited for.
TEST_F(Tls, RefusalsSayWhyAndSpoolOnlyWhatMayPass) {
  struct Case {
    const char* name;
    const char* serverCertificate;  // empty: storescp in the clear; "-": nothing listens
    std::vector<std::string> serverAuthentication;
    std::vector<std::string> client;
    const char* said;
    int status;
    bool spooled;
  };
  const std::vector<Case> cases {
      {"untrusted server certificate", "untrusted", {"-ic"}, trusting,
       "not signed by a trusted certificate authority", 1, false},
      {"expired certificate", "expired", {"-ic"}, trusting, "its certificate has expired", 1, false},
      {"wrong host name", "wrongname", {"-ic"}, trusting, "its certificate is not made out to 127.0.0.1", 1, false},
      {"client certificate required, none configured", "server", {"-rc"}, trusting,
       "a client certificate, and none is configured", 1, false},
      {"TLS client to a clear-text server", "", {}, trusting, "during the TLS handshake", 1, false},
      {"no TLS server listens", "-", {}, trusting, "refused", 3, true},
      {"trusted certificates that cannot be read", "server", {"-ic"}, {"--tls", "--ca-file", (dir / "none.pem").string()},
       "cannot be read", 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fs::remove_all(received);
    fs::create_directories(received);
    fs::remove_all(dir / "data");
    const int port = freeLoopbackPort();
    std::unique_ptr<PeerProcess> peer;
    if (std::string(k.serverCertificate) == "") {
      peer = startStorescp(received.string(), port);
    } else if (std::string(k.serverCertificate) != "-") {
      peer = startTlsStorescp(received.string(), port, k.serverCertificate, k.serverAuthentication);
    }
    const auto r = send(port, k.client);
    EXPECT_EQ(r.status, k.status) << r.out << r.err;
    EXPECT_NE(r.err.find(k.said), std::string::npos) << r.err;
    if (k.status == 1) EXPECT_NE(r.err.find("at 127.0.0.1:" + std::to_string(port)), std::string::npos) << r.err;
    EXPECT_TRUE(filesIn(received, "").empty());
    EXPECT_EQ(filesIn(spool, ".dcm").size(), k.spooled ? 1u : 0u);
    EXPECT_EQ(filesIn(failed, ".dcm").size(), k.spooled ? 0u : 1u);
    if (!k.spooled) {
      const auto reasons = filesIn(failed, ".txt");
      ASSERT_EQ(reasons.size(), 1u);
      EXPECT_NE(readFile(reasons[0]).find(k.said), std::string::npos);
    }
  }
}

TEST_F(Tls, SecretsOthersCanReadAreRefused) {
  const auto& c = certificates();
  const fs::path key = dir / "client.key";
  fs::copy_file(c("client.key"), key);
  ::chmod(key.c_str(), 0644);
  const int port = freeLoopbackPort();
  auto peer = startTlsStorescp(received.string(), port, "server", {"-rc"});
  auto args = trusting;
  args.insert(args.end(), {"--cert", c("client.pem"), "--key", key.string()});
  auto r = send(port, args);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("can be read by others than its owner (mode 0644)"), std::string::npos) << r.err;
  EXPECT_TRUE(filesIn(received, "").empty());

  ::chmod(key.c_str(), 0600);
  r = send(port, args);
  EXPECT_EQ(r.status, 0) << r.err;
}

// Spooled for a TLS destination: the spooler sends it over TLS once the
// archive answers, and never in the clear to whatever listens meanwhile.
TEST_F(Tls, SpoolerDeliversOverTlsAndNeverInTheClear) {
  const int port = freeLoopbackPort();
  auto r = send(port, trusting);
  ASSERT_EQ(r.status, 3) << r.err;
  auto dest = filesIn(spool, ".dest");
  ASSERT_EQ(dest.size(), 1u);
  EXPECT_NE(readFile(dest[0]).find("TLS=1\n"), std::string::npos);

  {
    // In the clear on that port: refused, kept with the reason, nothing received.
    auto clear = startStorescp(received.string(), port);
    const auto k = runProgram(QH_KESTRELRUN, {"--retry-ms", "100"}, std::chrono::seconds(60));
    EXPECT_EQ(k.status, 0);
    EXPECT_TRUE(filesIn(received, "").empty());
    ASSERT_EQ(filesIn(failed, ".txt").size(), 1u);
    EXPECT_NE(readFile(filesIn(failed, ".txt")[0]).find("TLS with ARCHIVE"), std::string::npos);
  }
  fs::remove_all(failed);

  r = send(port, trusting);
  ASSERT_EQ(r.status, 3) << r.err;
  auto secure = startTlsStorescp(received.string(), port, "server");
  const auto k = runProgram(QH_KESTRELRUN, {"--retry-ms", "100"}, std::chrono::seconds(60));
  EXPECT_EQ(k.status, 0);
  EXPECT_EQ(filesIn(received, "").size(), 1u);
  EXPECT_TRUE(filesIn(spool, ".dcm").empty());
  EXPECT_TRUE(filesIn(failed, ".dcm").empty());
}

// A destination file whose TLS line was damaged is never read as "in the clear".
TEST_F(Tls, DamagedTlsLineOfASpooledFileKeepsItFromTheClear) {
  const int port = freeLoopbackPort();
  // A TLS line that says neither yes nor no, and one that is gone while the
  // other TLS values stay.
  const struct {
    const char* line;
    const char* damaged;
  } damages[] = {{"TLS=1", "TLS=?"}, {"TLS=1\n", ""}};
  std::size_t kept = 0;
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.damaged);
    ASSERT_EQ(send(port, trusting).status, 3);
    const auto dest = filesIn(spool, ".dest");
    ASSERT_EQ(dest.size(), 1u);
    std::string text = readFile(dest[0]);
    text.replace(text.find(damage.line), std::string(damage.line).size(), damage.damaged);
    writeFile(dest[0], text);
    auto clear = startStorescp(received.string(), port);
    const auto k = runProgram(QH_KESTRELRUN, {"--retry-ms", "100"}, std::chrono::seconds(60));
    EXPECT_EQ(k.status, 0);
    EXPECT_TRUE(filesIn(received, "").empty());
    const auto reasons = filesIn(failed, ".txt");
    ASSERT_EQ(reasons.size(), ++kept);
    for (const auto& reason : reasons) EXPECT_NE(readFile(reason).find("TLS values"), std::string::npos);
  }
}

// The worklist over TLS: found as in the clear; an untrusted worklist is
// refused with the reason.
TEST_F(Tls, WorklistOverTls) {
  const auto& c = certificates();
  const fs::path items = dir / "wl/WORKLIST";
  fs::create_directories(items);
  writeFile(dir / "item.txt",
            "(0008,0005) CS [ISO_IR 100]\n(0010,0010) PN [TLS^TESSA]\n(0010,0020) LO [WL-TLS-1]\n"
            "(0040,0100) SQ\n(fffe,e000) na\n(0008,0060) CS [OT]\n(0040,0001) AE [STATION1]\n"
            "(0040,0002) DA [20261224]\n(fffe,e00d) na\n(fffe,e0dd) na\n");
  ASSERT_EQ(runProgram("/usr/bin/dump2dcm", {"-q", (dir / "item.txt").string(), (items / "item.wl").string()}).status,
            0);
  const int plainPort = freeLoopbackPort();
  auto worklist = startWlmscpfs((dir / "wl").string(), "WORKLIST", plainPort);
  const int tlsPort = freeLoopbackPort();
  PeerProcess front("socat",
                    {"OPENSSL-LISTEN:" + std::to_string(tlsPort) + ",bind=127.0.0.1,reuseaddr,fork,cert=" +
                         c("server.pem") + ",key=" + c("server.key") + ",verify=0",
                     "TCP:127.0.0.1:" + std::to_string(plainPort)},
                    tlsPort);
  auto find = [&](const std::vector<std::string>& tls) {
    std::vector<std::string> args {"--model", "mwl", "--host", "127.0.0.1", "--port", std::to_string(tlsPort), "--aet",
                                   "WORKLIST", "--json"};
    args.insert(args.end(), tls.begin(), tls.end());
    return runProgram(QH_FIND_TOOL, args);
  };
  auto r = find(trusting);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("WL-TLS-1"), std::string::npos) << r.out;

  r = find({"--tls"});  // the system's store does not know the test CA
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("TLS with the worklist at 127.0.0.1:" + std::to_string(tlsPort) +
                       " failed: its certificate is not signed by a trusted certificate authority"),
            std::string::npos)
      << r.err;

  r = find({"--tls", "--no-verify"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("WARNING: --no-verify is insecure"), std::string::npos) << r.err;
}

TEST(TlsCommandLine, TlsOptionsWithoutTlsAreAUsageError) {
  const std::vector<std::string> destination {"--host", "h", "--port", "1", "--aet", "A", "--ca-file", "x"};
  for (const auto& tool : {std::string(QH_SEND_TOOL), std::string(QH_FIND_TOOL)}) {
    SCOPED_TRACE(tool);
    auto args = destination;
    if (tool == QH_SEND_TOOL) args.push_back("/nonexistent.pdf");
    else args.insert(args.end(), {"--model", "mwl"});
    const auto r = runProgram(tool, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("TLS options need --tls"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace qh::test

// DICOM over TLS with DCMTK's own layer (dcmtls over OpenSSL): setting it up
// for one association, and saying in words why a handshake failed.

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <mutex>

#include "Condition.h"
#include "OrvaneDicom.h"
#include "dcmtk/dcmnet/assoc.h"
#include "dcmtk/dcmnet/cond.h"
#include "dcmtk/dcmtls/tlslayer.h"
#include "platform/Log.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace qh::toolkit {

namespace {

// What the certificate check of the handshake running on this thread found;
// the handshake runs inside DCMTK, which keeps only OpenSSL's short text.
struct HandshakeSeen {
  int verifyError = 0;
  std::string expiry;
};
thread_local HandshakeSeen seen;

std::string asn1TimeText(const ASN1_TIME* time) {
  if (time == nullptr) return {};
  struct tm t {};
  if (ASN1_TIME_to_tm(time, &t) != 1) return {};
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &t);
  return text;
}

int verifyCallback(int ok, X509_STORE_CTX* context) {
  if (!ok && seen.verifyError == 0) {
    seen.verifyError = X509_STORE_CTX_get_error(context);
    if (X509* certificate = X509_STORE_CTX_get_current_cert(context)) {
      seen.expiry = asn1TimeText(X509_get0_notAfter(certificate));
    }
  }
  return ok;
}

TOFCondition tlsProblem(const std::string& text) {
  return MakeCondition(makeOFCondition(OFM_dcmtls, 1, OF_error, text.c_str()), "UseTls");
}

// A file of secrets (a key, a password) that others than its owner may
// read is not a secret any more: refused, so that it is mended.
std::string privateFileProblem(const std::string& what, const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return "the " + what + " " + file + " cannot be read";
  if (!S_ISREG(st.st_mode)) return "the " + what + " " + file + " is not a file";
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return "the " + what + " " + file + " can be read by others than its owner (mode " + mode +
           "); make it readable by its owner only (chmod 600)";
  }
  if (st.st_uid != ::geteuid()) return "the " + what + " " + file + " belongs to another user";
  return {};
}

bool readable(const std::string& file) { return std::ifstream(file).good(); }

bool isAddress(const std::string& host) {
  unsigned char buffer[16];
  return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::string TlsFailureWords(const std::string& toolkitText, int verifyError, const std::string& expiry,
                            bool clientCertificate, const std::string& host) {
  switch (verifyError) {
    case 0: break;
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return "its certificate has expired" + (expiry.empty() ? std::string() : " (on " + expiry + ")");
    case X509_V_ERR_CERT_NOT_YET_VALID: return "its certificate is not valid yet";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: return "its certificate is not made out to " + host;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      return "its certificate is not signed by a trusted certificate authority (unknown CA)";
    case X509_V_ERR_CERT_REVOKED: return "its certificate has been revoked";
    default: return std::string("its certificate was refused: ") + X509_verify_cert_error_string(verifyError);
  }
  const std::string text = lower(toolkitText);
  const auto has = [&text](const char* part) { return text.find(part) != std::string::npos; };
  if (has("certificate required")) return "it requires a client certificate, and none is configured";
  if (!clientCertificate && has("handshake failure")) {
    // Older TLS says the same for both.
    return "it refused the TLS handshake: it may require a client certificate (none is configured) or allow no "
           "cipher of the security profile";
  }
  if (has("unknown ca") || has("bad certificate") || has("certificate unknown") || has("unsupported certificate") ||
      has("certificate expired") || has("certificate revoked") || has("decrypt error")) {
    return "it refused our client certificate";
  }
  if (has("protocol version") || has("unsupported protocol") || has("no protocols available") ||
      has("no shared cipher") || has("no ciphers available") || has("handshake failure")) {
    return "it speaks no TLS version or cipher the security profile allows";
  }
  if (has("wrong version number") || has("packet length too long") || has("record layer failure") ||
      has("http request") || has("unknown protocol")) {
    return "it does not speak TLS on this port";
  }
  if (has("eof") || has("connection reset") || has("syscall") || has("broken pipe")) {
    return "it ended the connection during the TLS handshake (it may not speak TLS on this port)";
  }
  return "the TLS handshake failed: " + toolkitText;
}

namespace {

// Setting up an OpenSSL context costs more than the handshake itself, and
// a document of a hundred pages makes two associations a page: one context
// per setting, kept while the files it was made of stay as they are.
std::mutex layersMutex;
std::map<std::string, std::shared_ptr<DcmTLSTransportLayer>> layers;

std::string layerKey(const TTlsParameters& tls, const std::string& peerHost) {
  std::string key = std::to_string(tls.Enabled) + tls.Profile + '\n' + tls.CAFile + '\n' + tls.CAFolder + '\n' +
                    std::to_string(tls.VerifyPeer) + std::to_string(tls.VerifyHostName) + '\n' +
                    tls.CertificateFile + '\n' + tls.KeyFile + '\n' + tls.KeyPasswordFile + '\n' + peerHost + '\n';
  // A file replaced, rewritten or given other rights (a key made readable
  // by others) makes a new context, checked again.
  for (const std::string* file : {&tls.CAFile, &tls.CAFolder, &tls.CertificateFile, &tls.KeyFile, &tls.KeyPasswordFile}) {
    struct stat st {};
    if (file->empty() || ::stat(file->c_str(), &st) != 0) {
      key += "-\n";
      continue;
    }
    key += std::to_string(st.st_ino) + ':' + std::to_string(st.st_mtim.tv_sec) + '.' +
           std::to_string(st.st_mtim.tv_nsec) + ':' + std::to_string(st.st_ctim.tv_sec) + '.' +
           std::to_string(st.st_ctim.tv_nsec) + '\n';
  }
  return key;
}

}  // namespace

TOFCondition TAssociation::UseTls(const TTlsParameters& tls, const std::string& peerHost) {
  if (network_ == nullptr) return MakeCondition(EC_IllegalCall, "UseTls");
  // Until it is set up, a try would fail the same way each time.
  tlsRefused_ = true;
  const std::string key = layerKey(tls, peerHost);
  std::shared_ptr<DcmTLSTransportLayer> made;
  {
    std::lock_guard lock(layersMutex);
    if (const auto known = layers.find(key); known != layers.end()) made = known->second;
  }
  if (!made) {
    std::unique_ptr<DcmTLSTransportLayer> layer;
    if (TOFCondition problem = makeLayer(tls, peerHost, layer); problem.Bad()) return problem;
    made = std::move(layer);
    std::lock_guard lock(layersMutex);
    if (layers.size() >= 16) layers.clear();  // those in use stay alive with their associations
    layers[key] = made;
  }
  if (OFCondition c = ::ASC_setTransportLayer(network_, made.get(), 0); c.bad()) {
    return MakeCondition(c, "ASC_setTransportLayer");
  }
  tlsLayer_ = made;
  tls_ = true;
  tlsRefused_ = false;
  clientCertificate_ = !tls.CertificateFile.empty();
  tlsPeerHost_ = peerHost;
  return MakeCondition(EC_Normal, "UseTls");
}

TOFCondition TAssociation::makeLayer(const TTlsParameters& tls, const std::string& peerHost,
                                     std::unique_ptr<DcmTLSTransportLayer>& made) {
  static std::once_flag openSslReady;
  std::call_once(openSslReady, [] { DcmTLSTransportLayer::initializeOpenSSL(); });
  auto layer = std::make_unique<DcmTLSTransportLayer>(NET_REQUESTOR, nullptr, OFFalse);
  if (!*layer) return tlsProblem("TLS cannot be set up: OpenSSL gave no context");

  DcmTLSSecurityProfile profile = TSP_Profile_BCP195_ND;
  if (tls.Profile == kTlsProfiles[1]) {
    profile = TSP_Profile_BCP195;
  } else if (tls.Profile == kTlsProfiles[2]) {
    profile = TSP_Profile_BCP195_Extended;
  } else if (!tls.Profile.empty() && tls.Profile != kTlsProfiles[0]) {
    return tlsProblem("the TLS profile \"" + tls.Profile + "\" is not known (" + kTlsProfiles[0] + ", " +
                      kTlsProfiles[1] + " or " + kTlsProfiles[2] + ")");
  }
  if (OFCondition c = layer->setTLSProfile(profile); c.bad()) return tlsProblem(std::string("TLS profile: ") + c.text());
  if (OFCondition c = layer->activateCipherSuites(); c.bad()) {
    return tlsProblem(std::string("TLS cipher suites: ") + c.text());
  }
  SSL_CTX* context = layer->getNativeHandle();

  if (!tls.CAFile.empty()) {
    if (!readable(tls.CAFile) || layer->addTrustedCertificateFile(tls.CAFile.c_str(), DCF_Filetype_PEM).bad()) {
      return tlsProblem("the trusted certificates " + tls.CAFile + " cannot be read");
    }
  }
  if (!tls.CAFolder.empty()) {
    struct stat st {};
    if (::stat(tls.CAFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        layer->addTrustedCertificateDir(tls.CAFolder.c_str(), DCF_Filetype_PEM).bad()) {
      return tlsProblem("the folder of trusted certificates " + tls.CAFolder + " cannot be read");
    }
  }
  if (tls.CAFile.empty() && tls.CAFolder.empty() && SSL_CTX_set_default_verify_paths(context) != 1) {
    return tlsProblem("the system's trusted certificates cannot be read");
  }

  if (!tls.CertificateFile.empty() || !tls.KeyFile.empty()) {
    if (tls.CertificateFile.empty() || tls.KeyFile.empty()) {
      return tlsProblem("a client certificate needs both the certificate file and its key file");
    }
    if (const std::string problem = privateFileProblem("key file", tls.KeyFile); !problem.empty()) {
      return tlsProblem(problem);
    }
    std::string password;
    if (!tls.KeyPasswordFile.empty()) {
      if (const std::string problem = privateFileProblem("key password file", tls.KeyPasswordFile);
          !problem.empty()) {
        return tlsProblem(problem);
      }
      std::ifstream in(tls.KeyPasswordFile);
      std::getline(in, password);
      if (!password.empty() && password.back() == '\r') password.pop_back();
    }
    // Never the console: a program without a terminal would wait for ever.
    layer->setPrivateKeyPasswd(password.c_str());
    std::fill(password.begin(), password.end(), '\0');
    if (!readable(tls.CertificateFile) ||
        layer->setCertificateFile(tls.CertificateFile.c_str(), DCF_Filetype_PEM).bad()) {
      return tlsProblem("the certificate file " + tls.CertificateFile + " cannot be read as a certificate");
    }
    const bool keyRead = layer->setPrivateKeyFile(tls.KeyFile.c_str(), DCF_Filetype_PEM).good();
    // The key is in the context now; the layer need not keep its password.
    layer->setPrivateKeyPasswd("");
    if (!keyRead) return tlsProblem("the key file " + tls.KeyFile + " cannot be read (or its password is wrong)");
    if (!layer->checkPrivateKeyMatchesCertificate()) {
      return tlsProblem("the key file " + tls.KeyFile + " is not the key of " + tls.CertificateFile);
    }
  }

  layer->setCertificateVerification(tls.VerifyPeer ? DCV_requireCertificate : DCV_ignoreCertificate);
  if (tls.VerifyPeer) {
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, verifyCallback);
    if (tls.VerifyHostName) {
      X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context);
      const int set = isAddress(peerHost) ? X509_VERIFY_PARAM_set1_ip_asc(param, peerHost.c_str())
                                          : (X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS),
                                             X509_VERIFY_PARAM_set1_host(param, peerHost.c_str(), 0));
      if (set != 1) return tlsProblem("the host name " + peerHost + " cannot be checked against a certificate");
    }
  }
  made = std::move(layer);
  return MakeCondition(EC_Normal, "UseTls");
}

void TAssociation::beforeHandshake() {
  seen = HandshakeSeen {};
  tlsRefused_ = false;
  tlsAmbiguous_ = false;
  ERR_clear_error();
}

std::optional<TOFCondition> TAssociation::afterFailedHandshake(bool tlsLayerFailed, const std::string& toolkitText) {
  // The toolkit keeps only its own short text; a TLS 1.3 peer's alert (it
  // wants a client certificate) arrives after the handshake, when the
  // toolkit reads the association's answer and says only that the peer
  // went away. OpenSSL's queue on this thread still holds the alert.
  std::string alerts;
  for (unsigned long e = ERR_get_error(); e != 0; e = ERR_get_error()) {
    if (ERR_GET_LIB(e) != ERR_LIB_SSL || ERR_GET_REASON(e) == SSL_R_SHUTDOWN_WHILE_IN_INIT) continue;
    if (const char* reason = ERR_reason_error_string(e)) alerts += std::string(alerts.empty() ? "" : "; ") + reason;
  }
  std::string words;
  // A peer that stops answering mid-handshake is a peer that does not answer.
  const std::string lowered = lower(toolkitText);
  if (lowered.find("did not complete") != std::string::npos || lowered.find("timeout") != std::string::npos ||
      lowered.find("timed out") != std::string::npos) {
    return std::nullopt;
  }
  // Neither a certificate check nor the peer said why: the connection just
  // ended. Told apart from a passing network fault by trying once more.
  const bool unexplained = alerts.empty() && seen.verifyError == 0;
  tlsAmbiguous_ = unexplained;
  if (!tlsLayerFailed && unexplained) {
    // The handshake passed and the peer went away before it answered the
    // association request. A peer that checks our certificate after the
    // handshake (TLS 1.3) does that; its alert is lost when our request
    // meets the closed connection first. An archive that is merely busy
    // answers with a rejection instead.
    if (lowered.find("sendassociationrq") == std::string::npos && lowered.find("peer aborted") == std::string::npos &&
        lowered.find("connection reset") == std::string::npos) {
      return std::nullopt;
    }
    words = clientCertificate_
                ? "it ended the connection after the TLS handshake: it may have refused our client certificate"
                : "it ended the connection after the TLS handshake: it may require a client certificate, and none "
                  "is configured";
  }
  tlsRefused_ = true;
  const std::string text = alerts.empty() ? toolkitText : toolkitText + " (" + alerts + ")";
  log::text("TLS handshake", text);
  if (words.empty()) words = TlsFailureWords(text, seen.verifyError, seen.expiry, clientCertificate_, tlsPeerHost_);
  return MakeCondition(makeOFCondition(OFM_dcmtls, 1, OF_error, words.c_str()), "ASC_requestAssociation");
}

std::string TAssociation::peerCertificate() const {
  if (association_ == nullptr || !tls_) return {};
  const unsigned long length = ::ASC_getPeerCertificateLength(association_);
  if (length == 0) return {};
  std::vector<unsigned char> der(length);
  if (::ASC_getPeerCertificate(association_, der.data(), length) != length) return {};
  const unsigned char* p = der.data();
  X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(length));
  if (certificate == nullptr) return {};
  std::string subject;
  if (BIO* out = BIO_new(BIO_s_mem())) {
    X509_NAME_print_ex(out, X509_get_subject_name(certificate), 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* text = nullptr;
    const long n = BIO_get_mem_data(out, &text);
    if (n > 0 && text != nullptr) subject.assign(text, static_cast<std::size_t>(n));
    BIO_free(out);
  }
  const std::string expiry = asn1TimeText(X509_get0_notAfter(certificate));
  X509_free(certificate);
  return subject + "; valid until " + expiry;
}

}  // namespace qh::toolkit

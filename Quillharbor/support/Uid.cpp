/*
 * Makes new DICOM-style UIDs from 16 random bytes shaped as a version 4 UUID, and checks UID
 * syntax. GenerateUID takes its root from the argument or else the site value. It checks that root
 * with IsValidUID after dropping one trailing dot. It then hangs pieces of the UUID under the
 * root, or, without a usable root, writes the whole UUID as one decimal number after 2.25.
 */
#include "Uid.h"

#include <sys/random.h>

#include <array>
#include <cstdint>

#include "platform/Log.h"
#include "platform/SiteConfig.h"

namespace qh::support {

namespace {

// Leaves room for the longest suffix the root form appends (34 characters).
constexpr std::size_t kMaxRootLength = 30;

bool randomUuid(std::array<std::uint8_t, 16>& bytes) {
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked, so the loop carries on from where the last call
  // stopped; a zero or negative return ends with false.
  while (filled < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n <= 0) return false;
    filled += static_cast<std::size_t>(n);
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return true;
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return (std::uint32_t {p[0]} << 24) | (std::uint32_t {p[1]} << 16) | (std::uint32_t {p[2]} << 8) | p[3];
}

std::string decimal(unsigned __int128 value) {
  std::string digits;
  // A do-while, so a value of 0 still yields "0"; 305 gives "5", "05", then "305".
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  return digits;
}

std::string uuidDerivedUid(const std::array<std::uint8_t, 16>& bytes) {
  unsigned __int128 value = 0;
  for (const auto b : bytes) value = (value << 8) | b;
  return "2.25." + decimal(value);
}

std::string underRoot(std::string uid, const std::array<std::uint8_t, 16>& guid) {
  const std::uint32_t d1 = bigEndian32(&guid[0]);
  const unsigned d2 = (unsigned {guid[4]} << 8) | guid[5];
  const unsigned d3 = (unsigned {guid[6]} << 8) | guid[7];
  const auto a = static_cast<std::int32_t>(bigEndian32(&guid[8]));
  const auto b = static_cast<std::int32_t>(bigEndian32(&guid[12]));
  // Both "1.2.3" and "1.2.3." become "1.2.3." before the parts are added.
  if (uid.empty() || uid.back() != '.') uid += '.';
  if (a > 0) uid += std::to_string(a) + ".";
  if (b > 0) uid += std::to_string(b) + ".";
  uid += std::to_string(d2) + "." + std::to_string(d3) + "." + std::to_string(d1);
  return uid;
}

}  // namespace

bool IsValidUID(const std::string& uid) {
  if (uid.empty() || uid.size() > 64) return false;
  std::size_t start = 0;
  while (true) {
    const auto dot = uid.find('.', start);
    const auto end = dot == std::string::npos ? uid.size() : dot;
    if (end == start) return false;
    // "1.02" fails here while "0" alone passes; a trailing dot leaves an empty last component,
    // which is caught just above.
    if (uid[start] == '0' && end - start > 1) return false;
    for (auto i = start; i < end; ++i) {
      if (uid[i] < '0' || uid[i] > '9') return false;
    }
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

std::string GenerateUID(const std::string& prefix) {
  log::LogMethod method("GenerateUID");
  std::string root = prefix;
  if (root.empty()) root = platform::siteValue("UIDRoot").value_or("");
  std::string bare = root;
  if (!bare.empty() && bare.back() == '.') bare.pop_back();
  // The trailing dot is dropped only for this check, because IsValidUID rejects an empty last
  // component; root itself keeps the dot.
  if (!root.empty() && (!IsValidUID(bare) || bare.size() > kMaxRootLength)) {
    log::error("UID root \"" + root + "\" is not a valid root of at most 30 characters; using 2.25");
    root.clear();
  }

  std::array<std::uint8_t, 16> guid {};
  if (!randomUuid(guid)) {
    log::error("No random bytes for a new UID");
    // Returns the root as it stands, which is empty when none was usable.
    return root;
  }
  std::string uid = root.empty() ? uuidDerivedUid(guid) : underRoot(root, guid);
  log::text("UID", uid);
  return uid;
}

}  // namespace qh::support

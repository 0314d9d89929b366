#include "CharacterSets.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <utility>

namespace qh::support {

namespace {

// Opening a converter is far dearer than converting one value, and a query
// converts thousands: each thread keeps the converters it opened.
iconv_t converter(const char* from, const char* to) {
  struct Converters {
    std::map<std::pair<std::string, std::string>, iconv_t> open;
    ~Converters() {
      for (auto& [names, cd] : open) {
        if (cd != reinterpret_cast<iconv_t>(-1)) ::iconv_close(cd);
      }
    }
  };
  thread_local Converters converters;
  auto [it, added] = converters.open.try_emplace({from, to}, reinterpret_cast<iconv_t>(-1));
  if (added) it->second = ::iconv_open(to, from);
  return it->second;
}

}  // namespace

std::optional<std::string> ConvertEncoding(const std::string& bytes, const char* from, const char* to) {
  iconv_t cd = converter(from, to);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
  std::string in = bytes;
  std::string out(in.size() * 4 + 16, '\0');
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  std::size_t result = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  if (result != static_cast<std::size_t>(-1)) result = ::iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  if (result == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

bool IsAscii(const std::string& bytes) {
  for (unsigned char c : bytes) {
    if (c >= 0x80) return false;
  }
  return true;
}

bool IsValidUtf8(const std::string& bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= bytes.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    const std::uint32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::optional<std::string> Utf8ToCharacterSet(const std::string& utf8, const std::string& term) {
  static const std::map<std::string, const char*> singleByteSets {
      {"ISO_IR 100", "ISO-8859-1"}, {"ISO_IR 101", "ISO-8859-2"}, {"ISO_IR 109", "ISO-8859-3"},
      {"ISO_IR 110", "ISO-8859-4"}, {"ISO_IR 144", "ISO-8859-5"}, {"ISO_IR 127", "ISO-8859-6"},
      {"ISO_IR 126", "ISO-8859-7"}, {"ISO_IR 138", "ISO-8859-8"}, {"ISO_IR 148", "ISO-8859-9"},
      {"ISO_IR 203", "ISO-8859-15"}, {"ISO_IR 166", "TIS-620"},
  };
  const auto it = singleByteSets.find(term);
  if (it == singleByteSets.end()) return std::nullopt;
  return ConvertEncoding(utf8, "UTF-8", it->second);
}

namespace {

bool declares(const std::string& specificCharacterSet, const char* term) {
  return specificCharacterSet.find(term) != std::string::npos;
}

std::string without(std::string bytes, const std::string& sequence) {
  for (auto at = bytes.find(sequence); at != std::string::npos; at = bytes.find(sequence, at)) {
    bytes.erase(at, sequence.size());
  }
  return bytes;
}

}  // namespace

bool IsMultiByteIso2022(const std::string& specificCharacterSet) {
  for (const char* term : {"ISO 2022 IR 87", "ISO 2022 IR 159", "ISO 2022 IR 149", "ISO 2022 IR 58"}) {
    if (declares(specificCharacterSet, term)) return true;
  }
  return false;
}

std::optional<std::string> MultiByteIso2022ToUtf8(const std::string& bytes, const std::string& specificCharacterSet) {
  if (IsAscii(bytes) && bytes.find('\x1b') == std::string::npos) return bytes;
  if (declares(specificCharacterSet, "ISO 2022 IR 87") || declares(specificCharacterSet, "ISO 2022 IR 159")) {
    // JIS X 0208 and JIS X 0212 behind their escape sequences, 7-bit.
    for (const char* name : {"ISO-2022-JP-2", "ISO-2022-JP-3"}) {
      if (auto utf8 = ConvertEncoding(bytes, name, "UTF-8")) return utf8;
    }
    return std::nullopt;
  }
  if (declares(specificCharacterSet, "ISO 2022 IR 149")) {
    // KS X 1001 is designated to G1 and used in its 8-bit form: EUC-KR once
    // the designations are gone (a strict ISO-2022-KR decoder wants SO/SI).
    const std::string plain = without(bytes, "\x1b$)C");
    if (plain.find('\x0e') != std::string::npos) return ConvertEncoding(bytes, "ISO-2022-KR", "UTF-8");
    return ConvertEncoding(plain, "EUC-KR", "UTF-8");
  }
  if (declares(specificCharacterSet, "ISO 2022 IR 58")) {
    return ConvertEncoding(without(bytes, "\x1b$)A"), "GB2312", "UTF-8");
  }
  return std::nullopt;
}

}  // namespace qh::support

#include "CharacterSets.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>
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

namespace {

std::string trimmedTerm(const std::string& term) {
  const auto first = term.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return term.substr(first, term.find_last_not_of(' ') - first + 1);
}

bool declares(const std::string& specificCharacterSet, const char* term) {
  return specificCharacterSet.find(term) != std::string::npos;
}

}  // namespace

bool IsMultiByteIso2022(const std::string& specificCharacterSet) {
  for (const char* term : {"ISO 2022 IR 87", "ISO 2022 IR 159", "ISO 2022 IR 149", "ISO 2022 IR 58"}) {
    if (declares(specificCharacterSet, term)) return true;
  }
  return false;
}

std::optional<std::string> MultiByteIso2022ToUtf8(const std::string& bytes, const std::string& specificCharacterSet,
                                                  bool personName) {
  if (!IsMultiByteIso2022(specificCharacterSet)) return std::nullopt;
  return DecodeValue(bytes, specificCharacterSet, personName);
}

namespace {

std::vector<std::string> termsOf(const std::string& specificCharacterSet) {
  std::vector<std::string> terms;
  std::string current;
  for (char c : specificCharacterSet) {
    if (c == '\\') {
      terms.push_back(trimmedTerm(current));
      current.clear();
    } else {
      // Terms are compared regardless of ASCII case, as archives write them.
      current += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  terms.push_back(trimmedTerm(current));
  return terms;
}

// The single-byte sets a G1 may hold, by the term that names them and by the
// final byte of their escape sequence ESC - F.
struct SingleByteSet {
  const char* term;
  char escapeFinal;
  const char* encoding;
};
constexpr SingleByteSet kSingleByteSets[] = {
    {"IR 100", 'A', "ISO-8859-1"}, {"IR 101", 'B', "ISO-8859-2"}, {"IR 109", 'C', "ISO-8859-3"},
    {"IR 110", 'D', "ISO-8859-4"}, {"IR 144", 'L', "ISO-8859-5"}, {"IR 127", 'G', "ISO-8859-6"},
    {"IR 126", 'F', "ISO-8859-7"}, {"IR 138", 'H', "ISO-8859-8"}, {"IR 148", 'M', "ISO-8859-9"},
    {"IR 203", 'b', "ISO-8859-15"}, {"IR 166", 'T', "TIS-620"},
};

const char* singleByteEncoding(const std::string& term) {
  for (const auto& set : kSingleByteSets) {
    if (term == std::string("ISO_") + set.term || term == std::string("ISO 2022 ") + set.term) return set.encoding;
  }
  return nullptr;
}

// What G1 (the bytes from 0xA0) holds.
enum class G1 { None, Katakana, KsX1001, Gb2312, SingleByte };

// Reads the ISO 2022 code extensions DICOM allows: the escape sequences
// switch G0 between ASCII (or JIS X 0201 romaji) and the Japanese two-byte
// sets, and G1 between half-width katakana, Korean, Chinese and the ISO 8859
// sets; the first term sets the state every value starts in, and the text
// delimiters return to it. Runs of one set are handed to iconv in their EUC
// form, which every system iconv knows.
std::optional<std::string> decodeIso2022(const std::string& bytes, const std::vector<std::string>& terms,
                                         bool personName) {
  const std::string first = terms.empty() ? std::string() : terms.front();
  G1 initialG1 = G1::None;
  const char* initialSingle = nullptr;
  if (first == "ISO 2022 IR 13" || first == "ISO_IR 13") {
    initialG1 = G1::Katakana;
  } else if (const char* encoding = singleByteEncoding(first)) {
    initialG1 = G1::SingleByte;
    initialSingle = encoding;
  } else {
    // Korean and Chinese text is often written without designating its set
    // into G1 first: the one such set declared is meant.
    for (const auto& term : terms) {
      if (term == "ISO 2022 IR 149") initialG1 = G1::KsX1001;
      if (term == "ISO 2022 IR 58") initialG1 = G1::Gb2312;
    }
  }
  enum class G0 { Ascii, Jis0208, Jis0212 } g0 = G0::Ascii;
  G1 g1 = initialG1;
  const char* single = initialSingle;
  bool shiftedOut = false;  // SO: the 7-bit form of G1 (older Korean text)

  std::string out, run;
  const char* runEncoding = nullptr;  // nullptr: ASCII only so far
  auto flush = [&]() -> bool {
    if (run.empty()) return true;
    if (runEncoding == nullptr) {
      out += run;
    } else {
      auto utf8 = ConvertEncoding(run, runEncoding, "UTF-8");
      if (!utf8) return false;
      out += *utf8;
    }
    run.clear();
    runEncoding = nullptr;
    return true;
  };
  auto emit = [&](const char* encoding, std::initializer_list<unsigned char> code) -> bool {
    if (runEncoding != nullptr && std::strcmp(runEncoding, encoding) != 0 && !flush()) return false;
    runEncoding = encoding;
    for (unsigned char c : code) run += static_cast<char>(c);
    return true;
  };
  auto isGraphic = [](unsigned char c) { return c >= 0x21 && c <= 0x7E; };
  auto isHighGraphic = [](unsigned char c) { return c >= 0xA1 && c <= 0xFE; };
  const auto at = [&](std::size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0; };

  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char c = at(i);
    if (c == 0x1B) {
      const std::string rest = bytes.substr(i + 1, 3);
      auto starts = [&](const char* sequence) { return rest.rfind(sequence, 0) == 0; };
      if (starts("(B") || starts("(J")) g0 = G0::Ascii, i += 3;
      else if (starts("$B") || starts("$@")) g0 = G0::Jis0208, i += 3;
      else if (starts("$(D")) g0 = G0::Jis0212, i += 4;
      else if (starts(")I")) g1 = G1::Katakana, i += 3;
      else if (starts("$)C")) g1 = G1::KsX1001, i += 4;
      else if (starts("$)A")) g1 = G1::Gb2312, i += 4;
      else if (starts("-") && rest.size() >= 2) {
        single = nullptr;
        for (const auto& set : kSingleByteSets) {
          if (set.escapeFinal == rest[1]) single = set.encoding;
        }
        if (single == nullptr) return std::nullopt;
        g1 = G1::SingleByte;
        i += 3;
      } else {
        return std::nullopt;  // a set DICOM does not allow
      }
      continue;
    }
    if (c == 0x0E) { shiftedOut = true; ++i; continue; }
    if (c == 0x0F) { shiftedOut = false; ++i; continue; }
    if (g0 != G0::Ascii && isGraphic(c)) {
      // Two bytes per character: a lone one is a broken value.
      if (!isGraphic(at(i + 1))) return std::nullopt;
      const unsigned char a = c | 0x80, b = at(i + 1) | 0x80;
      if (!(g0 == G0::Jis0208 ? emit("EUC-JP", {a, b}) : emit("EUC-JP", {0x8F, a, b}))) return std::nullopt;
      i += 2;
      continue;
    }
    if (c < 0x80 && !(shiftedOut && isGraphic(c))) {
      run += static_cast<char>(c);
      ++i;
      // Control delimiters and the value separator return to the initial
      // state; in a name, so do its component and group separators.
      if (c == '\r' || c == '\n' || c == '\f' || c == '\t' || c == '\\' || (personName && (c == '^' || c == '='))) {
        g0 = G0::Ascii;
        g1 = initialG1;
        single = initialSingle;
        shiftedOut = false;
      }
      continue;
    }
    const unsigned char high = c | 0x80;
    switch (g1) {
      case G1::Katakana:
        if (high < 0xA1 || high > 0xDF || !emit("EUC-JP", {0x8E, high})) return std::nullopt;
        ++i;
        break;
      case G1::KsX1001:
      case G1::Gb2312: {
        // The trail byte is in the same form as the lead: 8-bit, or 7-bit
        // while shifted out; anything else is a broken value.
        const unsigned char trail = at(i + 1);
        if (shiftedOut ? !isGraphic(trail) : trail < 0xA1) return std::nullopt;
        const unsigned char next = trail | 0x80;
        if (!isHighGraphic(high) || !isHighGraphic(next) ||
            !emit(g1 == G1::KsX1001 ? "EUC-KR" : "EUC-CN", {high, next})) {
          return std::nullopt;
        }
        i += 2;
        break;
      }
      case G1::SingleByte:
        if (!emit(single, {high})) return std::nullopt;
        ++i;
        break;
      case G1::None:
        return std::nullopt;
    }
  }
  if (!flush()) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> Utf8ToCharacterSet(const std::string& utf8, const std::string& term) {
  // Only the sets without code extensions: their bytes need no escapes.
  const char* encoding = term.rfind("ISO_IR ", 0) == 0 ? singleByteEncoding(term) : nullptr;
  if (encoding == nullptr) return std::nullopt;
  return ConvertEncoding(utf8, "UTF-8", encoding);
}

std::optional<std::string> DecodeValue(const std::string& bytes, const std::string& specificCharacterSet,
                                       bool personName) {
  const auto terms = termsOf(specificCharacterSet);
  const bool extensions = std::any_of(terms.begin(), terms.end(),
                                      [](const std::string& t) { return t.rfind("ISO 2022", 0) == 0; });
  if (IsAscii(bytes) && bytes.find('\x1b') == std::string::npos && bytes.find('\x0e') == std::string::npos) {
    return bytes;
  }
  if (extensions) return decodeIso2022(bytes, terms, personName);
  const std::string term = terms.empty() ? std::string() : terms.front();
  if (term == "ISO_IR 192") return IsValidUtf8(bytes) ? std::optional<std::string>(bytes) : std::nullopt;
  if (term == "GB18030" || term == "GBK") return ConvertEncoding(bytes, term.c_str(), "UTF-8");
  if (term == "ISO_IR 13") return decodeIso2022(bytes, terms, personName);
  if (const char* encoding = singleByteEncoding(term)) return ConvertEncoding(bytes, encoding, "UTF-8");
  return ConvertEncoding(bytes, "ISO-8859-1", "UTF-8");
}

}  // namespace qh::support

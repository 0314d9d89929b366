#include "PersonName.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

#include "support/CharacterSets.h"
#include "toolkit/OrvaneDicom.h"

namespace qh {

namespace {

struct CodePageRow {
  const char* term;
  int codePage;
};

const std::array<CodePageRow, 27> CharacterSetCodePages {{
    {"ISO_IR 100", 28591},      {"ISO_IR 101", 28592},      {"ISO_IR 109", 28593},
    {"ISO_IR 110", 28594},      {"ISO_IR 144", 28595},      {"ISO_IR 127", 28596},
    {"ISO_IR 126", 28597},      {"ISO_IR 138", 28598},      {"ISO_IR 148", 28599},
    {"ISO_IR 13", 932},         {"ISO_IR 166", 874},        {"ISO 2022 IR 100", 28591},
    {"ISO 2022 IR 101", 28592}, {"ISO 2022 IR 109", 28593}, {"ISO 2022 IR 110", 28594},
    {"ISO 2022 IR 144", 28595}, {"ISO 2022 IR 127", 28596}, {"ISO 2022 IR 126", 28597},
    {"ISO 2022 IR 138", 28598}, {"ISO 2022 IR 148", 28599}, {"ISO 2022 IR 13", 932},
    {"ISO 2022 IR 166", 874},   {"ISO 2022 IR 87", 50222},  {"ISO 2022 IR 159", 50222},
    {"ISO 2022 IR 149", 50225}, {"GB18030", 54936},         {"ISO_IR 192", 65001},
}};

const char* encodingOf(int codePage) {
  switch (codePage) {
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28593: return "ISO-8859-3";
    case 28594: return "ISO-8859-4";
    case 28595: return "ISO-8859-5";
    case 28596: return "ISO-8859-6";
    case 28597: return "ISO-8859-7";
    case 28598: return "ISO-8859-8";
    case 28599: return "ISO-8859-9";
    case 932: return "CP932";
    case 874: return "CP874";
    case 50222: return "ISO-2022-JP-3";
    case 54936: return "GB18030";
    case 65001: return "UTF-8";
    default: return nullptr;
  }
}

bool sameIgnoringAsciiCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// Splits at `separator` and at line breaks; quotes protect a stretch from
// splitting; empty parts are dropped.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string current;
  char quote = 0;
  auto flush = [&] {
    if (!current.empty()) parts.push_back(current);
    current.clear();
  };
  for (char c : text) {
    if (quote != 0) {
      current += c;
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
      current += c;
    } else if (c == separator || c == '\r' || c == '\n') {
      flush();
    } else {
      current += c;
    }
  }
  flush();
  return parts;
}

// Splits a name into its component groups at "=" (and at line breaks, which
// no name may hold); quotes protect a stretch; empty groups keep their place.
std::vector<std::string> splitKeepingEmpty(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  char quote = 0;
  char previous = 0;
  for (char c : text) {
    const char before = std::exchange(previous, c);
    if (quote != 0) {
      parts.back() += c;
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
      parts.back() += c;
    } else if (c == '\n' && before == '\r') {
      continue;  // one line break
    } else if (c == separator || c == '\r' || c == '\n') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

std::optional<QString> convert(const std::string& bytes, const char* encoding) {
  if (encoding == nullptr) return std::nullopt;
  const auto utf8 = support::ConvertEncoding(bytes, encoding, "UTF-8");
  if (!utf8) return std::nullopt;
  return QString::fromUtf8(utf8->data(), static_cast<int>(utf8->size()));
}

// Korean names designate KS X 1001 into G1 with ESC $ ) C and then use its
// 8-bit form, which a strict ISO-2022-KR decoder rejects: decode them as the
// standard defines, as EUC-KR once the designations are removed.
std::optional<QString> convertKorean(const std::string& bytes) {
  static const std::string designation = "\x1b$)C";
  std::string plain;
  for (std::size_t i = 0; i < bytes.size();) {
    if (bytes.compare(i, designation.size(), designation) == 0) {
      i += designation.size();
    } else {
      plain += bytes[i++];
    }
  }
  if (plain.find('\x0e') != std::string::npos) return convert(bytes, "ISO-2022-KR");
  return convert(plain, "EUC-KR");
}

QString decodeGroup(const std::string& group, int codePage) {
  if (codePage == 50225) {
    std::string family, given;
    if (toolkit::GetNameComponentsFromString(group, family, given) && !family.empty() && !given.empty()) {
      return convertKorean(family).value_or(QString()) + "^" + convertKorean(given).value_or(QString());
    }
  }
  // UTF-8 that is not valid shows its broken bytes as replacement
  // characters: a blank name could not be told from another or picked.
  if (codePage == 65001) return QString::fromUtf8(group.data(), static_cast<int>(group.size()));
  auto text = codePage == 50225 ? convertKorean(group) : convert(group, encodingOf(codePage));
  if (!text) text = convert(group, "UTF-8");  // the locale's encoding
  if (!text) return QString::fromUtf8(group.data(), static_cast<int>(group.size()));
  return *text;
}

bool printableAscii(const std::string& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
  });
}

}  // namespace

int CodePageOf(const std::string& term) {
  if (term.empty()) return 28591;
  for (const auto& row : CharacterSetCodePages) {
    if (sameIgnoringAsciiCase(term, row.term)) return row.codePage;
  }
  return 28591;
}

QString DecodePersonName(const std::string& rawName, const std::string& characterSet) {
  // An empty group keeps its place: "=山田^太郎" has no alphabetic group, and
  // "Yamada^Tarou==やまだ^たろう" no ideographic one; dropping them would show
  // one group where another belongs. Only empty groups at the end go.
  const auto withoutTrailingEmpties = [](QString text) {
    while (text.endsWith('=')) text.chop(1);
    return text;
  };
  // Every character set of the table reads 7-bit text without escapes as
  // ASCII, and most names are such text.
  if (printableAscii(rawName)) {
    return withoutTrailingEmpties(QString::fromLatin1(rawName.data(), static_cast<int>(rawName.size())));
  }
  // Code extensions switch sets by escape sequences, and a kanji's bytes
  // may include "=": the name is read as a whole, each group starting in
  // the first term's set.
  const bool extensions = characterSet.find("ISO 2022") != std::string::npos ||
                          characterSet.find("iso 2022") != std::string::npos;
  if (extensions) {
    if (const auto utf8 = support::DecodeValue(rawName, characterSet, true)) {
      return withoutTrailingEmpties(QString::fromUtf8(utf8->data(), static_cast<int>(utf8->size())));
    }
  }
  const auto groups = splitKeepingEmpty(rawName, '=');
  const auto terms = split(characterSet, '\\');
  QString result;
  for (std::size_t j = 0; j < groups.size(); ++j) {
    if (j > 0) result += '=';
    std::string term = "ISO_IR 6";
    if (terms.size() == 1) term = terms[0];
    else if (terms.size() > 1) term = j < terms.size() ? terms[j] : terms.back();
    result += decodeGroup(groups[j], CodePageOf(term));
  }
  return withoutTrailingEmpties(result);
}

namespace {
std::atomic<int> displayLanguage {QLocale::English};
}  // namespace

void SetDisplayLanguage(QLocale::Language language) { displayLanguage = language; }

QString ShownPersonName(const QString& decodedName) {
  return ShownPersonName(decodedName, static_cast<QLocale::Language>(displayLanguage.load()));
}

QString ShownPersonName(const QString& decodedName, QLocale::Language language) {
  if (language != QLocale::Japanese) return decodedName;
  QStringList groups = decodedName.split('=');
  if (groups.size() < 2 || groups[1].isEmpty()) return decodedName;
  groups.move(1, 0);
  groups.removeAll(QString());
  return groups.join('=');
}

QString DecodeText(const std::string& raw, const std::string& characterSet) {
  if (printableAscii(raw)) return QString::fromLatin1(raw.data(), static_cast<int>(raw.size()));
  if (const auto utf8 = support::DecodeValue(raw, characterSet)) {
    return QString::fromUtf8(utf8->data(), static_cast<int>(utf8->size()));
  }
  // Bytes the declared set does not hold still show, as well as they can.
  const auto terms = split(characterSet, '\\');
  int codePage = CodePageOf(terms.empty() ? std::string("ISO_IR 6") : terms.front());
  for (const auto& term : terms) {
    if (CodePageOf(term) == 50222 || CodePageOf(term) == 50225) codePage = CodePageOf(term);
  }
  return decodeGroup(raw, codePage);
}

}  // namespace qh

// Patients' names for display, from the bytes and character sets that
// archives send (the examples of the DICOM standard, part 5, annexes H to K).

#include <optional>

#include <gtest/gtest.h>

#include "query/PersonName.h"
#include "support/CharacterSets.h"

namespace qh::test {
namespace {

// Each case runs the bytes an archive sends, with their Specific Character Set value, through
// DecodePersonName and compares the result with UTF-8 text; a value starting with a backslash
// leaves its first term empty, so the code extension starts from the default repertoire. The
// GB18030 and UTF-8 inputs end in "=" while their expected texts do not, so a trailing empty group
// is dropped.
TEST(PersonName, ExamplesOfTheStandard) {
  const struct {
    const char* what;
    std::string name;
    std::string charset;
    // Kept as UTF-8 bytes and turned into a QString only when compared, so the check is on
    // characters rather than on one byte form.
    const char* expected;  // UTF-8
  } cases[] = {
      {"Japanese, ISO 2022 IR 87",
       "Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B=\x1b$B$d$^$@\x1b(B^\x1b$B$?$m$&\x1b(B", "\\ISO 2022 IR 87",
       "Yamada^Tarou=\xE5\xB1\xB1\xE7\x94\xB0^\xE5\xA4\xAA\xE9\x83\x8E="
       "\xE3\x82\x84\xE3\x81\xBE\xE3\x81\xA0^\xE3\x81\x9F\xE3\x82\x8D\xE3\x81\x86"},
      {"Japanese, ISO 2022 IR 13 and 87",
       "\xD4\xCF\xC0\xDE^\xC0\xDB\xB3=\x1b$B;3ED\x1b(J^\x1b$BB@O:\x1b(J=\x1b$B$d$^$@\x1b(J^\x1b$B$?$m$&\x1b(J",
       "ISO 2022 IR 13\\ISO 2022 IR 87",
       "\xEF\xBE\x94\xEF\xBE\x8F\xEF\xBE\x80\xEF\xBE\x9E^\xEF\xBE\x80\xEF\xBE\x9B\xEF\xBD\xB3="
       "\xE5\xB1\xB1\xE7\x94\xB0^\xE5\xA4\xAA\xE9\x83\x8E="
       "\xE3\x82\x84\xE3\x81\xBE\xE3\x81\xA0^\xE3\x81\x9F\xE3\x82\x8D\xE3\x81\x86"},
      {"Korean, ISO 2022 IR 149",
       "Hong^Gildong=\x1b$)C\xFB\xF3^\x1b$)C\xD1\xCE\xD4\xD7=\x1b$)C\xC8\xAB^\x1b$)C\xB1\xE6\xB5\xBF",
       "\\ISO 2022 IR 149",
       "Hong^Gildong=\xE6\xB4\xAA^\xE5\x90\x89\xE6\xB4\x9E=\xED\x99\x8D^\xEA\xB8\xB8\xEB\x8F\x99"},
      {"Chinese, GB18030", "Wang^XiaoDong=\xCD\xF5^\xD0\xA1\xB6\xAB=", "GB18030",
       "Wang^XiaoDong=\xE7\x8E\x8B^\xE5\xB0\x8F\xE4\xB8\x9C"},
      {"Chinese, UTF-8", "Wang^XiaoDong=\xE7\x8E\x8B^\xE5\xB0\x8F\xE6\x9D\xB1=", "ISO_IR 192",
       "Wang^XiaoDong=\xE7\x8E\x8B^\xE5\xB0\x8F\xE6\x9D\xB1"},
  };
  for (const auto& c : cases) {
    // Labels a failure with the case's description, since the single EXPECT_EQ below serves every
    // case.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodePersonName(c.name, c.charset), QString::fromUtf8(c.expected));
  }
}

// In Japanese the window shows the ideographic group first; every other
// language, and a name without that group, keeps the name as it came.
TEST(PersonName, ShownWithTheIdeographicGroupFirstInJapanese) {
  // Only the Japanese locale reorders. The ideographic group moves to the front and the alphabetic
  // group follows it. A name without an ideographic group is left untouched, empty middle group
  // included; an empty alphabetic group is dropped once the ideographic group leads.
  const struct {
    const char* what;
    const char* name;
    QLocale::Language language;
    const char* shown;
  } cases[] = {
      {"all three groups", "Yamada^Tarou=山田^太郎=やまだ^たろう", QLocale::Japanese,
       "山田^太郎=Yamada^Tarou=やまだ^たろう"},
      {"no phonetic group", "Yamada^Tarou=山田^太郎", QLocale::Japanese, "山田^太郎=Yamada^Tarou"},
      {"no alphabetic group", "=山田^太郎=やまだ^たろう", QLocale::Japanese, "山田^太郎=やまだ^たろう"},
      {"no ideographic group", "Yamada^Tarou==やまだ^たろう", QLocale::Japanese, "Yamada^Tarou==やまだ^たろう"},
      {"alphabetic only", "DOE^JANE", QLocale::Japanese, "DOE^JANE"},
      {"empty", "", QLocale::Japanese, ""},
      {"German", "Yamada^Tarou=山田^太郎=やまだ^たろう", QLocale::German, "Yamada^Tarou=山田^太郎=やまだ^たろう"},
      {"English", "Hong^Gildong=洪^吉洞", QLocale::English, "Hong^Gildong=洪^吉洞"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Compared as std::string against UTF-8 literals, so a failure prints readable text.
    EXPECT_EQ(ShownPersonName(QString::fromUtf8(c.name), c.language).toStdString(), c.shown);
  }
}

// DecodePersonName must never return a blank for a name that has bytes. Unknown or missing terms
// fall back to ISO 8859-1, terms match in any case, carriage return plus line feed becomes a group
// separator, and bytes that do not decode become U+FFFD, one per bad byte in the UTF-8 cases,
// while the valid bytes around them are kept.
TEST(PersonName, EdgeCasesAndMalformedInput) {
  const struct {
    const char* what;
    std::string name;
    std::string charset;
    // A QString rather than UTF-8 text, so the replacement-character cases can be built from
    // QChar(0xFFFD) directly.
    QString expected;
  } cases[] = {
      {"no character set is ISO 8859-1", "M\xFCller^Hans", "", QString::fromUtf8("M\xC3\xBCller^Hans")},
      {"UTF-8", "M\xC3\xBCller", "ISO_IR 192", QString::fromUtf8("M\xC3\xBCller")},
      {"terms in any case", "\xC1\xCB\xC6\xC1", "iso_ir 126", QString::fromUtf8("\xCE\x91\xCE\x9B\xCE\x96\xCE\x91")},
      {"empty name", "", "ISO_IR 100", ""},
      // An empty group keeps its place: the ideographic name must not show as the alphabetic one.
      {"empty alphabetic group stays in place", "=\x1b$B;3ED\x1b(B", "ISO 2022 IR 87",
       QString::fromUtf8("=\xE5\xB1\xB1\xE7\x94\xB0")},
      {"empty ideographic group stays in place", "Yamada^Tarou==\x1b$B$d$^$@\x1b(B", "\\ISO 2022 IR 87",
       QString::fromUtf8("Yamada^Tarou==\xE3\x82\x84\xE3\x81\xBE\xE3\x81\xA0")},
      {"trailing empty groups go", "Wang^XiaoDong==", "", "Wang^XiaoDong"},
      {"quotes keep a separator", "\"A=B\"^C", "", "\"A=B\"^C"},
      {"line breaks split", "A\r\nB", "", "A=B"},
      {"unknown term is ISO 8859-1", "\xE9", "ISO_IR 999", QString::fromUtf8("\xC3\xA9")},
      // A name that cannot be decoded must still show and be told apart, never blank.
      {"invalid UTF-8 shows replacement characters", "\xFF\xFE", "ISO_IR 192", QString(2, QChar(0xFFFD))},
      {"invalid UTF-8 keeps its valid part", "M\xFCller", "ISO_IR 192", QString::fromUtf8("M\xEF\xBF\xBDller")},
      {"bytes GB18030 lacks", "\x81", "GB18030", QString(QChar(0xFFFD))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodePersonName(c.name, c.charset), c.expected);
  }
  // 1024 ASCII bytes must come back as 1024 UTF-16 units, so decoding neither truncates a long
  // value nor adds to it.
  const std::string longName(1024, 'A');
  EXPECT_EQ(DecodePersonName(longName, "").size(), 1024);
  // Checks the term-to-code-page lookup directly, for a term without a leading backslash and for
  // the default repertoire's term.
  EXPECT_EQ(CodePageOf("ISO 2022 IR 159"), 50222);
  EXPECT_EQ(CodePageOf("ISO_IR 6"), 28591);
}

// Every value of an answer, read in the set the answer declares: the ISO 2022
// code extensions with their initial state, resets and broken sequences.
TEST(CharacterSets, ValuesReadInTheirDeclaredSet) {
  // support::DecodeValue reads any value, not only names. The personName flag changes how "^" and
  // "=" affect the ISO 2022 state: in a value that is not a name, the Korean G1 designation lasts
  // past "^". In a name, a "=" byte read in two-byte mode stays part of its character.
  const struct {
    const char* what;
    std::string bytes;
    std::string charset;
    bool personName;
    // Unlike DecodePersonName, which shows U+FFFD, DecodeValue returns nothing for broken input: a
    // lone byte in two-byte mode, a lead byte without its trail, an escape outside the allowed
    // set, or invalid UTF-8.
    std::optional<std::string> expected;  // UTF-8; nothing: refused as broken
  } cases[] = {
      {"Latin-1", "R\xD6NTGEN", "ISO_IR 100", false, "R\u00d6NTGEN"},
      {"no set: ASCII, and Latin-1 beyond it", "M\xFC", "", false, "M\u00fc"},
      {"GB18030", "\xD0\xD8\xB2\xBF", "GB18030", false, "\u80f8\u90e8"},
      {"JIS X 0201 katakana in G1 from the first term", "\xB1\xB2", "ISO 2022 IR 13\\ISO 2022 IR 87", false,
       "\uff71\uff72"},
      {"JIS X 0201 alone", "\xB1", "ISO_IR 13", false, "\uff71"},
      {"JIS X 0208 and katakana in one value", "\x1b$B6;It\x1b(J \xBC\xDD", "ISO 2022 IR 13\\ISO 2022 IR 87", false,
       "\u80f8\u90e8 \uff7c\uff9d"},
      {"JIS X 0212", "\x1b$(D0!\x1b(B", "\\ISO 2022 IR 159", false, "\u4e02"},
      {"a kanji whose bytes hold \"=\" stays one character", "\x1b$B;3ED\x1b(B^\x1b$B=c0l\x1b(B",
       "\\ISO 2022 IR 87", true, "\u5c71\u7530^\u7d14\u4e00"},
      {"Korean: G1 lasts past \"^\" outside a name", "\x1b$)C\xB0\xA1^\xB0\xA2", "\\ISO 2022 IR 149", false,
       "\uac00^\uac01"},
      {"Korean without its designation", "\xB0\xA1", "\\ISO 2022 IR 149", false, "\uac00"},
      {"Greek G1 by escape", "\x1b-F\xC1", "ISO 2022 IR 6\\ISO 2022 IR 126", false, "\u0391"},
      {"a lone byte in two-byte mode", "\x1b$B;", "\\ISO 2022 IR 87", false, std::nullopt},
      {"a Korean lead byte without its trail", "\x1b$)C\xB0\\ABC", "\\ISO 2022 IR 149", false, std::nullopt},
      {"an escape DICOM does not allow", "\x1b%GA", "\\ISO 2022 IR 87", false, std::nullopt},
      {"invalid UTF-8", "\xFF", "ISO_IR 192", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The personName flag is passed through, so the same bytes can be checked both as a name and
    // as a plain value.
    EXPECT_EQ(support::DecodeValue(c.bytes, c.charset, c.personName), c.expected);
  }
  // The name of the kanji above, as the list shows it.
  EXPECT_EQ(DecodePersonName("Yamada^Jun=\x1b$B;3ED\x1b(B^\x1b$B=c0l\x1b(B", "\\ISO 2022 IR 87"),
            QString::fromUtf8("Yamada^Jun=\u5c71\u7530^\u7d14\u4e00"));
}

}  // namespace
}  // namespace qh::test

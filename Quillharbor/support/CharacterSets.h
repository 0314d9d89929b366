#pragma once
// Text encodings of data set values.

#include <optional>
#include <string>

namespace qh::support {

bool IsAscii(const std::string& bytes);

// The bytes converted from one encoding to another (iconv names); nothing
// when the converter is missing or a byte cannot be converted.
std::optional<std::string> ConvertEncoding(const std::string& bytes, const char* from, const char* to);
bool IsValidUtf8(const std::string& bytes);

// The UTF-8 text in the single-byte character set that the Specific
// Character Set term names ("ISO_IR 100" and the like); nothing when the term
// is not such a set or the text has characters the set lacks.
std::optional<std::string> Utf8ToCharacterSet(const std::string& utf8, const std::string& term);

// A value in one of the multi-byte ISO 2022 character sets (Japanese
// "ISO 2022 IR 87"/"IR 159", Korean "IR 149", Chinese "IR 58") as UTF-8,
// decoded here because the converter names the DICOM library asks for are
// missing from the system's iconv; nothing when the declared set has none of
// them or a value cannot be decoded.
std::optional<std::string> MultiByteIso2022ToUtf8(const std::string& bytes, const std::string& specificCharacterSet,
                                                  bool personName = false);
bool IsMultiByteIso2022(const std::string& specificCharacterSet);

// A value of a data set or an answer as UTF-8, read with the Specific
// Character Set (0008,0005) that came with it: single-byte sets, UTF-8,
// GB18030/GBK, and the ISO 2022 sets with their escape sequences, JIS X 0201
// (half-width katakana) among them. No declared set reads ASCII, and bytes
// beyond it as ISO 8859-1. Nothing when a value is not valid in its set.
// In a person's name (`personName`) "^" and "=" return to the first set too.
std::optional<std::string> DecodeValue(const std::string& bytes, const std::string& specificCharacterSet,
                                       bool personName = false);

}  // namespace qh::support

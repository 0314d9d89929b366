#pragma once

#include <string>

#include <QString>

namespace qh {

// The patient's name for display: each "="-separated component group
// converted with the character set its Specific Character Set term names.
QString DecodePersonName(const std::string& rawName, const std::string& characterSet);

// Any other text of a response for display, converted with the character
// set of the first term that the response declares.
QString DecodeText(const std::string& raw, const std::string& characterSet);

// Code page of a defined term (28591 for unknown terms and "ISO_IR 6").
int CodePageOf(const std::string& term);

}  // namespace qh

#pragma once

#include <string>

#include <QLocale>
#include <QString>

namespace qh {

// The patient's name for display: each "="-separated component group
// converted with the character set its Specific Character Set term names.
QString DecodePersonName(const std::string& rawName, const std::string& characterSet);

// The language the windows speak, set once at the start; English until
// then, so that the command-line tools show names as they came.
void SetDisplayLanguage(QLocale::Language language);

// A decoded name as the windows show it: in Japanese the ideographic group
// comes first when there is one ("山田^太郎=Yamada^Tarou=やまだ^たろう"). What is
// compared or stored keeps the name's own order.
QString ShownPersonName(const QString& decodedName);
QString ShownPersonName(const QString& decodedName, QLocale::Language language);

// Any other text of a response for display, converted with the character
// set of the first term that the response declares.
QString DecodeText(const std::string& raw, const std::string& characterSet);

// Code page of a defined term (28591 for unknown terms and "ISO_IR 6").
int CodePageOf(const std::string& term);

}  // namespace qh

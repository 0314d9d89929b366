#pragma once
// How typed values are written into and read from the settings file.

#include <stdexcept>
#include <string>

#include <QDateTime>

namespace qh::settings {

// A stored text that is not of the type asked for.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string formatBoolean(bool value);  // "TRUE" / "FALSE"
// "TRUE", "YES", "Y" / "FALSE", "NO", "N" in any case, else a decimal integer
// (non-zero is true); anything else throws EConvertError.
bool parseBoolean(const std::string& text);

std::string formatInteger(int value);
// Decimal with an optional sign; empty reads as 0; anything else throws.
int parseInteger(const std::string& text);

// The user's short date format with a four-digit year, and the long time
// format; a two-digit year of an older file reads into the latest century in
// which the date is not in the future.
std::string formatDateTime(const QDateTime& value);
QDateTime parseDateTime(const std::string& text);  // throws EConvertError
// The zero of a stored date-time: midnight, 30 December 1899.
QDateTime dateTimeEpoch();

}  // namespace qh::settings

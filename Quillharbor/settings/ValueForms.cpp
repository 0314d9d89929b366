#include "ValueForms.h"

#include <charconv>

#include <QLocale>

#include "IniFile.h"

namespace qh::settings {

namespace {

QString dateTimeFormat() {
  const QLocale locale = QLocale::system();
  // The zone name of a long time format cannot be read back reliably.
  QString time = locale.timeFormat(QLocale::LongFormat);
  time.remove(QLatin1Char('t'));
  return locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + time.trimmed();
}

}  // namespace

std::string formatBoolean(bool value) { return value ? "TRUE" : "FALSE"; }

bool parseBoolean(const std::string& text) {
  for (const char* word : {"TRUE", "YES", "Y"}) {
    if (sameName(text, word)) return true;
  }
  for (const char* word : {"FALSE", "NO", "N"}) {
    if (sameName(text, word)) return false;
  }
  try {
    if (!text.empty()) return parseInteger(text) != 0;
  } catch (const EConvertError&) {
  }
  throw EConvertError("'" + text + "' is not a valid boolean value");
}

std::string formatInteger(int value) { return std::to_string(value); }

int parseInteger(const std::string& text) {
  if (text.empty()) return 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (*first == '+') ++first;
  int value = 0;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last || first == last) {
    throw EConvertError("'" + text + "' is not a valid integer value");
  }
  return value;
}

std::string formatDateTime(const QDateTime& value) {
  return QLocale::system().toString(value, dateTimeFormat()).toStdString();
}

QDateTime parseDateTime(const std::string& text) {
  const QDateTime value = QLocale::system().toDateTime(QString::fromStdString(text), dateTimeFormat());
  if (!value.isValid()) throw EConvertError("'" + text + "' is not a valid date and time");
  return value;
}

QDateTime dateTimeEpoch() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

}  // namespace qh::settings

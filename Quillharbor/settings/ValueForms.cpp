#include "ValueForms.h"

#include <charconv>

#include <QLocale>

#include "IniFile.h"

namespace qh::settings {

namespace {

// The user's short date format with its year widened to four digits: the
// short formats of many locales (en_US, de_DE) have a two-digit year, which
// reads back a century off for any date before 2000 or after 2099.
QString fourDigitYear(const QString& format) {
  QString result;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size();) {
    const QChar c = format[i];
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (quoted || c != QLatin1Char('y')) {
      result += c;
      ++i;
      continue;
    }
    qsizetype run = 0;
    while (i + run < format.size() && format[i + run] == QLatin1Char('y')) ++run;
    result += run == 2 ? QStringLiteral("yyyy") : QString(run, QLatin1Char('y'));
    i += run;
  }
  return result;
}

QString timeFormat(const QLocale& locale) {
  // The zone name of a long time format cannot be read back reliably.
  QString time = locale.timeFormat(QLocale::LongFormat);
  time.remove(QLatin1Char('t'));
  return time.trimmed();
}

QString dateTimeFormat(const QLocale& locale) {
  return fourDigitYear(locale.dateFormat(QLocale::ShortFormat)) + QLatin1Char(' ') + timeFormat(locale);
}

// The form files written before the year was widened, when it differs.
QString twoDigitYearFormat(const QLocale& locale) {
  const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
  if (fourDigitYear(shortDate) == shortDate) return {};
  return shortDate + QLatin1Char(' ') + timeFormat(locale);
}

// A two-digit year belongs to the latest century in which the date is not
// in the future: "15" is 2015, "60" is 1960 (in the 2020s).
QDateTime intoNearestPastCentury(const QDateTime& value) {
  const QDate today = QDate::currentDate();
  const QDate read = value.date();
  const int year = today.year() - today.year() % 100 + read.year() % 100;
  QDate past(year, read.month(), read.day());
  if (!past.isValid() || past > today) past = QDate(year - 100, read.month(), read.day());
  if (!past.isValid()) return value;
  return QDateTime(past, value.time());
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
  const QLocale locale;
  return locale.toString(value, dateTimeFormat(locale)).toStdString();
}

QDateTime parseDateTime(const std::string& text) {
  const QLocale locale;
  const QString value = QString::fromStdString(text);
  // A two-digit year cannot be taken for a four-digit one (it is too short),
  // nor the other way round, so the order does not matter for what is read.
  if (const QString old = twoDigitYearFormat(locale); !old.isEmpty()) {
    const QDateTime read = locale.toDateTime(value, old);
    if (read.isValid()) return intoNearestPastCentury(read);
  }
  const QDateTime read = locale.toDateTime(value, dateTimeFormat(locale));
  if (!read.isValid()) throw EConvertError("'" + text + "' is not a valid date and time");
  return read;
}

QDateTime dateTimeEpoch() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

}  // namespace qh::settings

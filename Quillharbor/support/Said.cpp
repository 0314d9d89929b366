/*
 * Translates a text in a given context, then fills %1 to %9 from values in a single left-to-right
 * scan.
 */
#include "Said.h"

#include <QCoreApplication>
#include <QString>

namespace qh::support {

std::string Said(const char* context, const char* text, const std::vector<std::string>& values) {
  const QString line = QCoreApplication::translate(context, text);
  // In one pass, so that a value holding "%2" stays as it is.
  QString result;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const qsizetype digit = i + 1;
    // A marker whose number exceeds values.size() stays literal: with values {"a"}, "%1 %2"
    // becomes "a %2".
    if (line[i] == '%' && digit < line.size() && line[digit] >= '1' && line[digit] <= '9') {
      const auto n = static_cast<std::size_t>(line[digit].unicode() - '1');
      if (n < values.size()) {
        result += QString::fromStdString(values[n]);
        i = digit;
        continue;
      }
    }
    result += line[i];
  }
  return result.toStdString();
}

}  // namespace qh::support

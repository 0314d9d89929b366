#include "DocumentMatching.h"

#include <algorithm>
#include <set>

#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>

#include "platform/Log.h"
#include "settings/SettingsStore.h"

namespace qh::matching {

namespace {

constexpr const char* kSection = "Matching";
constexpr const char* kList = "Rules";

// Words of a name for comparing: capitals without accents, any separator.
std::vector<QString> nameWords(const QString& name) {
  QString plain = name.normalized(QString::NormalizationForm_D);
  plain.remove(QRegularExpression("\\p{Mn}"));
  plain = plain.toUpper();
  std::vector<QString> words;
  for (const QString& word : plain.split(QRegularExpression("[^\\p{L}\\p{N}]+"), Qt::SkipEmptyParts)) {
    words.push_back(word);
  }
  return words;
}

// "Doe, Jane" and "DOE^JANE" become "DOE^JANE"; "Jane Doe" stays as written
// apart from spaces, since which word is the family name cannot be known.
QString nameValue(const QString& raw) {
  QString text = raw.simplified();
  if (const int comma = text.indexOf(','); comma > 0) {
    return text.left(comma).trimmed() + "^" + text.mid(comma + 1).trimmed();
  }
  return text;
}

}  // namespace

QString keyOf(Field field) {
  switch (field) {
    case Field::PatientId: return "PatientID";
    case Field::AccessionNumber: return "AccessionNumber";
    case Field::RequestedProcedureId: return "RequestedProcedureID";
    case Field::PatientName: return "PatientName";
    case Field::BirthDate: return "BirthDate";
  }
  return {};
}

QString captionOf(Field field) {
  switch (field) {
    case Field::PatientId: return "Patient ID";
    case Field::AccessionNumber: return "Accession number";
    case Field::RequestedProcedureId: return "Requested procedure ID";
    case Field::PatientName: return "Patient name";
    case Field::BirthDate: return "Birth date";
  }
  return {};
}

std::optional<Field> fieldOfKey(const QString& key) {
  for (const Field f : kFields) {
    if (keyOf(f).compare(key.trimmed(), Qt::CaseInsensitive) == 0) return f;
  }
  return std::nullopt;
}

QString ruleProblem(const Rule& rule) {
  const QRegularExpression re(rule.expression);
  if (rule.expression.trimmed().isEmpty()) return "the expression is empty";
  if (!re.isValid()) {
    return QString("the expression does not compile: %1 (at character %2)")
        .arg(re.errorString())
        .arg(re.patternErrorOffset() + 1);
  }
  if (re.captureCount() < 1) return "the expression has no capture group ( ) for the value";
  return {};
}

std::vector<Rule> defaultRules() {
  // Case is ignored; the value must contain a digit where it is a number,
  // so that "Patient ID: see above" finds nothing.
  // The value must end where the identifier ends: "MRN 12345 678" or
  // "12345_A" give nothing rather than a shorter ID of someone else.
  const QString id = "([A-Za-z]{0,4}[-/.]?[0-9][A-Za-z0-9./-]{0,30})(?=$|[,;)]|\\s+(?:[^\\d\\s]|$))";
  return {
      {Field::PatientId, "(?i)\\b(?:patient\\s*id|pat\\.?\\s*-?\\s*nr\\.?|patientennummer|mrn)\\s*[:#]?\\s*" + id},
      {Field::AccessionNumber, "(?i)\\b(?:accession(?:\\s*(?:no\\.?|number|nr\\.?|#))?)\\s*[:#]?\\s*" + id},
      {Field::RequestedProcedureId, "(?i)\\b(?:order\\s*(?:no\\.?|number|nr\\.?|#)|auftrags?-?nr\\.?)\\s*[:#]?\\s*" + id},
      {Field::BirthDate,
       "(?i)(?:\\bborn|\\bDOB|\\bdate\\s+of\\s+birth|\\bgeb\\.?)\\s*[:]?\\s*"
       "([0-9]{1,2}\\.[0-9]{1,2}\\.[0-9]{4}|[0-9]{4}-[0-9]{2}-[0-9]{2})"},
  };
}

std::vector<Rule> readRules(settings::SettingsStore& store, QStringList* problems) {
  std::optional<std::vector<std::string>> items;
  try {
    items = store.readStringList(kSection, kList, settings::ListItemKeys::Plain);
  } catch (const std::exception& e) {
    if (problems) problems->append(QString("the matching rules cannot be read: ") + e.what());
  }
  if (!items) return defaultRules();
  std::vector<Rule> rules;
  for (const std::string& item : *items) {
    const QString text = QString::fromStdString(item);
    const int colon = text.indexOf(':');
    const auto field = colon > 0 ? fieldOfKey(text.left(colon)) : std::nullopt;
    QString why;
    Rule rule;
    if (!field) {
      why = "no field it feeds";
    } else {
      rule = {*field, text.mid(colon + 1)};
      why = ruleProblem(rule);
    }
    if (!why.isEmpty()) {
      log::warning("Matching rule left out: " + item + ": " + why.toStdString());
      if (problems) problems->append(text + ": " + why);
      continue;
    }
    rules.push_back(rule);
  }
  return rules;
}

void writeRules(settings::SettingsStore& store, const std::vector<Rule>& rules) {
  std::vector<std::string> items;
  for (const Rule& r : rules) items.push_back((keyOf(r.field) + ":" + r.expression).toStdString());
  store.writeStringList(kSection, kList, items, settings::ListItemKeys::Plain);
}

std::optional<Finding> Findings::only(Field field) const {
  if (std::find(conflicting.begin(), conflicting.end(), field) != conflicting.end()) return std::nullopt;
  for (const Finding& f : found) {
    if (f.field == field) return f;
  }
  return std::nullopt;
}

std::vector<QString> documentText(const QString& pdfFile, QString* error) {
  log::LogMethod method("documentText");
  QPdfDocument document;
  if (document.load(pdfFile) != QPdfDocument::Error::None) {
    if (error) *error = "the document cannot be read as a PDF";
    return {};
  }
  std::vector<QString> pages;
  pages.reserve(static_cast<std::size_t>(document.pageCount()));
  for (int page = 0; page < document.pageCount(); ++page) pages.push_back(document.getAllText(page).text());
  return pages;
}

QDate parseDate(const QString& text) {
  for (const char* format : {"d.M.yyyy", "yyyy-MM-dd", "yyyyMMdd"}) {
    const QDate date = QDate::fromString(text.trimmed(), format);
    if (date.isValid()) return date;
  }
  return {};
}

Findings match(const std::vector<QString>& pages, const std::vector<Rule>& rules) {
  Findings result;
  std::vector<QRegularExpression> compiled;
  for (const Rule& r : rules) compiled.emplace_back(r.expression, QRegularExpression::UseUnicodePropertiesOption);
  std::set<std::pair<Field, QString>> seen;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    for (std::size_t r = 0; r < rules.size(); ++r) {
      if (!compiled[r].isValid()) continue;
      auto it = compiled[r].globalMatch(pages[p]);
      while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString value = m.captured(1).trimmed();
        if (value.isEmpty()) continue;
        // Punctuation that ends the sentence is no part of the value.
        while (!value.isEmpty() && QString(".,;:").contains(value.back())) value.chop(1);
        if (rules[r].field == Field::BirthDate) {
          const QDate date = parseDate(value);
          if (!date.isValid()) continue;
          value = date.toString("yyyyMMdd");
        } else if (rules[r].field == Field::PatientName) {
          value = nameValue(value);
        }
        // Identifiers are compared as written (an archive tells "ab12" from
        // "AB12"); names without regard to case.
        const QString key = rules[r].field == Field::PatientName ? value.toUpper() : value;
        if (!seen.insert({rules[r].field, key}).second) continue;
        result.found.push_back({rules[r].field, value, static_cast<int>(p) + 1, static_cast<int>(r)});
      }
    }
  }
  for (const Field f : kFields) {
    std::vector<const Finding*> of;
    for (const Finding& x : result.found) {
      if (x.field == f) of.push_back(&x);
    }
    if (of.size() < 2) continue;
    bool conflict = true;
    if (f == Field::PatientName) {
      // The same person written twice ("Doe, Jane" and "Jane Doe") is no conflict.
      conflict = std::any_of(of.begin() + 1, of.end(), [&](const Finding* x) {
        return nameContradicts(x->value, of[0]->value) || nameContradicts(of[0]->value, x->value);
      });
    }
    if (conflict) result.conflicting.push_back(f);
  }
  return result;
}

bool nameContradicts(const QString& foundName, const QString& patientName) {
  // Only the first component group (the alphabetic one) of a DICOM name.
  const QString alphabetic = patientName.section('=', 0, 0);
  const auto theirs = nameWords(alphabetic);
  const auto found = nameWords(foundName);
  if (found.empty()) return false;
  for (const QString& word : found) {
    if (std::find(theirs.begin(), theirs.end(), word) == theirs.end()) return true;
  }
  return false;
}

QString describe(const Finding& finding) {
  QString value = finding.value;
  if (finding.field == Field::BirthDate) value = QDate::fromString(value, "yyyyMMdd").toString("dd.MM.yyyy");
  return QString("%1 %2 found on page %3").arg(captionOf(finding.field), value).arg(finding.page);
}

}  // namespace qh::matching

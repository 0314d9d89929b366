#include "DocumentMatching.h"

#include <algorithm>
#include <set>

#include <QCoreApplication>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>

#include "PersonName.h"
#include "platform/Log.h"
#include "settings/SettingsStore.h"

namespace qh::matching {

namespace {

QString said(const char* text) { return QCoreApplication::translate("Matching", text); }

// Dates of the notices ("yyyyMMdd" as found or received); the birth dates
// shown beside them in the list follow the locale. A date that is none (an
// archive's "1990.01.01") is said as it came, never as nothing.
QString dateShown(const QString& yyyymmdd) {
  const QDate date = QDate::fromString(yyyymmdd, "yyyyMMdd");
  if (!date.isValid()) return yyyymmdd;
  return date.toString(QCoreApplication::translate("Matching", "dd.MM.yyyy", "date format of the notices"));
}

// A reason, whole for each field: a language may bend the words around a
// field's name (German "mehr als eine Patienten-ID", "mehr als ein Geburtsdatum").
QString moreThanOne(Field field) {
  switch (field) {
    case Field::PatientId: return said(QT_TRANSLATE_NOOP("Matching", "more than one patient id (%1)"));
    case Field::AccessionNumber: return said(QT_TRANSLATE_NOOP("Matching", "more than one accession number (%1)"));
    case Field::RequestedProcedureId:
      return said(QT_TRANSLATE_NOOP("Matching", "more than one requested procedure id (%1)"));
    case Field::PatientName: return said(QT_TRANSLATE_NOOP("Matching", "more than one patient name (%1)"));
    case Field::BirthDate: return said(QT_TRANSLATE_NOOP("Matching", "more than one birth date (%1)"));
  }
  return {};
}

QString unreadable(Field field) {
  switch (field) {
    case Field::PatientId: return said(QT_TRANSLATE_NOOP("Matching", "a patient id that cannot be read (%1)"));
    case Field::AccessionNumber:
      return said(QT_TRANSLATE_NOOP("Matching", "an accession number that cannot be read (%1)"));
    case Field::RequestedProcedureId:
      return said(QT_TRANSLATE_NOOP("Matching", "a requested procedure id that cannot be read (%1)"));
    case Field::PatientName: return said(QT_TRANSLATE_NOOP("Matching", "a patient name that cannot be read (%1)"));
    case Field::BirthDate: return said(QT_TRANSLATE_NOOP("Matching", "a birth date that cannot be read (%1)"));
  }
  return {};
}

// "a and b and c", in the language's words.
QString listed(const QStringList& reasons) {
  QString text;
  for (const QString& reason : reasons) {
    text = text.isEmpty() ? reason : said(QT_TRANSLATE_NOOP("Matching", "%1 and %2")).arg(text, reason);
  }
  return text;
}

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

// The value a rule read, as the field keeps it; empty when it is none.
QString valueOf(Field field, const QString& raw) {
  QString value = raw.trimmed();
  // Punctuation that ends the sentence or a bracket is no part of the value.
  for (bool chopped = true; chopped && !value.isEmpty();) {
    const QChar last = value.back();
    chopped = QString(".,;:").contains(last) || (last == ')' && !value.contains('(')) ||
              (last == ']' && !value.contains('['));
    if (chopped) value.chop(1);
  }
  if (value.isEmpty()) return {};
  if (field == Field::BirthDate) {
    const QDate date = parseDate(value);
    return date.isValid() ? date.toString("yyyyMMdd") : QString();
  }
  if (field == Field::PatientName) return nameValue(value);
  return value;
}

// The label where it stands and the rest of its line, to show the user.
QString lineFrom(const QString& page, qsizetype start) {
  constexpr qsizetype kLength = 48;
  QString text = page.mid(start, kLength);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == '\n' || c == '\r' || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph) {
      text.truncate(i);
      break;
    }
  }
  const bool cut = text.size() == kLength && start + kLength < page.size();
  return text.simplified() + (cut ? QString::fromUtf8("\u2026") : QString());
}

// A group "(" that captures: not "(?:", "(?=", "(*VERB)"...; named groups do.
bool capturingAt(const QString& expression, qsizetype open) {
  const QStringView rest = QStringView(expression).mid(open + 1);
  if (rest.startsWith(u"?P<") || rest.startsWith(u"?'")) return true;
  if (rest.startsWith(u"?<")) return !rest.startsWith(u"?<=") && !rest.startsWith(u"?<!");
  return !rest.startsWith(u'?') && !rest.startsWith(u'*');
}

// The earlier defaults, as settings files may still hold them word for word.
const QString kEarlierId = "([A-Za-z]{0,4}[-/.]?[0-9][A-Za-z0-9./-]{0,30})(?=$|[,;)]|\\s+(?:[^\\d\\s]|$))";
const std::vector<Rule>& earlierDefaults() {
  static const std::vector<Rule> rules {
      {Field::PatientId, "(?i)\\b(?:patient\\s*id|pat\\.?\\s*-?\\s*nr\\.?|patientennummer|mrn)\\s*[:#]?\\s*" + kEarlierId},
      {Field::AccessionNumber, "(?i)\\b(?:accession(?:\\s*(?:no\\.?|number|nr\\.?|#))?)\\s*[:#]?\\s*" + kEarlierId},
      {Field::RequestedProcedureId,
       "(?i)\\b(?:order\\s*(?:no\\.?|number|nr\\.?|#)|auftrags?-?nr\\.?)\\s*[:#]?\\s*" + kEarlierId},
      {Field::BirthDate,
       "(?i)(?:\\bborn|\\bDOB|\\bdate\\s+of\\s+birth|\\bgeb\\.?)\\s*[:]?\\s*"
       "([0-9]{1,2}\\.[0-9]{1,2}\\.[0-9]{4}|[0-9]{4}-[0-9]{2}-[0-9]{2})"},
  };
  return rules;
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
    case Field::PatientId: return QCoreApplication::translate("Matching", "Patient ID");
    case Field::AccessionNumber: return QCoreApplication::translate("Matching", "Accession number");
    case Field::RequestedProcedureId: return QCoreApplication::translate("Matching", "Requested procedure ID");
    case Field::PatientName: return QCoreApplication::translate("Matching", "Patient name");
    case Field::BirthDate: return QCoreApplication::translate("Matching", "Birth date");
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
  if (rule.expression.trimmed().isEmpty()) return said(QT_TRANSLATE_NOOP("Matching", "the expression is empty"));
  if (!re.isValid()) {
    return said(QT_TRANSLATE_NOOP("Matching", "the expression does not compile: %1 (at character %2)"))
        .arg(re.errorString())
        .arg(re.patternErrorOffset() + 1);
  }
  if (re.captureCount() < 1) {
    return said(QT_TRANSLATE_NOOP("Matching", "the expression has no capture group ( ) for the value"));
  }
  return {};
}

QString labelOf(const QString& expression) {
  const qsizetype n = expression.size();
  int depth = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = expression[i];
    if (c == '\\') {
      if (i + 1 < n && expression[i + 1] == 'Q') {  // quoted up to \E
        const qsizetype end = expression.indexOf("\\E", i + 2);
        if (end < 0) return {};
        i = end + 1;
      } else {
        ++i;
      }
    } else if (c == '[') {  // a class: its brackets and parentheses are characters
      qsizetype j = i + 1;
      if (j < n && expression[j] == '^') ++j;
      if (j < n && expression[j] == ']') ++j;
      for (; j < n && expression[j] != ']'; ++j) {
        if (expression[j] == '\\') {
          ++j;
        } else if (expression[j] == '[' && j + 1 < n && expression[j + 1] == ':') {
          const qsizetype end = expression.indexOf(":]", j + 2);
          if (end < 0) return {};
          j = end + 1;
        }
      }
      if (j >= n) return {};
      i = j;
    } else if (c == '|') {
      if (depth == 0) return {};  // the label would be one alternative, not what precedes the value
    } else if (c == ')') {
      --depth;
    } else if (c == '(') {
      if (capturingAt(expression, i)) {
        if (depth != 0) return {};
        const QString label = expression.left(i);
        const QRegularExpression re(label);
        // A label that can match nothing at all would stand everywhere.
        if (label.trimmed().isEmpty() || !re.isValid() || re.match(QString()).hasMatch()) return {};
        return label;
      }
      const QStringView rest = QStringView(expression).mid(i + 1);
      if (rest.startsWith(u"?#")) {  // a comment
        const qsizetype end = expression.indexOf(')', i);
        if (end < 0) return {};
        i = end;
        continue;
      }
      // Extended mode makes "#" start a comment this reading does not follow.
      static const QRegularExpression options("^\\?[a-zA-Z^-]*[):]");
      if (const auto m = options.match(rest); m.hasMatch() && m.captured().contains('x')) return {};
      ++depth;
    }
  }
  return {};
}

std::vector<Rule> defaultRules() {
  // Case is ignored. Label and value stand on one line: a table read column
  // by column puts the next column's value after a label that has none.
  // An identifier is the whole token after the label (up to the next space),
  // of at most 64 characters with a digit in it ("QHW-LAT1", "0004711"):
  // "Patient ID: see above" gives no value, and no ID is cut short inside
  // its token into someone else's.
  const QString gap = "[ \\t]*[:#]?[ \\t]*";
  const QString id = "((?=\\S{0,63}[0-9])\\S{1,64})(?!\\S)";
  // A word only where it ends ("MRN", not "MRNs").
  const QString end = "(?![a-z])";
  return {
      {Field::PatientId, "(?i)\\b(?:patient[ \\t]*id|pat\\.?[ \\t]*-?[ \\t]*nr\\.?|patientennummer|mrn)" + end + gap + id},
      {Field::AccessionNumber, "(?i)\\baccession(?:[ \\t]*(?:no\\.?|number|nr\\.?|#))?" + end + gap + id},
      {Field::RequestedProcedureId,
       "(?i)\\b(?:order[ \\t]*(?:no\\.?|number|nr\\.?|#)|auftrags?-?nr\\.?)" + end + gap + id},
      // "born" is a label only before a number: "born in Leeds" names no date.
      {Field::BirthDate,
       "(?i)\\b(?:born|DOB|date[ \\t]+of[ \\t]+birth|geb\\.?)" + end + "(?=[ \\t]*:?[ \\t]*[0-9])[ \\t]*:?[ \\t]*"
       "([0-9]{1,2}\\.[0-9]{1,2}\\.[0-9]{4}|[0-9]{4}-[0-9]{2}-[0-9]{2})(?![0-9])"},
  };
}

std::vector<Rule> readRules(settings::SettingsStore& store, QStringList* problems) {
  std::optional<std::vector<std::string>> items;
  try {
    items = store.readStringList(kSection, kList, settings::ListItemKeys::Plain);
  } catch (const std::exception& e) {
    if (problems) {
      problems->append(said(QT_TRANSLATE_NOOP("Matching", "the matching rules cannot be read: %1")).arg(e.what()));
    }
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
      why = said(QT_TRANSLATE_NOOP("Matching", "no field it feeds"));
    } else {
      rule = {*field, text.mid(colon + 1)};
      why = ruleProblem(rule);
      for (const Rule& earlier : earlierDefaults()) {
        if (earlier.field == rule.field && earlier.expression == rule.expression) {
          for (const Rule& now : defaultRules()) {
            if (now.field == rule.field) rule = now;
          }
        }
      }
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
  struct Compiled {
    QRegularExpression whole;
    std::optional<QRegularExpression> label;
  };
  std::vector<Compiled> compiled;
  for (const Rule& r : rules) {
    const QString label = labelOf(r.expression);
    compiled.push_back({QRegularExpression(r.expression, QRegularExpression::UseUnicodePropertiesOption),
                        label.isEmpty() ? std::nullopt
                                        : std::optional(QRegularExpression(
                                              label, QRegularExpression::UseUnicodePropertiesOption))});
  }
  std::set<std::pair<Field, QString>> seen;
  const auto add = [&](Field field, const QString& value, std::size_t page, std::size_t rule) {
    // Identifiers are compared as written (an archive tells "ab12" from
    // "AB12"); names without regard to case.
    const QString key = field == Field::PatientName ? value.toUpper() : value;
    if (seen.insert({field, key}).second) {
      result.found.push_back({field, value, static_cast<int>(page) + 1, static_cast<int>(rule)});
    }
  };
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const QString& text = pages[p];
    for (std::size_t r = 0; r < rules.size(); ++r) {
      const Compiled& c = compiled[r];
      const Field field = rules[r].field;
      if (!c.whole.isValid()) continue;
      for (auto it = c.whole.globalMatch(text); it.hasNext();) {
        if (const QString value = valueOf(field, it.next().captured(1)); !value.isEmpty()) add(field, value, p, r);
      }
      if (!c.label || !c.label->isValid()) continue;
      for (auto it = c.label->globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch label = it.next();
        if (label.capturedLength() == 0) continue;
        const auto whole = c.whole.match(text, label.capturedStart(), QRegularExpression::NormalMatch,
                                         QRegularExpression::AnchorAtOffsetMatchOption);
        const QString value = whole.hasMatch() ? valueOf(field, whole.captured(1)) : QString();
        if (value.isEmpty()) {
          result.unread.push_back({field, lineFrom(text, label.capturedStart()), static_cast<int>(p) + 1,
                                   static_cast<int>(r)});
        } else {
          add(field, value, p, r);
        }
      }
    }
  }
  for (const Field f : kFields) {
    std::vector<const Finding*> of;
    for (const Finding& x : result.found) {
      if (x.field == f) of.push_back(&x);
    }
    bool conflict = of.size() >= 2;
    if (conflict && f == Field::PatientName) {
      // The same person written twice ("Doe, Jane" and "Jane Doe") is no conflict.
      conflict = std::any_of(of.begin() + 1, of.end(), [&](const Finding* x) {
        return nameContradicts(x->value, of[0]->value) || nameContradicts(of[0]->value, x->value);
      });
    }
    conflict = conflict || std::any_of(result.unread.begin(), result.unread.end(),
                                       [f](const Unread& u) { return u.field == f; });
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
  if (finding.field == Field::BirthDate) value = dateShown(value);
  return QCoreApplication::translate("Matching", "%1 %2 found on page %3")
      .arg(captionOf(finding.field), value, QString::number(finding.page));
}

QString describe(const Unread& unread) {
  return QCoreApplication::translate("Matching", "\"%1\" on page %2").arg(unread.text, QString::number(unread.page));
}

QStringList conflictReasons(const Findings& findings) {
  QStringList reasons;
  for (const Field field : findings.conflicting) {
    QStringList unread;
    for (const Unread& u : findings.unread) {
      if (u.field == field) unread << describe(u);
    }
    QStringList values;
    for (const Finding& f : findings.found) {
      if (f.field == field) values << describe(f);
    }
    if (values.size() >= 2 || unread.isEmpty()) {
      reasons << moreThanOne(field).arg(values.join("; "));
    }
    if (!unread.isEmpty()) reasons << unreadable(field).arg(unread.join("; "));
  }
  return reasons;
}

Preselection choosePatient(const Findings& findings, const std::vector<TPatientData>& entries,
                           INFORMATION_MODEL model) {
  if (const QStringList reasons = conflictReasons(findings); !reasons.isEmpty()) {
    return {
        -1,
        said(QT_TRANSLATE_NOOP("Matching", "The document names %1: no patient was preselected.")).arg(listed(reasons)),
        true};
  }
  if (findings.found.empty() || entries.empty()) return {};
  // What the search was made of: the identifiers, else the name and birth date.
  QStringList searched;
  for (const Finding& f : findings.found) {
    if (f.field != Field::PatientName && f.field != Field::BirthDate) searched << describe(f);
  }
  if (searched.isEmpty()) {
    for (const Finding& f : findings.found) searched << describe(f);
  }
  if (entries.size() > 1) {
    return {-1,
            said(QT_TRANSLATE_NOOP("Matching", "%1 entries match %2: pick the patient."))
                .arg(QString::number(entries.size()), searched.join("; ")),
            false};
  }
  const TPatientData& patient = entries.front();
  const QString entryName =
      patient.UTF8DisplayName.isEmpty() ? QString::fromStdString(patient.Name_0010_0010) : patient.UTF8DisplayName;
  // Compared as the entry holds it, said as the list shows it.
  const QString shownName = ShownPersonName(entryName);
  const auto refused = [](const QString& sentence) { return Preselection {-1, sentence, true}; };
  // The one entry must carry the identifiers exactly as the document wrote
  // them: an archive may match more loosely than asked (a wildcard, a key
  // it ignores), and the only entry is then someone else.
  const bool worklist = model == INFORMATION_MODEL_MODALITY_WORKLIST;
  const auto differs = [&](Field field, const std::string& entryValue) -> std::optional<Finding> {
    const auto found = findings.only(field);
    if (found && found->value.toStdString() != entryValue) return found;
    return std::nullopt;
  };
  std::optional<Finding> mismatch = differs(Field::PatientId, patient.ID_0010_0020);
  if (!mismatch && worklist) mismatch = differs(Field::AccessionNumber, patient.MWL_AccessionNumber_0008_0050);
  if (!mismatch && worklist) mismatch = differs(Field::RequestedProcedureId, patient.MWL_RequestedProcedureID_0040_1001);
  if (mismatch) {
    return refused(said(QT_TRANSLATE_NOOP("Matching",
                                          "%1, but the entry found is %2 (patient ID %3): no patient was preselected."))
                       .arg(describe(*mismatch), shownName, QString::fromStdString(patient.ID_0010_0020)));
  }
  const auto id = findings.only(Field::PatientId);
  const auto name = findings.only(Field::PatientName);
  // Outside a worklist the entry is a patient: an accession number alone
  // cannot be checked against it.
  if (!worklist && !id && !name) {
    return {-1,
            said(QT_TRANSLATE_NOOP("Matching", "1 entry matches %1: check it and pick the patient."))
                .arg(searched.join("; ")),
            false};
  }
  if (name) {
    // A name alone found the entry: it must be the same name both ways.
    const bool nameAlone = !id && !findings.only(Field::AccessionNumber) && !findings.only(Field::RequestedProcedureId);
    if (nameContradicts(name->value, entryName) || (nameAlone && nameContradicts(entryName, name->value))) {
      return refused(said(QT_TRANSLATE_NOOP("Matching", "%1, but the entry found is %2: no patient was preselected."))
                         .arg(describe(*name), shownName));
    }
  }
  if (const auto birth = findings.only(Field::BirthDate);
      birth && !patient.BirthDate_0010_0030.empty() && birth->value.toStdString() != patient.BirthDate_0010_0030) {
    return refused(
        said(QT_TRANSLATE_NOOP("Matching", "%1, but %2 was born %3: no patient was preselected."))
            .arg(describe(*birth), shownName,
                 dateShown(QString::fromStdString(patient.BirthDate_0010_0030))));
  }
  return {0, said(QT_TRANSLATE_NOOP("Matching", "%1.")).arg(searched.join("; ")), false};
}

QString storeQuestion(const Findings& findings, int pages, const QString& patientName) {
  if (findings.conflicting.empty()) return {};
  QStringList ids;
  for (const Finding& f : findings.found) {
    if (f.field == Field::PatientId && !ids.contains(f.value)) ids << f.value;
  }
  const QString name = nameIsEmpty(patientName) ? NoName() : ShownPersonName(patientName);
  if (ids.size() >= 2) {
    if (pages == 1) {
      return said(QT_TRANSLATE_NOOP("Matching", "This document names %1 patients (%2). Store the page under %3?"))
          .arg(QString::number(ids.size()), ids.join(", "), name);
    }
    return said(QT_TRANSLATE_NOOP("Matching", "This document names %1 patients (%2). Store all %3 pages under %4?"))
        .arg(QString::number(ids.size()), ids.join(", "), QString::number(pages), name);
  }
  const QString reasons = listed(conflictReasons(findings));
  if (pages == 1) {
    return said(QT_TRANSLATE_NOOP("Matching", "The document names %1. Store the page under %2?")).arg(reasons, name);
  }
  return said(QT_TRANSLATE_NOOP("Matching", "The document names %1. Store all %2 pages under %3?"))
      .arg(reasons, QString::number(pages), name);
}

QString NoName() { return said(QT_TRANSLATE_NOOP("Matching", "(no name)")); }

bool nameIsEmpty(const QString& dicomName) {
  for (const QChar c : dicomName) {
    if (c != '^' && c != '=' && !c.isSpace()) return false;
  }
  return true;
}

}  // namespace qh::matching

#pragma once
// Finding the patient from the printed document itself: an ordered list of
// rules, each a regular expression whose one capture group is the value of a
// search field, is run over the document's text. What the rules find fills
// the search; the user still confirms with "Continue".
//
// The rules live in the section "Matching" of the settings file, as the list
// "Matching\Rules" whose items read "<field>:<expression>".
//
// A rule's label is the part of its expression before the first capture
// group, compiled on its own ("(?i)\bMRN[ \t]*[:#]?[ \t]*" of
// "(?i)\bMRN[ \t]*[:#]?[ \t]*([0-9]+)"). Every place the label matches must
// give a value, read by the whole expression from that very place: a label
// followed by something the rule cannot read ("Patient ID: see above", an ID
// on the next line) may name another patient, so the field then counts as
// conflicting and nothing is preselected. A rule has no label (and finds
// values only, as the whole expression matches) when the group lies inside
// another group, when the part before it has a "|" of its own, can match
// nothing at all or does not compile, or when the expression uses extended
// mode "(?x)".

#include <optional>
#include <string>
#include <vector>

#include <QDate>
#include <QString>
#include <QStringList>

#include "NodeDataTypes.h"

namespace qh::settings { class SettingsStore; }

namespace qh::matching {

enum class Field { PatientId, AccessionNumber, RequestedProcedureId, PatientName, BirthDate };

struct Rule {
  Field field = Field::PatientId;
  QString expression;
};

// The field's name in the settings file ("PatientID") and on the screen ("Patient ID").
QString keyOf(Field field);
QString captionOf(Field field);
std::optional<Field> fieldOfKey(const QString& key);
inline const std::vector<Field> kFields {Field::PatientId, Field::AccessionNumber, Field::RequestedProcedureId,
                                         Field::PatientName, Field::BirthDate};

// Empty when the rule can be used; else why not (an expression that does
// not compile, or one without a capture group).
QString ruleProblem(const Rule& rule);

// The rule's label (see above), empty when it has none.
QString labelOf(const QString& expression);

// Rules that work out of the box for the usual layouts of lab reports,
// referral letters and discharge summaries: label and value on one line, the
// value of an identifier any token of up to 64 characters with a digit in it.
std::vector<Rule> defaultRules();

// The rules of the settings file, the defaults when it has none. Items that
// cannot be used are left out and named in `problems`; they never stop the
// program. An item that is an earlier version's default reads as today's.
std::vector<Rule> readRules(settings::SettingsStore& store, QStringList* problems = nullptr);
void writeRules(settings::SettingsStore& store, const std::vector<Rule>& rules);

// What one rule found: the value as written and where.
struct Finding {
  Field field;
  QString value;  // patient name as "FAMILY^GIVEN" when written "Family, Given"; dates as yyyyMMdd
  int page = 0;   // from 1
  int rule = 0;   // index into the rules
};

// A place where a rule's label stands without a value the rule can read.
struct Unread {
  Field field;
  QString text;  // the label and what follows it on its line, shortened
  int page = 0;  // from 1
  int rule = 0;
};

struct Findings {
  std::vector<Finding> found;  // first finding per field and value, in page order
  std::vector<Unread> unread;  // in page order
  // Fields for which the document names two different values, or a label
  // without a readable value: nothing may be preselected then.
  std::vector<Field> conflicting;
  bool empty() const { return found.empty() && unread.empty(); }
  // The value found for the field, when exactly one was.
  std::optional<Finding> only(Field field) const;
};

// The text of every page (first page first); pages without a text layer
// give empty texts. Empty with `error` set for a document that cannot be read.
std::vector<QString> documentText(const QString& pdfFile, QString* error = nullptr);

Findings match(const std::vector<QString>& pages, const std::vector<Rule>& rules);

// True when a name read from the document cannot be the patient's: some
// word of it is not part of the patient's name (letter case, accents and
// the order of the parts do not count).
bool nameContradicts(const QString& foundName, const QString& patientName);

// The date as the document wrote it (dd.MM.yyyy, yyyy-MM-dd, yyyyMMdd), or
// an invalid date. Slashed dates are not read: 03/04/1970 is ambiguous.
QDate parseDate(const QString& text);

// "Patient ID 12345 found on page 1", for the line above the results.
QString describe(const Finding& finding);
// "\"Patient ID: see above\" on page 1".
QString describe(const Unread& unread);

// Why the findings cannot name one patient, one part per reason ("more than
// one patient id (...)", "a patient id that cannot be read (...)"), each to
// follow "the document names"; empty when they can.
QStringList conflictReasons(const Findings& findings);

// What the window does with the entries its search for the findings gave:
// select one of them, or none with the line that says why.
struct Preselection {
  int row = -1;     // index into the entries; -1 for none
  QString notice;   // the line above the results; empty for none
  bool warning = false;
};
// The one entry is selected only when nothing the document says speaks
// against it: no conflicting field, its identifiers exactly the document's,
// and no name or birth date it contradicts. Several entries: none, the user
// picks.
Preselection choosePatient(const Findings& findings, const std::vector<TPatientData>& entries,
                           INFORMATION_MODEL model);

// The question "Continue" asks before storing the document under the
// patient `patientName` (as shown), when the document itself speaks against
// one patient: "This document names 2 patients (PID-4711, PID-4712). Store
// all 2 pages under DOE^JANE?"; empty when there is nothing to ask. Its
// default answer is No.
QString storeQuestion(const Findings& findings, int pages, const QString& patientName);

// True for a patient name with nothing in it but separators and spaces
// ("", "^", "=^=^"): what an archive answering in another character set
// may send. Such a patient is shown as "(no name)" and asked about before
// a document is stored under it.
bool nameIsEmpty(const QString& dicomName);
QString NoName();

}  // namespace qh::matching

// The rules that find the patient in the printed document's text: PDFs made
// here with Qt's PDF writer, read back through Qt PDF as the window does.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/RunProgram.h"
#include "common/TestSupport.h"
#include "common/TextPdf.h"
#include "query/DocumentMatching.h"
#include "settings/SettingsStore.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;
using matching::Field;

// Flattens findings into one comparable string in a fixed order: each found value as
// "Key=value@page ", then each unread label as "unread:Key@page ", then each conflicting field as
// "conflict:Key ". Every part ends in a space, so two differing IDs give "PatientID=12345@1
// PatientID=67890@2 conflict:PatientID ", and no findings at all give "".
std::string summary(const matching::Findings& f) {
  std::string out;
  for (const auto& x : f.found) {
    out += matching::keyOf(x.field).toStdString() + "=" + x.value.toStdString() + "@" + std::to_string(x.page) + " ";
  }
  for (const auto& u : f.unread) out += "unread:" + matching::keyOf(u.field).toStdString() + "@" + std::to_string(u.page) + " ";
  for (const Field c : f.conflicting) out += "conflict:" + matching::keyOf(c).toStdString() + " ";
  return out;
}

// Builds a worklist entry with only name, ID, birth date and accession set; birth defaults to
// 19700101 and accession to empty, so entry("DOE^JANE", "4711") agrees with any document that
// names no accession number and no other birth date.
TPatientData entry(const char* name, const char* id, const char* birth = "19700101", const char* accession = "") {
  TPatientData p;
  p.Name_0010_0010 = name;
  p.ID_0010_0020 = id;
  p.BirthDate_0010_0030 = birth;
  p.MWL_AccessionNumber_0008_0050 = accession;
  return p;
}

// Each case is a list of pages; a TextPage given a second value true stands for a scanned page
// without text.
TEST(DocumentMatching, DefaultRulesReadTheUsualLayouts) {
  TempDir dir;
  const struct {
    const char* name;
    std::vector<TextPage> pages;
    const char* expected;
  } cases[] = {
      {"ID after \"Patient ID:\"", {{"Laboratory report\nPatient ID: 12345\nHaemoglobin 13.2"}}, "PatientID=12345@1 "},
      {"an ID on the line after its label is not read", {{"Referral letter\nPatient ID:\nAB-4711\nDear colleague,"}},
       "unread:PatientID@1 conflict:PatientID "},
      {"IDs are read whole", {{"Patient ID: QHW-LAT1"}, {"MRN: AB-CD-123, Jane Doe"}, {"Pat.-Nr. 0004711"}},
       "PatientID=QHW-LAT1@1 PatientID=AB-CD-123@2 PatientID=0004711@3 conflict:PatientID "},
      {"an ID of 65 characters is none", {{"MRN " + QString(64, 'A') + "1"}}, "unread:PatientID@1 conflict:PatientID "},
      {"accession number only", {{"Report\nAccession No. ACC-2026-17\nFindings: none."}},
       "AccessionNumber=ACC-2026-17@1 "},
      {"German layout with birth date", {{"Pat.-Nr. 0815-77\nMüller, Hans, geb. 24.12.1955"}},
       "PatientID=0815-77@1 BirthDate=19551224@1 "},
      {"order number and a label without a value", {{"Order No.: 99812\nPatient ID: see above"}},
       "RequestedProcedureID=99812@1 unread:PatientID@1 conflict:PatientID "},
      {"the same ID twice is one finding", {{"MRN 12345"}, {"Patient ID 12345"}}, "PatientID=12345@1 "},
      {"two different IDs", {{"Patient ID: 12345"}, {"MRN: 67890"}},
       "PatientID=12345@1 PatientID=67890@2 conflict:PatientID "},
      {"a scanned page has no text", {{"Patient ID: 12345", true}}, ""},
      {"an ID with an underscore", {{"Patient ID: 4711_B"}}, "PatientID=4711_B@1 "},
      {"IDs differing in letter case are two IDs", {{"Patient ID: ab12"}, {"MRN AB12"}},
       "PatientID=ab12@1 PatientID=AB12@2 conflict:PatientID "},
      {"an ID at the end of a sentence", {{"The report for patient ID 555-12. Thank you"}}, "PatientID=555-12@1 "},
      {"nothing recognised", {{"Dear colleague,\nthank you for the referral."}}, ""},
  };
  // Every case overwrites the same doc.pdf, so each match sees only its own pages.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const fs::path pdf = dir / "doc.pdf";
    writeTextPdf(pdf.string(), k.pages);
    QString error;
    const auto text = matching::documentText(QString::fromStdString(pdf.string()), &error);
    // One text entry per page even for a page without text: the scanned-page case still yields one
    // entry and an empty summary. The error text is printed only to explain a failed count.
    ASSERT_EQ(text.size(), k.pages.size()) << error.toStdString();
    EXPECT_EQ(summary(matching::match(text, matching::defaultRules())), k.expected);
  }
}

TEST(DocumentMatching, TheIdOnPage150Of200IsFound) {
  TempDir dir;
  std::vector<TextPage> pages(200, TextPage {"Continuation of the discharge summary.\nNo identifiers here."});
  // Index 149 is page 150, because findings count pages from 1, as the "@1" of the first page in
  // the summary shows.
  pages[149].text = "Discharge summary\nPatient ID: 555-1212\n";
  const fs::path pdf = dir / "long.pdf";
  writeTextPdf(pdf.string(), pages);
  const auto found = matching::match(matching::documentText(QString::fromStdString(pdf.string())),
                                     matching::defaultRules());
  // The 199 filler pages hold no label the default rules read, so exactly one finding is left.
  ASSERT_EQ(found.found.size(), 1u);
  EXPECT_EQ(matching::describe(found.found[0]), "Patient ID 555-1212 found on page 150");
}

TEST(DocumentMatching, NoDocumentNoText) {
  TempDir dir;
  // A file holding only a PDF header: reading it must give no pages and leave a reason in the
  // error text.
  writeFile(dir / "broken.pdf", "%PDF-1.4 nothing else");
  QString error;
  EXPECT_TRUE(matching::documentText(QString::fromStdString((dir / "broken.pdf").string()), &error).empty());
  EXPECT_FALSE(error.isEmpty());
}

TEST(DocumentMatching, RulesAreCheckedAndKeptInTheSettingsFile) {
  const struct {
    const char* expression;
    const char* problem;  // part of the reason, "" for a usable rule
  } rules[] = {
      {"Patient ID: ([0-9]+)", ""},
      {"Patient ID: ([0-9]+", "does not compile"},
      {"Patient ID: [0-9]+", "no capture group"},
      {"  ", "empty"},
  };
  for (const auto& k : rules) {
    SCOPED_TRACE(k.expression);
    const QString problem = matching::ruleProblem({Field::PatientId, k.expression});
    // The first character tests for an empty string: "" marks a usable rule, whose problem text
    // must be empty; any other entry is a word the reason must contain.
    if (*k.problem) {
      EXPECT_TRUE(problem.contains(k.problem)) << problem.toStdString();
    } else {
      EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    }
  }

  TempDir dir;
  const fs::path file = dir / "Quillharbor.ini";
  // CRLF line ends and a section of another part of the program, so the checks below can show that
  // writing rules keeps these bytes as they are.
  writeFile(file, "[DicomOptions]\r\nLETimeout_Text=5\r\n");
  settings::SettingsStore store(file);
  // With no rules section in the file, reading gives the default rules, compared here by count.
  EXPECT_EQ(matching::readRules(store).size(), matching::defaultRules().size()) << "no rules written: the defaults";
  matching::writeRules(store, {{Field::AccessionNumber, "Acc ([A-Z0-9]+)"}, {Field::BirthDate, "DOB ([0-9.]+)"}});
  const std::string text = readFile(file);
  // rfind with position 0 only looks at the start, so this checks that the file still begins with
  // the original section byte for byte.
  EXPECT_EQ(text.rfind("[DicomOptions]\r\nLETimeout_Text=5\r\n", 0), 0u) << "the rest of the file is untouched";
  // In the C++ literal the section name holds a single backslash between its two words.
  EXPECT_NE(text.find("[Matching\\Rules]"), std::string::npos) << text;

  // A rule someone broke by hand is left out and named; start-up goes on.
  std::string broken = text;
  // The rule is stored as "Field:expression"; these 31 characters are the whole stored accession
  // rule, replaced by the same rule without its closing parenthesis. If that text were not in the
  // file, find would give npos and replace would throw std::out_of_range.
  broken.replace(broken.find("AccessionNumber:Acc ([A-Z0-9]+)"), 31, "AccessionNumber:Acc ([A-Z0-9]+");
  writeFile(file, broken);
  // A fresh store, so the rules are read from the edited file and not from what was written
  // before.
  settings::SettingsStore again(file);
  QStringList problems;
  const auto read = matching::readRules(again, &problems);
  // The broken accession rule is dropped and the birth-date rule kept; problems holds exactly one
  // reason, for the dropped rule.
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].field, Field::BirthDate);
  ASSERT_EQ(problems.size(), 1);
  EXPECT_TRUE(problems[0].contains("does not compile")) << problems[0].toStdString();

  // A file saved with an earlier version's default keeps it no longer: it
  // read the next line's value after a label; a rule of the user's own stays.
  const char* earlier =
      R"((?i)\b(?:patient\s*id|pat\.?\s*-?\s*nr\.?|patientennummer|mrn)\s*[:#]?\s*)"
      R"(([A-Za-z]{0,4}[-/.]?[0-9][A-Za-z0-9./-]{0,30})(?=$|[,;)]|\s+(?:[^\d\s]|$)))";
  // Rules are read back in the order written: the earlier default at index 0 comes back as today's
  // default expression, while the user's own accession rule keeps its text.
  matching::writeRules(again, {{Field::PatientId, earlier}, {Field::AccessionNumber, "Acc ([A-Z0-9]+)"}});
  const auto migrated = matching::readRules(again);
  ASSERT_EQ(migrated.size(), 2u);
  EXPECT_EQ(migrated[0].expression, matching::defaultRules()[0].expression);
  EXPECT_EQ(migrated[1].expression, "Acc ([A-Z0-9]+)");
}

// The label is the literal text in front of the first capture group; where that text is inside
// another group, is an alternation, can match only blanks or uses extended mode, the label is "".
TEST(DocumentMatching, TheLabelIsWhatPrecedesTheValue) {
  const struct {
    const char* expression;
    const char* label;  // "" for none
  } cases[] = {
      {"Patient ID: ([0-9]+)", "Patient ID: "},
      {"(?i)(?<!x)MRN:? (?<id>[0-9]+)", "(?i)(?<!x)MRN:? "},
      {"Patient \\(ID\\) [(:]([0-9]+)", "Patient \\(ID\\) [(:]"},
      {"\\QID (\\E([0-9]+)", "\\QID (\\E"},
      {"(?:Patient ID: ([0-9]+))", ""},       // the value inside another group
      {"MRN|Patient ID: ([0-9]+)", ""},        // the part before it is two alternatives
      {"[ \t]*([0-9]+)", ""},                  // it matches nothing at all
      {"(?x) MRN \\s* ([0-9]+)", ""},           // extended mode
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.expression);
    EXPECT_EQ(matching::labelOf(k.expression).toStdString(), k.label);
  }
  // A rule whose label cannot be found keeps finding values as before.
  const auto found = matching::match({"ID 1 and ID: 2"}, {{Field::PatientId, "(?:ID:? ([0-9]+))"}});
  EXPECT_EQ(summary(found), "PatientID=1@1 PatientID=2@1 conflict:PatientID ");
}

// The window's decision, from the document's text and the entries its search
// gave, in the worklist unless said otherwise.
TEST(DocumentMatching, OneEntryIsPreselectedOnlyWithoutDoubt) {
  // The defaults are extended by one name rule that reads "Last, First" after "patient:" in any
  // letter case; the case of a contradicting name depends on it.
  auto rules = matching::defaultRules();
  rules.push_back({Field::PatientName, "(?i)patient:[ \t]*([a-z]+,[ \t]*[a-z]+)"});
  const auto jane = entry("DOE^JANE", "12345", "19700101", "ACC1");
  const struct {
    const char* name;
    std::vector<QString> pages;
    std::vector<TPatientData> entries;
    // Row index of the preselected entry among k.entries, or -1.
    int row;             // -1: none preselected
    const char* notice;  // part of the line; "" for none
    bool warning;
    // Every case is decided for the worklist except the last, which names the study root model to
    // show how an accession number is treated outside a worklist.
    INFORMATION_MODEL model = INFORMATION_MODEL_MODALITY_WORKLIST;
  } cases[] = {
      {"one ID", {"Lab report\nPatient ID: 12345\nHb 13.2"}, {jane}, 0, "Patient ID 12345 found on page 1.", false},
      {"two IDs on one line", {"Patient ID: 12345 Doe, Jane   Patient ID: 67890 45 y"}, {jane}, -1,
       "more than one patient id (Patient ID 12345 found on page 1; Patient ID 67890 found on page 1)", true},
      {"a second ID without a digit", {"Patient ID: 4711 Doe, Jane", "Patient ID: QHW-NONE"}, {entry("DOE^JANE", "4711")},
       -1, "a patient id that cannot be read (\"Patient ID: QHW-NONE\" on page 2)", true},
      {"letters after the hyphen", {"Patient ID: QHW-LAT1"}, {entry("DOE^JANE", "QHW-LAT1")}, 0,
       "Patient ID QHW-LAT1 found on page 1.", false},
      {"an entry with only the start of the ID", {"Patient ID: QHW-LAT1"}, {entry("DOE^JANE", "QHW")}, -1,
       "but the entry found is DOE^JANE (patient ID QHW)", true},
      {"label and value on separate lines", {"Patient ID:\n4711"}, {entry("DOE^JANE", "4711")}, -1,
       "a patient id that cannot be read (\"Patient ID:\" on page 1)", true},
      {"the same ID twice", {"Patient ID: 12345", "MRN 12345"}, {jane}, 0, "Patient ID 12345 found on page 1.", false},
      {"a birth date the entry contradicts", {"Patient ID: 12345\nDOB 1971-02-03"}, {jane}, -1,
       "Birth date 03.02.1971 found on page 1, but DOE^JANE was born 01.01.1970", true},
      {"an archive's birth date that is no date", {"Patient ID: 12345\nDOB 1971-02-03"},
       {entry("DOE^JANE", "12345", "1970.01.01", "ACC1")}, -1,
       "Birth date 03.02.1971 found on page 1, but DOE^JANE was born 1970.01.01", true},
      {"a birth date that cannot be read", {"Patient ID: 12345, DOB 01/01/1970"}, {jane}, -1,
       "a birth date that cannot be read (\"DOB 01/01/1970\" on page 1)", true},
      {"\"born\" without a date", {"Patient ID: 12345, born in Leeds"}, {jane}, 0, "Patient ID 12345", false},
      {"a name the entry contradicts", {"Patient: Roe, Richard\nPatient ID: 12345"}, {jane}, -1,
       "Patient name Roe^Richard found on page 1, but the entry found is DOE^JANE", true},
      {"two entries", {"Patient ID: 55555"}, {entry("SMITH^ANN", "55555"), entry("SMITH^ANN", "55555")}, -1,
       "2 entries match Patient ID 55555 found on page 1: pick the patient.", false},
      {"no entry", {"Patient ID: 99999"}, {}, -1, "", false},
      {"nothing recognised", {"Dear colleague"}, {jane}, -1, "", false},
      {"an accession number outside a worklist", {"Accession No. ACC1"}, {jane}, -1, "check it and pick the patient",
       false, INFORMATION_MODEL_STUDY_ROOT},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The pages are passed as plain strings, so no PDF is involved: matching and the decision are
    // tested on text alone.
    const auto decided = matching::choosePatient(matching::match(k.pages, rules), k.entries, k.model);
    EXPECT_EQ(decided.row, k.row);
    // QString::contains("") is always true, so for cases expecting no notice this line passes
    // anyway; the next line then requires the notice to be empty exactly when the table gives "".
    EXPECT_TRUE(decided.notice.contains(QString::fromUtf8(k.notice))) << decided.notice.toStdString();
    EXPECT_EQ(decided.notice.isEmpty(), !*k.notice) << decided.notice.toStdString();
    EXPECT_EQ(decided.warning, k.warning);
  }
}

// A found name contradicts the entry only when it has a word the entry's name lacks: word order,
// the comma and extra name parts in the entry do not count, while "John" against DOE^JANE does.
TEST(DocumentMatching, ANameContradictsOnlyWithAWordThePatientDoesNotHave) {
  const struct {
    const char* found;
    const char* patient;
    bool contradicts;
  } cases[] = {
      {"Doe, Jane", "DOE^JANE", false},
      {"Jane Doe", "DOE^JANE^^DR", false},
      {"Müller Hans", "MULLER^HANS", false},
      {"John Doe", "DOE^JANE", true},
      {"Yamada Tarou", "Yamada^Tarou=\u5c71\u7530^\u592a\u90ce", false},
      {"Jane Roe", "DOE^JANE", true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.found) + " / " + k.patient);
    EXPECT_EQ(matching::nameContradicts(QString::fromUtf8(k.found), QString::fromUtf8(k.patient)), k.contradicts);
  }
}

// An administrator tunes the rules from a terminal: what each rule finds and
// the search it gives; nothing is searched when the document names two
// patients or nothing at all.
TEST(DocumentMatching, FindToolSaysWhatTheRulesFindAndTheSearch) {
  // Both data folders point into the temporary directory for the life of the test, so the tool
  // reads only settings made here.
  TempDir dir;
  ScopedEnv data("XDG_DATA_HOME", (dir / "local").string());
  ScopedEnv common("QUILLHARBOR_COMMON_DATA", (dir / "common").string());
  const struct {
    const char* name;
    std::vector<TextPage> pages;
    // Extra arguments after "--match <pdf>"; empty means the tool is given no peer to search.
    std::vector<std::string> destination;
    int status;
    const char* output;
  } cases[] = {
      {"an ID and an accession number", {{"Patient ID: 12345\nAccession No. ACC-77"}}, {}, 0,
       "rule 1 (Patient ID): Patient ID 12345 found on page 1\n"
       "rule 2 (Accession number): Accession number ACC-77 found on page 1\n"
       "rule 3 (Requested procedure ID): nothing found\nrule 4 (Birth date): nothing found\n"
       "search: --id 12345 --accession ACC-77\n"},
      {"two patients", {{"Patient ID: 12345"}, {"MRN 67890"}}, {"--model", "mwl", "--host", "127.0.0.1", "--port", "1", "--aet", "X"}, 1,
       "rule 1 (Patient ID): Patient ID 12345 found on page 1; Patient ID 67890 found on page 2\n"
       "rule 2 (Accession number): nothing found\nrule 3 (Requested procedure ID): nothing found\n"
       "rule 4 (Birth date): nothing found\nconflict: the document names more than one patient id "
       "(Patient ID 12345 found on page 1; Patient ID 67890 found on page 2)\n"
       "search: none (no patient is preselected)\n"},
      {"nothing, with a destination", {{"Dear colleague"}}, {"--model", "mwl", "--host", "127.0.0.1", "--port", "1", "--aet", "X"}, 1,
       "rule 1 (Patient ID): nothing found\nrule 2 (Accession number): nothing found\n"
       "rule 3 (Requested procedure ID): nothing found\nrule 4 (Birth date): nothing found\n"
       "search: none (nothing recognised)\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const fs::path pdf = dir / "doc.pdf";
    writeTextPdf(pdf.string(), k.pages);
    // The PDF path follows "--match" directly; the destination arguments are appended after it.
    std::vector<std::string> args {"--match", pdf.string()};
    args.insert(args.end(), k.destination.begin(), k.destination.end());
    // runProgram gives the exit status and what the tool wrote to stdout and stderr; stderr is
    // printed only to explain a wrong status.
    const auto r = runProgram(QH_FIND_TOOL, args);
    EXPECT_EQ(r.status, k.status) << r.err;
    EXPECT_EQ(r.out, k.output);
  }
}

}  // namespace
}  // namespace qh::test

namespace qh::test {
namespace {

// What "Continue" asks when the document speaks against one patient, and
// which names are no names.
TEST(StoreQuestion, NamesTheDocumentsPatientsAndThePages) {
  using matching::Field;
  using matching::Findings;
  // Two different patient IDs on pages 1 and 2, with the field marked conflicting: the question
  // must name both.
  Findings two;
  two.found = {{Field::PatientId, "PID-4711", 1, 0}, {Field::PatientId, "PID-4712", 2, 0}};
  two.conflicting = {Field::PatientId};
  // One readable ID plus a label on page 2 whose value could not be read, which also marks the
  // field conflicting.
  Findings unreadable;
  unreadable.found = {{Field::PatientId, "PID-4711", 1, 0}};
  unreadable.unread = {{Field::PatientId, "Patient ID: see above", 2, 0}};
  unreadable.conflicting = {Field::PatientId};
  // The same ID on two pages with no conflict: no question is asked, so the expected text is
  // empty.
  Findings agreeing;
  agreeing.found = {{Field::PatientId, "PID-4711", 1, 0}, {Field::PatientId, "PID-4711", 2, 0}};
  const struct {
    const char* what;
    // Held by reference to the three Findings above, which live until the end of the test.
    const Findings& findings;
    int pages;
    QString name;
    QString asked;
  } cases[] = {
      {"two patient IDs", two, 2, "DOE^JANE",
       "This document names 2 patients (PID-4711, PID-4712). Store all 2 pages under DOE^JANE?"},
      {"one page", two, 1, "DOE^JANE",
       "This document names 2 patients (PID-4711, PID-4712). Store the page under DOE^JANE?"},
      {"a nameless patient", two, 2, "^", "This document names 2 patients (PID-4711, PID-4712). Store all 2 pages under (no name)?"},
      {"an ID that cannot be read", unreadable, 3, "DOE^JANE",
       "The document names a patient id that cannot be read (\"Patient ID: see above\" on page 2). Store all 3 pages "
       "under DOE^JANE?"},
      {"one patient", agreeing, 2, "DOE^JANE", ""},
  };
  // One page is asked about as "the page", more as "all N pages"; a name of only separators is
  // shown as "(no name)".
  for (const auto& c : cases) {
    EXPECT_EQ(matching::storeQuestion(c.findings, c.pages, c.name), c.asked) << c.what;
  }
  // Names made only of component separators, group separators and blanks count as empty, like the
  // empty string itself.
  for (const QString name : {"", "^", "=^=^", " ^ ", "^^^^"}) EXPECT_TRUE(matching::nameIsEmpty(name)) << name.toStdString();
  // What the document wrote is put in as it stands, even where it looks like a placeholder.
  EXPECT_EQ(matching::describe(matching::Finding {Field::PatientId, "AB%1%2", 3, 0}).toStdString(),
            "Patient ID AB%1%2 found on page 3");
  EXPECT_EQ(matching::describe(matching::Unread {Field::PatientId, "ID: %1", 2, 0}).toStdString(),
            "\"ID: %1\" on page 2");
  // A name with any letter in any part, even a single character or only an ideographic group after
  // "=", is not empty.
  for (const QString name : {"DOE^JANE", "^JANE", "=山田^太郎", "X"}) EXPECT_FALSE(matching::nameIsEmpty(name)) << name.toStdString();
}

}  // namespace
}  // namespace qh::test

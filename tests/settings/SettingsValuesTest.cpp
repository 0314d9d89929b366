// Typed values as stored and read, and the life of a form store.

#include <optional>

#include <QLocale>

#include <gtest/gtest.h>

#include "OptionsFormFixture.h"
#include "common/TestSupport.h"
#include "settings/FormStore.h"
#include "settings/SettingsStore.h"
#include "settings/ValueForms.h"

namespace qh::test {
namespace {

using namespace qh::settings;

// Words are matched without regard to case, and y and n count as words. Any integer other than
// zero, such as -3, is true. Empty text and "2x" must throw.
TEST(SettingsValues, BooleanReadForms) {
  const struct {
    const char* text;
    std::optional<bool> expected;  // nothing: conversion error
  } cases[] = {
      {"TRUE", true},  {"true", true},   {"Yes", true},  {"y", true},   {"1", true},  {"-3", true},
      {"FALSE", false}, {"no", false},   {"N", false},   {"0", false},  {"maybe", {}}, {"", {}},
      {"2x", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.expected) EXPECT_EQ(parseBoolean(c.text), *c.expected);
    else EXPECT_THROW(parseBoolean(c.text), EConvertError);
  }
  // Writing always uses the upper-case words, whatever forms reading accepts.
  EXPECT_EQ(formatBoolean(true), "TRUE");
  EXPECT_EQ(formatBoolean(false), "FALSE");
}

// Unlike booleans, empty text reads as 0, and a leading + is accepted. Trailing letters, a lone
// sign and 99999999999 must throw; 99999999999 is above the int maximum 2147483647.
TEST(SettingsValues, IntegerReadForms) {
  const struct {
    const char* text;
    std::optional<int> expected;
  } cases[] = {
      {"", 0}, {"12", 12}, {"-5", -5}, {"+7", 7}, {"abc", {}}, {"12abc", {}}, {"99999999999", {}}, {"-", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.expected) EXPECT_EQ(parseInteger(c.text), *c.expected);
    else EXPECT_THROW(parseInteger(c.text), EConvertError);
  }
}

// Runs under whatever locale the environment names; CTest runs it again
// under de_DE.UTF-8 and en_US.UTF-8, whose short dates have two-digit years.
TEST(SettingsValues, DateTimeRoundTripsAndBadTextFails) {
  TempDir dir;
  SettingsStore store(dir / "Quillharbor.ini");
  // 1950 and 2099 would land in the wrong century if only two digits of the year were stored.
  const QDateTime dates[] = {
      QDateTime(QDate(2015, 6, 1), QTime(0, 0)),      // a saved query's birth date
      QDateTime(QDate(1950, 12, 31), QTime(0, 0)),
      QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)),
      QDateTime(QDate(2099, 1, 2), QTime(23, 59, 59)),  // a date in the future stays there
  };
  for (const auto& when : dates) {
    SCOPED_TRACE(when.toString(Qt::ISODate).toStdString());
    store.writeDateTime("SavedQueries", "PatientDob_0", when);
    // The stored text must contain the four-digit year, even under locales whose short dates show
    // two digits.
    EXPECT_NE(store.read("SavedQueries", "PatientDob_0")->find(std::to_string(when.date().year())), std::string::npos)
        << *store.read("SavedQueries", "PatientDob_0");
    // The round trip must be exact, seconds included.
    EXPECT_EQ(store.readDateTime("SavedQueries", "PatientDob_0", dateTimeEpoch()), when);
  }
  // An absent key yields the default that was passed in.
  EXPECT_EQ(store.readDateTime("SavedQueries", "PatientDob_1", dateTimeEpoch()), dateTimeEpoch());
  store.writeString("SavedQueries", "PatientDob_2", "yesterday");
  // A key that is present but unreadable throws instead of falling back to the default.
  EXPECT_THROW(store.readDateTime("SavedQueries", "PatientDob_2", dateTimeEpoch()), EConvertError);
}

// Files written with the locale's two-digit year: each value goes to the
// latest century in which it is not in the future.
TEST(SettingsValues, TwoDigitYearsOfOlderFilesReadIntoThePast) {
  const QDate today = QDate::currentDate();
  // Today's two-digit year read back must stay in this century. Tomorrow's would be in the future,
  // so it must go back 100 years. By the same rule 31.12.50 reads as 1950, not 2050.
  const QDate tomorrow = today.addDays(1);
  const auto twoDigits = [](const QDate& d) { return d.toString("yy").toStdString(); };
  const struct {
    const char* locale;
    std::string text;
    QDate expected;
  } cases[] = {
      {"de_DE", "01.06.15 00:00:00", QDate(2015, 6, 1)},
      {"de_DE", "31.12.50 00:00:00", QDate(1950, 12, 31)},
      {"de_DE", today.toString("dd.MM.").toStdString() + twoDigits(today) + " 08:00:00", today},
      {"de_DE", tomorrow.toString("dd.MM.").toStdString() + twoDigits(tomorrow) + " 08:00:00", tomorrow.addYears(-100)},
      {"en_US", "6/1/15 12:00:00 AM", QDate(2015, 6, 1)},
      {"en_US", "12/31/50 12:00:00 AM", QDate(1950, 12, 31)},
      {"de_DE", "01.06.2015 00:00:00", QDate(2015, 6, 1)},  // as written now
  };
  // QLocale::setDefault is process-wide. This guard puts back the default that was in effect on
  // entry, even when a check fails partway through the loop.
  struct RestoreLocale {
    QLocale saved;
    ~RestoreLocale() { QLocale::setDefault(saved); }
  } restore;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.text);
    QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
    const QDateTime read = parseDateTime(c.text);
    // Only the date is compared, since the cases write their times in each locale's own style.
    EXPECT_EQ(read.date(), c.expected);
  }
}

TEST(SettingsValues, ListCountThatIsNoNumberOrAbsurdIsAConversionError) {
  TempDir dir;
  const auto file = dir / "Quillharbor.ini";
  // Section "S\L" holds the count for the list read as section S, key L.
  writeFile(file, "[S\\L]\r\nCount=x\r\n[S\\M]\r\nCount=2000000000\r\n[S\\N]\r\nCount=-2\r\n");
  SettingsStore store(file);
  EXPECT_THROW(store.readStringList("S", "L", ListItemKeys::Plain), EConvertError);
  EXPECT_THROW(store.readStringList("S", "M", ListItemKeys::Plain), EConvertError);
  // A negative count gives an empty list rather than an error, unlike an over-large count.
  EXPECT_EQ(store.readStringList("S", "N", ListItemKeys::Plain), std::vector<std::string> {});
}

TEST(SettingsValues, EnumerationIsStoredByIdentifier) {
  TempDir dir;
  const auto file = dir / "Quillharbor.ini";
  SettingsStore store(file);
  FormStore formStore(store, "SavedQueries", ListItemKeys::Plain);
  const std::vector<std::string> models {"INFORMATION_MODEL_PATIENT_ROOT", "INFORMATION_MODEL_STUDY_ROOT",
                                         "INFORMATION_MODEL_MODALITY_WORKLIST"};
  int model = 2;
  // The getter and setter exchange an index into models. The identifier at that index is what gets
  // stored.
  formStore.addEnumeration("OrvanePatientSelectorListView1.InformationModel", models, [&] { return model; },
                           [&](int v) { model = v; });
  formStore.SaveFormPlacement();
  // The dot in the property name becomes an underscore in the key, and the value is the
  // identifier, not the number 2.
  EXPECT_EQ(store.read("SavedQueries", "OrvanePatientSelectorListView1_InformationModel"),
            "INFORMATION_MODEL_MODALITY_WORKLIST");

  model = 0;
  formStore.RestoreFormPlacement();
  EXPECT_EQ(model, 2);
  // An unknown identifier leaves the variable as it was, with no throw and no reset to 0.
  store.writeString("SavedQueries", "OrvanePatientSelectorListView1_InformationModel", "NONSENSE");
  formStore.RestoreFormPlacement();
  EXPECT_EQ(model, 2);
}

TEST(SettingsValues, FormStoreFollowsTheFormsLife) {
  TempDir dir;
  const auto file = dir / "Quillharbor.ini";
  writeFile(file, "[DicomOptions]\r\nLETimeout_Text=9\r\n");
  SettingsStore store(file);
  int restores = 0;
  {
    FormStore formStore(store, "DicomOptions", ListItemKeys::Bracketed);
    OptionsForm form;
    // After bind, form.timeout is loaded from and saved to key LETimeout_Text, as the checks below
    // show.
    form.bind(formStore);
    formStore.onAfterRestore = [&] { ++restores; };

    formStore.formShowing();
    // A second showing must not restore again, so restores stays at 1 and onAfterRestore fires
    // once.
    formStore.formShowing();
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(form.timeout, "9");

    form.timeout = "11";
    // Closing the form saves its current value.
    formStore.formClosed();
    EXPECT_EQ(store.read("DicomOptions", "LETimeout_Text"), "11");

    form.timeout = "12";
    formStore.formDestroying();  // saved since the last restore: nothing written
    EXPECT_EQ(store.read("DicomOptions", "LETimeout_Text"), "11");

    formStore.RestoreFormPlacement();
    form.timeout = "13";
    // The fresh restore makes saving due again, so destroying the form now writes 13.
    formStore.formDestroying();
    EXPECT_EQ(store.read("DicomOptions", "LETimeout_Text"), "13");
  }
}

}  // namespace
}  // namespace qh::test

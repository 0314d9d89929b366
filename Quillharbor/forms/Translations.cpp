/*
 * Decides the window language from a value stored in the options, else from the locale environment
 * variables, and installs the matching Qt translators. ChooseLanguage makes the decision without
 * side effects: a stored "0", "1" or "2" wins, and any other stored text falls through to the
 * locale. LanguageOfThisUser reads the options settings file and the environment and passes both
 * to it. InstallTranslations then sets the default locale and loads the program's and Qt's
 * translation files.
 */
#include "Translations.h"

#include <cstdlib>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/Log.h"
#include "query/PersonName.h"
#include "settings/IniFile.h"
#include "settings/SettingsText.h"
#include "support/AppFolders.h"

namespace qh::forms {

namespace {

// An unset variable becomes an empty string, which ChooseLanguage treats as not set.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

Language ChooseLanguage(const std::optional<std::string>& stored, const std::string& lcAll,
                        const std::string& lcMessages, const std::string& lang) {
  if (stored) {
    if (*stored == "0") return Language::English;
    if (*stored == "1") return Language::Japanese;
    if (*stored == "2") return Language::German;
  }
  // The first locale variable that is set decides, as for every program.
  const std::string& locale = !lcAll.empty() ? lcAll : !lcMessages.empty() ? lcMessages : lang;
  // rfind at position 0 is a prefix test: "ja_JP.UTF-8" gives Japanese, while "C" or "" gives
  // English.
  if (locale.rfind("ja", 0) == 0) return Language::Japanese;
  if (locale.rfind("de", 0) == 0) return Language::German;
  return Language::English;
}

const char* LanguageCode(Language language) {
  switch (language) {
    case Language::Japanese: return "ja";
    case Language::German: return "de";
    case Language::English: break;
  }
  return "en";
}

Language LanguageOfThisUser() {
  std::optional<std::string> stored;
  if (const auto text = settings::ReadSettingsText(support::OptionsSettingsFileName())) {
    stored = settings::IniFile::parse(*text).value("DicomOptions", "DOCBLanguage_ItemIndex");
  }
  return ChooseLanguage(stored, env("LC_ALL"), env("LC_MESSAGES"), env("LANG"));
}

Language LanguageOfTheLocale() { return ChooseLanguage(std::nullopt, env("LC_ALL"), env("LC_MESSAGES"), env("LANG")); }

void InstallTranslations(Language language) {
  const QString code = LanguageCode(language);
  log::text("Language", code.toStdString());
  QLocale::setDefault(QLocale(code));
  SetDisplayLanguage(QLocale(code).language());
  // English needs no translator; the default locale is already set above.
  if (language == Language::English) return;
  // These are static so they outlive this call, because QCoreApplication keeps only pointers to
  // installed translators.
  static QTranslator ours;
  static QTranslator qts;
  if (ours.load(":/i18n/quillharbor_" + code + ".qm")) QCoreApplication::installTranslator(&ours);
  else log::warning("No translation for " + code.toStdString());
  // Qt's own dialog texts come from Qt's installation folder; if the file is missing, nothing is
  // logged.
  if (qts.load("qtbase_" + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(&qts);
  }
}

}  // namespace qh::forms

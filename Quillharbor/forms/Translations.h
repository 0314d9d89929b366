#pragma once
// The language of the windows: chosen in the options (DOCBLanguage_ItemIndex:
// 0 English, 1 Japanese, 2 Deutsch), else the user's locale where a
// translation exists, else English. A choice takes effect at the next start.

#include <optional>
#include <string>

namespace qh::forms {

enum class Language { English, Japanese, German };

// `stored`: the settings' text of the choice, if any; the locale variables
// as the environment holds them (LC_ALL before LC_MESSAGES before LANG).
Language ChooseLanguage(const std::optional<std::string>& stored, const std::string& lcAll,
                        const std::string& lcMessages, const std::string& lang);

// "en", "ja" or "de".
const char* LanguageCode(Language language);

// The language the settings file and this process's environment choose.
Language LanguageOfThisUser();

// The language this process's locale variables choose, nothing being stored.
Language LanguageOfTheLocale();

// Installs the translations of the program and of Qt's own dialogs, and the
// language's locale for dates and numbers. Once, before the first window.
void InstallTranslations(Language language);

}  // namespace qh::forms

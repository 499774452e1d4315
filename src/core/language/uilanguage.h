#pragma once

#include <QStringList>

class QCoreApplication;

namespace sorvane {

// The languages the program speaks: Japanese, its own, and English.
enum class UiLanguage { Japanese, English };

// The language to speak to a user whose preferences are `uiLanguages`, most
// wanted first (QLocale::uiLanguages(), from LANGUAGE, LC_ALL, LC_MESSAGES
// and LANG): the first the program speaks; the C or POSIX locale states no
// preference and gets Japanese, as does no list at all; any other list
// English.
UiLanguage ChosenUiLanguage(const QStringList &uiLanguages);
// The language chosen for the user the system names (QLocale::system()).
UiLanguage CurrentUiLanguage();

// The program's own texts in the language chosen for `uiLanguages`: none to
// load for Japanese, its source language; for English the translation the
// program carries (":/i18n/sorvane_en.qm"). False when it is not there.
bool InstallProgramTranslations(QCoreApplication &application, const QStringList &uiLanguages);
// Qt's own texts (its dialogs' captions and buttons) in the chosen language:
// Japanese from the system's qtbase_ja.qm, or Qt's English. False when the
// translation was wanted but not found.
bool InstallQtTranslations(QCoreApplication &application, const QStringList &uiLanguages);

} // namespace sorvane

#pragma once

#include <QStringList>

namespace sorvane {

// The languages the program speaks: Japanese, its own, and English.
enum class UiLanguage { Japanese, English };

// The language to speak to a user whose preferences are `uiLanguages`, most
// wanted first (QLocale::uiLanguages(), from LANGUAGE, LC_ALL, LC_MESSAGES
// and LANG): the first the program speaks; the C or POSIX locale states no
// preference and gets Japanese, as does no list at all; any other list
// English.
UiLanguage ChosenUiLanguage(const QStringList &uiLanguages);

} // namespace sorvane

#include "language/uilanguage.h"

namespace sorvane {

UiLanguage ChosenUiLanguage(const QStringList &uiLanguages)
{
    for (const QString &language : uiLanguages) {
        const QString code = language.section(u'-', 0, 0).section(u'_', 0, 0);
        if (code == u"C" || code == u"POSIX" || code == u"ja")
            return UiLanguage::Japanese;
        if (code == u"en")
            return UiLanguage::English;
    }
    return uiLanguages.isEmpty() ? UiLanguage::Japanese : UiLanguage::English;
}

} // namespace sorvane

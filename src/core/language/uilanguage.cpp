/*
 * Picks Japanese or English for the interface from an ordered list of locale names, then installs
 * the matching translator: the program's English file when English is chosen, or Qt's Japanese
 * file when Japanese is.
 */
#include "language/uilanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace sorvane {

UiLanguage ChosenUiLanguage(const QStringList &uiLanguages)
{
    for (const QString &language : uiLanguages) {
        // Keeps the part before the first '-' or '_', so "ja_JP" and "ja-JP" both give "ja"; the
        // first C, POSIX, ja or en in list order decides, and other languages are passed over.
        const QString code = language.section(u'-', 0, 0).section(u'_', 0, 0);
        if (code == u"C" || code == u"POSIX" || code == u"ja")
            return UiLanguage::Japanese;
        if (code == u"en")
            return UiLanguage::English;
    }
    // With no match, an empty list gives Japanese and any other list gives English, so ["de"]
    // gives English.
    return uiLanguages.isEmpty() ? UiLanguage::Japanese : UiLanguage::English;
}

UiLanguage CurrentUiLanguage()
{
    return ChosenUiLanguage(QLocale::system().uiLanguages());
}

namespace {

bool Install(QCoreApplication &application, const QString &file, const QString &folder = {})
{
    // The translator is parented to the application, so an installed one lives as long as it does;
    // one that fails to load or install is deleted here.
    auto *translator = new QTranslator(&application);
    if (translator->load(file, folder) && application.installTranslator(translator))
        return true;
    delete translator;
    return false;
}

} // namespace

bool InstallProgramTranslations(QCoreApplication &application, const QStringList &uiLanguages)
{
    // Choosing Japanese loads nothing and returns true.
    return ChosenUiLanguage(uiLanguages) == UiLanguage::Japanese
        || Install(application, QStringLiteral(":/i18n/sorvane_en.qm"));
}

bool InstallQtTranslations(QCoreApplication &application, const QStringList &uiLanguages)
{
    return ChosenUiLanguage(uiLanguages) != UiLanguage::Japanese // Qt speaks English by itself
        || Install(application, QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

} // namespace sorvane

#include "failures.h"
#include "language/uilanguage.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace sorvane;

// The first language of the user's list that the program speaks wins; the C
// and POSIX locales, and no list, say nothing and get the program's own
// Japanese; a list of languages it does not speak gets English.
TEST(UiLanguage, TheFirstSpokenPreferenceWins)
{
    const struct
    {
        QStringList uiLanguages;
        UiLanguage expected;
    } cases[] = {
        {{"ja-JP", "ja-Jpan-JP", "ja"}, UiLanguage::Japanese},
        {{"C"}, UiLanguage::Japanese},
        {{"POSIX"}, UiLanguage::Japanese},
        {{}, UiLanguage::Japanese},
        {{"en-US", "en-Latn-US", "en"}, UiLanguage::English},
        {{"en-GB"}, UiLanguage::English},
        {{"de-DE", "de-Latn-DE", "de"}, UiLanguage::English},
        {{"de", "ja", "en"}, UiLanguage::Japanese}, // LANGUAGE=de:ja:en: German is not spoken
        {{"fr", "en", "ja"}, UiLanguage::English},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChosenUiLanguage(c.uiLanguages), c.expected) << c.uiLanguages.join(u',').toStdString();
}

// Every reason a source fails has its English, with the same places for
// its numbers, and no Japanese is left in it.
TEST(UiLanguage, EveryReasonHasItsEnglish)
{
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(TEST_BUILD_DIR "/sorvane_en.qm")));
    QCoreApplication::installTranslator(&english);
    for (int kind = int(FailureKind::None) + 1; kind <= int(FailureKind::Stopped); ++kind) {
        QCoreApplication::removeTranslator(&english);
        const QString japanese = FailureText(FailureKind(kind));
        QCoreApplication::installTranslator(&english);
        const QString translated = FailureText(FailureKind(kind));
        if (japanese.isEmpty())
            continue; // the converter's own words
        SCOPED_TRACE(FailureCode(FailureKind(kind)).toStdString());
        EXPECT_NE(translated, japanese);
        EXPECT_FALSE(translated.contains(QRegularExpression(QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"))))
            << translated.toStdString();
        for (const char *place : {"%1", "%2"})
            EXPECT_EQ(translated.contains(QLatin1String(place)), japanese.contains(QLatin1String(place)));
    }
    QCoreApplication::removeTranslator(&english);
}

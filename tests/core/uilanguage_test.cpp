#include "language/uilanguage.h"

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

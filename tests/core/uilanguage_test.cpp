#include "failures.h"
#include "language/uilanguage.h"
#include "options/commatext.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>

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

namespace {

struct Message
{
    QString context;
    QString source;
    QString translation;
    bool finished = true;
};

std::vector<Message> ReadTranslations(const QString &file)
{
    QFile ts(file);
    EXPECT_TRUE(ts.open(QIODevice::ReadOnly)) << file.toStdString();
    std::vector<Message> messages;
    QString context;
    QXmlStreamReader xml(&ts);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"name")
            context = xml.readElementText();
        else if (xml.name() == u"message")
            messages.push_back({context, {}, {}, true});
        else if (xml.name() == u"source")
            messages.back().source = xml.readElementText();
        else if (xml.name() == u"translation") {
            messages.back().finished = xml.attributes().value(QLatin1StringView("type")).isEmpty();
            messages.back().translation = xml.readElementText();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return messages;
}

const QRegularExpression Japanese(QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
const QRegularExpression Place(QStringLiteral("%[0-9]"));

QStringList Places(const QString &text)
{
    QStringList places;
    for (const QRegularExpressionMatch &match : Place.globalMatch(text))
        places.append(match.captured());
    places.sort();
    return places;
}

} // namespace

// The English translation is finished and English throughout; each text
// keeps the places of its numbers and names, and a translated option row
// keeps its columns (its own comma text, quoted where a column holds blanks).
TEST(UiLanguage, EveryTranslationIsWholeEnglish)
{
    const std::vector<Message> messages = ReadTranslations(QStringLiteral(TEST_SOURCE_DIR "/../translations/sorvane_en.ts"));
    EXPECT_GT(messages.size(), 100u);
    for (const Message &message : messages) {
        SCOPED_TRACE((message.context + QStringLiteral(": ") + message.source).toStdString());
        EXPECT_TRUE(message.finished);
        EXPECT_FALSE(message.translation.isEmpty());
        EXPECT_FALSE(message.translation.contains(Japanese)) << message.translation.toStdString();
        EXPECT_EQ(Places(message.translation), Places(message.source));
        if (message.context == u"Options") {
            EXPECT_EQ(SplitCommaText(message.translation).size(), SplitCommaText(message.source).size())
                << message.translation.toStdString();
        }
    }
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

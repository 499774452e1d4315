#include "application.h"
#include "language/uilanguage.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace sorvane;

namespace {

// Takes out every translator the application holds.
void RemoveTranslators()
{
    for (QTranslator *translator : qApp->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

// The caption of the message box's details button, and the folder dialog's
// label of where it looks, as Qt writes them.
std::pair<QString, QString> QtCaptions()
{
    QMessageBox box(QMessageBox::Warning, ApplicationTitle, QStringLiteral("text"), QMessageBox::Ok);
    box.setDetailedText(QStringLiteral("details"));
    QString details;
    for (QPushButton *button : box.findChildren<QPushButton *>())
        if (box.buttonRole(button) == QMessageBox::ActionRole)
            details = button->text();
    QFileDialog dialog(nullptr, QString(), QString());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    QString lookIn;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        if (label->objectName() == u"lookInLabel")
            lookIn = label->text();
    return {details, lookIn};
}

} // namespace

// Under a Japanese locale, and under C or POSIX, Qt's own dialogs speak
// Japanese; under any other locale Qt's English.
TEST(QtTranslations, QtsDialogsSpeakTheProgramsLanguage)
{
    RemoveTranslators();
    const auto [english, englishLookIn] = QtCaptions();
    ASSERT_EQ(english, u"Show Details...");
    ASSERT_EQ(englishLookIn, u"Look in:");
    const struct
    {
        QStringList uiLanguages;
        bool japanese;
    } cases[] = {
        {{"ja-JP", "ja-Jpan-JP", "ja"}, true},
        {{"C"}, true},
        {{"en-US", "en-Latn-US", "en"}, false},
        {{"de-DE", "de-Latn-DE", "de"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uiLanguages.join(u',').toStdString());
        EXPECT_TRUE(InstallQtTranslations(*qApp, c.uiLanguages));
        const auto [details, lookIn] = QtCaptions();
        if (c.japanese) {
            EXPECT_EQ(details, QStringLiteral("詳細を表示..."));
            EXPECT_NE(lookIn, u"Look in:");
        } else {
            EXPECT_EQ(details, u"Show Details...");
            EXPECT_EQ(lookIn, u"Look in:");
        }
        RemoveTranslators();
    }
}

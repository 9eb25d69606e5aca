#include "GenerateNoiseProfileDialog.h"

#include "Commander.h"
#include "Globals.h"
#include "Screenshot.h"
#include "ScriptedPrompter.h"
#include "VersionTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

class NoiseDialogTest : public librarytest::VersionTest
{
protected:
    void SetUp() override
    {
        librarytest::VersionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_version = madeVersion(QStringLiteral("noise.jpg"));
        ASSERT_FALSE(m_version.isNull());
        Commander::the()->setHotness(m_version);
    }
    void TearDown() override
    {
        Commander::the()->setHotness(AssetPtr<VersionAsset>());
        librarytest::VersionTest::TearDown();
    }
    static QString folder() { return globals->getUserHome().qstring() + QStringLiteral("/Quietrix/"); }
    static QLineEdit *field(GenerateNoiseProfileDialog &dialog)
    {
        return dialog.findChild<QLineEdit *>(QStringLiteral("m_profilename_edit"));
    }

    lumoratest::ScriptedPrompter m_prompter;
    AssetPtr<VersionAsset> m_version;
};

// A camera without a default profile name asks for one; the proposal adds ".mzp" unless the name
// ends in exactly ".mzp". No name: a warning, and the field holds the folder.
TEST_F(NoiseDialogTest, TheProposalFollowsTheTypedName)
{
    struct Case
    {
        std::optional<QString> typed;
        QString proposed;
        QStringList warnings;
    };
    const Case cases[] = {
            {QStringLiteral("Studio"), QStringLiteral("Studio.mzp"), {}},
            {QStringLiteral("Studio.MZP"), QStringLiteral("Studio.MZP.mzp"), {}},
            {QStringLiteral("canon_iso100_wbs.mzp"), QStringLiteral("canon_iso100_wbs.mzp"), {}},
            {QString(), QString(), {QStringLiteral("Lumora Pro: No name for the profile was entered.")}},
            {std::nullopt, QString(), {QStringLiteral("Lumora Pro: No name for the profile was entered.")}},
    };
    for (const Case &c : cases) {
        lumoratest::ScriptedPrompter prompter;
        prompter.scriptText(c.typed);
        QDir(folder()).removeRecursively();
        GenerateNoiseProfileDialog dialog;
        // The folder proposed is there, or the generation would refuse the proposal.
        EXPECT_TRUE(QFileInfo(folder()).isDir());
        EXPECT_EQ(prompter.textQuestions(),
                  QStringList{QStringLiteral("Quietrix Profile Generation: Enter a name for the profile [CustomProfile]")});
        EXPECT_EQ(field(dialog)->text(), folder() + c.proposed) << c.typed.value_or("none").toStdString();
        EXPECT_EQ(prompter.warnings(), c.warnings);
    }
}

// Alt+C, Alt+I and Escape answer as their buttons; an emptied field accepts with the folder and
// the name, without an extension.
TEST_F(NoiseDialogTest, KeysAnswerAsTheirButtons)
{
    struct Case
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        int result;
        bool chart;
    };
    const Case cases[] = {{Qt::Key_C, Qt::AltModifier, QDialog::Accepted, true},
                          {Qt::Key_I, Qt::AltModifier, QDialog::Accepted, false},
                          {Qt::Key_Escape, Qt::NoModifier, QDialog::Rejected, false}};
    for (const Case &c : cases) {
        m_prompter.scriptText(QStringLiteral("Studio"));
        GenerateNoiseProfileDialog dialog;
        QTimer::singleShot(0, &dialog, [&] {
            static_cast<void>(QTest::qWaitForWindowActive(&dialog));
            QTest::keyClick(&dialog, Qt::Key(c.key), c.modifiers);
        });
        // A key that did nothing must not leave the test waiting.
        QTimer::singleShot(10000, &dialog, [&] { dialog.done(-1); });
        EXPECT_EQ(dialog.exec(), c.result) << c.key;
        if (c.result == QDialog::Accepted) {
            EXPECT_EQ(dialog.fromChart(), c.chart);
            EXPECT_EQ(dialog.profilePath(), folder() + QStringLiteral("Studio.mzp"));
        }
    }

    m_prompter.scriptText(QStringLiteral("Studio"));
    GenerateNoiseProfileDialog dialog;
    field(dialog)->clear();
    dialog.findChild<QPushButton *>(QStringLiteral("m_genImage_button"))->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.profilePath(), folder() + QStringLiteral("Studio"));
}

// "..." starts at the field's path and puts the chosen folder alone in the field; a cancelled
// chooser changes nothing.
TEST_F(NoiseDialogTest, BrowsingPutsTheFolderInTheField)
{
    m_prompter.scriptText(QStringLiteral("Studio"));
    GenerateNoiseProfileDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(&dialog, QStringLiteral("noise-profile")).isEmpty());
    // The focus starts on "Process as Image"; Tab runs through the row of the field, then the
    // buttons.
    EXPECT_EQ(QApplication::focusWidget(), dialog.findChild<QPushButton *>(QStringLiteral("m_genImage_button")));
    field(dialog)->setFocus();
    QStringList visited;
    for (int i = 0; i < 5; ++i) {
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visited, (QStringList{"m_profilename_edit", "profileFile_button", "m_genChart_button",
                                    "m_genImage_button", "m_cancelButton"}));
    auto *browse = dialog.findChild<QToolButton *>(QStringLiteral("profileFile_button"));
    browse->click();
    EXPECT_EQ(field(dialog)->text(), folder() + QStringLiteral("Studio.mzp"));
    m_prompter.scriptFolder(QStringLiteral("/tmp/profiles"));
    browse->click();
    EXPECT_EQ(field(dialog)->text(), QStringLiteral("/tmp/profiles"));
    EXPECT_EQ(m_prompter.folderQuestions(),
              (QStringList{QStringLiteral("Output Folder for Lumora Pro Quietrix Profile: ") + folder() +
                                   QStringLiteral("Studio.mzp"),
                           QStringLiteral("Output Folder for Lumora Pro Quietrix Profile: ") + folder() +
                                   QStringLiteral("Studio.mzp")}));
}

// Without a hot version: one warning, and exec() answers rejected without showing a window.
TEST_F(NoiseDialogTest, NoHotVersionShowsNothing)
{
    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    GenerateNoiseProfileDialog dialog;
    bool shown = false;
    QTimer::singleShot(0, &dialog, [&] {
        shown = dialog.isVisible();
        dialog.reject();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown);
    EXPECT_EQ(m_prompter.warnings(), QStringList{QStringLiteral("Lumora Pro: No image is selected")});
    EXPECT_TRUE(m_prompter.textQuestions().isEmpty());
}

} // namespace

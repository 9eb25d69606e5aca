// The external application dialog: a new one holds no application and "%1"; Default and Reset;
// the chooser starts in the remembered folder or the user's applications folder, accepts an
// executable or a desktop entry, and a cancelled one keeps the choice; Return and Escape.

#include "OutputTabsTestSupport.h"

#include "ExternalAppDialog.h"
#include "Screenshot.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using outputtabstest::OutputTabsTest;

namespace {

class ExternalAppDialogTest : public OutputTabsTest
{
protected:
    void SetUp() override
    {
        OutputTabsTest::SetUp();
        m_dataHome.set(QFile::encodeName(m_tmp.filePath(QStringLiteral("data"))).constData());
    }
    static void press(QPushButton *button)
    {
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
    }
    lumoratest::ScopedEnv m_dataHome{"XDG_DATA_HOME"};
};

} // namespace

TEST_F(ExternalAppDialogTest, NewDialogDefaultAndReset)
{
    ExternalAppDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Choose External Application"));
    EXPECT_EQ(dialog.m_appLabel->text(), QString());
    EXPECT_EQ(dialog.m_argsEdit->text(), QStringLiteral("%1"));
    dialog.m_appLabel->setText(QStringLiteral("/usr/bin/viewer"));
    dialog.m_argsEdit->setText(QStringLiteral("-x %1"));
    press(dialog.m_defaultButton);
    EXPECT_EQ(dialog.m_argsEdit->text(), QStringLiteral("%1"));
    EXPECT_EQ(dialog.m_appLabel->text(), QStringLiteral("/usr/bin/viewer"));
    dialog.m_argsEdit->setText(QStringLiteral("-x %1"));
    press(dialog.m_clearButton);
    EXPECT_EQ(dialog.m_appLabel->text(), QString());
    EXPECT_EQ(dialog.m_argsEdit->text(), QStringLiteral("%1"));
}

// The chooser starts in "/ExternalAppFolder" when one is stored, else in the user's applications
// folder where desktop entries live, else at home; its answer becomes the application, a
// cancelled chooser keeps the one before.
TEST_F(ExternalAppDialogTest, ChooserStartsAndAnswers)
{
    const QString applications = m_tmp.filePath(QStringLiteral("data/applications"));
    const QString desktop = applications + QStringLiteral("/viewer.desktop");
    const QString executable = m_tmp.filePath(QStringLiteral("bin/viewer"));
    const QString plain = m_tmp.filePath(QStringLiteral("bin/notes.txt"));
    lumoratest::writeBytes(desktop, "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\n");
    lumoratest::writeBytes(executable, "#!/bin/sh\n");
    lumoratest::writeBytes(plain, "text");
    ASSERT_TRUE(QFile::setPermissions(executable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    ExternalAppDialog dialog;
    const QString caption = QStringLiteral("Please choose an External Applicataion to use.: ");
    m_prompter.scriptFiles({desktop});
    press(dialog.m_pickButton);
    EXPECT_EQ(dialog.m_appLabel->text(), desktop);
    m_prompter.scriptFiles({});
    press(dialog.m_pickButton);
    EXPECT_EQ(dialog.m_appLabel->text(), desktop) << "a cancelled chooser keeps the choice";
    store().setValue(QStringLiteral("/ExternalAppFolder"), m_tmp.filePath(QStringLiteral("bin")));
    m_prompter.scriptFiles({executable});
    press(dialog.m_pickButton);
    EXPECT_EQ(dialog.m_appLabel->text(), executable);
    const QStringList asked = m_prompter.fileQuestions();
    ASSERT_EQ(asked.size(), 3);
    EXPECT_TRUE(asked[0].startsWith(caption + applications + QStringLiteral(" [*]"))) << asked[0].toStdString();
    EXPECT_TRUE(asked[2].startsWith(caption + m_tmp.filePath(QStringLiteral("bin")) + QStringLiteral(" [*]")))
        << asked[2].toStdString();

    store().remove(QStringLiteral("/ExternalAppFolder"));
    QDir(applications).removeRecursively();
    EXPECT_EQ(ExternalAppDialog::startFolder(), QDir::homePath());

    // What a stored application may be: a program that runs, or a desktop entry naming one.
    EXPECT_TRUE(ExternalAppDialog::isUsableApplication(executable));
    EXPECT_FALSE(ExternalAppDialog::isUsableApplication(plain));
    EXPECT_FALSE(ExternalAppDialog::isUsableApplication(desktop)) << "removed with its folder";
    EXPECT_FALSE(ExternalAppDialog::isUsableApplication(m_tmp.filePath(QStringLiteral("bin"))));
    EXPECT_FALSE(ExternalAppDialog::isUsableApplication(QString()));
    lumoratest::writeBytes(desktop, "[Desktop Entry]\n");
    EXPECT_TRUE(ExternalAppDialog::isUsableApplication(desktop));
}

// The dialog starts on OK: Return accepts from the argument line, Escape cancels; Tab walks the
// rows; the screenshot.
TEST_F(ExternalAppDialogTest, KeyboardAndScreenshot)
{
    ExternalAppDialog dialog;
    dialog.m_appLabel->setText(QStringLiteral("/usr/share/applications/org.gnome.eog.desktop"));
    dialog.m_argsEdit->setText(QStringLiteral("--new-instance %1"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(QApplication::focusWidget(), dialog.buttonBox->button(QDialogButtonBox::Ok)) << "opens on OK";
    lumoratest::saveScreenshotAtRatio(&dialog, QStringLiteral("ExternalAppDialog"));

    outputtabstest::expectTabOrder({dialog.m_pickButton, dialog.m_argsEdit, dialog.m_defaultButton,
                                    dialog.m_clearButton, dialog.buttonBox->button(QDialogButtonBox::Ok)});
    dialog.m_argsEdit->setFocus();
    QTest::keyClick(dialog.m_argsEdit, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());

    QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(dialog.m_argsEdit, Qt::Key_Escape); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

#include "Prompter.h"

#include "GlobalsTestSupport.h"
#include "MessageCapture.h"
#include "Screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

// The information box with a heading: the heading in bold above the message, one OK button, over
// the window given; a screenshot is kept for a person to look at.
TEST(GuiPrompterTest, InformationBoxWithHeading)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    GuiPrompter prompter;
    QString text;
    QString informative;
    QWidget *parent = nullptr;
    QMessageBox::StandardButtons buttons;
    QString screenshot;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        informative = box->informativeText();
        parent = box->parentWidget();
        buttons = box->standardButtons();
        screenshot = lumoratest::saveScreenshot(box, QStringLiteral("InformationBoxWithHeading"));
        box->button(QMessageBox::Ok)->click();
    });
    prompter.tellInformationBox(QStringLiteral("The batch was not processed."),
                                QStringLiteral("Please set a source directory for the batch."),
                                QStringLiteral("batchNoDestDir"), &window);
    EXPECT_EQ(text, QStringLiteral("<b>The batch was not processed.</b>"));
    EXPECT_EQ(informative, QStringLiteral("Please set a source directory for the batch."));
    EXPECT_EQ(parent, &window);
    EXPECT_EQ(buttons, QMessageBox::Ok);
    EXPECT_FALSE(screenshot.isEmpty());
}

// The base prompter shows nothing: the catalog chooser has no answer and both are logged.
TEST(GuiPrompterTest, BaseLogsCatalogChooserAndInformationBox)
{
    class Silent : public GuiPrompter
    {
    public:
        std::optional<CatalogFolderChoice> ask() { return Prompter::askCatalogFolder(QStringLiteral("Pick"), DbID(1, 2)); }
    } prompter;
    lumoratest::MessageCapture log;
    EXPECT_FALSE(prompter.ask().has_value());
    prompter.Prompter::tellInformationBox(QStringLiteral("Heading"), QStringLiteral("Text"), QString(), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("Pick")));
    EXPECT_TRUE(log.contains(QStringLiteral("Heading")));
}

// A box with a key that the user asked not to see again, ticking the check box and pressing OK,
// is skipped from then on; without a key there is no check box.
TEST(GuiPrompterTest, InformationBoxRemembersDoNotShowAgain)
{
    QTemporaryDir dir;
    lumoratest::ScopedGlobals scoped(dir.filePath(QStringLiteral("settings.ini")));
    GuiPrompter prompter;
    int shown = 0;
    bool hadCheckBox = false;
    const auto answer = [&](bool tick) {
        QTimer::singleShot(0, [&, tick] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            ++shown;
            hadCheckBox = box->checkBox() != nullptr;
            if (hadCheckBox)
                box->checkBox()->setChecked(tick);
            box->button(QMessageBox::Ok)->click();
        });
    };
    answer(true);
    prompter.tellInformationBox(QStringLiteral("Heading"), QStringLiteral("Text"), QString(), nullptr);
    EXPECT_FALSE(hadCheckBox);
    answer(false);
    prompter.tellInformationBox(QStringLiteral("Heading"), QStringLiteral("Text"), QStringLiteral("someKey"), nullptr);
    EXPECT_TRUE(hadCheckBox);
    answer(true);
    prompter.tellInformationBox(QStringLiteral("Heading"), QStringLiteral("Text"), QStringLiteral("someKey"), nullptr);
    EXPECT_EQ(shown, 3);
    EXPECT_FALSE(globals->appSettings()->value(QStringLiteral("WarningDialog/someKey/ShowWarning"), true).toBool());

    // Skipped now: a box that did show would be closed by this timer and counted.
    QTimer::singleShot(0, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            ++shown;
            box->close();
        }
    });
    prompter.tellInformationBox(QStringLiteral("Heading"), QStringLiteral("Text"), QStringLiteral("someKey"), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, 3);
}

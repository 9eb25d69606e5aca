#include "Prompter.h"

#include "MessageCapture.h"
#include "Screenshot.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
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

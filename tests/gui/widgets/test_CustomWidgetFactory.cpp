/*
 * Checks that the factory turns class names, passed directly or read from a form, into widgets
 * under the names asked for, and that a button's icon depends on a picture on disk. The fixture
 * builds a temporary system folder holding clickwhite.svg and points the globals at it before a
 * test body runs. One test then deletes that picture before it constructs its button and expects
 * an empty icon.
 */
#include "ButtonWidget.h"
#include "CustomWidgetFactory.h"
#include "GlobalsTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSlider>
#include <QTemporaryDir>

namespace {

class CustomWidgetFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_globals.emplace(m_dir.filePath(QStringLiteral("settings.ini")));
        const QString system = m_dir.filePath(QStringLiteral("system"));
        // mkpath makes system and images in one go. QFile::copy creates no folders, so the copy
        // below needs this first.
        QDir().mkpath(system + QStringLiteral("/images"));
        // The program's own picture, as the build's system home holds it.
        QFile::copy(QStringLiteral(LUMORA_SOURCE_IMAGES "/clickwhite.svg"), system + QStringLiteral("/images/clickwhite.svg"));
        (*m_globals)->setFolders(MString(m_dir.filePath(QStringLiteral("user"))), MString(system));
    }

    // Declared before m_globals, so it is destroyed after it: the folder outlives the globals
    // whose settings file lies in it.
    QTemporaryDir m_dir;
    std::optional<lumoratest::ScopedGlobals> m_globals;
};

TEST_F(CustomWidgetFactoryTest, MakesItsOwnClassesAndLeavesTheRestToQt)
{
    QWidget parent;
    CustomWidgetFactory factory;

    QWidget *button = factory.createWidget(QStringLiteral("ButtonWidget"), &parent, QStringLiteral("whitepick_button"));
    ASSERT_TRUE(qobject_cast<ButtonWidget *>(button));
    EXPECT_EQ(button->objectName(), QStringLiteral("whitepick_button"));
    EXPECT_EQ(button->parentWidget(), &parent);
    // The static_cast relies on the ASSERT above, which leaves the test when the class is wrong.
    EXPECT_FALSE(static_cast<ButtonWidget *>(button)->icon().isNull());

    QWidget *slider = factory.createWidget(QStringLiteral("QSlider"), &parent, QStringLiteral("kelvin_slider"));
    EXPECT_TRUE(qobject_cast<QSlider *>(slider));
    EXPECT_EQ(slider->objectName(), QStringLiteral("kelvin_slider"));

    // Names are compared exactly: the lower-case spelling is Qt's to know, and it does not.
    EXPECT_EQ(factory.createWidget(QStringLiteral("buttonwidget"), &parent, QStringLiteral("x")), nullptr);
}

TEST_F(CustomWidgetFactoryTest, AButtonWithoutItsPictureStaysBare)
{
    QFile::remove(m_dir.filePath(QStringLiteral("system/images/clickwhite.svg")));
    ButtonWidget button(nullptr);
    EXPECT_TRUE(button.icon().isNull());
}

TEST_F(CustomWidgetFactoryTest, AFormNamingTheButtonGetsItUnderTheFormsName)
{
    QByteArray form(R"(<ui version="4.0"><widget class="QWidget" name="root"><layout class="QVBoxLayout">
        <item><widget class="ButtonWidget" name="pick_button"/></item></layout></widget>
        <customwidgets><customwidget><class>ButtonWidget</class><extends>QToolButton</extends>
        <header>ButtonWidget.h</header></customwidget></customwidgets></ui>)");
    // QBuffer works on the caller's array through the pointer, so form has to outlive device.
    QBuffer device(&form);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    CustomWidgetFactory factory;
    std::unique_ptr<QWidget> root(factory.load(&device));
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->findChild<ButtonWidget *>(QStringLiteral("pick_button")));
}

} // namespace

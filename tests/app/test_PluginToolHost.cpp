// The tools dock's plug-in host over a loaded routine (C) plug-in: its form is built with the
// combo box the plug-in fills in its options-init callback, and its button's callback runs when
// the button is pressed with the keyboard.

#include "PluginToolHost.h"

#include "FactoryTables.h"
#include "MessageCapture.h"
#include "PluginBundles.h"
#include "Screenshot.h"
#include "TestSupport.h"

#include "Plugin.h"
#include "PluginHubImpl.h"
#include "PluginLibrary.h"
#include "PluginManager.h"
#include "PluginRoutines.h"
#include "SettingsForm.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The plug-in's form: a label, the combo box it fills and the button it registered.
const char kForm[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
  <class>CRoutineA_form</class>
  <widget class="SettingsWidget" name="CRoutineA_form">
    <property name="windowTitle"><string>C Routine</string></property>
    <property name="MARLET_PLUGIN_GROUP" stdset="0"><string>CRoutineA</string></property>
    <property name="MARLET_PLUGIN_NAME" stdset="0"><string>CRoutineA</string></property>
    <layout class="QGridLayout">
      <item row="0" column="0">
        <widget class="QLabel" name="fixtureMode_label"><property name="text"><string>Mode</string></property></widget>
      </item>
      <item row="0" column="1">
        <widget class="QComboBox" name="fixtureMode_combo"/>
      </item>
      <item row="1" column="0" colspan="2">
        <widget class="QPushButton" name="fixtureAction_button"><property name="text"><string>Apply the fixture</string></property></widget>
      </item>
    </layout>
  </widget>
  <customwidgets>
    <customwidget><class>SettingsWidget</class><extends>QWidget</extends><header>SettingsWidget.h</header></customwidget>
  </customwidgets>
  <connections>
    <connection><sender>fixtureAction_button</sender><signal>clicked()</signal><receiver>CRoutineA_form</receiver><slot>buttonClick()</slot></connection>
  </connections>
</ui>
)";

} // namespace

// Goes from a bundle on disk to a pressed button: the plug-in is loaded from a temporary folder,
// the host is installed over its manager, and a form built from the .ui text then reaches the
// plug-in through that host. The plug-in's own messages show that its callbacks ran.
TEST(PluginToolHostTest, ARoutinePluginsFormIsFilledByItsPluginAndItsButtonAnswersTheKeyboard)
{
    QTemporaryDir home;
    const QString plugins = home.filePath(QStringLiteral("Plugins"));
    QDir().mkpath(plugins);
    // The bundle is built around an already compiled C library, so real plug-in code is loaded and
    // called.
    const QString bundle = lumoratest::makeFixtureBundle(
            plugins, lumoratest::FixtureBundle(QStringLiteral("routine"), QStringLiteral("CRoutineA"),
                                               QStringLiteral("com.example.routine"))
                             .withLibraryFile(QString::fromUtf8(LUMORA_C_ROUTINE_A)));
    // The form text is written into the bundle's ui folder and later opened by this path directly.
    const QString formFile = bundle + QStringLiteral("/ui/CRoutineA.ui");
    QDir().mkpath(bundle + QStringLiteral("/ui"));
    lumoratest::writeBytes(formFile, QByteArray(kForm));

    // The current manager and host are shared by the process, so both are remembered here and put
    // back at the end.
    PluginManager *previousManager = PluginManager::current();
    ToolPluginHost *previousHost = ToolPluginHost::instance();
    PluginRoutines::install();
    auto *manager = new PluginManager; // kept: its library stays loaded, as the program's do
    PluginManager::setCurrent(manager);
    manager->init({plugins});
    // Without the loaded library the form would have no one to fill it, so the test stops here.
    ASSERT_NE(manager->lib(QStringLiteral("CRoutineA")), nullptr);
    const FactoryTables tables(false, &PluginHubImpl::registerPluginOptions);
    // The host works on the manager by reference and is a local object, so it must be uninstalled
    // before this function returns.
    PluginToolHost host(*manager);
    ToolPluginHost::install(&host);

    // The capture starts before the form is made, because the options-init message is expected
    // while the form is being built.
    lumoratest::MessageCapture messages;
    {
        // The inner scope destroys the form while the host is still installed.
        SettingsForm form(formFile, nullptr);
        auto *combo = form.findChild<QComboBox *>(QStringLiteral("fixtureMode_combo"));
        auto *button = form.findChild<QPushButton *>(QStringLiteral("fixtureAction_button"));
        ASSERT_NE(combo, nullptr);
        ASSERT_NE(button, nullptr);
        QStringList items;
        for (int index = 0; index < combo->count(); ++index)
            items << combo->itemText(index);
        // The .ui text declares the combo box without items, so all three entries come from the
        // plug-in. "Balanced" is the second of them, so the current choice is more than a combo
        // box's usual first entry.
        EXPECT_EQ(items, (QStringList{QStringLiteral("Gentle"), QStringLiteral("Balanced"), QStringLiteral("Strong")}));
        EXPECT_EQ(combo->currentText(), QStringLiteral("Balanced"));

        // Takes the larger value in each direction, so the form is at least 260 by 90 even if its
        // size hint is smaller.
        form.resize(form.sizeHint().expandedTo(QSize(260, 90)));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        button->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(&form, QStringLiteral("RoutinePluginForm")).isEmpty());
        // Space clicks a focused push button, and the form's own connection passes clicked() on to
        // buttonClick(). The press therefore travels the whole way from the keyboard to the
        // plug-in's callback.
        QTest::keyClick(button, Qt::Key_Space);
    }
    EXPECT_TRUE(messages.contains(QStringLiteral("CRoutineA: options-init 3 entries")));
    // The plug-in is told the bare name fixtureAction, while the widget in the form is called
    // fixtureAction_button.
    EXPECT_TRUE(messages.contains(QStringLiteral("CRoutineA: button fixtureAction"))) << messages.lines().join(u'\n').toStdString();

    // The earlier host goes back before the local one is destroyed, so the shared pointer is not
    // left on a dead object.
    ToolPluginHost::install(previousHost);
    PluginManager::setCurrent(previousManager);
}

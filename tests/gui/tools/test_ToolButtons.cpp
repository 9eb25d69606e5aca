#include "RulesTestSupport.h"

#include "Commander.h"
#include "CursorMode.h"
#include "FactoryTables.h"
#include "MarletMainWindow.h"
#include "MessageCapture.h"
#include "ToolPanelHooks.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <array>
#include <cstring>

using rulestest::held;
using rulestest::RulesTest;

namespace {

constexpr int kPluginGroup = 7;
constexpr int kPluginFlag = 3;

// The binding tests' options and a yes/no option of the plug-in's group for its settings button.
void registerButtonOptions()
{
    bindingtest::registerPluginOptions();
    OptionList::madd(kPluginFlag, kPluginGroup, QStringLiteral("plugflag"), QStringLiteral("Plug Flag"),
                     QStringLiteral("Plug"), QStringLiteral("Set by the plug-in's button"), false, false, 0, 0x1000,
                     QString());
}

FactoryTables &buttonTables()
{
    static FactoryTables *const tables = lumoratest::keepForProcess(new FactoryTables(false, registerButtonOptions));
    return *tables;
}

// What the plug-in's callback saw of each call.
struct Call
{
    QByteArray data;
    int layer;
    QString name;
    bool layerOptions;
};
QList<Call> s_calls;

int buttonCallback(void *data, OptionData *record)
{
    auto *bytes = static_cast<char *>(data);
    s_calls.append({QByteArray(bytes, 16), record->layer, record->name ? record->name->qstring() : QString(),
                    record->layerOptions != nullptr});
    // A callback that writes into its block must not change the plug-in's own.
    std::memset(bytes, 'x', 16);
    return 1;
}

class ButtonTest : public RulesTest
{
protected:
    void SetUp() override
    {
        RulesTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        s_calls.clear();
        m_block.fill('p');
        m_host.groups.insert(QStringLiteral("PlugGroup"), kPluginGroup);
        m_host.pluginIds.insert(QStringLiteral("Plug"), 11);
        m_host.libraries.insert(QStringLiteral("Plug"));
        // Option tables with the plug-in's option, for a version made after them.
        OptionList::s_table = buttonTables().defaults();
        OptionList::s_ZeroTable = buttonTables().zero();
        m_version = picture(QStringLiteral("button.jpg"));
        ASSERT_FALSE(m_version.isNull());
        makeHot(m_version);
    }
    void TearDown() override
    {
        m_form.reset();
        RulesTest::TearDown();
    }

    // A button of the name in a plug-in form (or a built-in one when plugin is empty).
    QPushButton *button(const QString &name, const QString &plugin = QStringLiteral("Plug"))
    {
        m_form = std::make_unique<QWidget>();
        if (!plugin.isEmpty()) {
            m_form->setProperty("MARLET_PLUGIN_GROUP", QStringLiteral("PlugGroup"));
            m_form->setProperty("MARLET_PLUGIN_NAME", plugin);
        }
        auto *inner = new QWidget(m_form.get());
        auto *push = new QPushButton(QStringLiteral("Do it"), inner);
        push->setObjectName(name);
        return push;
    }
    void registerButton(const QString &name, int settingsOption)
    {
        m_host.buttons.insert(qMakePair(QStringLiteral("Plug"), name),
                              ToolPluginHost::Button{m_block.data(), m_block.size(), &buttonCallback, settingsOption});
    }
    QString plugFlag()
    {
        const Settings *settings = settingsOf(m_version);
        const SettingsLayer *current = settings->layerByID(settings->currentLayer());
        return current && current->options() ? held(*current->options(), QStringLiteral("plugflag"), kPluginGroup)
                                             : QStringLiteral("no layer");
    }

    std::array<char, 64> m_block{};
    std::unique_ptr<QWidget> m_form;
};

} // namespace

// A plug-in's button calls its callback once on a copy of its data block; a settings button also
// sets its option on the hot version as one step that undoes and redoes.
TEST_F(ButtonTest, PluginButtonsCallTheirCallbackAndSetTheirOption)
{
    registerButton(QStringLiteral("doit"), -1);
    SettingsReceiver receiver;
    receiver.buttonClick(button(QStringLiteral("doit_button")));
    ASSERT_EQ(s_calls.size(), 1);
    EXPECT_EQ(s_calls[0].data, QByteArray(16, 'p'));
    EXPECT_EQ(s_calls[0].layer, 0);
    EXPECT_EQ(s_calls[0].name, QStringLiteral("doit"));
    EXPECT_TRUE(s_calls[0].layerOptions);
    EXPECT_EQ(QByteArray(m_block.data(), 16), QByteArray(16, 'p'));
    EXPECT_EQ(Commander::the()->count(), 0);

    registerButton(QStringLiteral("flag"), kPluginFlag);
    receiver.buttonClick(button(QStringLiteral("flag_button")));
    EXPECT_EQ(s_calls.size(), 2);
    ASSERT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(Commander::the()->text(0), QStringLiteral("Plugin Plug button flag pressed"));
    EXPECT_EQ(plugFlag(), QStringLiteral("true"));
    // The plug-in's option went to its own rules only.
    EXPECT_EQ(m_host.dependencyCalls, (QList<QPair<QString, QString>>{{QStringLiteral("Plug"), QStringLiteral("plugflag")}}));
    Commander::the()->undo();
    EXPECT_NE(plugFlag(), QStringLiteral("true"));
    Commander::the()->redo();
    EXPECT_EQ(plugFlag(), QStringLiteral("true"));
}

// With no hot version the callback still runs, on layer -1, and nothing is pushed.
TEST_F(ButtonTest, WithoutAHotVersionOnlyTheCallbackRuns)
{
    registerButton(QStringLiteral("flag"), kPluginFlag);
    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    SettingsReceiver receiver;
    receiver.buttonClick(button(QStringLiteral("flag_button")));
    ASSERT_EQ(s_calls.size(), 1);
    EXPECT_EQ(s_calls[0].layer, -1);
    EXPECT_FALSE(s_calls[0].layerOptions);
    EXPECT_EQ(Commander::the()->count(), 0);
}

// A built-in form's button, an unknown plug-in and an unregistered name leave only the debug
// lines.
TEST_F(ButtonTest, OtherButtonsOnlyLogTheirName)
{
    registerButton(QStringLiteral("flag"), kPluginFlag);
    SettingsReceiver receiver;
    {
        lumoratest::MessageCapture messages;
        receiver.buttonClick(button(QStringLiteral("flag_button"), QString()));
        EXPECT_EQ(messages.lines(), (QStringList{QStringLiteral("Button flag clicked.\n")}));
    }
    receiver.buttonClick(button(QStringLiteral("flag_button"), QStringLiteral("Unloaded")));
    receiver.buttonClick(button(QStringLiteral("other_button")));
    EXPECT_TRUE(s_calls.isEmpty());
    EXPECT_EQ(Commander::the()->count(), 0);
}

TEST(ToolButtonNames, TheLastUnderscoreEndsTheName)
{
    const std::pair<const char *, const char *> cases[] = {
        {"_x", "_x"}, {"a_b_c", "a_b"}, {"plain", "plain"}, {"flag_", "flag"}, {"", ""},
    };
    for (const auto &[objectName, expected] : cases) {
        QObject button;
        button.setObjectName(QString::fromLatin1(objectName));
        EXPECT_EQ(SettingsReceiver::buttonName(&button), QString::fromLatin1(expected)) << objectName;
    }
}

// The grey-point picker's button gives the main window the focus and sets the tool bar's lasting
// cursor mode to the picker.
TEST_F(ButtonTest, TheClickWhiteButtonTurnsThePickerOn)
{
    QList<int> modes;
    ToolPanelHooks::installed().setLastingCursorMode = [&modes](int mode) { modes << mode; };
    SettingsReceiver receiver;
    receiver.buttonClickWhite(nullptr);
    EXPECT_TRUE(modes.isEmpty());

    MarletMainWindow window;
    globals->setMainWindow(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    receiver.buttonClickWhite(nullptr);
    EXPECT_EQ(modes, QList<int>{CursorMode::eClickWhite});
    EXPECT_EQ(QApplication::focusWidget(), &window);
    globals->setMainWindow(nullptr);
    ToolPanelHooks::installed().setLastingCursorMode = nullptr;
}

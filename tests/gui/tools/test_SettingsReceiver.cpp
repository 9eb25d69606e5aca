/*
 * Feeds widget values into SettingsReceiver and checks what comes out at the far end: the change
 * the settings asset announces, the arguments of a bulk command, the command count and the undo
 * text. A test makes a version hot, hands the receiver an object whose name carries the option,
 * calls settle(), and only then reads the results, mostly through heldValue(). The command stack
 * and the table of command factories are reached through global accessors, so the fixture swaps
 * one factory in SetUp() and puts it back in TearDown(). Counts are compared with a baseline
 * wherever one test sends several values.
 */
#include "BindingTestSupport.h"

#include "AssetRequestor.h"
#include "BulkSettingsChangedCmd.h"
#include "CommanderNeighbours.h"
#include "MCommand.h"
#include "MessageCapture.h"
#include "SettingsReceiver.h"
#include "ToolsTestSupport.h"

#include <QColor>
#include <QSlider>
#include <QWidget>

#include <optional>
#include <variant>

using bindingtest::BindingTest;
using bindingtest::ScriptedRawReader;

namespace {

// Keeps a copy of every change the settings asset announces once it has applied it.
class ChangeRecorder : public AssetRequestor
{
public:
    explicit ChangeRecorder(const AssetPtr<SettingsAsset> &settings) { addAsset(BaseAssetPtr(settings.get()), 0); }
    void settingsChanged(const AssetPtr<SettingsAsset> &, const AssetPtr<VersionAsset> &, Settings *change,
                         bool before) override
    {
        // The asset reports a change both before and after applying it; keeping only the second
        // call gives one entry per change. The copy is needed because the pointer belongs to the
        // caller.
        if (!before && change)
            changes.emplace_back(std::make_unique<Settings>(*change));
    }
    std::vector<std::unique_ptr<Settings>> changes;
};

// Stands in for the bulk settings command: records what it is made with.
struct BulkRecord
{
    QList<DbID> targets;
    // Owned here because the factory receives only a const reference, which need not outlive the
    // call. It also makes the record movable but not copyable.
    std::unique_ptr<Settings> change;
    QString text;
    QString secondText;
};

// Reports success without touching any settings, so a bulk case can be judged by its recorded
// arguments and its undo text, but not by the version's settings.
class RecordedBulkCommand : public MCommand
{
public:
    bool redo() override { return true; }
    bool undo() override { return true; }
};

class ReceiverTest : public BindingTest
{
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        // A skip or fatal failure in the base SetUp() only returns from that function, so it has
        // to be tested for here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Must be read before the next statement overwrites the factory.
        m_savedBulk = CommanderNeighbours::installed().makeBulkSettingsChange;
        CommanderNeighbours::installed().makeBulkSettingsChange =
            [this](const QList<DbID> &targets, const Settings &change, const QString &text, const QString &second) {
                bulk.push_back({targets, std::make_unique<Settings>(change), text, second});
                auto *command = new RecordedBulkCommand;
                // The bulk cases compare Commander's undoText() with this text, which shows that
                // the command made here really reached the stack.
                command->setText(text);
                return command;
            };
    }
    void TearDown() override
    {
        // The installed lambda captures this fixture, so it must not stay in the shared table once
        // the fixture is destroyed.
        CommanderNeighbours::installed().makeBulkSettingsChange = m_savedBulk;
        BindingTest::TearDown();
    }
    // A widget of the name inside a form-like parent, as the form loader makes them.
    QObject *widget(const QString &name, const QString &group = QString())
    {
        // Replacing the parent deletes the previous one together with its child, so a pointer from
        // an earlier call is dangling after the next. Take one widget, use it, then ask for
        // another.
        m_parent = std::make_unique<QWidget>();
        // An ungrouped widget gets no property at all, rather than an empty one.
        if (!group.isEmpty())
            m_parent->setProperty("MARLET_PLUGIN_GROUP", group);
        auto *child = new QWidget(m_parent.get());
        // The receiver finds the option through this name. Only the part after the last "_" falls
        // away: "rn_smooth_enabled_edit" edits rn_smooth_enabled.
        child->setObjectName(name);
        return child;
    }

    std::vector<BulkRecord> bulk;
    std::unique_ptr<QWidget> m_parent;
    std::function<MCommand *(const QList<DbID> &, const Settings &, const QString &, const QString &)> m_savedBulk;
};

using Value = std::variant<int, QString, bool, QColor>;

void send(SettingsReceiver &receiver, const Value &value, QObject *who, bool preClose = false)
{
    // The visitor is instantiated for each alternative, so the type held by the variant picks the
    // setOption() overload, just as a differently typed signal would.
    std::visit([&](const auto &v) { receiver.setOption(v, who, preClose); }, value);
}

// The one layer of a change, and the value it holds for the option as text ("absent" when none).
QString heldValue(const Settings &change, const QString &option)
{
    const SettingsLayer *layer = change.layerByPos(0);
    if (!layer || !layer->options())
        return QStringLiteral("no layer");
    const OptionList *options = layer->options();
    const int id = options->idFromName(option, 0);
    // A negative id means the table does not know the name; a failed contains() means the option
    // is known but not set in this layer. Both read as "absent", which differs from an option that
    // holds an empty string.
    if (id < 0 || !options->contains(id, 0))
        return QStringLiteral("absent");
    bool found = false;
    // The option's declared type picks the getter, not the type of the value sent. Doubles are
    // printed with up to six significant digits, so 123.45 stays "123.45".
    switch (options->getType(id, 0, found)) {
    case OptionTable::eInt:
        return QString::number(options->getInt(id, 0, found));
    case OptionTable::eDouble:
        return QString::number(options->getDouble(id, 0, found));
    case OptionTable::eBool:
        return options->getBool(id, 0, found) ? QStringLiteral("true") : QStringLiteral("false");
    case OptionTable::eString:
        return options->getString(id, 0, found).qstring();
    default:
        return QStringLiteral("?");
    }
}

bool marked(const Settings &change)
{
    // Both options must be present and true. An absent one counts as unmarked, so a false result
    // does not tell which of the two is missing.
    return heldValue(change, QStringLiteral("optionchanged")) == QLatin1String("true")
           && heldValue(change, QStringLiteral("hasSettings")) == QLatin1String("true");
}

// Each widget value becomes one change of the hot version through the real command stack and
// settings asset: the value the option takes, the marker options, the undo text, or nothing.
TEST_F(ReceiverTest, WidgetValuesBecomeSettingsChangesOfTheHotVersion)
{
    const AssetPtr<VersionAsset> version = picture(QStringLiteral("one.jpg"));
    ASSERT_FALSE(version.isNull());
    makeHot(version);
    ChangeRecorder recorder(version->settingsAsset());
    toolstest::FakeToolHost host;
    // Only "known" is registered, which lets the last kelvin rows differ by group alone: the same
    // value is applied for "known" and dropped for "unknown".
    host.groups.insert(QStringLiteral("known"), 0);
    SettingsReceiver receiver;

    enum class Goes { Settings, Bulk, Nowhere };
    struct Case
    {
        const char *widget;
        Value value;
        const char *option;
        // The stored value as heldValue() prints it, which can differ from the value sent.
        // QColor(255, 0, 0) is 0xFF0000 with full alpha, 0xFFFF0000, and that reads as -65536 in a
        // signed 32-bit int.
        const char *held;
        // The expected undo text follows the input more than the stored value: the tone combo
        // shows its position, and "warm" appears as typed although 0 is stored.
        const char *text;
        Goes goes = Goes::Settings;
        // Read only for cases that go to Settings; the Bulk branch expects the markers every time.
        bool markers = true;
        const char *group = "";
    };
    // The exposure slider counts in hundredths, so 150 is stored as 1.5 and 12345 as 123.45, while
    // the undo text keeps two significant digits and shows 1.2e+02. Tone positions map to stored
    // numbers, 0 to 4 and 6 to 8. For a text sent to a bool option, "TRUE" and "true" switch it on
    // but the mixed-case "True" leaves it off.
    const Case cases[] = {
        {"kelvin_slider", 5600, "kelvin", "5600", "Color Temperature = 5600"},
        {"exposureval_slider", 150, "exposureval", "1.5", "Exposure Adjustment = 1.5"},
        {"exposureval_slider", 12345, "exposureval", "123.45", "Exposure Adjustment = 1.2e+02"},
        {"newTone_combo", 0, "newTone", "4", "Tone Style = 0"},
        {"newTone_combo", 6, "newTone", "8", "Tone Style = 6"},
        {"rn_smooth_enabled_edit", QStringLiteral("TRUE"), "rn_smooth_enabled", "true", "RAW Noise Smoothing Enabled = On"},
        {"rn_smooth_enabled_edit", QStringLiteral("true"), "rn_smooth_enabled", "true", "RAW Noise Smoothing Enabled = On"},
        {"rn_smooth_enabled_edit", QStringLiteral("True"), "rn_smooth_enabled", "false", "RAW Noise Smoothing Enabled = Off"},
        {"rn_smooth_enabled_slider", 1, "rn_smooth_enabled", "true", "RAW Noise Smoothing Enabled = On"},
        {"rn_smooth_enabled_check", false, "rn_smooth_enabled", "false", "RAW Noise Smoothing Enabled Off"},
        {"kelvin_edit", QStringLiteral("6100"), "kelvin", "6100", "Color Temperature = 6100"},
        {"kelvin_edit", QStringLiteral("warm"), "kelvin", "0", "Color Temperature = warm"},
        {"exposureval_edit", QStringLiteral("-0.25"), "exposureval", "-0.25", "Exposure Adjustment = -0.25"},
        {"title_edit", QStringLiteral("Dunes"), "title", "Dunes", "Title = Dunes"},
        // An int for a text option still marks the change; the option itself is not set. The
        // title is metadata, so the int goes to the bulk command.
        {"title_slider", 5, "title", "absent", "Title = ", Goes::Bulk},
        {"colormode_well", QColor(255, 0, 0), "colormode", "-65536", "Set Option(QColor)"},
        // A metadata option's int goes to the bulk settings command.
        {"rating_combo", 3, "rating", "3", "Rating = 3", Goes::Bulk},
        // A name without "_" edits the option of the whole name.
        {"kelvin", 4800, "kelvin", "4800", "Color Temperature = 4800"},
        // Zooming does not count as developing the picture.
        {"zoomlevel_slider", 3, "zoomlevel", "3", "Zoom Level = 3", Goes::Settings, false},
        {"kelvin_slider", 5100, "kelvin", "5100", "Color Temperature = 5100", Goes::Settings, true, "known"},
        {"kelvin_slider", 5100, "kelvin", "", "", Goes::Nowhere, true, "unknown"},
        {"nosuchoption_slider", 5, "", "", "", Goes::Nowhere},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.widget) + " -> " + c.text);
        QObject *who = widget(QString::fromLatin1(c.widget), QString::fromLatin1(c.group));
        // The stack, the recorder and the bulk list keep growing through the loop, so each case is
        // judged by the difference from these baselines.
        const int commands = Commander::the()->count();
        const size_t announced = recorder.changes.size();
        const size_t bulkCalls = bulk.size();
        // Each case a step of its own, so that successive cases never fold together.
        send(receiver, c.value, who, true);
        // Settling first matters for the Nowhere cases too: a change that arrived late would
        // otherwise slip past the comparison of counts.
        bindingtest::BindingTest::settle();
        switch (c.goes) {
        case Goes::Nowhere:
            EXPECT_EQ(Commander::the()->count(), commands);
            EXPECT_EQ(recorder.changes.size(), announced);
            EXPECT_EQ(bulk.size(), bulkCalls);
            break;
        case Goes::Bulk: {
            // Fatal, because back() on an empty vector is undefined; a failure ends the whole
            // test, not just this case.
            ASSERT_EQ(bulk.size(), bulkCalls + 1);
            const BulkRecord &made = bulk.back();
            EXPECT_EQ(made.targets, QList<DbID>{version->getID()});
            EXPECT_EQ(made.text, QString::fromLatin1(c.text));
            EXPECT_TRUE(made.secondText.isEmpty());
            EXPECT_EQ(heldValue(*made.change, QString::fromLatin1(c.option)), QString::fromLatin1(c.held));
            EXPECT_TRUE(marked(*made.change));
            EXPECT_EQ(recorder.changes.size(), announced);
            EXPECT_EQ(Commander::the()->undoText(), QString::fromLatin1(c.text));
            break;
        }
        case Goes::Settings: {
            ASSERT_EQ(recorder.changes.size(), announced + 1);
            const Settings &change = *recorder.changes.back();
            EXPECT_EQ(change.numLayers(), 1);
            // heldValue() reads the layer at position 0. With exactly one layer, finding ID 0
            // shows that this is the same layer.
            ASSERT_NE(change.layerByID(0), nullptr);
            EXPECT_EQ(heldValue(change, QString::fromLatin1(c.option)), QString::fromLatin1(c.held));
            EXPECT_EQ(marked(change), c.markers);
            EXPECT_EQ(Commander::the()->undoText(), QString::fromLatin1(c.text));
            EXPECT_EQ(bulk.size(), bulkCalls);
            if (QString::fromLatin1(c.held) != QLatin1String("absent")) {
                // The announced change and the version's own settings are separate objects, so
                // this checks that the value was applied and not merely announced.
                EXPECT_EQ(heldValue(*settingsOf(version), QString::fromLatin1(c.option)), QString::fromLatin1(c.held))
                    << "the version's settings";
            }
            break;
        }
        }
    }
}

// Through the command stack's own bulk settings command a metadata number is kept and undone.
TEST_F(ReceiverTest, AMetadataNumberIsKeptByTheBulkCommand)
{
    // Replaces the recording factory from SetUp(), so bulk stays empty here. TearDown() still
    // restores the factory saved before either replacement.
    CommanderNeighbours::installed().makeBulkSettingsChange =
        [](const QList<DbID> &targets, const Settings &change, const QString &text, const QString &) -> MCommand * {
        return new BulkSettingsChangedCmd(targets, &change, text);
    };
    const AssetPtr<VersionAsset> version = picture(QStringLiteral("one.jpg"));
    ASSERT_FALSE(version.isNull());
    makeHot(version);
    SettingsReceiver receiver;
    receiver.setOption(4, widget(QStringLiteral("rating_combo")));
    settle();
    EXPECT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Rating = 4"));
    EXPECT_EQ(heldValue(*settingsOf(version), QStringLiteral("rating")), QStringLiteral("4"));
    Commander::the()->undo();
    settle();
    // Undo may leave the rating absent or at an earlier value; the test accepts both and rules out
    // only the 4.
    EXPECT_NE(heldValue(*settingsOf(version), QStringLiteral("rating")), QStringLiteral("4"));
}

// The tone style is a factory option: its combo sets the stored value behind the position, and
// one undo brings the default back.
TEST_F(ReceiverTest, TheToneStyleComboSetsItsOptionAndUndoes)
{
    const AssetPtr<VersionAsset> version = picture(QStringLiteral("shot.raw0"));
    ASSERT_FALSE(version.isNull());
    makeHot(version);
    // The checks after the undo rest on this default. Position 2 stores 5, so the set value and
    // the default can be told apart.
    ASSERT_EQ(OptionList::s_table->defaultList()->getInt(QStringLiteral("newTone")), 4);
    SettingsReceiver receiver;
    receiver.setOption(2, widget(QStringLiteral("newTone_combo")));
    settle();
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Tone Style = 2"));
    EXPECT_EQ(heldValue(*settingsOf(version), QStringLiteral("newTone")), QStringLiteral("5"));
    Commander::the()->undo();
    settle();
    EXPECT_NE(heldValue(*settingsOf(version), QStringLiteral("newTone")), QStringLiteral("5"));
    // heldValue() would say "absent" for an option the layer no longer holds, so the value in
    // effect is asked for by name.
    EXPECT_EQ(settingsOf(version)->mainLayer()->options()->getInt(QStringLiteral("newTone")), 4);
}

TEST_F(ReceiverTest, WithoutAHotVersionNothingChanges)
{
    const AssetPtr<VersionAsset> version = picture(QStringLiteral("one.jpg"));
    ASSERT_FALSE(version.isNull());
    // The version exists and is watched but never made hot, so a change that reached it anyway
    // would show up here.
    ChangeRecorder recorder(version->settingsAsset());
    SettingsReceiver receiver;
    QObject *who = widget(QStringLiteral("kelvin_slider"));
    // One value of each type in Value, so that all four setOption() overloads meet the missing hot
    // version.
    for (const Value &value : {Value(5600), Value(QStringLiteral("5600")), Value(true), Value(QColor(Qt::red))})
        send(receiver, value, who);
    // The answer tells whether the widget names an option that can be looked up, not whether
    // anything was changed.
    EXPECT_TRUE(receiver.clearOption(who));
    settle();
    EXPECT_EQ(Commander::the()->count(), 0);
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_TRUE(bulk.empty());
}

// A reset sets each type's default as a step of its own; the white balance comes from the
// camera's as-shot multipliers; a name without "_", an unknown option or group resets nothing.
TEST_F(ReceiverTest, ResetsGoBackToTheDefaultsAndTheCamerasWhiteBalance)
{
    const AssetPtr<VersionAsset> version = picture(QStringLiteral("shot.raw0"));
    ASSERT_FALSE(version.isNull());
    makeHot(version);
    SettingsReceiver receiver;
    // Values away from their defaults first.
    for (const auto &[name, value] : {std::pair{"kelvin_slider", Value(6500)}, {"tint_slider", Value(-20)},
                                      {"exposureval_slider", Value(125)}, {"newTone_combo", Value(3)},
                                      {"title_edit", Value(QStringLiteral("Dunes"))}, {"rn_enabled_check", Value(false)}})
        send(receiver, value, widget(QString::fromLatin1(name)), true);
    settle();
    // Position 3 stores 6. Without this check, the resets below could pass on settings that had
    // never left their defaults.
    ASSERT_EQ(heldValue(*settingsOf(version), QStringLiteral("newTone")), QStringLiteral("6"));

    struct Case
    {
        const char *widget;
        bool answer;
        const char *option;
        const char *held;
        const char *text;
    };
    // 4321 and 7 are the white balance worked out from the camera's multipliers. The tone row maps
    // backwards: default 4 is stored and the undo text shows its position, 0. An empty held string
    // means the title is stored as empty, not absent. The tint_label row shows that the suffix
    // need not name an editing widget.
    const Case cases[] = {
        {"kelvin_slider", true, "kelvin", "4321", "Color Temperature = 4321"},
        {"tint_label", true, "tint", "7", "Color Tint = 7"},
        {"exposureval_slider", true, "exposureval", "0", "Exposure Adjustment = 0"},
        {"newTone_combo", true, "newTone", "4", "Tone Style = 0"},
        {"title_edit", true, "title", "", "Title = "},
        {"rn_enabled_check", true, "rn_enabled", "true", "RAW De-Noise Enabled On"},
        // A curve's points are no single value to reset.
        {"curves_m_cx_edit", true, nullptr, nullptr, nullptr},
        {"nosuchoption_slider", false, nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.widget);
        const int commands = Commander::the()->count();
        // Emptied for each case, so that multipliers found afterwards were handed over by this
        // reset and not by the one before.
        ScriptedRawReader::s_given = {};
        EXPECT_EQ(receiver.clearOption(widget(QString::fromLatin1(c.widget))), c.answer);
        settle();
        // A row without an option expects no command, whatever the answer; its held and text are
        // null and must not be read.
        if (!c.option) {
            EXPECT_EQ(Commander::the()->count(), commands);
            continue;
        }
        EXPECT_EQ(Commander::the()->count(), commands + 1) << "a step of its own";
        EXPECT_EQ(Commander::the()->undoText(), QString::fromLatin1(c.text));
        EXPECT_EQ(heldValue(*settingsOf(version), QString::fromLatin1(c.option)), QString::fromLatin1(c.held));
        if (QByteArray(c.option) == "kelvin" || QByteArray(c.option) == "tint") {
            // Exact comparison of floats works here because 2, 1 and 1.5 have exact binary
            // representations.
            EXPECT_EQ(ScriptedRawReader::s_given, (std::array<float, 3>{2.0f, 1.0f, 1.5f})) << "the as-shot balance";
        }
    }

    const int commands = Commander::the()->count();
    // Has to exist before the call whose message it is to catch.
    lumoratest::MessageCapture log;
    EXPECT_FALSE(receiver.clearOption(widget(QStringLiteral("kelvin"))));
    EXPECT_TRUE(log.contains(QStringLiteral("This object doesn't correspond to a valid option in clearOption")));
    EXPECT_TRUE(log.contains(QStringLiteral("kelvin")));
    toolstest::FakeToolHost host;
    // The same widget name was reset successfully above without a group, so the refusal comes from
    // the group.
    EXPECT_FALSE(receiver.clearOption(widget(QStringLiteral("kelvin_slider"), QStringLiteral("unknown"))));
    settle();
    EXPECT_EQ(Commander::the()->count(), commands);
}

// A drag sends every value it passes: they fold into one history step and one undo entry that
// holds the last value, and none is lost; a reset in between starts a new step.
TEST_F(ReceiverTest, ADragIsOneUndoStepHoldingItsLastValue)
{
    const AssetPtr<VersionAsset> version = picture(QStringLiteral("one.jpg"));
    ASSERT_FALSE(version.isNull());
    makeHot(version);
    // The form connects the slider to the slot itself, so setValue() takes the path of a real
    // drag. The explicit range matters: a QSlider defaults to 0 to 99 and would clamp both the
    // values above 100 and the negative ones used below.
    const auto xml = toolstest::formXml(QStringLiteral("Exposure"),
        toolstest::item(QStringLiteral("<widget class=\"QSlider\" name=\"exposureval_slider\"><property name=\"orientation\"><enum>Qt::Horizontal</enum></property>"
                                       "<property name=\"minimum\"><number>-400</number></property><property name=\"maximum\"><number>400</number></property></widget>")),
        QStringLiteral("<connection><sender>exposureval_slider</sender><signal>valueChanged(int)</signal><receiver>root_form</receiver><slot>setOption(int)</slot></connection>"));
    const auto tools = form(xml);
    auto *slider = tools->findChild<QSlider *>(QStringLiteral("exposureval_slider"));
    ASSERT_NE(slider, nullptr);
    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    const int historyBefore = settings->numHistory();

    // Starts at 3, not 0, because setValue() emits nothing when the value stays the same. The last
    // value is 90, stored as 0.9.
    for (int value = 1; value <= 30; ++value)
        slider->setValue(value * 3);
    settle();
    EXPECT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(settings->numHistory(), historyBefore + 1);
    EXPECT_EQ(heldValue(*settingsOf(version), QStringLiteral("exposureval")), QStringLiteral("0.9"));
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Exposure Adjustment = 0.9"));
    EXPECT_EQ(slider->value(), 90) << "the refill leaves the dragged slider where it is";

    Commander::the()->undo();
    settle();
    // Back to the state before the whole drag, not to 0.87, the value sent just before the last.
    EXPECT_EQ(heldValue(*settingsOf(version), QStringLiteral("exposureval")), QStringLiteral("0"));
    EXPECT_EQ(slider->value(), 0) << "the undone value is shown";
    Commander::the()->redo();
    settle();
    EXPECT_EQ(slider->value(), 90);

    // A reset in between: the values before it are one step; the reset, and the values after it
    // that fold into its step, another.
    Commander::the()->clear();
    // Clearing the stack drops the commands only; the asset's history step is closed separately so
    // that the next drag does not fold into the earlier one.
    settings->closeCurrentHistory();
    for (int value = 1; value <= 15; ++value)
        slider->setValue(100 + value);
    // No settle() on either side: the reset falls in the middle of a running drag. The next value,
    // -1, differs from both 115 and 0, so the slider emits it whether or not it has been refilled
    // by then.
    tools->receiver()->clearOption(slider);
    for (int value = 1; value <= 15; ++value)
        slider->setValue(-value);
    settle();
    // One command for 101 to 115, and one for the reset together with -1 to -15, which ends at
    // -0.15.
    EXPECT_EQ(Commander::the()->count(), 2);
    EXPECT_EQ(heldValue(*settingsOf(version), QStringLiteral("exposureval")), QStringLiteral("-0.15"));
    Commander::the()->undo();
    settle();
    // A single undo takes back the reset and the values after it, leaving the last value of the
    // first part, 115 hundredths.
    EXPECT_EQ(heldValue(*settingsOf(version), QStringLiteral("exposureval")), QStringLiteral("1.15"));
    EXPECT_EQ(slider->value(), 115);
}

} // namespace

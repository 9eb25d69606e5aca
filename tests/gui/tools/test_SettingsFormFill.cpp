/*
 * Checks the way between stored options and form widgets in both directions. Going in, settings
 * reach settingsChanged(), which walks the widgets, takes each one's option from its name and sets
 * the value without letting a signal out. Going back, a widget's signal reaches the receiver,
 * which stores the value, and the form then shows it. The first tests call the fill directly with
 * settings built in memory; the later ones make a version hot and let its change notices do the
 * work, calling settle() after a change before they look at the result.
 */
#include "BindingTestSupport.h"

#include "ExifAsset.h"
#include "ExifList.h"
#include "ImageMasterAsset.h"
#include "OptionBot.h"
#include "OptionCombo.h"
#include "SettingsReceiver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMetaMethod>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <functional>

using bindingtest::BindingTest;
using toolstest::formXml;

namespace {

// A slider of the program's own kind: the form leaves it to its owner.
class OwnSlider : public QSlider
{
    Q_OBJECT

public:
    using QSlider::QSlider;
};

// Spies on every signal the widget's classes add to QWidget's, so that any escape is seen.
class AllSignals
{
public:
    explicit AllSignals(QObject *object)
    {
        const QMetaObject *meta = object->metaObject();
        // A meta object numbers its methods from the base class up, so starting at QWidget's count
        // leaves out the signals that any widget has, such as a changed window title.
        for (int i = QWidget::staticMetaObject.methodCount(); i < meta->methodCount(); ++i)
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                m_spies.push_back(std::make_unique<QSignalSpy>(object, meta->method(i)));
    }
    int count() const
    {
        // Adds up the signals without telling them apart; the tests compare the sum with 0.
        int all = 0;
        for (const auto &spy : m_spies)
            all += int(spy->count());
        return all;
    }

private:
    // Held by pointer because a spy is a QObject and can be neither copied nor moved when the
    // vector grows.
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

class FillTest : public BindingTest
{
protected:
    // An empty form whose content the cases fill with widgets of their own.
    std::unique_ptr<SettingsForm> emptyForm() { return form(formXml(QStringLiteral("Fill"), QString())); }

    static void setValue(OptionList &options, const QString &option, const QVariant &value)
    {
        bool found = false;
        // The option table decides the type, not the variant, so a case may give 40 or "40" for an
        // int option. Whatever is not an int, double or bool is stored as text.
        switch (options.getType(option, 0, found)) {
        case OptionTable::eInt:
            options.setInt(option, 0, value.toInt());
            break;
        case OptionTable::eDouble:
            options.setDouble(option, 0, value.toDouble());
            break;
        case OptionTable::eBool:
            options.setBool(option, 0, value.toBool());
            break;
        default:
            options.setString(option, 0, value.toString());
            break;
        }
    }
    // Settings of one main layer holding the option.
    static std::unique_ptr<Settings> holding(const QString &option, const QVariant &value)
    {
        // Made with its main layer in place, which the next line writes to.
        auto settings = std::make_unique<Settings>(true);
        setValue(*settings->mainLayer()->options(), option, value);
        return settings;
    }
    static void fill(SettingsForm &target, Settings &settings, int layer = 0, ExifList *exif = nullptr)
    {
        // Calls the fill directly with the content's immediate children and a null settings asset,
        // so neither a hot version nor its notices take part.
        target.settingsChanged(0, &settings, target.widget()->children(), layer, exif, AssetPtr<SettingsAsset>());
    }
};

// What the filler sets, by option type and the widget's exact class, with no signal escaping.
TEST_F(FillTest, EachTypeAndClassShowsTheValueWithoutASignal)
{
    // make builds the widget in its starting state, and expect checks it after the fill. The
    // starting value differs from the stored one wherever a change is to be seen.
    struct Case
    {
        const char *what;
        const char *option;
        QVariant value;
        std::function<QWidget *(QWidget *parent, const QString &name)> make;
        std::function<void(QWidget *)> expect;
    };
    auto slider = [](int start) {
        return [start](QWidget *parent, const QString &name) {
            auto *widget = new QSlider(parent);
            widget->setObjectName(name);
            // The range comes before the value, since a slider limits a value to the range it has
            // at that moment, by default 0 to 99.
            widget->setRange(-20000, 20000);
            widget->setValue(start);
            return widget;
        };
    };
    auto edit = [](const char *text, int cursor = -1) {
        return [=](QWidget *parent, const QString &name) {
            auto *widget = new QLineEdit(QString::fromLatin1(text), parent);
            widget->setObjectName(name);
            // A cursor of -1 leaves the position alone; only the typing case sets one.
            if (cursor >= 0)
                widget->setCursorPosition(cursor);
            return widget;
        };
    };
    auto combo = [](QStringList items, int current, bool editable) {
        return [=](QWidget *parent, const QString &name) {
            auto *widget = new QComboBox(parent);
            widget->setObjectName(name);
            widget->addItems(items);
            widget->setEditable(editable);
            widget->setCurrentIndex(current);
            return widget;
        };
    };
    // Returns the widget under its own type, so that a case can go on to set ranges or decimals.
    auto make = [](auto *widget, QWidget *parent, const QString &name) {
        widget->setParent(parent);
        widget->setObjectName(name);
        return widget;
    };
    auto sliderValue = [](int want) { return [want](QWidget *w) { EXPECT_EQ(static_cast<QSlider *>(w)->value(), want); }; };
    auto text = [](const char *want) {
        return [want](QWidget *w) { EXPECT_EQ(static_cast<QLineEdit *>(w)->text(), QString::fromLatin1(want)); };
    };
    auto comboAt = [](int index, const char *shown) {
        return [=](QWidget *w) {
            auto *box = static_cast<QComboBox *>(w);
            EXPECT_EQ(box->currentIndex(), index);
            EXPECT_EQ(box->currentText(), QString::fromLatin1(shown));
        };
    };
    const QStringList three{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    const QStringList nine{"0", "1", "2", "3", "4", "5", "6", "7", "8"};
    // Sliders and integer spin boxes hold doubles in hundredths: 1.5 becomes 150. An edit showing
    // "1.50" already equals 1.5 and keeps its text, while "2" is replaced by "1.5". Ints on a
    // combo box are limited to its positions, so 7 on three items selects 2 and -2 selects 0;
    // newTone goes through a mapping first, which puts 0 at position 4. A text that a fixed combo
    // box lacks is written over its current item.
    const Case cases[] = {
        {"double on a slider", "exposureval", 1.5, slider(0), sliderValue(150)},
        {"double on an edit showing 1.50", "exposureval", 1.5, edit("1.50"), text("1.50")},
        {"double on an edit showing 2", "exposureval", 1.5, edit("2"), text("1.5")},
        {"double on a double spin box within 0.001", "exposureval", 2.0,
         [&](QWidget *p, const QString &n) {
             auto *spin = make(new QDoubleSpinBox, p, n);
             // Four decimals have to be set first, as the default of two would round 2.0004 to 2.
             // The gap of 0.0004 is under the tolerance of 0.001, so the widget keeps its own
             // value.
             spin->setDecimals(4);
             spin->setValue(2.0004);
             return spin;
         },
         [](QWidget *w) { EXPECT_DOUBLE_EQ(static_cast<QDoubleSpinBox *>(w)->value(), 2.0004); }},
        {"double on a double spin box", "exposureval", 2.75,
         [&](QWidget *p, const QString &n) { return make(new QDoubleSpinBox, p, n); },
         [](QWidget *w) { EXPECT_DOUBLE_EQ(static_cast<QDoubleSpinBox *>(w)->value(), 2.75); }},
        {"double on a spin box, in hundredths", "exposureval", -2.75,
         [&](QWidget *p, const QString &n) {
             auto *spin = make(new QSpinBox, p, n);
             // The default range of 0 to 99 would cut -275 off at 0.
             spin->setRange(-1000, 1000);
             return spin;
         },
         [](QWidget *w) { EXPECT_EQ(static_cast<QSpinBox *>(w)->value(), -275); }},
        {"int on a slider", "kelvin", 5600, slider(0), sliderValue(5600)},
        {"int on an edit", "kelvin", 5600, edit("1"), text("5600")},
        {"int on a spin box", "kelvin", 5600,
         [&](QWidget *p, const QString &n) {
             auto *spin = make(new QSpinBox, p, n);
             // Here too the default maximum of 99 would hide the result.
             spin->setRange(0, 10000);
             return spin;
         },
         [](QWidget *w) { EXPECT_EQ(static_cast<QSpinBox *>(w)->value(), 5600); }},
        {"int on a progress bar", "kelvin", 5600,
         [&](QWidget *p, const QString &n) {
             auto *bar = make(new QProgressBar, p, n);
             // A progress bar ignores a value outside its range, so the range has to cover 5600.
             bar->setRange(0, 10000);
             return bar;
         },
         [](QWidget *w) { EXPECT_EQ(static_cast<QProgressBar *>(w)->value(), 5600); }},
        {"int 7 on a combo of three", "colormode", 7, combo(three, 0, false), comboAt(2, "c")},
        {"int -2 on a combo of three", "colormode", -2, combo(three, 2, false), comboAt(0, "a")},
        {"the tone style at its combo position", "newTone", 0, combo(nine, 0, false), comboAt(4, "4")},
        {"a text found exactly", "title", QStringLiteral("Dunes"),
         combo({QStringLiteral("dunes"), QStringLiteral("Dunes")}, 0, false), comboAt(1, "Dunes")},
        {"a text an editable combo lacks", "title", QStringLiteral("Dunes"), combo(three, 1, true),
         [](QWidget *w) {
             auto *box = static_cast<QComboBox *>(w);
             EXPECT_EQ(box->currentText(), QStringLiteral("Dunes"));
             // The text is shown in the edit field and not added as an item.
             EXPECT_EQ(box->count(), 3);
         }},
        {"a text a fixed combo lacks", "title", QStringLiteral("Dunes"), combo(three, 1, false), comboAt(1, "Dunes")},
        {"a text while typing", "title", QStringLiteral("Dunes at dawn"), edit("Dunes", 3),
         [](QWidget *w) {
             auto *line = static_cast<QLineEdit *>(w);
             EXPECT_EQ(line->text(), QStringLiteral("Dunes at dawn"));
             // QLineEdit::setText() moves the cursor to the end, so the fill has to put it back
             // for someone who is still typing.
             EXPECT_EQ(line->cursorPosition(), 3);
         }},
        {"bool on a check box", "rn_smooth_enabled", true,
         [&](QWidget *p, const QString &n) { return make(new QCheckBox, p, n); },
         [](QWidget *w) { EXPECT_TRUE(static_cast<QCheckBox *>(w)->isChecked()); }},
        {"bool on a radio button", "rn_smooth_enabled", true,
         [&](QWidget *p, const QString &n) { return make(new QRadioButton, p, n); },
         [](QWidget *w) { EXPECT_TRUE(static_cast<QRadioButton *>(w)->isChecked()); }},
        {"bool on a group box", "rn_smooth_enabled", true,
         [&](QWidget *p, const QString &n) {
             auto *box = make(new QGroupBox, p, n);
             box->setCheckable(true);
             // Making a group box checkable also checks it. It is unchecked here so that the
             // stored true is a real change.
             box->setChecked(false);
             return box;
         },
         [](QWidget *w) { EXPECT_TRUE(static_cast<QGroupBox *>(w)->isChecked()); }},
        {"bool on an edit", "rn_smooth_enabled", false, edit("x"), text("false")},
        {"bool on a tool button", "rn_smooth_enabled", true,
         [&](QWidget *p, const QString &n) {
             auto *button = make(new QToolButton, p, n);
             button->setCheckable(true);
             return button;
         },
         [](QWidget *w) {
             EXPECT_TRUE(static_cast<QToolButton *>(w)->isChecked());
             // A checked tool button has to look pressed as well, so both states are looked at.
             EXPECT_TRUE(static_cast<QToolButton *>(w)->isDown());
         }},
        {"a slider of a derived class", "exposureval", 1.5,
         [&](QWidget *p, const QString &n) {
             auto *own = make(new OwnSlider, p, n);
             // The value 7 survives although the option would put another one there: the fill goes
             // by the exact class, and a derived slider is passed over.
             own->setValue(7);
             return own;
         },
         [](QWidget *w) { EXPECT_EQ(static_cast<QSlider *>(w)->value(), 7); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto target = emptyForm();
        // The option is what stands before the last underscore: "rn_smooth_enabled_w" belongs to
        // "rn_smooth_enabled".
        QWidget *widget = c.make(target->widget(), QString::fromLatin1(c.option) + QStringLiteral("_w"));
        // The spies come after the widget has been set up, so signals from its own construction
        // are not counted.
        AllSignals spies(widget);
        const auto settings = holding(QString::fromLatin1(c.option), c.value);
        fill(*target, *settings);
        c.expect(widget);
        EXPECT_EQ(spies.count(), 0);
        // A widget left blocked after the fill would never report an edit by the user.
        EXPECT_FALSE(widget->signalsBlocked());
    }
}

// A widget named without "_" is never filled, but its children are.
TEST_F(FillTest, AWidgetWithoutAnOptionNameIsPassedButItsChildrenAreFilled)
{
    const auto target = emptyForm();
    auto *tint = new QSpinBox(target->widget());
    tint->setObjectName(QStringLiteral("tint"));
    tint->setRange(-100, 100);
    tint->setValue(3);
    auto *inner = new QSpinBox(tint);
    inner->setObjectName(QStringLiteral("kelvin_edit"));
    inner->setRange(0, 10000);
    // The settings do hold a value for "tint", so a 3 that stays 3 comes from the missing
    // underscore and not from a missing value.
    auto settings = holding(QStringLiteral("tint"), 40);
    setValue(*settings->mainLayer()->options(), QStringLiteral("kelvin"), 5600);
    fill(*target, *settings);
    EXPECT_EQ(tint->value(), 3);
    EXPECT_EQ(inner->value(), 5600);
}

// On a side layer: options that exist once per version are disabled, and so is reading the
// metadata; a global option shows the main layer's value. Back on the main layer they return.
TEST_F(FillTest, ASideLayerDisablesWhatOnlyTheMainLayerHoldsAndShowsGlobalsFromIt)
{
    const auto target = emptyForm();
    auto *colour = new QComboBox(target->widget());
    colour->setObjectName(QStringLiteral("colormode_combo"));
    colour->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    auto *exposure = new QLineEdit(target->widget());
    exposure->setObjectName(QStringLiteral("exposureval_edit"));
    auto *title = new QLineEdit(target->widget());
    title->setObjectName(QStringLiteral("title_edit"));
    auto *readExif = new QWidget(target->widget());
    readExif->setObjectName(QStringLiteral("MPTLreadEXIF"));

    // The side layer holds its own colour mode and title besides the exposure, so the checks show
    // that stored values do not override the rules: the colour box is disabled all the same, and
    // the title comes from the main layer.
    Settings settings(true);
    OptionList *main = settings.mainLayer()->options();
    main->setString(QStringLiteral("title"), 0, QStringLiteral("Main title"));
    auto *side = librarytest::changeLayer(1);
    side->options()->setDouble(QStringLiteral("exposureval"), 0, 0.5);
    side->options()->setInt(QStringLiteral("colormode"), 0, 2);
    side->options()->setString(QStringLiteral("title"), 0, QStringLiteral("Side title"));
    settings.addLayer(side);
    // The current layer of the settings and the layer number passed to the fill change together,
    // here and below.
    settings.setCurrentLayer(1);
    fill(*target, settings, 1);
    EXPECT_TRUE(target->showingSideLayer());
    EXPECT_FALSE(colour->isEnabled());
    EXPECT_TRUE(exposure->isEnabled());
    EXPECT_EQ(exposure->text(), QStringLiteral("0.5"));
    EXPECT_EQ(title->text(), QStringLiteral("Main title"));
    EXPECT_FALSE(readExif->isEnabled());

    settings.setCurrentLayer(0);
    // The main layer had no exposure until now; with 1.0 stored the edit shows "1", without
    // trailing decimals.
    main->setDouble(QStringLiteral("exposureval"), 0, 1.0);
    fill(*target, settings, 0);
    EXPECT_FALSE(target->showingSideLayer());
    EXPECT_TRUE(colour->isEnabled());
    EXPECT_TRUE(readExif->isEnabled());
    EXPECT_EQ(exposure->text(), QStringLiteral("1"));

    // A global option the main layer does not hold keeps what it shows.
    main->clear(QStringLiteral("title"), 0);
    settings.setCurrentLayer(1);
    fill(*target, settings, 1);
    // The side layer still holds "Side title", which must not step in for the value the main layer
    // has lost.
    EXPECT_EQ(title->text(), QStringLiteral("Main title"));
}

// Through the hot version's notices: switching to a side layer first shows every option's zero
// value (main-layer-only options the main layer's), then the layer's own; a change of another
// layer changes nothing; metadata fields are filled only for a new hot version.
TEST_F(FillTest, TheHotVersionsNoticesRefillTheLayerShown)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("camera.jpg"), librarytest::corpusJpeg());
    ASSERT_FALSE(version.isNull());
    // The settings have to be loaded before options can be changed in them.
    ASSERT_EQ(waitFor(BaseAssetPtr(version->settingsAsset().get())), 0);
    librarytest::changeMainOptions(version, [](OptionList &options) {
        options.setInt(QStringLiteral("kelvin"), 0, 6500);
        options.setInt(QStringLiteral("highlightrecval"), 0, 30);
        options.setDouble(QStringLiteral("exposureval"), 0, 1.25);
    });
    settle();
    // Three options that behave differently on a side layer or on a change, and one field marked
    // isEXIF, whose text comes from the file's metadata and not from the settings.
    const QString widgets = toolstest::item(QStringLiteral("<widget class=\"QLineEdit\" name=\"kelvin_edit\"/>"))
        + toolstest::item(QStringLiteral("<widget class=\"QLineEdit\" name=\"highlightrecval_edit\"/>"))
        + toolstest::item(QStringLiteral("<widget class=\"QLineEdit\" name=\"exposureval_edit\"/>"))
        + toolstest::item(QStringLiteral("<widget class=\"QLineEdit\" name=\"TIFFTAG_MODEL_edit\"><property name=\"isEXIF\" stdset=\"0\"><bool>true</bool></property></widget>"));
    const auto target = form(formXml(QStringLiteral("Fill"), widgets));
    auto edit = [&](const char *name) { return target->findChild<QLineEdit *>(QString::fromLatin1(name)); };
    makeHot(version);
    EXPECT_EQ(edit("kelvin_edit")->text(), QStringLiteral("6500"));
    EXPECT_EQ(edit("exposureval_edit")->text(), QStringLiteral("1.25"));
    // Kept for the last check, where a new fill has to bring it back.
    const QString model = edit("TIFFTAG_MODEL_edit")->text();
    EXPECT_FALSE(model.isEmpty()) << "the camera model, from the file's metadata";

    // A change of a layer the form does not show.
    edit("TIFFTAG_MODEL_edit")->setText(QStringLiteral("typed"));
    // A change that holds nothing but layer 5, handed to the form as if the version had sent it.
    // Showing -3 here would mean that the form had not looked at which layer changed.
    Settings elsewhere(false);
    auto *other = librarytest::changeLayer(5);
    other->options()->setDouble(QStringLiteral("exposureval"), 0, -3.0);
    elsewhere.addLayer(other);
    target->settingsChanged(version->settingsAsset(), version, &elsewhere, false);
    EXPECT_EQ(edit("exposureval_edit")->text(), QStringLiteral("1.25"));

    // A change of the shown layer refills it, but not the metadata field.
    librarytest::changeMainOptions(version, [](OptionList &options) { options.setDouble(QStringLiteral("exposureval"), 0, 0.5); });
    settle();
    EXPECT_EQ(edit("exposureval_edit")->text(), QStringLiteral("0.5"));
    // "typed" acts as a marker: had the metadata been filled again, it would have been
    // overwritten.
    EXPECT_EQ(edit("TIFFTAG_MODEL_edit")->text(), QStringLiteral("typed"));

    // A side layer made current.
    Settings addSide(false);
    auto *side = librarytest::changeLayer(1);
    side->options()->setDouble(QStringLiteral("exposureval"), 0, 0.75);
    addSide.addLayer(side);
    addSide.setCurrentLayer(1);
    AutoUser user;
    version->settingsAsset()->waitBlock(user);
    version->settingsAsset()->changeSettings(&addSide);
    settle();
    EXPECT_EQ(target->lastShownLayer(), 1);
    EXPECT_TRUE(target->showingSideLayer());
    EXPECT_EQ(edit("exposureval_edit")->text(), QStringLiteral("0.75"));
    // The main layer stores 30 for this option. On the side layer the form shows 0, because the
    // layer has no value of its own.
    EXPECT_EQ(edit("highlightrecval_edit")->text(), QStringLiteral("0")) << "its zero value";
    EXPECT_EQ(edit("kelvin_edit")->text(), QStringLiteral("6500")) << "the main layer's";

    // Filling again for the hot version brings the metadata back.
    makeHot(version);
    EXPECT_EQ(edit("TIFFTAG_MODEL_edit")->text(), model);
}

} // namespace

namespace {

// The values of the option a shipped form's widget edits that the test stores and chooses: each
// item's of a combo box, the two ends of a slider or spin box, both states of a check box; none
// for other widgets.
QList<QVariant> candidates(QWidget *widget, const QString &option, int type)
{
    QList<QVariant> values;
    // A combo box counts only for an int option. Its items either carry their stored values or
    // stand for them by position, and OptionBot then turns the position into the value.
    if (auto *combo = qobject_cast<QComboBox *>(widget); combo && type == OptionTable::eInt) {
        for (int i = 0; i < combo->count(); ++i)
            values << (optioncombo::carriesValues(*combo) ? optioncombo::valueOf(*combo, i).value()
                                                          : OptionBot::instance().fromDisplay(option, i));
    } else if (auto *range = qobject_cast<QAbstractSlider *>(widget)) {
        // Widgets hold doubles in hundredths, so an end of 150 stands for 1.5.
        for (int end : {range->minimum(), range->maximum()})
            values << (type == OptionTable::eDouble ? QVariant(end / 100.0) : QVariant(end));
    } else if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
        for (int end : {spin->minimum(), spin->maximum()})
            values << (type == OptionTable::eDouble ? QVariant(end / 100.0) : QVariant(end));
    } else if (qobject_cast<QCheckBox *>(widget) && type == OptionTable::eBool) {
        // The order matters to the caller: it stores the values in turn and then chooses the
        // first, so after a last false, choosing true is a real change.
        values << true << false;
    }
    return values;
}

// What the widget shows, as a value of its option.
QVariant shownValue(QWidget *widget, const QString &option, int type)
{
    const auto scaled = [type](int shown) { return type == OptionTable::eDouble ? QVariant(shown / 100.0) : QVariant(shown); };
    if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        // Empty when the item carries no value; the position is then mapped by OptionBot, the same
        // way as in candidates().
        const std::optional<int> value = optioncombo::valueOf(*combo, combo->currentIndex());
        return value ? QVariant(*value) : QVariant(OptionBot::instance().fromDisplay(option, combo->currentIndex()));
    }
    if (auto *range = qobject_cast<QAbstractSlider *>(widget))
        return scaled(range->value());
    if (auto *spin = qobject_cast<QSpinBox *>(widget))
        return scaled(spin->value());
    if (auto *check = qobject_cast<QCheckBox *>(widget))
        return check->isChecked();
    // An invalid variant stands for a widget of another kind.
    return {};
}

// Chooses the value in the widget as the user does; its signals reach the receiver.
void choose(QWidget *widget, const QString &option, const QVariant &value, int type)
{
    // Rounded, not cut: 0.29 * 100 comes to just under 29 in binary and would otherwise become 28.
    const int shown = type == OptionTable::eDouble ? int(std::lround(value.toDouble() * 100.0)) : value.toInt();
    if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        // The reverse of candidates(): from the stored value back to the item. Unlike the fill,
        // the setters below let their signals out, and that is how the value gets stored.
        const int item = optioncombo::carriesValues(*combo) ? optioncombo::itemOf(*combo, value.toInt())
                                                            : OptionBot::instance().toDisplay(option, shown);
        combo->setCurrentIndex(item);
    } else if (auto *range = qobject_cast<QAbstractSlider *>(widget)) {
        range->setValue(shown);
    } else if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
        spin->setValue(shown);
    } else if (auto *check = qobject_cast<QCheckBox *>(widget)) {
        check->setChecked(value.toBool());
    }
}

QVariant storedValue(const OptionList &options, const QString &option, int type)
{
    bool found = false;
    switch (type) {
    case OptionTable::eInt:
        return options.getInt(option, 0, found);
    case OptionTable::eDouble:
        return options.getDouble(option, 0, found);
    case OptionTable::eBool:
        return options.getBool(option, 0, found);
    default:
        return {};
    }
}

// Doubles compare at the hundredth the forms edit them in.
QString text(const QVariant &value, int type)
{
    // Both sides of a comparison pass through here, so 1.5 and 1.4999999 both become "150" and
    // small binary differences do not count.
    return type == OptionTable::eDouble ? QString::number(std::lround(value.toDouble() * 100.0)) : value.toString();
}

} // namespace

// Every option widget of every shipped form shows the raw version's stored value: the white
// balance as the import left it ("As Shot"), then each value stored elsewhere (a combo box the
// item that stands for it, not the item at its position); and choosing a value in the widget
// stores the value the widget shows.
TEST_F(FillTest, TheShippedFormsShowAndStoreTheStoredValues)
{
    const AssetPtr<VersionAsset> raw = picture(QStringLiteral("shown.raw0"));
    ASSERT_FALSE(raw.isNull());
    makeHot(raw);
    bool found = false;
    // The import has stored 8 as the white balance. The forms below must show the item that stands
    // for 8, which need not be the one at position 8.
    ASSERT_EQ(mainOptions(raw)->getInt(QStringLiteral("whitetype"), 0, found), 8);
    for (const char *shipped : {"/BasicTools.ui", "/Advanced/WhiteBalance.ui"}) {
        SettingsForm form(QStringLiteral(LUMORA_TOOL_FORMS_DIR) + QLatin1String(shipped), nullptr);
        ASSERT_TRUE(form.widget());
        // The form was made without going through the fixture, so the version is handed to it
        // directly.
        form.hotnessChanged(raw);
        settle();
        auto *white = form.widget()->findChild<QComboBox *>(QStringLiteral("whitetype_combo"));
        ASSERT_TRUE(white) << shipped;
        EXPECT_EQ(white->currentText(), QStringLiteral("As Shot")) << shipped;
    }
    const BaseOptionList *table = OptionList::s_table->defaultList();
    int widgets = 0;
    // Walks the subfolders too, so a newly shipped form is tested without a change here.
    QDirIterator files(QStringLiteral(LUMORA_TOOL_FORMS_DIR), {QStringLiteral("*.ui")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        SCOPED_TRACE(path.toStdString());
        SettingsForm form(path, nullptr);
        ASSERT_TRUE(form.widget());
        form.hotnessChanged(raw);
        settle();
        for (QWidget *widget : form.widget()->findChildren<QWidget *>()) {
            const QString option = SettingsReceiver::optionName(widget);
            const int type = option.isEmpty() ? -1 : table->getType(option, 0, found);
            // The empty name has to be tested first: getType() is not called for it, and found
            // would still hold the answer of an earlier call.
            if (option.isEmpty() || !found || widget->property("isEXIF").toBool())
                continue;
            const QList<QVariant> values = candidates(widget, option, type);
            // With fewer than two values a widget that never changes would pass, and a disabled
            // one cannot be used to choose a value.
            if (values.size() < 2 || !widget->isEnabled())
                continue;
            SCOPED_TRACE(widget->objectName().toStdString());
            ++widgets;
            for (const QVariant &value : values) {
                // Stores the value past the widget, so what the widget shows next has come through
                // the version's notice.
                librarytest::changeMainOptions(raw, [&](OptionList &options) { setValue(options, option, value); });
                settle();
                EXPECT_EQ(text(shownValue(widget, option, type), type), text(value, type));
            }
            // The loop ended on the last value, so choosing the first makes the widget change and
            // send its signal. Both the store and the display are checked, as the notice sent back
            // could still alter what is shown.
            choose(widget, option, values.first(), type);
            settle();
            EXPECT_EQ(text(storedValue(*mainOptions(raw), option, type), type), text(values.first(), type));
            EXPECT_EQ(text(shownValue(widget, option, type), type), text(values.first(), type));
        }
    }
    // A lower limit on the widgets tested. Without it the test would also pass if the folder were
    // empty or the filters above skipped everything.
    EXPECT_GE(widgets, 40);
}

// The exposure's spin box shows stops with two decimals and the unit, and what the user types
// there is read in stops: typing 1.5 stores 1.5.
TEST_F(FillTest, TheExposureSpinBoxShowsAndTakesStops)
{
    const AssetPtr<VersionAsset> raw = picture(QStringLiteral("stops.raw0"));
    ASSERT_FALSE(raw.isNull());
    makeHot(raw);
    SettingsForm form(QStringLiteral(LUMORA_TOOL_FORMS_DIR "/BasicTools.ui"), nullptr);
    ASSERT_TRUE(form.widget());
    form.hotnessChanged(raw);
    librarytest::changeMainOptions(raw, [](OptionList &options) { options.setDouble(QStringLiteral("exposureval"), 0, 0.5); });
    settle();
    auto *spin = form.widget()->findChild<QSpinBox *>(QStringLiteral("exposureval_edit"));
    auto *slider = form.widget()->findChild<QSlider *>(QStringLiteral("exposureval_slider"));
    ASSERT_TRUE(spin && slider);
    // The text is built with the user's locale, so the decimal sign may be a comma. The slider
    // beside it shows the same 0.5 as 50.
    EXPECT_EQ(spin->text(), QLocale().toString(0.5, 'f', 2) + QStringLiteral(" EV"));
    EXPECT_EQ(slider->value(), 50);

    // The form has to be on screen before its spin box can take the focus.
    form.show();
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("1.5"));
    QTest::keyClick(spin, Qt::Key_Return);
    settle();
    bool found = false;
    // An exact comparison is fine here, since 1.5 has an exact binary form.
    EXPECT_DOUBLE_EQ(mainOptions(raw)->getDouble(QStringLiteral("exposureval"), 0, found), 1.5);
    EXPECT_EQ(slider->value(), 150);
    EXPECT_EQ(spin->text(), QLocale().toString(1.5, 'f', 2) + QStringLiteral(" EV"));
}

#include "test_SettingsFormFill.moc"

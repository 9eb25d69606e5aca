/*
 * Runs the settings receiver's dependency rules on a change list and checks which further options
 * end up in it. A case first sets the stored values of two layers, then hands run() one changed
 * option together with its change list, and reads the result back with held(). The host double
 * records what was relayed to the plug-ins and which plug-in callbacks were made, and the lens
 * database in globals supplies makers, models and coefficients. The host's records pile up across
 * calls, so a test clears them before comparing them with an exact list.
 */
#include "RulesTestSupport.h"

#include "MessageCapture.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QWidget>

using rulestest::held;
using rulestest::RulesReader;
using rulestest::RulesTest;
using rulestest::s;
using rulestest::Values;

namespace {

// One row of the rules table: the option that changed, the change list at that moment, and the
// stored values in the main and side layers. A value in side wins over one in main: with tint 9 in
// side and 5 in main the kelvin rule takes 9, and without the side value it takes 5. The mirror
// rule is the exception and reads main alone.
struct RuleCase
{
    const char *what;
    QString option;
    Values changes;
    Values main;
    Values side;
    // What the change list holds afterwards; "absent" for an option it must not hold.
    Values expected;
    // The preset for which the reader double has no white point to give. The default -1 matches no
    // preset in the table, so the reader answers normally. The one row that sets 3 still expects
    // whiteauto to be written, but neither kelvin nor tint.
    int failingPreset = -1;
};

} // namespace

// Each rule over the settings of two layers and the reader double: what it adds to the change
// list, what it leaves alone.
TEST_F(RulesTest, RulesAddTheDependentOptionsToTheChangeList)
{
    // The lens the database guesses for the image's camera at its focal length and aperture.
    const LensDB *database = globals->lensDB();
    // Starts as the placeholder, so the assertion after the call proves that the guess was really
    // written into it.
    MString guessed("Lens");
    database->guessBestLens(MString("Canon SLR"), MString("EOS 30D"), 35.0f, 18.0f, 55.0f, 4.0f, 4.0f, guessed);
    ASSERT_EQ(guessed.qstring(), s("Unordered"));
    // Read at 20, not at the 35 used for the guess, because the row that picks a model has
    // warpfocal 20 in its layer and expects the coefficients for that length.
    Coefficients_tag guessedAt20;
    bool calibrated = false;
    ASSERT_EQ(database->getCoefficients(MString("Canon SLR"), MString("EOS 30D"), guessed, 20.0f, guessedAt20, calibrated), 0);
    // With a zero here the expected warpa would equal the reset value 0, and the row could no
    // longer tell a looked-up lens from a cleared one.
    ASSERT_NE(guessedAt20.a, 0.0f);

    // A row names just the options it cares about. Anything else a rule adds goes unchecked, so an
    // option that must stay out has to be listed as absent. Values are compared as text, digit for
    // digit, which is why the computed coefficients pass through QString::number.
    const RuleCase cases[] = {
        // W1: temperature and tint become the custom ones, each at its effective value.
        {"kelvin, tint of the current layer", s("kelvin"), {{s("kelvin"), s("6000")}}, {{s("tint"), s("5")}},
         {{s("tint"), s("9")}},
         {{s("whitetype"), s("7")}, {s("whiteauto"), s("true")}, {s("kelvin"), s("6000")}, {s("ckelvin"), s("6000")},
          {s("tint"), s("9")}, {s("ctint"), s("9")}}},
        {"kelvin, tint of the base layer", s("kelvin"), {{s("kelvin"), s("6000")}}, {{s("tint"), s("5")}}, {},
         {{s("tint"), s("5")}, {s("ctint"), s("5")}}},
        {"kelvin, tint nowhere", s("kelvin"), {{s("kelvin"), s("6000")}}, {}, {}, {{s("tint"), s("0")}, {s("ctint"), s("0")}}},
        {"tint, kelvin of the current layer over the base", s("tint"), {{s("tint"), s("2")}}, {{s("kelvin"), s("5000")}},
         {{s("kelvin"), s("5200")}}, {{s("kelvin"), s("5200")}, {s("ckelvin"), s("5200")}, {s("tint"), s("2")}, {s("ctint"), s("2")}}},
        // W2: the preset's temperature and tint.
        {"Incandescent from its multipliers", s("whitetype"), {{s("whitetype"), s("0")}}, {}, {},
         {{s("whiteauto"), s("true")}, {s("kelvin"), s("2000")}, {s("tint"), s("0")}}},
        {"Sunny from its multipliers", s("whitetype"), {{s("whitetype"), s("2")}}, {}, {},
         {{s("whiteauto"), s("true")}, {s("kelvin"), s("4000")}, {s("tint"), s("20")}}},
        {"Flash from its multipliers", s("whitetype"), {{s("whitetype"), s("5")}}, {}, {},
         {{s("kelvin"), s("7000")}, {s("tint"), s("50")}}},
        {"Click White", s("whitetype"), {{s("whitetype"), s("6")}}, {{s("lkelvin"), s("4400")}}, {{s("ltint"), s("4")}},
         {{s("whiteauto"), s("true")}, {s("kelvin"), s("4400")}, {s("tint"), s("4")}}},
        {"Custom Kelvin", s("whitetype"), {{s("whitetype"), s("7")}}, {{s("ckelvin"), s("6100")}, {s("ctint"), s("6")}}, {},
         {{s("kelvin"), s("6100")}, {s("tint"), s("6")}}},
        {"As Shot", s("whitetype"), {{s("whitetype"), s("8")}}, {}, {}, {{s("kelvin"), s("5100")}, {s("tint"), s("3")}}},
        {"preset 9", s("whitetype"), {{s("whitetype"), s("9")}}, {}, {},
         {{s("whiteauto"), s("true")}, {s("kelvin"), s("absent")}, {s("tint"), s("absent")}}},
        {"a preset without white point", s("whitetype"), {{s("whitetype"), s("3")}}, {}, {},
         {{s("whiteauto"), s("true")}, {s("kelvin"), s("absent")}, {s("tint"), s("absent")}}, 3},
        {"another white-balance option", s("whiteauto"), {{s("whiteauto"), s("false")}}, {}, {},
         {{s("whiteauto"), s("false")}, {s("whitetype"), s("absent")}, {s("kelvin"), s("absent")}}},
        // C1, Q1.
        {"Claravix tint", s("cvxtintmeta"), {{s("cvxtintmeta"), s("3")}}, {}, {}, {{s("cvxenabled"), s("true")}}},
        {"Claravix tint, switched off with it", s("cvxtintmeta"), {{s("cvxtintmeta"), s("3")}, {s("cvxenabled"), s("false")}},
         {}, {}, {{s("cvxenabled"), s("false")}}},
        {"a noise slider", s("mqz_lstrength"), {{s("mqz_lstrength"), s("12")}}, {}, {}, {{s("mqz_enabled"), s("true")}}},
        {"the noise switch itself", s("mqz_enabled"), {{s("mqz_enabled"), s("false")}}, {}, {},
         {{s("mqz_enabled"), s("false")}}},
        // R1.
        {"raw noise off", s("rn_enabled"), {{s("rn_enabled"), s("false")}}, {}, {},
         {{s("rn_enabled"), s("false")}, {s("rn_smooth_enabled"), s("false")}}},
        {"raw noise threshold alone", s("rn_threshold"), {{s("rn_threshold"), s("4")}}, {}, {},
         {{s("rn_enabled"), s("true")}, {s("rn_smooth_enabled"), s("true")}}},
        {"raw noise threshold, smoothing off with it", s("rn_threshold"),
         {{s("rn_threshold"), s("4")}, {s("rn_smooth_enabled"), s("false")}}, {}, {},
         {{s("rn_enabled"), s("true")}, {s("rn_smooth_enabled"), s("false")}}},
        // M1: a quarter turn swaps, whatever the mirror's new value; the side layer does not count.
        {"mirror on, turned 1", s("bMirrorOn"), {{s("bMirrorOn"), s("true")}}, {{s("autorotate"), s("1")}},
         {{s("autorotate"), s("2")}}, {{s("autorotate"), s("3")}}},
        {"mirror off, turned 3", s("bMirrorOn"), {{s("bMirrorOn"), s("false")}}, {{s("autorotate"), s("3")}}, {},
         {{s("autorotate"), s("1")}}},
        {"mirror on, turned 2", s("bMirrorOn"), {{s("bMirrorOn"), s("true")}}, {{s("autorotate"), s("2")}},
         {{s("autorotate"), s("1")}}, {{s("autorotate"), s("absent")}}},
        {"mirror on, not turned", s("bMirrorOn"), {{s("bMirrorOn"), s("true")}}, {}, {}, {{s("autorotate"), s("absent")}}},
        // S1.
        {"sharpening level", s("newsharpen"), {{s("newsharpen"), s("80")}}, {}, {}, {{s("sharpenon"), s("true")}}},
        // LC1 to LC3.
        {"blue/yellow shift forces the switch", s("warpcaby"), {{s("warpcaby"), s("0.5")}, {s("warpcaon"), s("false")}}, {},
         {}, {{s("warpcaon"), s("true")}}},
        {"red/cyan shift keeps an explicit switch", s("warpcarc"), {{s("warpcarc"), s("0.5")}, {s("warpcaon"), s("false")}},
         {}, {}, {{s("warpcaon"), s("false")}}},
        {"red/cyan shift alone", s("warpcarc"), {{s("warpcarc"), s("0.5")}}, {}, {}, {{s("warpcaon"), s("true")}}},
        {"vignette radius", s("vignetterad"), {{s("vignetterad"), s("40")}}, {}, {}, {{s("vignetteon"), s("true")}}},
        {"a coefficient typed in", s("warpb"), {{s("warpb"), s("0.2")}}, {{s("profilelens"), s("Capitals")}}, {},
         {{s("profilelens"), s("Lens")}, {s("warpa"), s("absent")}}},
        // LC4.
        {"make first: model and lens reset, coefficients kept", s("profilemake"), {{s("profilemake"), s("Canon SLR")}},
         {{s("warpa"), s("0.5")}}, {},
         {{s("profilemodel"), s("Model")}, {s("profilelens"), s("Lens")}, {s("warpa"), s("absent")}, {s("warpb"), s("absent")}}},
        {"a model under the make placeholder", s("profilemodel"), {{s("profilemodel"), s("EOS 30D")}},
         {{s("warpfocal"), s("20")}}, {},
         {{s("profilemake"), s("Canon SLR")}, {s("profilelens"), guessed.qstring()},
          {s("warpa"), QString::number(double(guessedAt20.a))}, {s("warpb"), QString::number(double(guessedAt20.b))},
          {s("warpc"), QString::number(double(guessedAt20.c))}}},
        {"the lens placeholder zeroes the coefficients", s("profilelens"), {{s("profilelens"), s("Lens")}},
         {{s("profilemake"), s("Canon SLR")}, {s("profilemodel"), s("EOS 30D")}, {s("warpa"), s("0.5")}}, {},
         {{s("warpa"), s("0")}, {s("warpb"), s("0")}, {s("warpc"), s("0")}}},
        {"a new focal length writes the lens", s("warpfocal"), {{s("warpfocal"), s("20")}},
         {{s("profilemake"), s("Canon SLR")}, {s("profilemodel"), s("EOS 30D")}, {s("profilelens"), s("Capitals")}}, {},
         {{s("profilelens"), s("Capitals")}, {s("warpa"), s("0.01")}, {s("warpb"), s("0.02")}, {s("warpc"), s("0.03")}}},
    };

    // One receiver serves all rows, so anything a rule remembered from one row could show up in
    // the rows after it.
    SettingsReceiver receiver;
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.what);
        setLayers(c.main, c.side);
        // This is a static of the reader double and outlasts the row, so it is set each time;
        // otherwise the failure for preset 3 would carry over to later rows.
        RulesReader::s_failing = c.failingPreset;
        // The comparison below wants exactly one relayed option, with the number 0, so the entries
        // of earlier rows have to go first.
        m_host.relayed.clear();
        const std::unique_ptr<OptionList> changes = run(receiver, c.option, c.changes);
        for (const auto &[name, value] : c.expected)
            EXPECT_EQ(held(*changes, name), value) << name.toStdString();
        // Every change reaches the plug-ins first, the program's own included.
        EXPECT_EQ(m_host.relayed, (QList<QPair<QString, int>>{{c.option, 0}}));
        // This record is not cleared between rows, so a callback made in one row fails that row
        // and each one after it.
        EXPECT_TRUE(m_host.dependencyCalls.isEmpty());
    }
}

// The lens rules refill the combo boxes and show the coefficients below the tools window without
// a single signal that would come back as an edit; without a database only the option rules run.
TEST_F(RulesTest, LensRulesUpdateTheWidgetsSilently)
{
    // Parent of all the widgets below, which therefore need no delete. It is declared before the
    // spies and the receiver, so it is destroyed after them.
    QWidget dock;
    auto *makers = new QComboBox(&dock);
    // The receiver is given the dock alone, so the object names are what tell the three combo
    // boxes apart.
    makers->setObjectName(QStringLiteral("profilemake_combo"));
    auto *models = new QComboBox(&dock);
    models->setObjectName(QStringLiteral("profilemodel_combo"));
    auto *lenses = new QComboBox(&dock);
    lenses->setObjectName(QStringLiteral("profilelens_combo"));
    QList<QSpinBox *> boxes;
    for (const char *name : {"warpa_edit", "warpb_edit", "warpc_edit"}) {
        auto *box = new QSpinBox(&dock);
        // A spin box starts with the range 0 to 99 and clamps what lies outside it. This range
        // leaves room for negative coefficients, down to -10 when shown in hundredths.
        box->setRange(-1000, 1000);
        box->setObjectName(QString::fromLatin1(name));
        boxes << box;
    }
    // Made before dock.show(), so it becomes visible with the dock, and a rule has to hide it for
    // the first check to pass.
    auto *uncalibrated = new QLabel(QStringLiteral("uncalibrated"), &dock);
    uncalibrated->setObjectName(QStringLiteral("uncalibrated"));
    // isVisible() is true only while every ancestor is shown, so without this the label would
    // count as hidden whatever the rules did.
    dock.show();

    // QSignalSpy is a QObject and can't be copied, hence the shared pointers in the list. The
    // spies are attached after the widgets are set up, so they count only what the rules cause.
    QList<std::shared_ptr<QSignalSpy>> spies;
    for (QComboBox *combo : {makers, models, lenses})
        spies << std::make_shared<QSignalSpy>(combo, &QComboBox::currentIndexChanged);
    for (QSpinBox *box : boxes)
        spies << std::make_shared<QSignalSpy>(box, &QSpinBox::valueChanged);

    SettingsReceiver receiver;
    receiver.setToolsWindow(&dock);
    setLayers({{s("warpfocal"), s("20")}}, {});

    run(receiver, s("profilemake"), {{s("profilemake"), s("Canon SLR")}});
    QStringList makerNames;
    globals->lensDB()->getMakers(makerNames);
    // One entry more than the makers, for the placeholder at index 0. For the same reason the
    // first real model is found at index 1.
    ASSERT_EQ(makers->count(), makerNames.size() + 1);
    EXPECT_EQ(makers->itemText(0), s("Manufacturer"));
    EXPECT_EQ(models->itemText(0), s("Model"));
    EXPECT_EQ(models->findText(s("EOS 30D")), 1);
    // The new make puts the model back to its placeholder, so there is no camera to list lenses
    // for and a single entry remains.
    EXPECT_EQ(lenses->count(), 1);

    setLayers({{s("profilemake"), s("Canon SLR")}, {s("profilemodel"), s("EOS 30D")}}, {});
    // Here the lens comes from the change list and not from a layer, unlike in the table row for
    // warpfocal. Capitals at 20 has the coefficients 0.01, 0.02 and 0.03, which the boxes show as
    // 1, 2 and 3.
    run(receiver, s("warpfocal"), {{s("warpfocal"), s("20")}, {s("profilelens"), s("Capitals")}});
    // Whole-number boxes show the coefficients in hundredths.
    EXPECT_EQ(boxes[0]->value(), 1);
    EXPECT_EQ(boxes[1]->value(), 2);
    EXPECT_EQ(boxes[2]->value(), 3);
    EXPECT_FALSE(uncalibrated->isVisible());

    // The lens placeholder zeroes the coefficients and brings the notice back, although make and
    // model are still set in the layer.
    run(receiver, s("profilelens"), {{s("profilelens"), s("Lens")}});
    EXPECT_EQ(boxes[0]->value(), 0);
    EXPECT_TRUE(uncalibrated->isVisible());
    // The spies cover all three runs. The first box went from 0 to 1 and back to 0, which would
    // normally give two valueChanged signals, so a count of 0 shows that the updates were silent.
    for (const auto &spy : spies)
        EXPECT_EQ(spy->count(), 0);

    // Without a database: no lens profile rule, the others still run.
    globals->setLensDB(nullptr, nullptr);
    // With a database the same change resets profilemodel to Model, as the table shows; here the
    // option must not even appear.
    const std::unique_ptr<OptionList> withoutDatabase =
        run(receiver, s("profilemake"), {{s("profilemake"), s("Canon SLR")}});
    EXPECT_EQ(held(*withoutDatabase, s("profilemodel")), s("absent"));
    // Resetting the lens after a typed coefficient needs no database. The list is a temporary that
    // lives until the comparison is over.
    EXPECT_EQ(held(*run(receiver, s("warpa"), {{s("warpa"), s("0.1")}}), s("profilelens")), s("Lens"));
}

// A plug-in's option goes to its do-dependencies callback after the relay and to no rule of the
// program's; without a plug-in name, or without the assets, nothing happens at all.
TEST_F(RulesTest, PluginOptionsGoToTheirOwnCallback)
{
    SettingsReceiver receiver;
    setLayers({}, {});
    // The same change as in the first table row, but with the number 7 and a plug-in name. The
    // number goes out with the relay, and the missing whitetype shows that the white-balance rule
    // did not run.
    const std::unique_ptr<OptionList> changes = run(receiver, s("kelvin"), {{s("kelvin"), s("6000")}}, 7, s("Plug"));
    EXPECT_EQ(m_host.relayed, (QList<QPair<QString, int>>{{s("kelvin"), 7}}));
    EXPECT_EQ(m_host.dependencyCalls, (QList<QPair<QString, QString>>{{s("Plug"), s("kelvin")}}));
    EXPECT_EQ(held(*changes, s("whitetype")), s("absent"));

    // Emptied once for the four calls that follow, so the two final checks cover the call without
    // a plug-in name as well.
    m_host.relayed.clear();
    m_host.dependencyCalls.clear();
    // Has to exist before the call, or the message would be missed.
    lumoratest::MessageCapture messages;
    run(receiver, s("kelvin"), {{s("kelvin"), s("6000")}}, 7);
    EXPECT_TRUE(messages.lines().contains(s("doDependencies - pluginName is empty")));
    OptionList list(true);
    QString name = s("kelvin");
    // Each of these three calls lacks one thing: the reader, the list, then the settings. With the
    // number 0, kelvin would otherwise be relayed and answered by a rule, so empty records show
    // that the call ended before the relay.
    receiver.doDependencies(name, 0, &list, AssetPtr<CameraReaderAsset>(), m_settings, QString());
    receiver.doDependencies(name, 0, nullptr, m_reader, m_settings, QString());
    receiver.doDependencies(name, 0, &list, m_reader, AssetPtr<SettingsAsset>(), QString());
    EXPECT_TRUE(m_host.relayed.isEmpty());
    EXPECT_TRUE(m_host.dependencyCalls.isEmpty());
}

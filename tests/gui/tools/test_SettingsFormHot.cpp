#include "BindingTestSupport.h"

#include "CEHandler.h"
#include "CommanderNeighbours.h"
#include "ExifAsset.h"
#include "ExifList.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "LosslessTestSupport.h"
#include "MarletMainWindow.h"
#include "MessageCapture.h"
#include "PluginRecords.h"
#include "Screenshot.h"
#include "SelectionList.h"
#include "SettingsReceiver.h"
#include "SettingsWindow.h"
#include "WriteBackDoubles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using bindingtest::BindingTest;
using toolstest::formXml;
using toolstest::item;

namespace {

struct Control
{
    const char *name;
    const char *className;
    bool rawNoise;
};

const Control kControls[] = {
    {"whitetype_combo", "QComboBox", false},     {"newTone_combo", "QComboBox", false},
    {"highlightrecval_edit", "QSpinBox", false}, {"kelvin_edit", "QSpinBox", false},
    {"tint_edit", "QSpinBox", false},            {"rn_limit_edit", "QSpinBox", true},
    {"rn_threshold_edit", "QSpinBox", true},     {"highlightrecval_slider", "QSlider", false},
    {"kelvin_slider", "QSlider", false},         {"tint_slider", "QSlider", false},
    {"rn_limit_slider", "QSlider", true},        {"rn_threshold_slider", "QSlider", true},
    {"highlightrecmono_checkbox", "QCheckBox", false}, {"rn_smooth_enabled_check", "QCheckBox", true},
    {"rn_enabled_check", "QCheckBox", true},     {"highlightrecval_label", "QLabel", false},
    {"newTone_label", "QLabel", false},          {"kelvin_label", "QLabel", false},
    {"tint_label", "QLabel", false},             {"rn_limit_label", "QLabel", true},
    {"rn_threshold_label", "QLabel", true},      {"rn_enabled_label", "QLabel", true},
};

// Every raw-only control, an ordinary develop option, a metadata field and a control whose class
// is not the one the raw table names.
QByteArray rawForm(const QString &rootName = QStringLiteral("root_form"))
{
    QString widgets;
    for (const Control &control : kControls)
        widgets += item(QStringLiteral("<widget class=\"%1\" name=\"%2\"/>").arg(QString::fromLatin1(control.className),
                                                                               QString::fromLatin1(control.name)));
    widgets += item(QStringLiteral("<widget class=\"QSlider\" name=\"exposureval_slider\"/>"));
    widgets += item(QStringLiteral("<widget class=\"QLineEdit\" name=\"title_edit\"/>"));
    QByteArray xml = formXml(QStringLiteral("Raw"), widgets);
    xml.replace("root_form", rootName.toUtf8());
    return xml;
}

// Counts the enabled-state changes a widget goes through.
class EnabledChanges : public QObject
{
public:
    explicit EnabledChanges(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange)
            ++count;
        return false;
    }
    int count = 0;
};

class HotTest : public BindingTest
{
protected:
    void TearDown() override
    {
        CommanderNeighbours::installed().thumbnailSelection = nullptr;
        BindingTest::TearDown();
    }
    // Which raw-table controls are enabled, as "name=0/1" lines.
    static QString rawState(const SettingsForm &target)
    {
        QStringList lines;
        for (const Control &control : kControls)
            lines << QStringLiteral("%1=%2").arg(QString::fromLatin1(control.name))
                         .arg(target.findChild<QWidget *>(QString::fromLatin1(control.name))->isEnabled());
        return lines.join(u' ');
    }
    static QString expectedRaw(bool raw, bool rawNoise)
    {
        QStringList lines;
        for (const Control &control : kControls)
            lines << QStringLiteral("%1=%2").arg(QString::fromLatin1(control.name)).arg(control.rawNoise ? rawNoise : raw);
        return lines.join(u' ');
    }
};

// JPEG, raw of data format 1, raw of format 0, a missing file, a version the browser hides: what
// may be edited at each step.
TEST_F(HotTest, WhatMayBeEditedFollowsTheHotVersion)
{
    const AssetPtr<VersionAsset> jpeg = picture(QStringLiteral("a.jpg"));
    const AssetPtr<VersionAsset> raw1 = picture(QStringLiteral("b.raw1"));
    const AssetPtr<VersionAsset> raw0 = picture(QStringLiteral("c.raw0"));
    const AssetPtr<VersionAsset> gone = picture(QStringLiteral("d.raw0"));
    ASSERT_FALSE(jpeg.isNull() || raw1.isNull() || raw0.isNull() || gone.isNull());
    const auto target = form(rawForm());
    auto *exposure = target->findChild<QWidget *>(QStringLiteral("exposureval_slider"));
    auto *title = target->findChild<QWidget *>(QStringLiteral("title_edit"));

    makeHot(jpeg);
    EXPECT_EQ(target->hotVersion().get(), jpeg.get());
    EXPECT_EQ(rawState(*target), expectedRaw(false, false));
    EXPECT_TRUE(target->editingEnabled());
    EXPECT_TRUE(exposure->isEnabled());

    makeHot(raw1);
    EXPECT_EQ(rawState(*target), expectedRaw(true, false)) << "no raw noise reduction for this format";

    makeHot(raw0);
    EXPECT_EQ(rawState(*target), expectedRaw(true, true));

    // The hot version's file goes and comes back while it is hot: its master tells the form.
    librarytest::HubAsMonitor hub;
    const AssetPtr<ImageMasterAsset> raw0Master = raw0->imageMaster();
    const QString raw0File = pathOf(QStringLiteral("c.raw0"));
    ASSERT_TRUE(QFile::rename(raw0File, raw0File + QStringLiteral(".away")));
    raw0Master->fileExistsHint(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !raw0Master->fileExists(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !target->editingEnabled(); }, 20000));
    EXPECT_FALSE(exposure->isEnabled());
    // A hint that comes while the master still runs is not taken (the run may have looked at
    // the file already), so the file comes back once that run is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !raw0Master->isActive(); }, 20000));
    ASSERT_TRUE(QFile::rename(raw0File + QStringLiteral(".away"), raw0File));
    raw0Master->fileExistsHint(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return target->editingEnabled(); }, 20000));
    EXPECT_TRUE(exposure->isEnabled());

    // A raw-noise control disabled by something else stays disabled.
    target->findChild<QWidget *>(QStringLiteral("rn_limit_slider"))->setEnabled(false);
    target->setupRawControls(true, true);
    EXPECT_FALSE(target->findChild<QWidget *>(QStringLiteral("rn_limit_slider"))->isEnabled());

    // The file went missing: the form shows its values, and only the metadata may be edited.
    const AssetPtr<ImageMasterAsset> goneMaster = gone->imageMaster();
    ASSERT_TRUE(QFile::remove(pathOf(QStringLiteral("d.raw0"))));
    goneMaster->fileExistsHint(false);
    // The hint runs the master again on a worker, which finds the file gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !goneMaster->fileExists(); }, 20000));
    ASSERT_EQ(waitFor(BaseAssetPtr(goneMaster.get())), 0);
    librarytest::changeMainOptions(gone, [](OptionList &options) { options.setDouble(QStringLiteral("exposureval"), 0, 0.5); });
    makeHot(gone);
    EXPECT_FALSE(target->editingEnabled());
    EXPECT_EQ(static_cast<QSlider *>(exposure)->value(), 50) << "filled before editing went off";
    EXPECT_FALSE(exposure->isEnabled());
    EXPECT_FALSE(target->findChild<QWidget *>(QStringLiteral("kelvin_slider"))->isEnabled());
    EXPECT_TRUE(title->isEnabled());

    // A version the browser shows, then hides by its filter, then shows again.
    SelectionList selection;
    CommanderNeighbours::installed().thumbnailSelection = [&selection] { return &selection; };
    QObject::connect(&selection, qOverload<>(&SelectionList::selectionChanged), Commander::the(),
                     &Commander::handleSelectionListChange);
    const HID hid(raw0->getID().database(), 77);
    selection.beginChange();
    selection.addItem(SelectionRecord(hid, DbID(), raw0->getID()));
    selection.setVisible(hid, true);
    selection.setHot(hid, true);
    selection.endChange();
    makeHot(raw0);
    EXPECT_TRUE(target->editingEnabled());
    selection.beginChange();
    selection.setVisible(hid, false);
    selection.endChange();
    EXPECT_FALSE(target->editingEnabled());
    EXPECT_FALSE(exposure->isEnabled());
    selection.beginChange();
    selection.setVisible(hid, true);
    selection.endChange();
    EXPECT_TRUE(target->editingEnabled());
    EXPECT_TRUE(exposure->isEnabled());

    // No hot version: the widgets keep their values, enabled, until the next visibility notice.
    static_cast<QSlider *>(exposure)->setValue(33);
    makeHot(AssetPtr<VersionAsset>());
    EXPECT_TRUE(target->editingEnabled());
    EXPECT_EQ(static_cast<QSlider *>(exposure)->value(), 33);
    emit Commander::the()->hotnessVisibilityChanged(true);
    EXPECT_FALSE(target->editingEnabled());
}

// Only a change of the editing state touches the widgets; turning it on again enables every
// option widget, also one that was disabled before.
TEST_F(HotTest, DisablingTwiceTouchesTheWidgetsOnce)
{
    const auto target = form(rawForm());
    auto *exposure = target->findChild<QWidget *>(QStringLiteral("exposureval_slider"));
    auto *title = target->findChild<QWidget *>(QStringLiteral("title_edit"));
    EnabledChanges changes(exposure);
    EnabledChanges titleChanges(title);
    target->enableEditing(false);
    target->enableEditing(false);
    EXPECT_EQ(changes.count, 1);
    EXPECT_FALSE(exposure->isEnabled());
    EXPECT_EQ(titleChanges.count, 0) << "a metadata field keeps its state";
    target->enableEditing(true);
    EXPECT_TRUE(exposure->isEnabled());
    EXPECT_EQ(changes.count, 2);
}

// The noise form's label says which profile applies: automatic, the user's own file, the
// program's profile for the camera, a profile of the user's folder, or none found.
TEST_F(HotTest, TheNoiseProfileLabelNamesTheProfileThatApplies)
{
    QTemporaryDir home;
    QTemporaryDir builtIn;
    ASSERT_TRUE(home.isValid() && builtIn.isValid());
    const MString savedHome = globals->getUserHome();
    const MString savedSystem = globals->getSystemHome();
    globals->setFolders(MString(home.path()), savedSystem);
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Quietrix")));
    Globals::setQuietrixHome(MString(builtIn.path() + u'/'));

    QMainWindow frame;
    auto *dock = new SettingsWindow(&frame, "Default Tool Setup", {{QStringLiteral("T"), 0}}, {});
    frame.addDockWidget(Qt::RightDockWidgetArea, dock);
    auto *label = new QLabel(dock);
    label->setObjectName(QStringLiteral("mqz_currentprofile_display"));
    const auto target = form(rawForm(QStringLiteral("mquietrix_registered_qzx")));

    // A raw camera with a noise profile name, shot at ISO 400 in daylight.
    auto shot = [&](const QString &name) {
        const AssetPtr<VersionAsset> version = picture(name);
        if (version.isNull())
            return version;
        const AssetPtr<ImageMasterAsset> master = version->imageMaster();
        EXPECT_EQ(waitFor(BaseAssetPtr(master->exifAsset().get())), 0);
        master->exifAsset()->exifList()->setInt(QStringLiteral("TIFFTAG_ISO"), 0, 400);
        librarytest::changeMainOptions(version, [](OptionList &options) { options.setInt(QStringLiteral("okelvin"), 0, 5400); });
        settle();
        return version;
    };
    OptionList automatic(true);
    automatic.setBool(QStringLiteral("mqz_auto"), 0, true);
    OptionList custom(true);
    custom.setString(QStringLiteral("mqz_profile"), 0, QStringLiteral("  /profiles/mine.mzp "));
    OptionList neither(true);
    neither.setString(QStringLiteral("mqz_profile"), 0, QStringLiteral(" \t "));

    const AssetPtr<VersionAsset> none = shot(QStringLiteral("none.raw0"));
    ASSERT_FALSE(none.isNull());
    target->updateQZProfileDisplay(&automatic, none);
    EXPECT_EQ(label->text(), QStringLiteral("Auto Profile"));
    target->updateQZProfileDisplay(&custom, none);
    EXPECT_EQ(label->text(), QStringLiteral("Custom Profile"));
    target->updateQZProfileDisplay(&neither, none);
    EXPECT_EQ(label->text(), QStringLiteral("Auto Profile")) << "no profile found";

    const QString profile = QStringLiteral("scripted_iso400_wbs.mzp");
    QFile builtInFile(builtIn.path() + u'/' + profile);
    ASSERT_TRUE(builtInFile.open(QIODevice::WriteOnly));
    builtInFile.close();
    const AssetPtr<VersionAsset> ours = shot(QStringLiteral("ours.raw0"));
    ASSERT_FALSE(ours.isNull());
    target->updateQZProfileDisplay(&neither, ours);
    EXPECT_EQ(label->text(), QStringLiteral("Lumora Pro Profile"));

    QFile userFile(home.path() + QStringLiteral("/Quietrix/") + profile);
    ASSERT_TRUE(userFile.open(QIODevice::WriteOnly));
    userFile.close();
    const AssetPtr<VersionAsset> users = shot(QStringLiteral("users.raw0"));
    ASSERT_FALSE(users.isNull());
    target->updateQZProfileDisplay(&neither, users);
    EXPECT_EQ(label->text(), QStringLiteral("User Profile"));

    // A new hot version updates the label of the noise form.
    label->clear();
    makeHot(users);
    EXPECT_EQ(label->text(), QStringLiteral("User Profile"));

    Globals::setQuietrixHome(MString());
    globals->setFolders(savedHome, savedSystem);
    delete globals->getCEHandler();
    globals->setCEHandler(nullptr);
}

// A plug-in's form tells its plug-in of the new hot version with the layer's options, the main
// layer's and the form's root; a plug-in that is not loaded hears nothing.
TEST_F(HotTest, APluginFormsHotnessCallbackGetsTheRecord)
{
    toolstest::FakeToolHost host;
    host.libraries << QStringLiteral("tool");
    host.groups.insert(QStringLiteral("tools"), 0);
    const QString plugin = QStringLiteral("<property name=\"MARLET_PLUGIN_NAME\" stdset=\"0\"><string>%1</string></property>"
                                          "<property name=\"MARLET_PLUGIN_GROUP\" stdset=\"0\"><string>tools</string></property>");
    const QString widgets = item(QStringLiteral("<widget class=\"QSlider\" name=\"exposureval_slider\"/>"));
    const auto loaded = form(formXml(QStringLiteral("P"), widgets, QString(), plugin.arg(QStringLiteral("tool"))), QStringLiteral("P.ui"));
    const auto missing = form(formXml(QStringLiteral("Q"), widgets, QString(), plugin.arg(QStringLiteral("other"))), QStringLiteral("Q.ui"));
    const AssetPtr<VersionAsset> version = picture(QStringLiteral("p.jpg"));
    ASSERT_FALSE(version.isNull());
    makeHot(version);
    ASSERT_EQ(host.hotness.size(), 1);
    const auto &[name, record] = host.hotness.first();
    EXPECT_EQ(name, QStringLiteral("tool"));
    Settings *settings = settingsOf(version);
    EXPECT_EQ(record.layer, settings->currentLayer());
    EXPECT_EQ(record.changes, nullptr);
    EXPECT_EQ(record.layerOptions, settings->layerByID(settings->currentLayer())->options());
    EXPECT_EQ(record.mainOptions, settings->mainLayer()->options());
    EXPECT_EQ(record.widget, loaded->widget());
    EXPECT_EQ(record.name, nullptr);
    for (uint8_t byte : record.reserved)
        ASSERT_EQ(byte, 0);
}

} // namespace

namespace {

// The basic and white-balance forms as a photographer sees them for a raw and for a JPEG
// version: the raw one's values shown, the JPEG's white balance and raw-only controls greyed out.
TEST_F(HotTest, PicturesOfTheBasicAndWhiteBalanceFormsForRawAndJpeg)
{
    const QString forms = QStringLiteral(LUMORA_TOOL_FORMS_DIR);
    const AssetPtr<VersionAsset> raw = picture(QStringLiteral("dune.raw0"));
    const AssetPtr<VersionAsset> jpeg = picture(QStringLiteral("dune.jpg"));
    ASSERT_FALSE(raw.isNull() || jpeg.isNull());
    librarytest::changeMainOptions(raw, [](OptionList &options) {
        options.setInt(QStringLiteral("kelvin"), 0, 6500);
        options.setInt(QStringLiteral("tint"), 0, 12);
        options.setDouble(QStringLiteral("exposureval"), 0, 0.5);
    });
    settle();
    struct Form
    {
        const char *file;
        const char *picture;
    };
    for (const Form &shown : {Form{"/BasicTools.ui", "tool_form_basic"}, Form{"/Advanced/WhiteBalance.ui", "tool_form_white_balance"}}) {
        SCOPED_TRACE(shown.file);
        SettingsForm target(forms + QString::fromLatin1(shown.file), nullptr);
        ASSERT_TRUE(target.widget());
        target.resize(target.sizeHint().expandedTo(QSize(320, 10)));
        target.show();
        // The grey picker says what it is beside its picture, and how to use it on hover.
        auto *picker = target.findChild<QToolButton *>(QStringLiteral("whitepick_button"));
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->text(), QStringLiteral("Pick Grey"));
        EXPECT_EQ(picker->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        EXPECT_FALSE(picker->toolTip().isEmpty());
        for (const auto &[version, kind] : {std::pair{raw, "raw"}, std::pair{jpeg, "jpeg"}}) {
            makeHot(version);
            QApplication::processEvents();
            auto *kelvin = target.findChild<QWidget *>(QStringLiteral("kelvin_slider"));
            ASSERT_TRUE(kelvin);
            EXPECT_EQ(kelvin->isEnabled(), QByteArray(kind) == "raw");
            if (QByteArray(kind) == "raw") {
                ASSERT_TRUE(qobject_cast<QSlider *>(kelvin));
                EXPECT_EQ(static_cast<QSlider *>(kelvin)->value(), 6500);
            }
            EXPECT_FALSE(lumoratest::saveScreenshot(&target, QStringLiteral("%1_%2").arg(QString::fromLatin1(shown.picture),
                                                                                       QString::fromLatin1(kind)))
                             .isEmpty());
        }
    }
}

} // namespace

namespace {

// The tools dock of the main window, as the program builds it from the shipped forms, follows
// the hot version: its controls show the version's values and a drag of one of them changes it.
TEST_F(HotTest, TheMainWindowsToolsDockFollowsAndChangesTheHotVersion)
{
    const MString savedHome = globals->getUserHome();
    const MString savedSystem = globals->getSystemHome();
    globals->setFolders(savedHome, MString(QFileInfo(QStringLiteral(LUMORA_TOOL_FORMS_DIR)).absolutePath()));
    const AssetPtr<VersionAsset> raw = picture(QStringLiteral("dock.raw0"));
    ASSERT_FALSE(raw.isNull());
    librarytest::changeMainOptions(raw, [](OptionList &options) { options.setInt(QStringLiteral("kelvin"), 0, 7100); });
    settle();
    {
        MarletMainWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        SettingsWindow *dock = SettingsWindow::defaultSetup();
        ASSERT_TRUE(dock);
        makeHot(raw);
        const QList<QSlider *> kelvins = dock->findChildren<QSlider *>(QStringLiteral("kelvin_slider"));
        ASSERT_FALSE(kelvins.isEmpty());
        for (QSlider *kelvin : kelvins) {
            EXPECT_EQ(kelvin->value(), 7100);
            EXPECT_TRUE(kelvin->isEnabled());
        }
        auto *exposure = dock->findChild<QSlider *>(QStringLiteral("exposureval_slider"));
        ASSERT_TRUE(exposure);
        for (int value = 5; value <= 60; value += 5)
            exposure->setValue(value);
        settle();
        bool found = false;
        EXPECT_DOUBLE_EQ(mainOptions(raw)->getDouble(QStringLiteral("exposureval"), 0, found), 0.6);
        EXPECT_EQ(Commander::the()->count(), 1);
        makeHot(AssetPtr<VersionAsset>());
        delete dock;
    }
    globals->setFolders(savedHome, savedSystem);
    delete globals->getCEHandler();
    globals->setCEHandler(nullptr);
}

} // namespace

namespace {

// The basic tools of a raw its reader refuses (a CR2 cut before its image data) are greyed as
// for a missing file, its metadata still editable; a shot whose camera recorded no balance (an
// EOS D30 on Auto, from the raw writer) names its balance as the estimate it is, and a raw
// with a recorded balance calls it "As Shot".
TEST_F(HotTest, ARefusedRawIsGreyedAndAnEstimatedBalanceIsNamedSo)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    LUMORA_REQUIRE_RAW_WRITER();
    const QByteArray whole = lumoratest::readBytes(lumoratest::testImagesDir() + QStringLiteral("/raw/Canon_EOS_30D_IMG_5952.CR2"));
    ASSERT_FALSE(whole.isEmpty());
    lumoratest::writeBytes(pathOf(QStringLiteral("cut.CR2")), whole.left(500000));
    ASSERT_TRUE(lumoratest::writeRawFixture(pathOf(QStringLiteral("d30.CRW")), {QStringLiteral("kind=crw")}));
    const lumoratest::MessageCapture quiet;
    const AssetPtr<VersionAsset> cut = versionOf(QStringLiteral("cut.CR2"));
    const AssetPtr<VersionAsset> d30 = versionOf(QStringLiteral("d30.CRW"));
    const AssetPtr<VersionAsset> whole30D =
        versionOf(QStringLiteral("whole.CR2"), lumoratest::testImagesDir() + QStringLiteral("/raw/Canon_EOS_30D_IMG_5952.CR2"));
    ASSERT_FALSE(cut.isNull() || d30.isNull() || whole30D.isNull());
    SettingsForm target(QStringLiteral(LUMORA_TOOL_FORMS_DIR) + QStringLiteral("/BasicTools.ui"), nullptr);
    ASSERT_TRUE(target.widget());
    target.resize(target.sizeHint().expandedTo(QSize(320, 10)));
    target.show();
    auto *combo = target.findChild<QComboBox *>(QStringLiteral("whitetype_combo"));
    ASSERT_TRUE(combo);
    const auto shotName = [combo] {
        const QStringList values = combo->property("optionValues").toString().split(u',');
        return combo->itemText(int(values.indexOf(QStringLiteral("8"))));
    };

    makeHot(cut);
    QApplication::processEvents();
    EXPECT_FALSE(target.editingEnabled());
    EXPECT_FALSE(target.findChild<QWidget *>(QStringLiteral("exposureval_slider"))->isEnabled());

    makeHot(d30);
    QApplication::processEvents();
    EXPECT_TRUE(target.editingEnabled());
    EXPECT_EQ(shotName(), QStringLiteral("Estimated (none recorded)"));
    EXPECT_FALSE(lumoratest::saveScreenshot(&target, QStringLiteral("tool_form_basic_estimated_balance")).isEmpty());

    makeHot(whole30D);
    QApplication::processEvents();
    EXPECT_EQ(shotName(), QStringLiteral("As Shot"));
}

// A raw its reader refuses shows no white balance: no choice in the combo, no temperature and no
// tint, in the basic form and the white-balance form, where it showed the values of the shot as
// if they could be used. The developable raw made hot after it shows its own values again, as it
// did before the refused one.
TEST_F(HotTest, ARefusedRawShowsNoWhiteBalance)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QString corpusCr2 = lumoratest::testImagesDir() + QStringLiteral("/raw/Canon_EOS_30D_IMG_5952.CR2");
    lumoratest::writeBytes(pathOf(QStringLiteral("cut.CR2")), lumoratest::readBytes(corpusCr2).left(500000));
    const lumoratest::MessageCapture quiet;
    const AssetPtr<VersionAsset> cut = versionOf(QStringLiteral("cut.CR2"));
    const AssetPtr<VersionAsset> whole = versionOf(QStringLiteral("whole.CR2"), corpusCr2);
    ASSERT_FALSE(cut.isNull() || whole.isNull());
    for (const char *file : {"/BasicTools.ui", "/Advanced/WhiteBalance.ui"}) {
        SCOPED_TRACE(file);
        SettingsForm target(QStringLiteral(LUMORA_TOOL_FORMS_DIR) + QString::fromLatin1(file), nullptr);
        ASSERT_TRUE(target.widget());
        target.resize(target.sizeHint().expandedTo(QSize(320, 10)));
        target.show();
        auto *combo = target.findChild<QComboBox *>(QStringLiteral("whitetype_combo"));
        auto *kelvin = target.findChild<QSpinBox *>(QStringLiteral("kelvin_edit"));
        auto *tint = target.findChild<QSpinBox *>(QStringLiteral("tint_edit"));
        ASSERT_TRUE(combo && kelvin && tint);
        const auto shown = [&] {
            return QStringList{combo->currentText(), kelvin->text().trimmed(), tint->text().trimmed()};
        };
        makeHot(whole);
        QApplication::processEvents();
        const QStringList developable = shown();
        EXPECT_EQ(developable.at(0), QStringLiteral("As Shot"));
        EXPECT_EQ(developable.at(1), QString::number(kelvin->value()));
        EXPECT_EQ(developable.at(2), QString::number(tint->value()));
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            makeHot(cut);
            QApplication::processEvents();
            EXPECT_EQ(shown(), QStringList({QString(), QString(), QString()}));
            if (round == 0 && QByteArray(file) == "/BasicTools.ui") {
                EXPECT_FALSE(lumoratest::saveScreenshot(&target, QStringLiteral("tool_form_basic_refused_raw_balance")).isEmpty());
            }
            makeHot(whole);
            QApplication::processEvents();
            EXPECT_EQ(shown(), developable);
        }
    }
}

// What a user can press, drag or type in: "class name enabled" of every such widget of a form,
// in the form's order.
QStringList controlStates(const SettingsForm &target)
{
    QStringList states;
    for (QWidget *widget : target.widget()->findChildren<QWidget *>()) {
        const bool control = widget->inherits("QAbstractButton") || widget->inherits("QAbstractSlider") ||
                             widget->inherits("QAbstractSpinBox") || widget->inherits("QComboBox") ||
                             widget->inherits("QLineEdit") || widget->inherits("CurvesWidget") ||
                             widget->inherits("InputProfileWidget") || widget->inherits("CSelectiveColorWidget");
        if (control)
            states << QStringLiteral("%1 %2 %3").arg(QLatin1String(widget->metaObject()->className()), widget->objectName())
                          .arg(widget->isEnabled());
    }
    return states;
}

// Over a raw its reader refuses (a CR2 cut before its image data) nothing of a development form
// can be used: Pick Grey, the curve and its buttons, the profile and lens buttons are greyed
// with the option widgets. A developable raw made hot after it has every control as before.
TEST_F(HotTest, EveryDevelopmentControlIsGreyedOverARefusedRaw)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QString corpusCr2 = lumoratest::testImagesDir() + QStringLiteral("/raw/Canon_EOS_30D_IMG_5952.CR2");
    lumoratest::writeBytes(pathOf(QStringLiteral("cut.CR2")), lumoratest::readBytes(corpusCr2).left(500000));
    const lumoratest::MessageCapture quiet;
    const AssetPtr<VersionAsset> cut = versionOf(QStringLiteral("cut.CR2"));
    const AssetPtr<VersionAsset> whole = versionOf(QStringLiteral("whole.CR2"), corpusCr2);
    ASSERT_FALSE(cut.isNull() || whole.isNull());
    const char *const forms[] = {"/BasicTools.ui",           "/Advanced/WhiteBalance.ui",     "/Advanced/Curves.ui",
                                 "/Advanced/Exposure.ui",    "/Advanced/LensCorrection.ui",   "/Advanced/QuietrixRegistered.ui",
                                 "/Advanced/RAWNoise.ui",    "/Advanced/Sharpen.ui",          "/Advanced/ColorManagement.ui",
                                 "/ColorBalance.ui",         "/MirrorInvert.ui",              "/SelectiveColor/SelectiveColorWidget.ui"};
    for (const char *file : forms) {
        SCOPED_TRACE(file);
        SettingsForm target(QStringLiteral(LUMORA_TOOL_FORMS_DIR) + QString::fromLatin1(file), nullptr);
        ASSERT_TRUE(target.widget());
        target.resize(target.sizeHint().expandedTo(QSize(320, 10)));
        target.show();
        makeHot(whole);
        QApplication::processEvents();
        const QStringList developable = controlStates(target);
        ASSERT_FALSE(developable.filter(QStringLiteral(" 1")).isEmpty()) << "nothing enabled for a developable raw";
        if (auto *picker = target.findChild<QToolButton *>(QStringLiteral("whitepick_button"))) {
            EXPECT_TRUE(picker->isEnabled());
        }

        makeHot(cut);
        QApplication::processEvents();
        ASSERT_FALSE(target.editingEnabled());
        for (const QString &state : controlStates(target))
            EXPECT_TRUE(state.endsWith(QStringLiteral(" 0"))) << state.toStdString();
        if (QByteArray(file) == "/BasicTools.ui") {
            EXPECT_FALSE(lumoratest::saveScreenshot(&target, QStringLiteral("tool_form_basic_refused_raw")).isEmpty());
        }

        makeHot(whole);
        QApplication::processEvents();
        EXPECT_EQ(controlStates(target), developable);
    }
}

// The hub, once made, is the scheduler's monitor and the assets' notice sink for the rest of the
// program; a test that makes it so for a while leaves it so, or every later test that waits for a
// completion (a noise profile's levels) waits in vain.
TEST(HubAsMonitorTest, PutsBackTheMonitorAndSinkItFound)
{
    AssetHub *hub = AssetHub::instance();
    ASSERT_EQ(TMMangler::instance().monitor(), hub);
    ASSERT_EQ(Asset::noticeSink(), hub);
    { librarytest::HubAsMonitor scoped; }
    EXPECT_EQ(TMMangler::instance().monitor(), hub);
    EXPECT_EQ(Asset::noticeSink(), hub);
}

} // namespace

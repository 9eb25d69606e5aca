#include "RulesTestSupport.h"

#include "Commander.h"
#include "CEHandler.h"
#include "ExifAsset.h"
#include "MessageCapture.h"
#include "Screenshot.h"
#include "SettingsForm.h"
#include "SettingsWindow.h"
#include "ToolPanelHooks.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

using rulestest::held;
using rulestest::RulesTest;
using rulestest::s;
using rulestest::Values;

namespace {

// The three combo boxes and the notice of a form root of the name.
struct LensForm
{
    explicit LensForm(const QString &rootName = QStringLiteral("LensCorrection_bis"))
    {
        root.setObjectName(rootName);
        for (QComboBox **combo : {&makers, &models, &lenses})
            *combo = new QComboBox(&root);
        makers->setObjectName(QStringLiteral("profilemake_combo"));
        models->setObjectName(QStringLiteral("profilemodel_combo"));
        lenses->setObjectName(QStringLiteral("profilelens_combo"));
        notice = new QLabel(QStringLiteral("Uncalibrated lens"), &root);
        notice->setObjectName(QStringLiteral("uncalibrated"));
        root.show();
    }
    static QStringList entries(const QComboBox *combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }
    QWidget root;
    QComboBox *makers = nullptr;
    QComboBox *models = nullptr;
    QComboBox *lenses = nullptr;
    QLabel *notice = nullptr;
};

} // namespace

// The combo boxes follow the main layer's make, model and lens; the notice tells whether the
// database has the lens calibrated. Populating never changes an option.
TEST_F(RulesTest, PopulateFillsTheLensFormForTheHotVersion)
{
    QStringList makers;
    globals->lensDB()->getMakers(makers);
    QStringList canonModels;
    globals->lensDB()->getModels(canonModels, MString("Canon SLR"));
    QStringList canonLenses;
    globals->lensDB()->getLensesForCamera(canonLenses, MString("Canon SLR"), MString("EOS 30D"));
    ASSERT_FALSE(canonLenses.isEmpty());

    struct Case
    {
        const char *what;
        Values main;
        QStringList models;
        QStringList lenses;
        bool noticeShown;
    };
    const Case cases[] = {
        {"nothing chosen", {}, {s("Model")}, {s("Lens")}, true},
        {"a make alone", {{s("profilemake"), s("Canon SLR")}}, QStringList{s("Model")} + canonModels, {s("Lens")}, true},
        {"a calibrated lens",
         {{s("profilemake"), s("Canon SLR")}, {s("profilemodel"), s("EOS 30D")}, {s("profilelens"), s("Capitals")},
          {s("warpfocal"), s("20")}},
         QStringList{s("Model")} + canonModels, QStringList{s("Lens")} + canonLenses, false},
        {"an unknown lens",
         {{s("profilemake"), s("Canon SLR")}, {s("profilemodel"), s("EOS 30D")}, {s("profilelens"), s("Nowhere")}},
         QStringList{s("Model")} + canonModels, QStringList{s("Lens")} + canonLenses, true},
    };
    SettingsReceiver receiver;
    LensForm form;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setLayers(c.main, {});
        const int commands = Commander::the()->count();
        receiver.PopulateLensCorrectionControls(&form.root);
        EXPECT_EQ(LensForm::entries(form.makers), QStringList{s("Manufacturer")} + makers);
        EXPECT_EQ(LensForm::entries(form.models), c.models);
        EXPECT_EQ(LensForm::entries(form.lenses), c.lenses);
        EXPECT_EQ(form.notice->isVisible(), c.noticeShown);
        EXPECT_EQ(Commander::the()->count(), commands);
    }

    // A make combo that has entries keeps them.
    form.makers->clear();
    form.makers->addItem(s("Kept"));
    receiver.PopulateLensCorrectionControls(&form.root);
    EXPECT_EQ(LensForm::entries(form.makers), QStringList{s("Kept")});

    // Another form, or no database: nothing changes.
    LensForm other(s("BasicTools"));
    {
        lumoratest::MessageCapture messages;
        receiver.PopulateLensCorrectionControls(&other.root);
        EXPECT_TRUE(messages.lines().isEmpty());
    }
    EXPECT_EQ(other.makers->count(), 0);
    // Without a database the form stays as it is, and the missing database is said once a run,
    // not at every call: an earlier test of the program may have said it already.
    globals->setLensDB(nullptr, nullptr);
    form.makers->clear();
    lumoratest::MessageCapture messages;
    receiver.PopulateLensCorrectionControls(&form.root);
    receiver.PopulateLensCorrectionControls(&form.root);
    EXPECT_LE(messages.lines().count(s("SettingsReceiver::PopulateLensCorrectionControls() - no lens db")), 1);
    EXPECT_EQ(form.makers->count(), 0);
}

// The reset reads the lens settings from the image's EXIF data as one step; a version without
// EXIF data gets none. The notice's link opens the lens correction help.
TEST_F(RulesTest, ResetReloadsTheLensSettingsFromExif)
{
    SettingsReceiver receiver;
    LensForm form;
    auto *resetButton = new QWidget(&form.root);
    receiver.slotResetLensProfile(resetButton);
    EXPECT_EQ(Commander::the()->count(), 0);

    QStringList topics;
    ToolPanelHooks::installed().showHelp = [&topics](const QString &topic) { topics << topic; };
    receiver.slotUncalibratedLens(s("uncalibrated"));
    EXPECT_EQ(topics, QStringList{s("detail_tools.html#lenscor")});
    ToolPanelHooks::installed().showHelp = nullptr;

    LUMORA_REQUIRE_TEST_IMAGES();
    const AssetPtr<VersionAsset> camera = versionOf(s("camera.jpg"), librarytest::corpusJpeg());
    ASSERT_FALSE(camera.isNull());
    makeHot(camera);
    AutoUser user;
    const AssetPtr<ExifAsset> exif = camera->imageMaster()->exifAsset();
    ASSERT_FALSE(exif.isNull());
    exif->waitBlock(user);
    ASSERT_NE(exif->exifList(), nullptr);
    OptionList expected(true);
    globals->lensDB()->getSettingsFromEXIF(exif->exifList(), &expected, true);

    receiver.slotResetLensProfile(resetButton);
    ASSERT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(Commander::the()->text(0), s("Reload Lens Parameters from EXIF"));
    const OptionList *main = mainOptions(camera);
    ASSERT_NE(main, nullptr);
    for (const char *option : {"profilemake", "profilemodel", "profilelens", "warpfocal", "lens", "optionchanged"}) {
        const QString name = QString::fromLatin1(option);
        const QString want = name == s("optionchanged") ? s("true") : held(expected, name);
        EXPECT_NE(want, s("absent")) << option;
        EXPECT_EQ(held(*main, name), want) << option;
    }
    // The form it was pressed in is refilled and becomes the tools window.
    EXPECT_EQ(receiver.toolsWindow(), &form.root);
    EXPECT_EQ(form.models->itemText(0), s("Model"));
}

// The shipped lens form after the user picks a model under the make placeholder: the make comes
// from the camera, the lens is guessed, and the coefficients are shown.
TEST_F(RulesTest, LensFormAfterAModelPick)
{
    QFile file(QStringLiteral(LUMORA_TOOL_FORMS_DIR) + QStringLiteral("/Advanced/LensCorrection.ui"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // In a dock, as the rules look their widgets up below it.
    QMainWindow frame;
    auto *dock = new SettingsWindow(&frame, "Default Tool Setup", {}, {});
    frame.addDockWidget(Qt::RightDockWidgetArea, dock);
    SettingsForm *lensForm = form(file.readAll(), s("LensCorrection.ui")).release();
    lensForm->setParent(dock);
    ASSERT_NE(lensForm->widget(), nullptr);
    setLayers({{s("warpfocal"), s("35")}, {s("profilemake"), s("Canon SLR")}}, {});
    Settings *settings = settingsOf(m_version);
    settings->setCurrentLayer(0);
    lensForm->hotnessChanged(m_version);
    lensForm->resize(300, 520);
    lensForm->show();
    auto *models = lensForm->widget()->findChild<QComboBox *>(s("profilemodel_combo"));
    ASSERT_NE(models, nullptr);
    const int model = models->findText(s("EOS 30D"));
    ASSERT_GT(model, 0);
    models->setCurrentIndex(model);
    settle();

    const OptionList *main = mainOptions(m_version);
    EXPECT_EQ(held(*main, s("profilemodel")), s("EOS 30D"));
    EXPECT_EQ(held(*main, s("profilelens")), s("Unordered"));
    EXPECT_NE(held(*main, s("warpa")), s("0"));
    auto *lenses = lensForm->widget()->findChild<QComboBox *>(s("profilelens_combo"));
    EXPECT_EQ(lenses->currentText(), s("Unordered"));
    EXPECT_FALSE(lumoratest::saveScreenshot(lensForm, s("lens_form_model_picked")).isEmpty());
    delete globals->getCEHandler();
    globals->setCEHandler(nullptr);
}

#include "BindingTestSupport.h"

#include "AssetHub.h"
#include "Commander.h"
#include "HealingRenderer.h"
#include "JpegRenderer.h"
#include "MasterTestSupport.h"
#include "NoiseEngineLibrary.h"
#include "NoiseProfileContainer.h"
#include "QuietrixProfileGeneration.h"
#include "Screenshot.h"
#include "ScriptedPrompter.h"
#include "SettingsReceiver.h"
#include "ToolPanelHooks.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

using bindingtest::BindingTest;

namespace {

// The built noise library, loaded once for the process as start-up does.
NoiseEngineLibrary *builtNoiseLibrary()
{
    static NoiseEngineLibrary *const library = [] {
        auto *loaded = lumoratest::keepForProcess(new NoiseEngineLibrary);
        loaded->load(QStringLiteral(LUMORA_QUIETRIX_LIBRARY));
        return loaded;
    }();
    return library;
}

// Installs a noise library (null for none) for the life of the object.
class NoiseLibraryInstalled
{
public:
    explicit NoiseLibraryInstalled(NoiseEngineLibrary *library) : m_previous(NoiseEngineLibrary::installed())
    {
        NoiseEngineLibrary::install(library);
    }
    ~NoiseLibraryInstalled() { NoiseEngineLibrary::install(m_previous); }

private:
    NoiseEngineLibrary *m_previous;
};

// Runs the GUI thread's events until the condition holds or the seconds have passed; whether it
// holds.
template <typename Condition>
bool runEventsUntil(Condition condition, int seconds)
{
    QDeadlineTimer deadline(seconds * 1000);
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(5);
    return condition();
}

class NoiseProfileTest : public BindingTest
{
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(QDir().mkpath(profileFolder()));
        // The hub tells the generation of its levels' completion, as in the program.
        AssetHub::instance();
    }
    void TearDown() override
    {
        ToolPanelHooks::installed().askNoiseProfile = nullptr;
        BindingTest::TearDown();
    }
    QString profileFolder() const { return globals->getUserHome().qstring() + QStringLiteral("/Quietrix/"); }
    // The generation dialog answers with the path and the chart choice, once.
    void answerDialog(const std::optional<NoiseProfileRequest> &answer)
    {
        m_dialogAsked = 0;
        ToolPanelHooks::installed().askNoiseProfile = [this, answer](QWidget *) {
            ++m_dialogAsked;
            return answer;
        };
    }
    static QString profileOf(const AssetPtr<VersionAsset> &version)
    {
        const OptionList *main = mainOptions(version);
        bool found = false;
        return main && main->contains(QStringLiteral("mqz_profile"), 0)
                   ? main->getString(QStringLiteral("mqz_profile"), 0, found).qstring()
                   : QStringLiteral("absent");
    }

    lumoratest::ScriptedPrompter m_prompter;
    int m_dialogAsked = 0;
};

} // namespace

// The chooser starts in the profile folder; a cancelled one changes nothing, a chosen file is one
// step holding its full path.
TEST_F(NoiseProfileTest, BrowsingSetsTheChosenProfile)
{
    const AssetPtr<VersionAsset> version = picture(QStringLiteral("browse.jpg"));
    ASSERT_FALSE(version.isNull());
    makeHot(version);
    SettingsReceiver receiver;
    receiver.slotBrowseForQuietrixProfile(nullptr);
    EXPECT_EQ(Commander::the()->count(), 0);
    ASSERT_EQ(m_prompter.fileQuestions().size(), 1);
    EXPECT_EQ(m_prompter.fileQuestions().first(),
              QStringLiteral("Select custom Quietrix profile: %1 [Lumora Quietrix Profiles(*.mzp)] "
                             "Lumora Quietrix Profiles(*.mzp)")
                  .arg(profileFolder()));

    const QString chosen = profileFolder() + QStringLiteral("Studio.mzp");
    m_prompter.scriptFiles({chosen});
    receiver.slotBrowseForQuietrixProfile(nullptr);
    ASSERT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(Commander::the()->text(0), QStringLiteral("Set Quietrix Profile"));
    EXPECT_EQ(profileOf(version), chosen);
}

// Each reason generation cannot start is told with its key, and nothing is asked or pushed.
TEST_F(NoiseProfileTest, GenerationTellsWhyItCannotStart)
{
    SettingsReceiver receiver;
    answerDialog(NoiseProfileRequest{QStringLiteral("/nowhere/at/all/P.mzp"), false});
    {
        NoiseLibraryInstalled none(nullptr);
        receiver.slotGenerateQuietrixProfile(nullptr);
    }
    NoiseLibraryInstalled library(builtNoiseLibrary());
    receiver.slotGenerateQuietrixProfile(nullptr);
    EXPECT_EQ(m_dialogAsked, 0);

    const AssetPtr<VersionAsset> version = picture(QStringLiteral("generate.jpg"));
    ASSERT_FALSE(version.isNull());
    makeHot(version);
    receiver.slotGenerateQuietrixProfile(nullptr);
    answerDialog(NoiseProfileRequest{profileFolder(), true});
    receiver.slotGenerateQuietrixProfile(nullptr);
    answerDialog(std::nullopt);
    receiver.slotGenerateQuietrixProfile(nullptr);
    EXPECT_EQ(m_dialogAsked, 1);

    const QString title = QStringLiteral("Lumora Pro Warning: ");
    EXPECT_EQ(m_prompter.informationBoxes(),
              (QStringList{title + QStringLiteral("The Quietrix library was not loaded. Please reinstall Lumora Pro to "
                                                  "install the library. [notLoadedQZ]"),
                           title + QStringLiteral("Please select an image to profile. [noImageSelectedQZ]"),
                           title + QStringLiteral("Unable to find profile location. Please check the path. "
                                                  "[noProfilePathQZ]"),
                           title + QStringLiteral("Unable to continue. Please check profile name. [noProfileNameQZ]")}));
    EXPECT_EQ(Commander::the()->count(), 0);
    EXPECT_EQ(receiver.findChild<QuietrixProfileGeneration *>(), nullptr);
}

// Generation asks for the levels' profiles from level 4 down and shows its progress while the
// GUI thread goes on; Cancel ends it with no file and no step, and so does a level that cannot be
// built.
TEST_F(NoiseProfileTest, GenerationShowsProgressAndEndsWithoutAFileWhenStopped)
{
    NoiseLibraryInstalled library(builtNoiseLibrary());
    ASSERT_NE(NoiseEngineLibrary::loaded(), nullptr);
    const AssetPtr<VersionAsset> version = picture(QStringLiteral("profiled.jpg"));
    ASSERT_FALSE(version.isNull());
    makeHot(version);
    SettingsReceiver receiver;
    const QString before = profileOf(version);

    const QString cancelled = profileFolder() + QStringLiteral("Cancelled.mzp");
    answerDialog(NoiseProfileRequest{cancelled, false});
    receiver.slotGenerateQuietrixProfile(nullptr);
    QPointer<QuietrixProfileGeneration> generation = receiver.findChild<QuietrixProfileGeneration *>();
    ASSERT_FALSE(generation.isNull());
    bool written = true;
    QObject::connect(generation, &QuietrixProfileGeneration::finished, [&written](bool ok) { written = ok; });
    EXPECT_EQ(generation->level(), 4);
    QProgressDialog *progress = generation->progress();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->labelText(), QStringLiteral("Building the noise profile: level 1 of 5"));
    progress->resize(progress->sizeHint());
    EXPECT_FALSE(lumoratest::saveScreenshot(progress, QStringLiteral("noise_profile_progress")).isEmpty());
    // A second request while one runs starts nothing.
    receiver.slotGenerateQuietrixProfile(nullptr);
    EXPECT_EQ(receiver.findChildren<QuietrixProfileGeneration *>().size(), 1);
    QPushButton *cancel = progress->findChild<QPushButton *>();
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(runEventsUntil([&] { return generation.isNull(); }, 60));
    EXPECT_FALSE(written);

    // The master lists no version to develop, so level 4 fails; the click returns while it runs.
    receiver.slotGenerateQuietrixProfile(nullptr);
    generation = receiver.findChild<QuietrixProfileGeneration *>();
    ASSERT_FALSE(generation.isNull());
    EXPECT_EQ(generation->level(), 4);
    written = true;
    QObject::connect(generation, &QuietrixProfileGeneration::finished, [&written](bool ok) { written = ok; });
    ASSERT_TRUE(runEventsUntil([&] { return generation.isNull(); }, 120));
    EXPECT_FALSE(written);
    EXPECT_FALSE(QFileInfo::exists(cancelled));
    EXPECT_EQ(Commander::the()->count(), 0);
    EXPECT_EQ(profileOf(version), before);
}

// On a corpus JPEG the five levels are built from level 4 down while the GUI thread goes on; the
// file reads back as a container of five levels, and one step sets the option to it.
TEST_F(NoiseProfileTest, GenerationOnACorpusJpegWritesTheProfile)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    NoiseLibraryInstalled library(builtNoiseLibrary());
    // The levels develop the file for real: its stacks get the file's and the healing renderer.
    VersionChildMakers &makers = VersionChildMakers::installed();
    makers.jpegRenderer = [](const AssetPtr<TileStack> &stack) -> Asset * { return new JpegRenderer(stack); };
    makers.healingRenderer = [](const AssetPtr<TileStack> &stack) -> Asset * { return new HealingRenderer(stack); };
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("real.JPG"), librarytest::corpusJpeg());
    ASSERT_FALSE(version.isNull());
    version->imageMaster()->appendVersion(version->getID());
    EXPECT_EQ(waitFor(BaseAssetPtr(version->settingsAsset().get())), 0);
    makeHot(version);
    SettingsReceiver receiver;
    const QString target = profileFolder() + QStringLiteral("Real.mzp");
    answerDialog(NoiseProfileRequest{target, false});
    // The GUI thread goes on while the levels are built: the longest gap between two ticks of a
    // 10-ms timer stays short.
    int ticks = 0;
    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    timer.start(10);
    receiver.slotGenerateQuietrixProfile(nullptr);
    QPointer<QuietrixProfileGeneration> generation = receiver.findChild<QuietrixProfileGeneration *>();
    ASSERT_FALSE(generation.isNull());
    QList<int> levels;
    bool written = false;
    QObject::connect(generation, &QuietrixProfileGeneration::finished, [&written](bool ok) { written = ok; });
    ASSERT_TRUE(runEventsUntil(
        [&] {
            if (generation && (levels.isEmpty() || levels.last() != generation->level()))
                levels << generation->level();
            return generation.isNull();
        },
        240));
    EXPECT_TRUE(written);
    EXPECT_EQ(levels, (QList<int>{4, 3, 2, 1, 0}));
    EXPECT_GE(ticks, 1);
    EXPECT_LT(longestGap, 1000);
    const NoiseProfileContainer container = readNoiseProfileContainer(target);
    for (const QByteArray &level : container.levels)
        EXPECT_FALSE(level.isEmpty());
    EXPECT_EQ(profileOf(version), target);
    EXPECT_EQ(Commander::the()->count(), 1);

    // Cancel once level 2 is being built: no file, no step, the option as it was.
    const QString cancelled = profileFolder() + QStringLiteral("Cancelled.mzp");
    answerDialog(NoiseProfileRequest{cancelled, false});
    receiver.slotGenerateQuietrixProfile(nullptr);
    generation = receiver.findChild<QuietrixProfileGeneration *>();
    ASSERT_FALSE(generation.isNull());
    written = true;
    QObject::connect(generation, &QuietrixProfileGeneration::finished, [&written](bool ok) { written = ok; });
    bool clicked = false;
    ASSERT_TRUE(runEventsUntil(
        [&] {
            if (generation && !clicked && generation->level() == 2) {
                QTest::mouseClick(generation->progress()->findChild<QPushButton *>(), Qt::LeftButton);
                clicked = true;
            }
            return generation.isNull();
        },
        240));
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(written);
    EXPECT_FALSE(QFileInfo::exists(cancelled));
    EXPECT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(profileOf(version), target);
}

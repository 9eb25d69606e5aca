// The menu bar's quick adjustments on versions of a catalog: exposure steps against a NumPy model
// of their single-precision arithmetic, tint, temperature and white balance on the hot version's
// current layer, the fixed rotations of the selection, undo, and the settings lock let go before
// the push. Stored values are read back from the settings rows with sqlite3.

#include "MenuCommandTestSupport.h"

#include "AssetRequestor.h"
#include "CatalogTables.h"
#include "MarletMenuBar.h"
#include "MessageCapture.h"
#include "OptionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "VersionAllocator.h"
#include "VersionTable.h"
#include "VersionTableItem.h"

#include <QAction>
#include <QActionGroup>

#include <chrono>
#include <future>
#include <thread>

using W = MarletMainWindow;

namespace {

class QuickAdjustTest : public mainwindowtest::LabelledWindowTest
{
protected:
    // Gives a new version settings rows to compare with: a version writes none before its first
    // change.
    static void settle(const AssetPtr<VersionAsset> &version)
    {
        librarytest::changeMainOptions(version, [](OptionList &options) { options.setInt(QStringLiteral("rating"), 0, 0); });
    }

    // A new version of a small JPEG with its rows, made hot, with the adjustment groups enabled
    // as for any version whose file is there.
    AssetPtr<VersionAsset> hotVersion(const QString &name)
    {
        const AssetPtr<VersionAsset> version = madeVersion(name);
        if (version.isNull())
            return version;
        settle(version);
        Commander::the()->setHotness(version);
        for (W::Groups group : {W::eExposureGroup, W::eWhiteBalanceGroup, W::eRotationGroup})
            m_window->getActionGroup(group)->setEnabled(true);
        return version;
    }

    QAction *press(W::Actions id)
    {
        QAction *action = m_window->getAction(id);
        action->trigger();
        return action;
    }

    qint64 settingsIdOf(const AssetPtr<VersionAsset> &version)
    {
        VersionTableItem row;
        row.setID(version->getID());
        EXPECT_TRUE(CatalogTables::instance().versionTable()->getItem(row));
        return qint64(row.getSettingsID().id());
    }

    // The version's settings rows once its settings went out: "layer|name=value" in order.
    QStringList rows(const AssetPtr<VersionAsset> &version, const QString &where = QStringLiteral("1"))
    {
        VersionAllocator::instance()->writeSettings(false, {version->getID()});
        return lumoratest::cliLines(m_catalog.file("settings"),
                                    QStringLiteral("SELECT layer || '|' || name || '=' || value FROM NewSettings "
                                                   "WHERE settingsID = %1 AND (%2) ORDER BY layer, name")
                                        .arg(settingsIdOf(version))
                                        .arg(where));
    }
    // One stored value of the layer, empty when the row is missing.
    QString stored(const AssetPtr<VersionAsset> &version, const char *name, int layer = 0)
    {
        const QStringList found = rows(version, QStringLiteral("layer = %1 AND name = '%2'").arg(layer).arg(QLatin1String(name)));
        return found.isEmpty() ? QString() : found.first().section(u'=', 1);
    }
    QString stored(const AssetPtr<VersionAsset> &version, const QStringList &names, int layer = 0)
    {
        QStringList values;
        for (const QString &name : names)
            values << name + u'=' + stored(version, name.toLatin1().constData(), layer);
        return values.join(u' ');
    }
};

} // namespace

TEST_F(QuickAdjustTest, ExposureStepsAddTheirSinglePrecisionValuesAndSnapToZero)
{
    struct Case {
        const char *name;
        double start; // set on the version's main layer first; NaN: the version as made
        QList<W::Actions> presses;
    };
    const double asMade = std::numeric_limits<double>::quiet_NaN();
    const QList<W::Actions> thirdsUpAndDown = {W::eAddThirdStop,      W::eAddThirdStop,      W::eAddThirdStop,
                                               W::eSubtractThirdStop, W::eSubtractThirdStop, W::eSubtractThirdStop};
    QList<W::Actions> tenTenths;
    for (int i = 0; i < 10; ++i)
        tenTenths << W::eAddTenthStop;
    const QList<Case> cases = {
        // 1.0004999935626984 after three thirds, exactly 0 after three back.
        {"thirds", asMade, thirdsUpAndDown},
        // 1.49e-9 before the snap.
        {"tenth onto -0.1", -0.1, {W::eAddTenthStop}},
        // 1.0000000149011612.
        {"ten tenths", asMade, tenTenths},
        {"halves and a reset", 0.7, {W::eAddHalfStop, W::eSubtractHalfStop, W::eSubtractTenthStop, W::eResetExposure}},
        {"reset from below", -2.5, {W::eResetExposure}},
    };
    const QMap<W::Actions, QString> stepText = {
        {W::eAddTenthStop, "0.1"},       {W::eSubtractTenthStop, "-0.1"}, {W::eAddThirdStop, "0.3335"},
        {W::eSubtractThirdStop, "-0.3335"}, {W::eAddHalfStop, "0.5"},    {W::eSubtractHalfStop, "-0.5"},
        {W::eResetExposure, "reset"},
    };
    QByteArray input;
    for (const Case &c : cases) {
        QStringList line{QString::number(std::isnan(c.start) ? 0.0 : c.start, 'g', 17)};
        for (W::Actions id : c.presses)
            line << stepText.value(id);
        input += line.join(u' ').toLatin1() + '\n';
    }
    const QStringList model = lumoratest::numpyScriptLines(QStringLiteral("exposure_steps_model.py"), input);
    if (model.isEmpty())
        GTEST_SKIP() << "python3 with NumPy is needed for the exposure model";
    ASSERT_EQ(model.size(), cases.size());

    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const AssetPtr<VersionAsset> version = hotVersion(QStringLiteral("e%1.jpg").arg(i));
        ASSERT_FALSE(version.isNull());
        if (!std::isnan(c.start))
            librarytest::changeMainOptions(version, [&c](OptionList &options) {
                options.setDouble(QStringLiteral("exposureval"), 0, c.start);
            });
        const QStringList before = rows(version);
        const int depth = Commander::the()->index();
        const QStringList expected = model[i].split(u' ');
        ASSERT_EQ(expected.size(), c.presses.size());
        for (int p = 0; p < c.presses.size(); ++p) {
            SCOPED_TRACE(p);
            const int count = Commander::the()->count();
            QAction *action = press(c.presses[p]);
            // A press is one step, or folds into the one before as the settings history rules.
            EXPECT_LE(Commander::the()->count(), count + 1);
            EXPECT_EQ(Commander::the()->undoText(), action->text());
            EXPECT_EQ(m_labels->take(), QStringList{QStringLiteral("small|%1|1").arg(action->text())});
            bool parsed = false;
            const double value = stored(version, "exposureval").toDouble(&parsed);
            ASSERT_TRUE(parsed) << stored(version, "exposureval").toStdString();
            EXPECT_EQ(value, expected[p].toDouble()) << "stored " << qPrintable(QString::number(value, 'g', 17))
                                                     << ", model " << expected[p].toStdString();
            EXPECT_EQ(stored(version, "hasSettings"), QStringLiteral("1"));
        }
        while (Commander::the()->index() > depth)
            Commander::the()->undo();
        m_labels->take();
        EXPECT_EQ(rows(version), before);
    }
}

TEST_F(QuickAdjustTest, WhiteBalanceStepsAndTheResetWriteTheCurrentLayer)
{
    const QStringList balance = {"kelvin", "tint", "whitetype", "whiteauto", "hasSettings"};

    // Temperature onto a layer without "kelvin": the table's 5000 plus 50, the balance the user's.
    const AssetPtr<VersionAsset> plain = hotVersion(QStringLiteral("t.jpg"));
    ASSERT_FALSE(plain.isNull());
    ASSERT_EQ(stored(plain, balance), QStringLiteral("kelvin=5000 tint=0 whitetype=8 whiteauto=0 hasSettings=0"));
    const QStringList before = rows(plain);
    const int start = Commander::the()->index();
    const int count = Commander::the()->count();
    press(W::eTemperatureUp);
    EXPECT_EQ(Commander::the()->count(), count + 1);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("+50 Temp"));
    EXPECT_EQ(stored(plain, balance), QStringLiteral("kelvin=5050 tint=0 whitetype=7 whiteauto=1 hasSettings=1"));
    press(W::eTintDown);
    press(W::eTintDown);
    press(W::eTemperatureDown);
    EXPECT_EQ(stored(plain, balance), QStringLiteral("kelvin=5000 tint=-2 whitetype=7 whiteauto=1 hasSettings=1"));
    EXPECT_EQ(m_labels->take(), (QStringList{"small|+50 Temp|1", "small|-1 Tint|1", "small|-1 Tint|1", "small|-50 Temp|1"}));
    // The reset reads the camera's values, here the table's, and leaves "whiteauto" as it is.
    press(W::eResetWhiteBalance);
    EXPECT_EQ(stored(plain, balance), QStringLiteral("kelvin=5000 tint=0 whitetype=8 whiteauto=1 hasSettings=1"));
    while (Commander::the()->index() > start)
        Commander::the()->undo();
    m_labels->take();
    EXPECT_EQ(rows(plain), before);

    // The reset on a version whose balance is the camera's; the camera's values when it has them.
    const AssetPtr<VersionAsset> shot = hotVersion(QStringLiteral("s.jpg"));
    press(W::eResetWhiteBalance);
    EXPECT_EQ(stored(shot, balance), QStringLiteral("kelvin=5000 tint=0 whitetype=8 whiteauto=0 hasSettings=1"));
    librarytest::changeMainOptions(shot, [](OptionList &options) {
        options.setInt(QStringLiteral("okelvin"), 0, 6150);
        options.setInt(QStringLiteral("otint"), 0, -7);
        options.setInt(QStringLiteral("kelvin"), 0, 3200);
    });
    press(W::eResetWhiteBalance);
    EXPECT_EQ(stored(shot, balance), QStringLiteral("kelvin=6150 tint=-7 whitetype=8 whiteauto=0 hasSettings=1"));
}

TEST_F(QuickAdjustTest, TheChangeGoesToTheCurrentLayerOrTheMainLayer)
{
    // A second layer (id 3 at position 1) that is current keeps its id and place.
    const AssetPtr<VersionAsset> layered = hotVersion(QStringLiteral("l.jpg"));
    ASSERT_FALSE(layered.isNull());
    {
        Settings change(false);
        SettingsLayer *layer = librarytest::changeLayer(3);
        layer->setLayerPos(1);
        layer->options()->setInt(QStringLiteral("tint"), 0, 4);
        change.addLayer(layer);
        change.setCurrentLayer(3);
        const AssetPtr<SettingsAsset> settings = layered->settingsAsset();
        AutoUser user;
        ASSERT_EQ(settings->waitBlock(user), 0);
        settings->changeSettings(&change);
    }
    const QStringList mainBefore = rows(layered, QStringLiteral("layer = 0"));
    press(W::eTintUp);
    EXPECT_EQ(stored(layered, "tint", 3), QStringLiteral("5"));
    EXPECT_EQ(stored(layered, "-layerPos", 3), QStringLiteral("1"));
    EXPECT_EQ(rows(layered, QStringLiteral("layer = 0")), mainBefore);
    // That layer holds no temperature and no camera values: the table's stand in.
    const QStringList balance = {"kelvin", "tint", "whitetype", "whiteauto"};
    ASSERT_EQ(stored(layered, balance, 3), QStringLiteral("kelvin= tint=5 whitetype=7 whiteauto=1"));
    press(W::eTemperatureUp);
    EXPECT_EQ(stored(layered, balance, 3), QStringLiteral("kelvin=5050 tint=5 whitetype=7 whiteauto=1"));
    press(W::eResetWhiteBalance);
    EXPECT_EQ(stored(layered, balance, 3), QStringLiteral("kelvin=5000 tint=0 whitetype=8 whiteauto=1"));
    EXPECT_EQ(rows(layered, QStringLiteral("layer = 0")), mainBefore);
    {
        const AssetPtr<SettingsAsset> settings = layered->settingsAsset();
        AutoUser user;
        MMutexLocker locker;
        ASSERT_EQ(settings->waitBlock(user, &locker), 0);
        const SettingsLayer *layer = settings->settings()->layerByID(3);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->layerPos(), 1);
        EXPECT_EQ(settings->settings()->currentLayer(), 3);
        EXPECT_EQ(settings->settings()->numLayers(), 2);
    }

    // Without a current layer the change goes into layer 0.
    const AssetPtr<VersionAsset> none = hotVersion(QStringLiteral("n.jpg"));
    {
        const AssetPtr<SettingsAsset> settings = none->settingsAsset();
        AutoUser user;
        MMutexLocker locker;
        ASSERT_EQ(settings->waitBlock(user, &locker), 0);
        settings->settings()->setCurrentLayer(-1);
    }
    press(W::eTintUp);
    EXPECT_EQ(stored(none, "tint", 0), QStringLiteral("1"));
}

TEST_F(QuickAdjustTest, NothingHappensWithoutAHotVersionOrAnAction)
{
    const AssetPtr<VersionAsset> version = hotVersion(QStringLiteral("x.jpg"));
    ASSERT_FALSE(version.isNull());
    versions(2);
    const QStringList before = rows(version);
    MarletMenuBar *bar = m_window->getMenuBar();
    const char *slotNames[] = {"adjustExposure", "adjustTint", "adjustTemperature", "adjustWBAsShot", "adjustRotation"};
    // Called other than from an action: nothing, the hot version and the selection there.
    for (const char *slot : slotNames) {
        SCOPED_TRACE(slot);
        lumoratest::MessageCapture log;
        ASSERT_TRUE(QMetaObject::invokeMethod(bar, slot));
        EXPECT_EQ(Commander::the()->count(), 0);
        EXPECT_FALSE(log.contains(QStringLiteral("Show message:")));
    }
    // No hot version: the hot-version commands do nothing.
    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    for (W::Actions id : {W::eAddHalfStop, W::eResetExposure, W::eTintUp, W::eTemperatureDown, W::eResetWhiteBalance}) {
        SCOPED_TRACE(id);
        m_window->getActionGroup(W::eExposureGroup)->setEnabled(true);
        m_window->getActionGroup(W::eWhiteBalanceGroup)->setEnabled(true);
        press(id);
        EXPECT_EQ(Commander::the()->count(), 0);
    }
    EXPECT_EQ(m_labels->take(), QStringList());
    EXPECT_EQ(rows(version), before);
}

TEST_F(QuickAdjustTest, ARotationIsOneStepOverTheSelectedVersions)
{
    const QList<AssetPtr<VersionAsset>> made = versions(5);
    ASSERT_EQ(made.size(), 5);
    // The bulk command refreshes the hot version, and without one the window greys the rotations
    // again; the file check that enables them for a hot version is not what this test is about.
    const auto press = [this](W::Actions id) {
        m_window->getActionGroup(W::eRotationGroup)->setEnabled(true);
        return QuickAdjustTest::press(id);
    };
    QStringList before;
    for (const AssetPtr<VersionAsset> &version : made) {
        settle(version);
        before << rows(version).join(u' ');
    }

    press(W::eRotate180);
    ASSERT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Rotate 180°"));
    EXPECT_EQ(m_labels->take(), QStringList{QStringLiteral("small|Rotate 180°|1")});
    for (const AssetPtr<VersionAsset> &version : made)
        EXPECT_EQ(stored(version, "autorotate"), QStringLiteral("2"));
    // One undo takes all five back, one redo turns them again.
    Commander::the()->undo();
    QStringList undone;
    for (const AssetPtr<VersionAsset> &version : made)
        undone << rows(version).join(u' ');
    EXPECT_EQ(undone, before);
    Commander::the()->redo();
    for (const AssetPtr<VersionAsset> &version : made)
        EXPECT_EQ(stored(version, "autorotate"), QStringLiteral("2"));
    m_labels->take();
    // The codes are absolute.
    press(W::eRotateLeft);
    press(W::eRotateLeft);
    for (const AssetPtr<VersionAsset> &version : made)
        EXPECT_EQ(stored(version, "autorotate"), QStringLiteral("1"));
    // Writing one version's settings closes its history step, so the next rotation folds into
    // the open steps of the others but not into that one's: it must then fold for none.
    press(W::eRotate0);
    EXPECT_EQ(stored(made[4], "autorotate"), QStringLiteral("0"));
    press(W::eRotateRight);
    EXPECT_EQ(stored(made[0], "autorotate"), QStringLiteral("3"));
    m_labels->take();

    while (Commander::the()->index() > 0)
        Commander::the()->undo();
    m_labels->take();
    QStringList after;
    for (const AssetPtr<VersionAsset> &version : made)
        after << rows(version).join(u' ');
    EXPECT_EQ(after, before);

    // An empty selection does nothing.
    Commander::the()->clear();
    versions(0);
    press(W::eRotate180);
    EXPECT_EQ(Commander::the()->count(), 0);
    EXPECT_EQ(m_labels->take(), QStringList());
}

namespace {

// Hears the settings notice sent while a command's redo applies the change, and has a worker take
// the settings asset's lock meanwhile, as a render of the version would.
class LockingWorker : public AssetRequestor
{
public:
    explicit LockingWorker(AssetPtr<SettingsAsset> settings) : m_settings(std::move(settings))
    {
        addAsset(BaseAssetPtr(m_settings.get()), 0);
    }
    ~LockingWorker() override
    {
        if (m_worker.joinable())
            m_worker.join();
        removeAsset(BaseAssetPtr(m_settings.get()));
    }

    void settingsChanged(const AssetPtr<SettingsAsset> &, const AssetPtr<VersionAsset> &, Settings *, bool before) override
    {
        if (!before || m_worker.joinable())
            return;
        std::promise<void> locked;
        std::future<void> done = locked.get_future();
        m_worker = std::thread([this, locked = std::move(locked)]() mutable {
            std::lock_guard<AssetMutex> lock(*m_settings->assetMutex());
            locked.set_value();
        });
        // Bounded, so that a lock held across the push fails the test rather than hanging it.
        m_lockedInRedo = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    }

    bool heard() const { return m_worker.joinable(); }
    bool lockedInRedo() const { return m_lockedInRedo; }

private:
    AssetPtr<SettingsAsset> m_settings;
    std::thread m_worker;
    bool m_lockedInRedo = false;
};

} // namespace

TEST_F(QuickAdjustTest, ARedoThatWaitsForAWorkerOnTheSettingsLockCompletes)
{
    const AssetPtr<VersionAsset> version = hotVersion(QStringLiteral("w.jpg"));
    ASSERT_FALSE(version.isNull());
    LockingWorker worker(version->settingsAsset());
    press(W::eAddHalfStop);
    EXPECT_TRUE(worker.heard());
    EXPECT_TRUE(worker.lockedInRedo()) << "the settings lock was held across the push";
    EXPECT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(stored(version, "exposureval"), QStringLiteral("0.5"));
}

// The hot-version actions over a temporary catalog of corpus files.

#include "MarletMainWindow.h"

#include "CEHandler.h"
#include "CatalogTables.h"
#include "VersionTable.h"
#include "Commander.h"
#include "CommanderNeighbours.h"
#include "ImageMasterAsset.h"
#include "TestSupport.h"
#include "TopToolBar.h"
#include "VersionTestSupport.h"
#include "HotVersionFixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QTest>

namespace {

struct Enabled
{
    bool file; // 104, 55, 56
    bool master; // the groups of the master, and group 2 but "Remove Version"
    bool raw; // 87 and 89
    bool rendered; // 88
    bool developable; // the exposure and white-balance steps (groups 12 and 13)
};

class SetupActionsTest : public mainwindowtest::HotVersionWindowTest
{
protected:
    QAction *action(int id) const { return m_window->getAction(MarletMainWindow::Actions(id)); }

    void expectEnabled(const Enabled &e)
    {
        for (int id : {104, 55, 56})
            EXPECT_EQ(action(id)->isEnabled(), e.file) << id;
        for (int group : {1, 3, 4, 5, 14, 15})
            EXPECT_EQ(m_window->getActionGroup(MarletMainWindow::Groups(group))->isEnabled(), e.master) << group;
        for (int group : {12, 13})
            EXPECT_EQ(m_window->getActionGroup(MarletMainWindow::Groups(group))->isEnabled(), e.developable) << group;
        for (QAction *member : m_window->getActionGroup(MarletMainWindow::eVersionGroup)->actions())
            EXPECT_EQ(member->isEnabled(), member == action(8) || e.master) << member->text().toStdString();
        EXPECT_EQ(action(87)->isEnabled(), e.raw);
        EXPECT_EQ(action(89)->isEnabled(), e.raw);
        EXPECT_EQ(action(88)->isEnabled(), e.rendered);
    }
};

// The top tool bar, its notices of the hot version's assets sent by hand.
class NoticeBar : public TopToolBar
{
public:
    using TopToolBar::TopToolBar;
    using TopToolBar::assetChanged;
};

} // namespace

TEST_F(SetupActionsTest, FollowTheHotVersionAndItsMaster)
{
    const QString jpeg = QDir(corpus(QStringLiteral("jpeg/camera"))).entryList({"*.jpg", "*.JPG"}, QDir::Files).value(0);
    ASSERT_FALSE(jpeg.isEmpty());
    const AssetPtr<VersionAsset> rendered = versionOf(QStringLiteral("rendered.jpg"), corpus(QStringLiteral("jpeg/camera/") + jpeg));
    const AssetPtr<VersionAsset> raw = versionOf(QStringLiteral("raw.dng"), corpus(QStringLiteral("raw/MagicLantern_Canon550D_colorchart.dng")));
    // Adobe's lossy DNG, which its reader refuses to develop.
    const AssetPtr<VersionAsset> refused = versionOf(QStringLiteral("lossy.dng"), corpus(QStringLiteral("raw/ACR_lossy_Canon_EOS_6D.dng")));
    ASSERT_FALSE(rendered.isNull());
    ASSERT_FALSE(raw.isNull());
    ASSERT_FALSE(refused.isNull());

    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    m_window->setupActions();
    expectEnabled({false, false, false, false, false}); // the settings group is off

    Commander::the()->setHotness(raw);
    m_window->setupActions();
    expectEnabled({true, true, true, false, true});

    // Its steps of exposure and white balance would change settings nothing renders.
    Commander::the()->setHotness(refused);
    m_window->setupActions();
    expectEnabled({true, true, true, false, false});
    // A notice of its master, which the top tool bar answers, leaves them off.
    NoticeBar bar(m_window);
    bar.hotnessChanged(refused);
    bar.assetChanged(BaseAssetPtr(refused->imageMaster().get()));
    expectEnabled({true, true, true, false, false});

    Commander::the()->setHotness(rendered);
    m_window->setupActions();
    expectEnabled({true, true, false, true, true});
    // Qt's group rule: the rendered-only action stays off in its enabled group.
    EXPECT_TRUE(m_window->getActionGroup(MarletMainWindow::eSettingsGroup)->isEnabled());

    // A hot version that is not valid changes nothing: the raw master's states stay.
    Commander::the()->setHotness(raw);
    m_window->setupActions();
    // (its record is gone, so it cannot load again).
    const AssetPtr<VersionAsset> gone = versionOf(QStringLiteral("gone.jpg"), corpus(QStringLiteral("jpeg/camera/") + jpeg));
    ASSERT_FALSE(gone.isNull());
    ASSERT_TRUE(CatalogTables::instance().versionTable()->removeID(gone->getID()));
    gone->setValid(false);
    Commander::the()->setHotness(gone);
    m_window->setupActions();
    ASSERT_FALSE(gone->valid());
    expectEnabled({true, true, true, false, true});

    // A master whose file is gone leaves only the file commands and "Remove Version".
    ASSERT_TRUE(QFile::remove(pathOf(QStringLiteral("raw.dng"))));
    raw->imageMaster()->fileExistsHint(false);
    // The hint has the master look at its file again, on a worker.
    for (int wait = 0; wait < 500 && raw->imageMaster()->fileExists(); ++wait)
        QTest::qWait(10);
    ASSERT_FALSE(raw->imageMaster()->fileExists());
    Commander::the()->setHotness(raw);
    m_window->setupActions();
    EXPECT_TRUE(action(104)->isEnabled());
    EXPECT_FALSE(m_window->getActionGroup(MarletMainWindow::eExposureGroup)->isEnabled());
    EXPECT_TRUE(action(8)->isEnabled());
    EXPECT_FALSE(action(9)->isEnabled());
}

// The file status panel following the hot version of a test catalog: its name, its folder with
// the canonical paths as tooltips, a rename, and the empty state.

#include "FileStatusWidget.h"

#include "AssetHub.h"
#include "CImageCountWidget.h"
#include "Commander.h"
#include "HudTestSupport.h"
#include "Screenshot.h"
#include "VersionTestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QTest>

namespace {

class FileStatusTest : public librarytest::VersionTest
{
protected:
    void SetUp() override
    {
        VersionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        AssetHub::instance();
    }
    static bool waitFor(const std::function<bool()> &done)
    {
        for (int i = 0; i < 1000 && !done(); ++i)
            QTest::qWait(5);
        return done();
    }
};

TEST_F(FileStatusTest, FollowsTheHotVersionItsFolderAndItsRename)
{
    FileStatusWidget status;
    EXPECT_TRUE(status.name()->text().isEmpty()) << "no hot version";
    EXPECT_TRUE(status.folder()->text().isEmpty());
    EXPECT_TRUE(status.folderIcon()->isHidden());

    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("Harbour.jpg"));
    ASSERT_FALSE(version.isNull());
    status.hotnessChanged(version);
    ASSERT_TRUE(waitFor([&] { return !status.name()->text().isEmpty() && !status.folder()->text().isEmpty(); }))
            << status.name()->text().toStdString() << " in " << status.folder()->text().toStdString();
    EXPECT_EQ(status.name()->text(), version->getName().qstring());
    const QFileInfo file(pathOf(QStringLiteral("Harbour.jpg")));
    EXPECT_EQ(status.folder()->text(), QFileInfo(file.absolutePath()).fileName());
    EXPECT_EQ(status.folder()->toolTip(), QFileInfo(file.absolutePath()).canonicalFilePath());
    EXPECT_EQ(status.folderIcon()->toolTip(), status.folder()->toolTip());
    EXPECT_EQ(status.name()->toolTip(), file.canonicalFilePath());
    EXPECT_FALSE(status.folderIcon()->isHidden());

    // A rename stores the name, and the catalogue's change notice tells the version's requestors.
    ASSERT_EQ(version->rename(MString(QStringLiteral("Harbour at dusk")), true), 0);
    version->sendAssetChanged();
    EXPECT_TRUE(waitFor([&] { return status.name()->text() == QStringLiteral("Harbour at dusk"); }))
            << status.name()->text().toStdString();

    status.hotnessChanged(AssetPtr<VersionAsset>());
    EXPECT_TRUE(status.name()->text().isEmpty());
    EXPECT_TRUE(status.folder()->text().isEmpty());
    EXPECT_TRUE(status.folderIcon()->isHidden());
}

TEST_F(FileStatusTest, TheCommandStacksHotVersionReachesItAndScreenshot)
{
    QStatusBar bar;
    bar.setFixedHeight(23);
    bar.resize(520, 23);
    CImageCountWidget::setCountSource([] { return CImageCountWidget::Counts{12, 9, 2}; });
    auto *status = new FileStatusWidget(&bar);
    bar.addWidget(status);
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("Lighthouse.jpg"));
    ASSERT_FALSE(version.isNull());
    Commander::the()->setHotness(version);
    EXPECT_TRUE(waitFor([&] { return !status->name()->text().isEmpty(); }));
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    const QString name = bar.devicePixelRatioF() > 1.0 ? QStringLiteral("StatusBar@2x") : QStringLiteral("StatusBar");
    EXPECT_FALSE(lumoratest::saveScreenshot(&bar, name).isEmpty());
    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    CImageCountWidget::setCountSource({});
}

} // namespace

#pragma once

// Helpers of the slideshow tests: versions of plain JPEGs in a test catalog with workers to
// develop them, the user home in a temporary folder (where "slideshow.xmp" goes), a controller
// whose slide timer records what it is told, and its embedded view at a size.

#include "CBasicImageView.h"
#include "CSlideshowController.h"
#include "SlideshowTimer.h"
#include "VersionTestSupport.h"
#include "XmpTestSupport.h"

#include "AssetHub.h"
#include "Globals.h"
#include "PipelineTestSupport.h"
#include "TileRunTestSupport.h"
#include "VersionAllocator.h"
#include "ViewImage.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace slideshowtest {

// A timer that records its starts ("start 2500") and stops and fires only when told.
class RecordingTimer : public SlideshowTimer
{
public:
    void start(int milliseconds) override
    {
        calls << QStringLiteral("start %1").arg(milliseconds);
        m_active = true;
        m_interval = milliseconds;
    }
    void stop() override
    {
        calls << QStringLiteral("stop");
        m_active = false;
    }
    bool isActive() const override { return m_active; }
    int interval() const override { return m_interval; }
    void fire() { emit timeout(); }

    QStringList calls;

private:
    bool m_active = false;
    int m_interval = 0;
};

class SlideshowTest : public librarytest::VersionMakingTest
{
protected:
    void SetUp() override
    {
        VersionMakingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        xmptest::ensureToolkit();
        // Writers would store the versions' settings after the catalog has gone.
        m_savedMakers = librarytest::installStandInWriters();
        pipetest::fillStackCache();
        pipetest::ensureWorkers();
        AssetHub::instance();
        ASSERT_TRUE(m_home.isValid());
        m_savedHome = globals->getUserHome();
        globals->setFolders(MString(m_home.path()), globals->getSystemHome());
    }
    void TearDown() override
    {
        m_view.reset();
        m_controller.reset();
        // The view images go on the event loop.
        QTest::qWait(20);
        if (globals)
            globals->setFolders(m_savedHome, globals->getSystemHome());
        VersionChildMakers::installed() = m_savedMakers;
        VersionMakingTest::TearDown();
    }

    // Versions of plain JPEGs of the size, each of its own colour.
    void makeVersions(int count, QSize size = QSize(60, 40))
    {
        for (int i = 0; i < count; ++i) {
            const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("s%1.jpg").arg(m_versions.size()), size,
                                                               colourOf(int(m_versions.size())));
            ASSERT_FALSE(version.isNull());
            m_versions << version;
        }
    }
    static QColor colourOf(int i) { return QColor::fromHsv(i * 97 % 360, 200, 220); }

    // The controller with a recording timer and its embedded view of the size (not shown).
    CSlideshowController &controller(QSize viewSize = QSize(800, 600))
    {
        if (!m_controller) {
            auto timer = std::make_unique<RecordingTimer>();
            m_timer = timer.get();
            m_controller = std::make_unique<CSlideshowController>(std::move(timer));
            m_view.reset(m_controller->createImageView(nullptr));
            m_view->resize(viewSize);
        }
        return *m_controller;
    }
    QString settingsFile() const { return m_home.filePath(QStringLiteral("slideshow.xmp")); }
    int indexOf(const AssetPtr<VersionAsset> &version) const { return int(m_versions.indexOf(version)); }

    VersionChildMakers m_savedMakers;
    QTemporaryDir m_home;
    MString m_savedHome;
    QList<AssetPtr<VersionAsset>> m_versions;
    // The view paints through the controller, so it goes first.
    std::unique_ptr<CSlideshowController> m_controller;
    std::unique_ptr<CBasicImageView> m_view;
    RecordingTimer *m_timer = nullptr;
};

} // namespace slideshowtest

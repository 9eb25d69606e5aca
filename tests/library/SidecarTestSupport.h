#pragma once

// Test helpers of the own sidecar: masters of stand-in image files with versions whose settings
// carry a rating, and what the outside tools read of a sidecar.

#include "VersionTestSupport.h"

#include "CatalogTables.h"
#include "FileWatcher.h"
#include "OptionList.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsTable.h"
#include "SettingsTableItem.h"

#include <QFile>
#include <QMutexLocker>

namespace librarytest {

class SidecarTest : public VersionTest
{
protected:
    void SetUp() override
    {
        VersionTest::SetUp();
        // Made on the GUI thread, as start-up makes it; the writers tell it from workers.
        FileWatcher::instance();
    }

    // The master of a file in the folder with that many versions named by createVersion, in its
    // list; empty (with a failure) when something did not work.
    AssetPtr<ImageMasterAsset> masterOfFile(const QString &name, int count)
    {
        const AssetPtr<VersionAsset> first = versionOf(name);
        if (first.isNull())
            return AssetPtr<ImageMasterAsset>();
        const AssetPtr<ImageMasterAsset> master = first->imageMaster();
        master->appendVersion(first->getID());
        for (int k = 2; k <= count; ++k) {
            const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db());
            master->appendVersion(master->createVersion(settings, DbID()));
        }
        return master;
    }

    // A master of a stand-in file (no image: its camera reader fails, which the sidecar does not
    // need) with versions rated 1, 2, ...
    AssetPtr<ImageMasterAsset> masterWithVersions(const QString &name, int count)
    {
        QFile file(pathOf(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image");
        file.close();
        const AssetPtr<ImageMasterAsset> master = masterOfFile(name, count);
        if (master.isNull())
            return master;
        int rating = 0;
        for (const DbID &id : master->versions())
            setRating(id, ++rating);
        return master;
    }

    // Sets the rating of the version's live settings.
    void setRating(const DbID &id, int rating)
    {
        const AssetPtr<VersionAsset> version(dynamic_cast<VersionAsset *>(VersionAllocator::instance()->findAsset(id).asset()));
        ASSERT_FALSE(version.isNull());
        const AssetPtr<SettingsAsset> settings = version->settingsAsset();
        ASSERT_EQ(waitFor(BaseAssetPtr(settings.get())), 0);
        QMutexLocker<AssetMutex> lock(settings->assetMutex());
        ASSERT_NE(settings->settings()->mainLayer(), nullptr);
        settings->settings()->mainLayer()->options()->setInt(QStringLiteral("rating"), 0, rating);
    }

    // justWrite on a worker, as the writers run it.
    static bool writeOnWorker(const AssetPtr<ImageMasterAsset> &master)
    {
        bool written = false;
        onWorker([&] { written = master->justWrite(); });
        return written;
    }

    // exiftool's listing of a file: one line per tag, without the file system's and exiftool's
    // own.
    static QStringList exiftoolTags(const QString &path)
    {
        const QByteArray out = lumoratest::runTool(QStringLiteral("exiftool"),
                                                   {"-a", "-G1", "-s", "-struct", "-x", "System:all", "-x",
                                                    "ExifTool:all", path});
        return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    }

    static QByteArray contentOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    lumoratest::ScriptedPrompter m_prompter;
};

} // namespace librarytest

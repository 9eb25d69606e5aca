#pragma once

// Folders of small JPEGs for the browser window's tests, and showing one through the window's
// browse import until its thumbnails are in.

#include "FolderImportAsset.h"
#include "ThumbView.h"
#include "UberWindow.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace layouttest {

// Writes IMG_0.JPG to IMG_<count - 1>.JPG into the folder, each of another colour.
inline bool writePictures(const QString &folder, int count)
{
    for (int i = 0; i < count; ++i) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(40 * i % 256, 120, std::max(0, 200 - 30 * i)));
        if (!picture.save(QDir(folder).filePath(QStringLiteral("IMG_%1.JPG").arg(i)), "JPG"))
            return false;
    }
    return true;
}

// Shows the folder (unless alreadyShown: a pick in the folder tree showed it) and runs its browse
// import on a worker while the window takes the thumbnails in, until both are done or a minute
// passed; true when the import ended well and the view holds count thumbnails. Without a
// pending import only the thumbnails are waited for.
inline bool browseAndWait(UberWindow &window, const QString &folder, int count, bool alreadyShown = false)
{
    if (!alreadyShown)
        window.setBrowseDir(folder, true);
    ThumbView *view = window.thumbView();
    const QUuid uid = window.pendingImportJob().uid();
    const AssetPtr<FolderImportAsset> job(uid.isNull() ? nullptr : new FolderImportAsset(uid));
    std::atomic<bool> imported{job.isNull()};
    std::thread import([&job, &imported] {
        AutoUser user;
        for (int waits = 0; waits < 100000 && !job.isNull() && !job->valid(); ++waits)
            job->waitBlock(user);
        imported = true;
    });
    QElapsedTimer clock;
    clock.start();
    while ((!imported || view->items().size() != count) && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    import.join();
    const bool importedWell = job.isNull() || job->result() == 0;
    EXPECT_TRUE(importedWell) << folder.toStdString();
    EXPECT_EQ(view->items().size(), count) << folder.toStdString();
    return importedWell && view->items().size() == count;
}

} // namespace layouttest

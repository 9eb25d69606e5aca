/*
 * Moves the import and cache settings between the controls and the globals, and measures the cache
 * folder away from the GUI thread. loadSettings fills the controls, then starts cacheBytes on the
 * global thread pool; the result comes back as a queued call on the application's thread, which
 * reaches showMeasure only if the page still exists. Worker and page share one atomic flag, which
 * the destructor sets to end the walk early.
 */
#include "CachePreferencesWidget.h"

#include "Globals.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QStorageInfo>
#include <QThreadPool>

#include <algorithm>
#include <filesystem>

namespace {

const QString kCacheSessionsKey = QStringLiteral("/Preferences/Cache/sessions");
const QString kCacheTimeKey = QStringLiteral("/Preferences/Cache/time");
const QString kCacheUnitsKey = QStringLiteral("/Preferences/Cache/timeUnits");
const QString kCacheSizeKey = QStringLiteral("/Preferences/Cache/sizeLimit");

// The bytes below the folder as the cache cleaning counts them: every file's size and 4096 for
// each sub-folder, links not followed. Stops early, answering what it has, once cancelled.
quint64 cacheBytes(const QString &folder, const std::atomic<bool> &cancelled)
{
    namespace fs = std::filesystem;
    // The error_code forms of the filesystem calls report failures here instead of throwing, and
    // an exception must not leave a pool thread.
    std::error_code error;
    quint64 total = 0;
    fs::recursive_directory_iterator entry(QFile::encodeName(folder).toStdString(),
                                           fs::directory_options::skip_permission_denied, error);
    for (; !error && entry != fs::recursive_directory_iterator() && !cancelled; entry.increment(error)) {
        // symlink_status describes the link itself, where status would describe its target. Files
        // of 1000 and 500 bytes with one sub-folder come to 1000 + 500 + 4096 = 5596; the top
        // folder is not counted.
        const fs::file_status status = entry->symlink_status(error);
        if (error)
            break;
        if (fs::is_directory(status))
            total += 4096;
        else if (!fs::is_symlink(status))
            total += entry->file_size(error);
        error.clear();
    }
    return total;
}

} // namespace

// The worker holds its own share of the flag, so the flag stays valid when the page goes first.
CachePreferencesWidget::~CachePreferencesWidget()
{
    *m_cancelled = true;
}

CachePreferencesWidget::CachePreferencesWidget(QWidget *parent, const char *name, Qt::WindowFlags flags)
    : PreferencesPage(parent)
{
    setUpPage(name, flags, [this] { setupUi(this); });
}

void CachePreferencesWidget::loadSettings()
{
    if (!globals)
        return;
    QSettings *settings = globals->appSettings();
    m_makeImportPreviews->setChecked(globals->makeImportPreviews());
    sessionsSpin->setValue(settings->value(kCacheSessionsKey, 1).toInt());
    timeSpin->setValue(settings->value(kCacheTimeKey, 2).toInt());
    // A stored index outside 0 to 2 is pulled into the range: 7 becomes 2 and -1 becomes 0.
    timeCombo->setCurrentIndex(std::clamp(settings->value(kCacheUnitsKey, 1).toInt(), 0, 2));
    sizeSpin->setValue(settings->value(kCacheSizeKey, 1024).toInt());

    // A large cache takes seconds to walk: the dialog does not wait for it.
    currentSizeLabel->setText(tr("Current cache size: measuring..."));
    // The worker reads nothing of the globals, which may be gone before it ends.
    QPointer<CachePreferencesWidget> page(this);
    const QString folder = globals->getCacheHome().qstring();
    QThreadPool::globalInstance()->start([page, folder, cancelled = m_cancelled] {
        const quint64 bytes = cacheBytes(folder, *cancelled);
        // A cache not made yet lies on its parent's volume.
        QString existing = folder;
        // Climbs to the nearest folder that exists, and stops at the root, whose path is its own
        // parent.
        while (!existing.isEmpty() && !QFileInfo::exists(existing) && existing != QFileInfo(existing).path())
            existing = QFileInfo(existing).path();
        const QStorageInfo volume(existing);
        // -1 stands for a volume that could not be queried; showMeasure turns it into "unknown".
        const qint64 available = volume.isValid() ? volume.bytesAvailable() / 1048576 : -1;
        if (*cancelled)
            return;
        // The page is tested on the GUI thread, where it also is destroyed, so it cannot vanish
        // between the test and the call.
        QMetaObject::invokeMethod(qApp, [page, bytes, available] {
            if (page)
                page->showMeasure(bytes, available);
        }, Qt::QueuedConnection);
    });
}

void CachePreferencesWidget::showMeasure(quint64 bytes, qint64 availableMB)
{
    const QString available = availableMB < 0 ? tr("unknown") : QString::number(availableMB);
    currentSizeLabel->setText(tr("Current cache size: %1 MB with %2 MB available").arg(bytes / 1048576u).arg(available));
    emit cacheMeasured();
}

void CachePreferencesWidget::saveSettings()
{
    if (!globals)
        return;
    globals->storeMakeImportPreviews(m_makeImportPreviews->isChecked());
    QSettings *settings = globals->appSettings();
    settings->setValue(kCacheSessionsKey, sessionsSpin->value());
    settings->setValue(kCacheTimeKey, timeSpin->value());
    settings->setValue(kCacheUnitsKey, timeCombo->currentIndex());
    settings->setValue(kCacheSizeKey, sizeSpin->value());
}

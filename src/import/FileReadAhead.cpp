#include "FileReadAhead.h"

#include "CameraReader.h"
#include "CameraReaderFactory.h"
#include "ExifList.h"
#include "HandOver.h"
#include "MError.h"
#include "OriginalThumbAsset.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>
#include <qplatformdefs.h>

#include <algorithm>
#include <memory>

namespace {

// The readers' own pool: a pass hands out ten files, and the one writer consumes them far more
// slowly than three readers make them, so more threads would only take cores from the program.
QThreadPool &readers()
{
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 3));
        pool.setExpiryTimeout(5000);
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}

} // namespace

FileReadAhead::FileReadAhead(const QStringList &paths)
{
    add(paths);
}

FileReadAhead::Stamp FileReadAhead::Stamp::ofImage(const QString &path)
{
    Stamp stamp;
    stamp.add(path);
    return stamp;
}

void FileReadAhead::Stamp::addSidecars(const QString &path)
{
    for (const QString &name : MasterFileTable::sidecarNames(path))
        add(name);
    add(path + QLatin1String(".mib"));
}

void FileReadAhead::Stamp::add(const QString &name)
{
    Entry entry;
    QT_STATBUF status;
    if (QT_STAT(QFile::encodeName(name).constData(), &status) == 0) {
        entry.exists = true;
        entry.size = qint64(status.st_size);
        entry.seconds = qint64(status.st_mtim.tv_sec);
        entry.nanoseconds = qint64(status.st_mtim.tv_nsec);
    }
    m_entries.push_back(entry);
}

void FileReadAhead::add(const QStringList &paths, std::shared_ptr<const FirstSettingsBasis> basis)
{
    for (const QString &path : paths) {
        if (m_pending.count(path) != 0)
            continue;
        auto promise = std::make_shared<std::promise<Done>>();
        m_pending.emplace(path, promise->get_future());
        // The image stamped before its read is queued: a change from now on shows at the take.
        handover::startHandedOver(readers(), [promise, path, basis, stamp = Stamp::ofImage(path)] {
            Done done;
            done.stamp = stamp;
            done.stamp.addSidecars(path);
            try {
                done.read = readFile(path, basis.get());
            } catch (...) {
                done.read.reset();
            }
            promise->set_value(std::move(done));
        });
    }
}

FileReadAhead::~FileReadAhead()
{
    for (auto &[path, pending] : m_pending) {
        if (pending.valid())
            pending.wait();
    }
}

std::optional<FileReadAhead::Read> FileReadAhead::take(const QString &path)
{
    const auto found = m_pending.find(path);
    if (found == m_pending.end())
        return std::nullopt;
    std::future<Done> pending = std::move(found->second);
    m_pending.erase(found);
    if (!pending.valid())
        return std::nullopt;
    Done done = pending.get();
    if (!done.read || !(Stamp::of(path) == done.stamp))
        return std::nullopt;
    return std::move(done.read);
}

void FileReadAhead::keepOnly(const QStringList &paths)
{
    const QSet<QString> kept(paths.cbegin(), paths.cend());
    for (auto at = m_pending.begin(); at != m_pending.end();) {
        if (kept.contains(at->first)) {
            ++at;
            continue;
        }
        if (at->second.valid())
            at->second.wait();
        at = m_pending.erase(at);
    }
}

std::optional<FileReadAhead::Read> FileReadAhead::readFile(const QString &path, const FirstSettingsBasis *basis)
{
    const MString name(path);
    CameraReaderFactoryInstance *factory = CameraReaderFactory::factoryForFile(name);
    if (!factory)
        return std::nullopt;
    std::unique_ptr<CameraReader> reader;
    try {
        reader.reset(factory->factory(name));
    } catch (const MError &error) {
        qDebug() << "FileReadAhead: the reader could not open" << path << error.message();
        return std::nullopt;
    }
    if (!reader)
        return std::nullopt;
    Read read;
    read.facts = MasterFileTable::readFileFacts(name);
    read.exif = ExifAsset::readFile(*reader);
    if (!read.exif.exif)
        return std::nullopt;
    // Deflated here rather than by the catalog's writer that stores it.
    read.exif.pack();
    // The reader as the master's is when its settings are made and its thumbnail is taken: set up
    // from the list, turned as the list says.
    reader->setupFromExif(read.exif.exif.get());
    reader->setOrientation(read.exif.exif->getInt(QStringLiteral("TIFFTAG_ORIENTATION")));
    if (basis)
        read.first = makeFirstSettings(*basis, *reader, *read.exif.exif, path);
    read.thumbnail = OriginalThumbAsset::readFile(*reader);
    read.reader = std::move(reader);
    return read;
}

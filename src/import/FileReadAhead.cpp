#include "FileReadAhead.h"

#include "CameraReader.h"
#include "CameraReaderFactory.h"
#include "ExifList.h"
#include "MError.h"
#include "OriginalThumbAsset.h"

#include <QDebug>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>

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

void FileReadAhead::add(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (m_pending.count(path) != 0)
            continue;
        const QFileInfo file(path);
        Pending pending;
        pending.size = file.size();
        pending.modified = file.lastModified();
        auto promise = std::make_shared<std::promise<std::optional<Read>>>();
        pending.read = promise->get_future();
        readers().start([promise, path] {
            try {
                promise->set_value(readFile(path));
            } catch (...) {
                promise->set_value(std::nullopt);
            }
        });
        m_pending.emplace(path, std::move(pending));
    }
}

FileReadAhead::~FileReadAhead()
{
    for (auto &[path, pending] : m_pending) {
        if (pending.read.valid())
            pending.read.wait();
    }
}

std::optional<FileReadAhead::Read> FileReadAhead::take(const QString &path)
{
    const auto found = m_pending.find(path);
    if (found == m_pending.end())
        return std::nullopt;
    Pending pending = std::move(found->second);
    m_pending.erase(found);
    if (!pending.read.valid())
        return std::nullopt;
    std::optional<Read> read = pending.read.get();
    const QFileInfo file(path);
    if (!read || file.size() != pending.size || file.lastModified() != pending.modified)
        return std::nullopt;
    return read;
}

void FileReadAhead::keepOnly(const QStringList &paths)
{
    const QSet<QString> kept(paths.cbegin(), paths.cend());
    for (auto at = m_pending.begin(); at != m_pending.end();) {
        if (kept.contains(at->first)) {
            ++at;
            continue;
        }
        if (at->second.read.valid())
            at->second.read.wait();
        at = m_pending.erase(at);
    }
}

std::optional<FileReadAhead::Read> FileReadAhead::readFile(const QString &path)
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
    read.exif = ExifAsset::readFile(*reader);
    if (!read.exif.exif)
        return std::nullopt;
    // The reader as the master's is when its thumbnail is taken: set up from the list, turned as
    // the list says.
    reader->setupFromExif(read.exif.exif.get());
    reader->setOrientation(read.exif.exif->getInt(QStringLiteral("TIFFTAG_ORIENTATION")));
    read.thumbnail = OriginalThumbAsset::readFile(*reader);
    return read;
}

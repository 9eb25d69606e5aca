/*
 * Turns text keys into shared noise engines. A look-up goes through findAsset(), which searches
 * the key index and calls create() on a miss; create() takes apart the strings that automaticKey()
 * and profileKey() put together, so those three must change as one. preDelete() takes an entry out
 * again under the same mutex. Making an engine here only stores its profile source and mip level;
 * the profile is read later, in the engine's run.
 */
#include "NoiseEngineAllocator.h"

#include "ImageMasterAsset.h"
#include "MemoryManager.h"
#include "NoiseEngineAsset.h"

#include <QDebug>
#include <QStringList>

NoiseEngineAllocator *NoiseEngineAllocator::instance()
{
    // The cast gives null both when no allocator of that name is registered and when the
    // registered one is of another type.
    return dynamic_cast<NoiseEngineAllocator *>(
        MemoryManager::instance()->getAllocatorByName(QStringLiteral("NoiseEngine")));
}

NoiseEngineAllocator::NoiseEngineAllocator(Allocator **slot, unsigned int purgeCount, unsigned int cacheCount,
                                           unsigned int cacheMinimum, QString name)
    : CachingAllocator(slot, purgeCount, cacheCount, cacheMinimum, false, std::move(name))
{
}

QString NoiseEngineAllocator::automaticKey(const DbID &masterID, int mip)
{
    // Database 3, row 17 and mip 2 give "auto:3:17:2", which create() splits into exactly four
    // parts.
    return QStringLiteral("auto:%1:%2:%3").arg(masterID.database()).arg(masterID.id()).arg(mip);
}

QString NoiseEngineAllocator::profileKey(const QString &profile, int mip)
{
    return profile + QLatin1Char(':') + QString::number(mip);
}

bool NoiseEngineAllocator::preDelete(Asset *asset)
{
    // Taken before the base class decides, so no look-up can pick up the engine between that
    // decision and the erase below. If the base class refuses, the entry stays and the engine can
    // still be found.
    std::lock_guard<std::mutex> lock(m_keyMutex);
    if (!CachingAllocator::preDelete(asset))
        return false;
    // The index is searched by pointer, since the asset is not asked for its key; an engine is
    // entered once, so the first match ends the search.
    for (auto at = m_engines.begin(); at != m_engines.end(); ++at) {
        if (at->second == asset) {
            m_engines.erase(at);
            break;
        }
    }
    return true;
}

Asset *NoiseEngineAllocator::create(const QString &key)
{
    // The mip level follows the last ':', so a profile path may hold colons of its own.
    const qsizetype colon = key.lastIndexOf(QLatin1Char(':'));
    bool mipOk = false;
    // A key without a colon, or with nothing before it, such as ":2", gets mip -1 and is refused
    // below. "/a:b/p.mzp:1" splits at the second colon into the path "/a:b/p.mzp" and mip 1.
    const int mip = colon > 0 ? key.mid(colon + 1).toInt(&mipOk) : -1;
    if (!mipOk || mip < 0 || mip >= ImageMasterAsset::kNoiseProfileLevels) {
        qDebug() << "NoiseEngineAllocator: no mip level in the key" << key;
        return nullptr;
    }
    if (key.startsWith(QLatin1String("auto:"))) {
        const QStringList parts = key.split(QLatin1Char(':'));
        bool databaseOk = false;
        bool rowOk = false;
        // With other than four parts both flags stay false, so the test below refuses the key
        // without reading a part that may not exist.
        const quint64 database = parts.size() == 4 ? parts[1].toULongLong(&databaseOk) : 0;
        const quint64 row = parts.size() == 4 ? parts[2].toULongLong(&rowOk) : 0;
        if (!databaseOk || !rowOk || database == 0) {
            qDebug() << "NoiseEngineAllocator: no image master in the key" << key;
            return nullptr;
        }
        return new NoiseEngineAsset(DbID(database, row), mip, this);
    }
    return new NoiseEngineAsset(key.left(colon), mip, this);
}

BaseAssetPtr NoiseEngineAllocator::findAsset(const QString &key)
{
    BaseAssetPtr found;
    {
        // Held over both search and creation, so two threads asking for a new key at once get one
        // engine. A refused key leaves no entry and is parsed and logged again on the next
        // request.
        std::lock_guard<std::mutex> lock(m_keyMutex);
        const auto held = m_engines.find(key);
        if (held != m_engines.end()) {
            found = BaseAssetPtr(held->second);
        } else if (Asset *made = create(key)) {
            // Registered with the list in its constructor; the pointer takes its first reference.
            m_engines.emplace(key, made);
            found = BaseAssetPtr(made);
        }
    }
    doDelayedPurge();
    doDelayedDeref();
    return found;
}

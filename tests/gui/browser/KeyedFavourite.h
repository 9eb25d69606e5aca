#pragma once

#include "BatchQueue.h"
#include "FavouriteFolder.h"

namespace lumoratest {

// A favourite folder that is also a queue, so that it can carry a hot key; not on the heap.
class KeyedFavourite : public Queue, public FavouriteFolder
{
public:
    explicit KeyedFavourite(const QString &path) : m_path(path) {}
    QString name() const override { return m_path; }
    QString path() const override { return m_path; }
    QKeySequence hotkey() const override { return m_hotkey; }
    bool saveQueue() override { return true; }
    int totalCount() const override { return 0; }
    int activeCount() const override { return 0; }
    int completedCount() const override { return 0; }
    bool isOnHeap() const override { return false; }

private:
    QString m_path;
};

} // namespace lumoratest

#pragma once

#include <QKeySequence>
#include <QString>

// What the folder tree reads of a favourite folder. The favourites live in the globals object's
// folder list as registered queues; the tree takes those that implement this.
class FavouriteFolder
{
public:
    virtual ~FavouriteFolder() = default;
    // The favourite's folder path as stored (the tree shows it and treats it as the item's path).
    virtual QString name() const = 0;
    // The folder that choosing the favourite shows.
    virtual QString path() const = 0;
    // The favourite's hot key; empty for none.
    virtual QKeySequence hotkey() const = 0;
};

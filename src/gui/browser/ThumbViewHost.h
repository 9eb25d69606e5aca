#pragma once

class QMutex;

// What the thumbnail layout and its items need of the view that shows them. The thumbnail view
// implements it; tests use a recording double. Further calls join as the items' mouse handling
// arrives.
//
// The view's background loader calls ThumbItem::startImage on worker threads while holding the
// loader lock. Before it deletes an item the view takes the item off the loader's list under that
// lock, so no worker can reach an item that is going.
class ThumbViewHost
{
public:
    virtual ~ThumbViewHost() = default;
    // The lock of the view's background loader (its item list).
    virtual QMutex &loaderLock() = 0;
};

// A thumbnail item as its layout sees it: told when the layout's size changed.
class ThumbLayoutClient
{
public:
    virtual ~ThumbLayoutClient() = default;
    virtual void sizeChanged() = 0;
};

#pragma once

// What the thumbnail layout and its items need of the view that shows them. The thumbnail view
// implements it; tests use a recording double. Further calls join as the items arrive.
class ThumbViewHost
{
public:
    virtual ~ThumbViewHost() = default;
};

// A thumbnail item as its layout sees it: told when the layout's size changed.
class ThumbLayoutClient
{
public:
    virtual ~ThumbLayoutClient() = default;
    virtual void sizeChanged() = 0;
};

#pragma once

#include <QObject>

// A node of a tree of Qt objects (keywords, metadata field nodes). The XML property scribe
// writes a node's children with childCount() and child(), and attaches the children it reads
// with addChild(child, -1).
class ITreeObject : public QObject
{
    Q_OBJECT

public:
    ITreeObject();
    ~ITreeObject() override;

    // Number of children.
    virtual int childCount() const = 0;
    // Child at a row, or null when the row is out of range.
    virtual ITreeObject *child(int row) const = 0;
    // Adopts a child at a row; a row below 0 or past the end appends.
    virtual void addChild(ITreeObject *child, int row) = 0;
    // Own position among the parent's children.
    virtual int row() const = 0;
    // Parent node, null for a tree's root (the tree link, not the Qt object parent).
    virtual ITreeObject *parent() const = 0;
};

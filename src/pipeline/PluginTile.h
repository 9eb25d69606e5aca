#pragma once

#include "PluginDependency.h"

#include <QSize>

class PluginImage_0;

// A stack tile as plug-in filters see it. Plug-ins call it through its virtual table, so the order
// of the operations is part of the plug-in interface and must not change. The images are null when
// the tile has none of that kind.
class PluginTile_0 : public PluginDependency
{
public:
    ~PluginTile_0() override = default;
    virtual int col() const = 0;
    virtual int row() const = 0;
    virtual int x() const = 0;
    virtual int y() const = 0;
    virtual int step() const = 0;
    virtual QSize activeSize() const = 0;
    virtual PluginImage_0 *image() const = 0;
    virtual PluginImage_0 *tmpImage() const = 0;
    virtual PluginImage_0 *originalImage() const = 0;
    virtual PluginImage_0 *alphaImage(int layerPosition) const = 0;
    virtual bool needsBlending() const = 0;
    virtual void setNeedsBlending(bool blend) = 0;
};

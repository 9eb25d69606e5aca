#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>

class PluginData_0;
class PluginDependency;
class PluginTile_0;

// The pipe settings of a tile stack as plug-in filters see them. Plug-ins call it through its
// virtual table, so the order of the operations is part of the plug-in interface and must not
// change. Every step, mip, column, row and coordinate is an int; a mip of -1 stands for the mip
// level of the settings themselves.
class PluginPipeSettings_0
{
public:
    virtual ~PluginPipeSettings_0() = default;
    // 0 a rendered JPEG file, 1 a rendered TIFF file, 2 a camera raw file, 3 other input.
    virtual int fileType() const = 0;
    virtual int mip() const = 0;
    // The image size and the accumulated transform at a step of the version's stack for the mip.
    virtual QSize size(int step, int mip) const = 0;
    virtual QTransform transform(int step, int mip) const = 0;
    virtual QSize tileSize() const = 0;
    virtual int tilePad() const = 0;
    virtual int paddedWidth() const = 0;
    virtual int paddedHeight() const = 0;
    // The data a plug-in keeps with the version under that key; null when there is none.
    virtual PluginData_0 *dependency(const QString &key) const = 0;
    virtual PluginTile_0 *tileAt(int column, int row, int step, int mip) const = 0;
    virtual PluginTile_0 *tileAtXY(int x, int y, int step, int mip) const = 0;
    virtual QList<PluginDependency *> tilesIn(const QRect &rect, int step, int mip) const = 0;
    virtual bool crop() const = 0;
    virtual QString versionName() const = 0;
};

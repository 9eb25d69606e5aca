#pragma once

#include <QSize>

class Asset;
class QPainter;
class QRect;
class QWidget;
class VersionAsset;
class ViewImage;

// What paints the current frame of an image controller on a view, within the rectangle asked for.
class IImageRenderer
{
public:
    virtual ~IImageRenderer() = default;
    virtual void paint(QPainter &painter, const QRect &rect) = 0;
};

// The object an image view draws for: the slideshow's controller. It owns what it shows; the
// views ask it and tell it of their size. GUI thread.
class IImageController
{
public:
    virtual ~IImageController() = default;
    virtual VersionAsset *versionAsset() const = 0;
    virtual QWidget *imageView() const = 0;
    virtual ViewImage *viewImage() const = 0;
    virtual Asset *viewImageAsset() const = 0;
    virtual double zoom() const = 0;
    // Width or height -1 while not known.
    virtual QSize imageSize() const = 0;
    virtual void viewResized() = 0;
    // Null while nothing can be painted.
    virtual IImageRenderer *imageRenderer() const = 0;
};

// The commands a view gives the slideshow's controller, which implements this beside
// IImageController; another controller has none of them.
class ISlideshowCommands
{
public:
    virtual ~ISlideshowCommands() = default;
    virtual bool isPlaying() const = 0;
    virtual void startShow() = 0;
    virtual void stopShow() = 0;
    virtual bool isFullScreen() const = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual void nextImage() = 0;
    virtual void prevImage() = 0;
};

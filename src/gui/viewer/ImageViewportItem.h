#pragma once

#include "ViewportItem.h"

#include <QList>

#include <climits>

class ViewportImage;

// The viewport onto one image. It owns the image item and puts it into its private scene, keeps a
// zoom index on the shared table of 17 zoom steps (index 0 is 1:1), fits the image to the
// viewport until the user zooms in past the fit, keeps a zoomed image inside the viewport,
// animates every zoom change around the image point at the viewport's centre, turns the image
// with its orientation and frames it when it shows the hot version. Under lock zoom its pans and
// zooms go to its view (ViewportGroup), which hands them to every viewport's lock-zoom slots.
//
// The zoom signals are delivered with "announcing" set, so that a receiver feeding the value back
// (the tool bar's zoom slider) starts no second zoom. GUI thread.
class ImageViewportItem : public ViewportItem
{
    Q_OBJECT

public:
    // The zoom steps: 2^(i/2) for the indexes i from -10 to 6.
    class ZoomValues
    {
    public:
        ZoomValues();
        // The factor of the index; indexes outside the table take the nearest step.
        double value(int index) const;
        // What the tool bar shows for the index: the percentage, halves rounded upwards.
        QString text(int index) const;
        int minzoom() const { return -kOffset; }
        int maxzoom() const { return int(m_values.size()) - kOffset - 1; }

    private:
        static constexpr int kOffset = 10;
        QList<double> m_values;
    };
    // The one table, made on first use and kept for the process.
    static const ZoomValues &zoomValues();
    // The index that stands for the current index in zoomF.
    static constexpr int kCurrentIndex = INT_MAX;

    explicit ImageViewportItem(QGraphicsItem *parent = nullptr);
    ~ImageViewportItem() override;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    // True with the pan tool: the wheel zooms.
    bool mouseWheelZooms() const override;

    // Takes the new item (owned; the one before is deleted) into the private scene.
    void setImageItem(ViewportImage *item);
    ViewportImage *imageItem() const { return m_image; }
    // Hands the image item the viewport's size and transform again.
    void showHack();
    double imageAspectRatio() const;
    double zoomF(int index = kCurrentIndex) const;
    bool fitToScreen() const { return m_fitToScreen; }
    // Only the flag; the next layout pass acts on it.
    void setFitToScreen(bool on) { m_fitToScreen = on; }
    bool dryPaint() const { return m_dryPaint; }
    void setDryPaint(bool on) { m_dryPaint = on; }
    // Starts the image's frame for the one view and the transform it is shown at now, drawing
    // nothing (a dry paint of the image): an image set up just now would otherwise start its decode
    // only at the paint that its update() brings, a GUI pass later. Nothing before the first
    // layout, during a zoom animation, or outside exactly one view.
    void startImageFrame();
    int zoomMax() const { return m_maxIndex; }
    int zoomValue() const { return m_currentIndex; }

signals:
    void zoomIndexChanged(int index);
    // min is the fit index.
    void zoomLevelsChanged(int min, int max);

public slots:
    void pushZoom();
    void setZoomIndex(int index, bool animate = true);
    void toggleZoomOneToOne();
    void setZoomOneToOne();
    void toggleZoomFit();
    void setZoomFit();
    void incrementZoom();
    void decrementZoom();
    // The lock-zoom broadcasts of the view; each acts only while lock zoom is in force.
    void doViewportPosChanged(float dx, float dy);
    void doViewportZoomChanged(int zoomLevel);
    void doViewportCenterChanged(QPointF pos, int zoomLevel);
    void imageGeometryChanged();
    // The image's turn in quarter turns.
    void imageOrientationChanged(int autoRotation);

protected:
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    // The layout pass: fit, or keep the zoomed image in view.
    void viewportChanged() override;

protected slots:
    void updateTransform(qreal step) override;
    void animationDone() override;
    void sliderMoved(int index);

private:
    // The largest index whose factor is below the fit scale (strictly), or the smallest index.
    int fitIndexFor(double fitScale) const;
    double fitScale() const;
    void rebuildFitTransform(double fitScale);
    void keepInView();
    // A zoom the user asked for by wheel or slider: broadcast under lock zoom, else done here.
    void zoomByUser(int index);
    void goToIndex(int index);
    void stopAnimation();
    // Emits with announcing set.
    void announceLevels();
    void announceIndex();

    QRectF m_lastFitRect;
    ViewportImage *m_image = nullptr;
    bool m_fitToScreen = true;
    bool m_laidOut = false;
    bool m_dryPaint = false;
    const ZoomValues *m_zoomValues;
    int m_fitIndex = -10;
    int m_maxIndex = 6;
    int m_currentIndex = 0;
    int m_savedIndex = 0;
    // Starts outside the table, so that the first fit is always announced.
    int m_lastAnnouncedFitIndex = 99;
    bool m_announcing = false;
    bool m_announcingFit = false;
    double m_rotation = 0;
};

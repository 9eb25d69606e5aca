#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"

#include <QWidget>

class QFrame;
class VersionAsset;

// The container of the Histogram tool form, which fills it with its own children (the
// histogram display and the marker frame "line"). Its one behaviour is the hover marker: "line"
// moves horizontally to the luminance of the pixel under the pointer, as the status bar's pixel
// read-out reports it, and hides whenever the hot version changes. It paints nothing and asks
// for no asset. GUI thread only.
class HistogramWidget : public QWidget, public AssetRequestor
{
    Q_OBJECT

public:
    explicit HistogramWidget(QWidget *parent = nullptr, const char *name = nullptr, Qt::WindowFlags flags = {});

    // The marker: the first descendant frame named "line"; null when the form has none.
    QFrame *marker() const;
    bool hoverConnected() const { return m_hoverConnected; }

public slots:
    void hotnessChanged(AssetPtr<VersionAsset> newhot);
    void hotnessChangedAWhileAgo(AssetPtr<VersionAsset> newhot);
    void rgbHover(int r, int g, int b, int l);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Connects to the status bar's read-out once it exists; never twice.
    void connectToReadout();

    bool m_hoverConnected = false;
};

// An inert placeholder a form may name: it paints nothing, takes no mouse input, asks for no
// room and its slots do nothing.
class logCurvesWidget : public QWidget
{
    Q_OBJECT

public:
    explicit logCurvesWidget(QWidget *parent = nullptr, const char *name = nullptr, Qt::WindowFlags flags = {});

    QSize sizeHint() const override { return QSize(0, 0); }

public slots:
    void buttonResetAll() {}
    void buttonReset() {}
    void buttonClickWhite() {}
    void buttonClickGrey() {}
    void buttonClickBlack() {}

protected:
    void paintEvent(QPaintEvent *) override {}
    void mousePressEvent(QMouseEvent *) override {}
    void mouseReleaseEvent(QMouseEvent *) override {}
    void mouseDoubleClickEvent(QMouseEvent *) override {}
    void mouseMoveEvent(QMouseEvent *) override {}
};

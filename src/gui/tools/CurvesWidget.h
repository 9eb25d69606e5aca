#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "CurvesModel.h"
#include "HistogramAssetData.h"

#include <QImage>
#include <QWidget>

#include <optional>

class HistogramAsset;
class OptionList;
class Settings;
class VersionAsset;

// The tone-curve editor of the curves tool form: the curves of the hot version's current settings
// layer, one per channel, over a histogram of the image, shaped with the mouse (a click adds a
// point, a drag moves a point or one of the five level handles of the channel) and the keyboard
// (Left and Right select a point, Delete removes it), with the form's sibling controls for typed
// values, resets, the histogram source and automatic contrast. Every edit is one undoable settings
// change of the hot version on the command stack, and the widget redraws from the settings that
// follow. With the property m_edit false it is a passive histogram preview.
//
// It never waits on the GUI thread: it reads the settings asset once it is valid (the factory
// curves before), keeps the last histogram it was given and redraws when a new one completes,
// and runs automatic contrast when the version's auto-level histogram is ready. The curves and
// the histogram are drawn into two images of 258 x 258 logical pixels at the widget's device
// pixel ratio and only scaled and composed by a paint. GUI thread only.
class CurvesWidget : public QWidget, public AssetRequestor
{
    Q_OBJECT
    Q_PROPERTY(bool m_edit READ edit WRITE setEdit)
    Q_PROPERTY(bool m_big READ big WRITE setBig)

public:
    enum CurvesType { after = 0, before = 1, linear = 2 };
    Q_ENUM(CurvesType)

    // Drag targets below 0; a point is its number from 1.
    enum Handle { kInputLow = -1, kInputHigh = -2, kOutputLow = -3, kOutputHigh = -4, kGammaHandle = -5 };

    static constexpr int kImageSize = 258;
    static constexpr int kMargin = 10;

    explicit CurvesWidget(QWidget *parent = nullptr, const char *name = nullptr, Qt::WindowFlags flags = {});
    ~CurvesWidget() override;

    bool edit() const { return m_edit; }
    void setEdit(bool edit) { m_edit = edit; }
    bool big() const { return m_big; }
    void setBig(bool big) { m_big = big; }
    CurvesType type() const { return m_type; }
    void setType(CurvesType type);
    int channel() const { return m_channel; }
    int selectedPoint() const { return m_selectedPoint; }
    int cursorMode() const { return m_cursorMode; }
    const AssetPtr<VersionAsset> &version() const { return m_version; }
    const AssetPtr<HistogramAsset> &histogramAsset() const { return m_histogram; }
    // Whether bars of a completed histogram are drawn.
    bool showsHistogram() const { return m_hasHistogramData; }
    // The step of the curves in the main pipeline (its last step without one).
    int curvesStep() const { return m_curvesStep; }

    // The two source images, for tests and screenshots.
    const QImage &histogramImage() const { return m_histogramImage; }
    const QImage &curvesImage() const { return m_curvesImage; }

    // The curves the widget shows: the current layer's, or the factory ones while the settings
    // are not there.
    curves::CurveSet shownCurves() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    virtual QSize maximumSizeHint() const { return QSize(300, 300); }

    // Draws the bars of the data into the background and keeps them (also the passive preview's
    // way of being given a histogram).
    void showHistogram(const HistogramAssetData &data);

    // AssetRequestor
    void assetChanged(const BaseAssetPtr &asset) override;
    void assetComplete(const BaseAssetPtr &asset, int error) override;

public slots:
    virtual void modeChanged(int channel);
    virtual void buttonDeletePoint();
    virtual void buttonResetAll();
    virtual void buttonReset();
    virtual void buttonClickWhite();
    virtual void buttonClickGrey();
    virtual void buttonClickBlack();
    virtual void curvesDropper();
    virtual void changeHistogramType(int index);
    virtual void autoContrast();
    virtual void inValChanged();
    virtual void outValChanged();
    void hotnessChanged(AssetPtr<VersionAsset> newhot);
    void hotnessChangedAWhileAgo(AssetPtr<VersionAsset> newhot);
    virtual void copyCurvesToClipboard();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The settings of the version once its asset is valid, else null.
    Settings *readySettings() const;
    // The current layer's option list (null when the layer holds none), and whether there is a
    // current layer at all.
    const OptionList *currentOptions(bool *hasLayer = nullptr) const;
    // The current layer's curves to edit, or none while the settings are not there or name no
    // layer.
    std::optional<curves::CurveSet> editableCurves() const;
    // A sibling control of the form by object name, among the descendants of the parent.
    template <typename T>
    T *sibling(const char *name) const;

    // Pushes a change of the current layer holding the options of the set whose ids are given,
    // with the markers: curveson (by name) and the two bookkeeping options when asked.
    void commit(const curves::CurveSet &set, std::initializer_list<int> ids, const QString &text, bool markers,
                bool curvesOn);
    // The typed value of the spin box for the selected point, into x or y.
    void typedValue(const char *control, bool isX, const QString &text);
    // Resets the channels given, or all four.
    void resetChannels(bool all);
    void finishAutoContrast();
    void requestPickerMode(int mode);
    void selectPoint(int point);

    void drawCurves();
    void drawBG(QPainter &painter);
    void drawHistogram();
    void redrawBackground();
    void status(bool update);
    // Makes both images anew when the device pixel ratio changed.
    void followPixelRatio();

    QPoint plotValue(const QPointF &position) const;

    bool m_edit = true;
    bool m_big = false;
    CurvesType m_type = after;
    int m_channel = 0;
    bool m_shown = false;
    int m_dragPoint = 0;
    int m_selectedPoint = 0;
    int m_cursorMode = 0;
    QImage m_histogramImage;
    QImage m_curvesImage;
    bool m_imagesDirty = true;
    QImage m_scaledHistogram;
    QImage m_scaledCurves;
    AssetPtr<HistogramAsset> m_histogram;
    HistogramAssetData m_histogramData;
    bool m_hasHistogramData = false;
    int m_curvesStep = 0;
    AssetPtr<VersionAsset> m_version;
    // What the curves image shows, so that the settings notice after an edit, which the edit
    // already drew, does not draw it again.
    struct DrawnCurves
    {
        curves::CurveSet set;
        int channel = -1;
        int selected = -1;
        bool operator==(const DrawnCurves &other) const = default;
    };
    std::optional<DrawnCurves> m_drawn;
    // The auto-level histogram that automatic contrast waits for, held while it computes.
    BaseAssetPtr m_autoContrastHistogram;
};

// In the header, since the painting's file asks for siblings too and the two files need not be
// compiled together.
template <typename T>
T *CurvesWidget::sibling(const char *name) const
{
    QWidget *root = parentWidget();
    return root ? root->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

#pragma once

#include "ui_SlideshowExif.h"
#include "ui_SlideshowLayout.h"
#include "ui_SlideshowPlayback.h"
#include "ui_SlideshowTitle.h"

#include <QCheckBox>
#include <QColor>
#include <QPushButton>
#include <QWidget>

class CSlideshowController;

// The panel beside the slideshow view in which the user edits the slideshow settings and starts
// or stops the show: four forms (playback, layout, title, metadata) in collapsible dock panels
// stacked in a scroll area, and a row with "Full Screen" and "Play" below. It holds no settings of
// its own: it fills its controls from the controller's settings once, when it is built, and then
// writes every change straight into them; the settings' change signal does the rest (redraw,
// timer, file). A slider and its number box are one value: moving either sets the other, then the
// setting. Built only by the controller's createSettingsView. GUI thread.
class CSlideshowSettingsView : public QWidget
{
    Q_OBJECT

public:
    CSlideshowSettingsView(QWidget *parent, CSlideshowController *controller, Qt::WindowFlags flags = {});

    virtual void updateLayout();
    virtual void updateExifList();

    // A value's slider position in the slider's range, truncated toward zero, and back.
    static int sliderValue(double value, double min, double max, int sliderMin, int sliderMax);
    static double valueFromSlider(int position, double min, double max, int sliderMin, int sliderMax);

    // For tests and the window.
    const Ui_SlideshowPlayback &playbackForm() const { return m_playback; }
    const Ui_SlideshowLayout &layoutForm() const { return m_layout; }
    const Ui_SlideshowTitle &titleForm() const { return m_title; }
    const Ui_SlideshowExif &exifForm() const { return m_exif; }
    QCheckBox *fullScreenBox() { return &m_fullScreen; }
    QPushButton *playButton() { return &m_play; }

public slots:
    void doAutoAdvance(bool on);
    void slideDurationAction();
    void doTransitionEffect(bool on);
    void transitionDurationAction();
    void frameWidthAction();
    void frameHeightAction();
    void setFrameColor(QColor color);
    void showFrame(bool on);
    void backgroundLeftAction();
    void backgroundRightAction();
    void backgroundTopAction();
    void backgroundBottomAction();
    void setBackgroundColor(QColor color);
    void showGuides(bool on);
    void showTitle(bool on);
    void setTitleInset(bool on);
    void setTitleColor(QColor color);
    void titleFontAction();
    void setTitle();
    void setTitlePosition(int position);
    void showExif(bool on);
    void setExifInset(bool on);
    void setExifColor(QColor color);
    void exifFontAction();
    void addExifAction();
    void removeExifAction();
    void setExifPosition(int position);
    void playAction();
    void slideShowStopped();
    void slideShowStarted();

protected:
    // Runs the metadata chooser and answers the field names picked (none when cancelled).
    virtual QStringList chooseExifFields();

private:
    // The slider and box of a time in seconds (0 to 30, a hundredth a step); the sender decides
    // which of the two leads.
    double pairedTime(QSlider *slider, QDoubleSpinBox *box);
    // The slider and box of a whole number.
    int pairedNumber(QSlider *slider, QSpinBox *box);
    // Whether the sender is one of the pair.
    bool sentBy(const QObject *slider, const QObject *box) const;
    void connectControls();

    CSlideshowController *const m_controller;
    Ui_SlideshowPlayback m_playback;
    Ui_SlideshowLayout m_layout;
    Ui_SlideshowTitle m_title;
    Ui_SlideshowExif m_exif;
    QCheckBox m_fullScreen;
    QPushButton m_play;
};

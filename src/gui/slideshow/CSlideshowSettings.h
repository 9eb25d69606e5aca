#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>

// Everything the user chooses about a slideshow: how slides advance, the stored transition values,
// the background, padding and frame around the slide, and the title and metadata text drawn on
// it. One Qt property per stored value, so that the XMP property scribe writes the whole object
// into "slideshow.xmp" and reads it back. The slideshow's controller owns the only instance; its
// renderer reads it while painting and the settings panel edits it through the setters.
//
// Every setter announces the change through settingsChanged(), except setDoAutoAdvance: turning
// auto-advance on or off alone neither restarts a running slide timer nor writes the file; the
// next announced change, or the next start of the show, picks it up. GUI thread.
class CSlideshowSettings : public QObject
{
    Q_OBJECT

public:
    // The stored enumerations have int for their type: a file may hold any number for them (the
    // scribe reads an unknown key as -1), and such a number must be a value of the type until
    // the file's reader has brought it back to one of these.
    enum eTransitionEffect : int { kNone = 0, kFade = 1 };
    Q_ENUM(eTransitionEffect)
    enum eZoomType : int { kFillScreen = 0, kFullImage = 1 };
    Q_ENUM(eZoomType)
    // One vertical bit or-ed with one horizontal bit; the nine combined values are stored.
    enum ePosition : int {
        kTop = 1, kMiddle = 2, kBottom = 4,
        kLeft = 8, kCenter = 16, kRight = 32,
        kTopLeft = 9, kTopCenter = 17, kTopRight = 33,
        kMidLeft = 10, kMidCenter = 18, kMidRight = 34,
        kBottomLeft = 12, kBottomCenter = 20, kBottomRight = 36,
    };
    Q_ENUM(ePosition)

private:
    Q_PROPERTY(eTransitionEffect transitionEffect READ transitionEffect WRITE setTransitionEffect)
    Q_PROPERTY(bool doTransitions READ isDoingTransitions WRITE setDoTransitions)
    Q_PROPERTY(double transitionTime READ transitionTime WRITE setTransitionTime)
    Q_PROPERTY(bool autoAdvance READ doesAutoAdvance WRITE setDoAutoAdvance)
    Q_PROPERTY(double slideTime READ slideTime WRITE setSlideTime)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(int topPad READ topPad WRITE setTopPad)
    Q_PROPERTY(int bottomPad READ bottomPad WRITE setBottomPad)
    Q_PROPERTY(int leftPad READ leftPad WRITE setLeftPad)
    Q_PROPERTY(int rightPad READ rightPad WRITE setRightPad)
    Q_PROPERTY(int screen READ screen WRITE setScreen)
    Q_PROPERTY(int frameWidth READ frameWidth WRITE setFrameWidth)
    Q_PROPERTY(int frameHeight READ frameHeight WRITE setFrameHeight)
    Q_PROPERTY(QColor frameColor READ frameColor WRITE setFrameColor)
    Q_PROPERTY(bool frameVisible READ isFrameVisible WRITE setFrameVisible)
    Q_PROPERTY(bool guidesVisible READ isGuidesVisible WRITE setGuidesVisible)
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(QFont titleFont READ titleFont WRITE setTitleFont)
    Q_PROPERTY(QColor titleColor READ titleColor WRITE setTitleColor)
    Q_PROPERTY(bool titleInset READ doesTitleInset WRITE setTitleInset)
    Q_PROPERTY(ePosition titlePosition READ titlePosition WRITE setTitlePosition)
    Q_PROPERTY(bool titleVisible READ isTitleVisible WRITE setTitleVisible)
    Q_PROPERTY(QFont exifFont READ exifFont WRITE setExifFont)
    Q_PROPERTY(QColor exifColor READ exifColor WRITE setExifColor)
    Q_PROPERTY(bool exifInset READ doesExifInset WRITE setExifInset)
    Q_PROPERTY(ePosition exifPosition READ exifPosition WRITE setExifPosition)
    Q_PROPERTY(bool exifVisible READ isExifVisible WRITE setExifVisible)
    Q_PROPERTY(QStringList exifProperties READ exifProperties WRITE setExifProperties)

public:
    CSlideshowSettings();

    virtual void setTransitionEffect(eTransitionEffect effect);
    virtual eTransitionEffect transitionEffect() const { return m_transitionEffect; }
    virtual void setDoTransitions(bool on);
    virtual bool isDoingTransitions() const { return m_doTransitions; }
    virtual void setTransitionTime(double seconds);
    virtual double transitionTime() const { return m_transitionTime; }
    // Stored only: no change is announced.
    virtual void setDoAutoAdvance(bool on);
    virtual bool doesAutoAdvance() const { return m_autoAdvance; }
    virtual void setSlideTime(double seconds);
    virtual double slideTime() const { return m_slideTime; }
    virtual void setBackgroundColor(const QColor &color);
    virtual QColor backgroundColor() const { return m_backgroundColor; }
    virtual void setTopPad(int pixels);
    virtual int topPad() const { return m_verticalPads.first; }
    virtual void setBottomPad(int pixels);
    virtual int bottomPad() const { return m_verticalPads.second; }
    virtual void setLeftPad(int pixels);
    virtual int leftPad() const { return m_horizontalPads.first; }
    virtual void setRightPad(int pixels);
    virtual int rightPad() const { return m_horizontalPads.second; }
    // Not stored by the slideshow's own settings (the slide is always shown whole).
    virtual void setZoomType(eZoomType type);
    virtual eZoomType zoomType() const { return m_zoomType; }
    // Stored and restored; nothing else reads it.
    virtual void setScreen(int screen);
    virtual int screen() const { return m_screen; }
    virtual void setFrameWidth(int pixels);
    virtual int frameWidth() const { return m_frameSides.first; }
    virtual void setFrameHeight(int pixels);
    virtual int frameHeight() const { return m_frameSides.second; }
    virtual void setFrameColor(const QColor &color);
    virtual QColor frameColor() const { return m_frameColor; }
    virtual void setFrameVisible(bool on);
    virtual bool isFrameVisible() const { return m_frameVisible; }
    virtual void setGuidesVisible(bool on);
    virtual bool isGuidesVisible() const { return m_guidesVisible; }
    virtual void setTitle(const QString &title);
    virtual QString title() const { return m_title; }
    virtual void setTitleFont(const QFont &font);
    virtual QFont titleFont() const { return m_titleFont; }
    virtual void setTitleColor(const QColor &color);
    virtual QColor titleColor() const { return m_titleColor; }
    virtual void setTitleInset(bool on);
    virtual bool doesTitleInset() const { return m_titleInset; }
    virtual void setTitlePosition(ePosition position);
    virtual ePosition titlePosition() const { return m_titlePosition; }
    virtual void setTitleVisible(bool on);
    virtual bool isTitleVisible() const { return m_titleVisible; }
    virtual void setExifFont(const QFont &font);
    virtual QFont exifFont() const { return m_exifFont; }
    virtual void setExifColor(const QColor &color);
    virtual QColor exifColor() const { return m_exifColor; }
    virtual void setExifInset(bool on);
    virtual bool doesExifInset() const { return m_exifInset; }
    virtual void setExifPosition(ePosition position);
    virtual ePosition exifPosition() const { return m_exifPosition; }
    virtual void setExifVisible(bool on);
    virtual bool isExifVisible() const { return m_exifVisible; }
    // A keywords block: held, neither stored nor drawn.
    virtual void setKeywordsFont(const QFont &font);
    virtual QFont keywordsFont() const { return m_keywordsFont; }
    virtual void setKeywordsColor(const QColor &color);
    virtual QColor keywordsColor() const { return m_keywordsColor; }
    virtual void setKeywordsInset(bool on);
    virtual bool doesKeywordsInset() const { return m_keywordsInset; }
    virtual void setKeywordsPosition(ePosition position);
    virtual ePosition keywordsPosition() const { return m_keywordsPosition; }
    virtual void setKeywordsVisible(bool on);
    virtual bool isKeywordsVisible() const { return m_keywordsVisible; }
    // Metadata field names, one line each, in this order.
    virtual void setExifProperties(const QStringList &names);
    virtual const QStringList &exifProperties() const { return m_exifProperties; }
    // Sample values for a preview of the block.
    virtual const QStringList &exifValues() const { return m_exifValues; }
    // Every default.
    virtual void init();

signals:
    void settingsChanged();

private:
    eTransitionEffect m_transitionEffect;
    bool m_doTransitions;
    double m_transitionTime;
    bool m_autoAdvance;
    double m_slideTime;
    QColor m_backgroundColor;
    QPair<int, int> m_verticalPads;   // top, bottom
    QPair<int, int> m_horizontalPads; // left, right
    eZoomType m_zoomType;
    int m_screen;
    QPair<int, int> m_frameSides; // width of left and right, height of top and bottom
    QColor m_frameColor;
    bool m_frameVisible;
    bool m_guidesVisible;
    QString m_title;
    QFont m_titleFont;
    QColor m_titleColor;
    bool m_titleInset;
    ePosition m_titlePosition;
    bool m_titleVisible;
    QFont m_exifFont;
    QColor m_exifColor;
    bool m_exifInset;
    ePosition m_exifPosition;
    bool m_exifVisible;
    QFont m_keywordsFont;
    QColor m_keywordsColor;
    bool m_keywordsInset;
    ePosition m_keywordsPosition;
    bool m_keywordsVisible;
    QStringList m_exifProperties;
    QStringList m_exifValues;
};

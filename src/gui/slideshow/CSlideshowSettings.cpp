/*
 * Holds the slideshow defaults and the setters that change them. The constructor and any later
 * reset share init(), which fills the members directly and so announces nothing. The setters come
 * from one macro that stores the value and then emits settingsChanged(); setDoAutoAdvance() is
 * written out by hand because it has to stay silent. No value is checked or bounded here, so
 * limits are the business of whoever calls a setter or reads the value.
 */
#include "CSlideshowSettings.h"

#include <QCoreApplication>

namespace {

// The slide fonts ask for "Optima"; where it is missing fontconfig gives its substitute, and no
// font is shipped.
QFont optimaFont(int points)
{
    QFont font(QStringLiteral("Optima"));
    font.setPointSize(points);
    return font;
}

} // namespace

CSlideshowSettings::CSlideshowSettings()
{
    // init() is virtual, but during construction the call reaches this class's version, so an
    // override in a subclass does not take part here.
    init();
}

// Assigns each member without the setters, so resetting a live object emits no settingsChanged();
// a caller that needs listeners to follow must tell them itself. The order matters where one
// default is copied from another: the metadata colour from the title colour, the keywords font
// from the metadata font.
void CSlideshowSettings::init()
{
    m_transitionEffect = kNone;
    m_doTransitions = false;
    m_transitionTime = 0.5;
    m_autoAdvance = true;
    m_slideTime = 1.0;
    m_backgroundColor = QColor(95, 95, 95);
    m_verticalPads = {50, 50};
    m_horizontalPads = {50, 50};
    m_zoomType = kFullImage;
    m_screen = -1;
    m_frameSides = {10, 10};
    m_frameColor = QColor(240, 240, 240);
    m_frameVisible = true;
    m_guidesVisible = true;
    // Translated once, at this call, and kept as plain text: a translator installed later does not
    // change it.
    m_title = QCoreApplication::translate("CSlideshowSettings", "Slideshow");
    m_titleFont = optimaFont(20);
    m_titleColor = QColor(255, 255, 255);
    m_titleInset = false;
    m_titlePosition = kTopLeft;
    m_titleVisible = true;
    m_exifFont = optimaFont(14);
    m_exifColor = m_titleColor;
    m_exifInset = true;
    m_exifPosition = kBottomRight;
    m_exifVisible = true;
    m_keywordsFont = m_exifFont;
    m_keywordsColor = QColor(255, 255, 255);
    m_keywordsInset = true;
    m_keywordsPosition = kBottomRight;
    m_keywordsVisible = false;
    // "EXPOSEURE" is the field's stored name.
    m_exifProperties = {QStringLiteral("TIFFTAG_ISO"), QStringLiteral("TIFFTAG_EXPOSEURETIME"),
                        QStringLiteral("TIFFTAG_FNUMBER"), QStringLiteral("TIFFTAG_FOCALLENGTH")};
    m_exifValues = {QStringLiteral("400"), QStringLiteral("1/200 s"), QStringLiteral("2.8")};
}

// The value is stored before the signal goes out, so a directly connected slot already reads the
// new one. There is no test for an equal value: setting the same value again announces it again.
#define LUMORA_SLIDESHOW_SETTER(name, type, member) \
    void CSlideshowSettings::name(type value)        \
    {                                                \
        member = value;                              \
        emit settingsChanged();                      \
    }

// The member argument is pasted in as an expression, which lets one half of a pair, such as
// m_verticalPads.first, have its own setter.
LUMORA_SLIDESHOW_SETTER(setTransitionEffect, eTransitionEffect, m_transitionEffect)
LUMORA_SLIDESHOW_SETTER(setDoTransitions, bool, m_doTransitions)
LUMORA_SLIDESHOW_SETTER(setTransitionTime, double, m_transitionTime)
LUMORA_SLIDESHOW_SETTER(setSlideTime, double, m_slideTime)
LUMORA_SLIDESHOW_SETTER(setBackgroundColor, const QColor &, m_backgroundColor)
LUMORA_SLIDESHOW_SETTER(setTopPad, int, m_verticalPads.first)
LUMORA_SLIDESHOW_SETTER(setBottomPad, int, m_verticalPads.second)
LUMORA_SLIDESHOW_SETTER(setLeftPad, int, m_horizontalPads.first)
LUMORA_SLIDESHOW_SETTER(setRightPad, int, m_horizontalPads.second)
LUMORA_SLIDESHOW_SETTER(setZoomType, eZoomType, m_zoomType)
LUMORA_SLIDESHOW_SETTER(setScreen, int, m_screen)
LUMORA_SLIDESHOW_SETTER(setFrameWidth, int, m_frameSides.first)
LUMORA_SLIDESHOW_SETTER(setFrameHeight, int, m_frameSides.second)
LUMORA_SLIDESHOW_SETTER(setFrameColor, const QColor &, m_frameColor)
LUMORA_SLIDESHOW_SETTER(setFrameVisible, bool, m_frameVisible)
LUMORA_SLIDESHOW_SETTER(setGuidesVisible, bool, m_guidesVisible)
LUMORA_SLIDESHOW_SETTER(setTitle, const QString &, m_title)
LUMORA_SLIDESHOW_SETTER(setTitleFont, const QFont &, m_titleFont)
LUMORA_SLIDESHOW_SETTER(setTitleColor, const QColor &, m_titleColor)
LUMORA_SLIDESHOW_SETTER(setTitleInset, bool, m_titleInset)
LUMORA_SLIDESHOW_SETTER(setTitlePosition, ePosition, m_titlePosition)
LUMORA_SLIDESHOW_SETTER(setTitleVisible, bool, m_titleVisible)
LUMORA_SLIDESHOW_SETTER(setExifFont, const QFont &, m_exifFont)
LUMORA_SLIDESHOW_SETTER(setExifColor, const QColor &, m_exifColor)
LUMORA_SLIDESHOW_SETTER(setExifInset, bool, m_exifInset)
LUMORA_SLIDESHOW_SETTER(setExifPosition, ePosition, m_exifPosition)
LUMORA_SLIDESHOW_SETTER(setExifVisible, bool, m_exifVisible)
LUMORA_SLIDESHOW_SETTER(setKeywordsFont, const QFont &, m_keywordsFont)
LUMORA_SLIDESHOW_SETTER(setKeywordsColor, const QColor &, m_keywordsColor)
LUMORA_SLIDESHOW_SETTER(setKeywordsInset, bool, m_keywordsInset)
LUMORA_SLIDESHOW_SETTER(setKeywordsPosition, ePosition, m_keywordsPosition)
LUMORA_SLIDESHOW_SETTER(setKeywordsVisible, bool, m_keywordsVisible)
LUMORA_SLIDESHOW_SETTER(setExifProperties, const QStringList &, m_exifProperties)

#undef LUMORA_SLIDESHOW_SETTER

void CSlideshowSettings::setDoAutoAdvance(bool on)
{
    m_autoAdvance = on;
}

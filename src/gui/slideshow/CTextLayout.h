#pragma once

#include <QFont>
#include <QRect>
#include <QString>

// One line of slide text ready to draw: its text, the font, and a rectangle whose top-left corner
// is the baseline origin of the text.
class CTextLayout
{
public:
    CTextLayout(const QString &text, const QRect &rect, const QFont &font) : m_string(text), m_rect(rect), m_font(font) {}
    virtual ~CTextLayout() = default;
    CTextLayout(const CTextLayout &) = default;
    CTextLayout &operator=(const CTextLayout &) = default;

    virtual const QString &string() const { return m_string; }
    virtual const QRect &rect() const { return m_rect; }
    virtual const QFont &font() const { return m_font; }
    virtual void setString(const QString &text) { m_string = text; }
    virtual void setRect(const QRect &rect) { m_rect = rect; }

private:
    QString m_string;
    QRect m_rect;
    QFont m_font;
};

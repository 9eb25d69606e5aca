#pragma once

#include <QLabel>

class QFont;

// A one-line label that gives way on a narrow row rather than being clipped mid-letter: it shows
// its whole text where that fits its width, else the text elided with "…" (three dots in a font
// without it; at the end or in the middle, as made), and nothing at all where the elided text
// would keep fewer than kLeastCharacters of it, which no one could read. While the text is cut,
// the tooltip holds the whole of it (or what the owner gave as the tooltip, a path naming more).
// Sizes are logical pixels. GUI thread.
class ElidingLabel : public QLabel
{
    Q_OBJECT

public:
    static constexpr int kLeastCharacters = 4;

    explicit ElidingLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);

    // The whole text, and the tooltip that stands for it (empty: the whole text while it is cut).
    void setFullText(const QString &text, const QString &toolTip = QString());
    QString fullText() const { return m_full; }
    QString givenToolTip() const { return m_toolTip; }

    // What a text shows within a width of the font: the whole text, the text elided by the mode
    // keeping at least kLeastCharacters of it, or nothing.
    static QString fitted(const QString &text, const QFont &font, Qt::TextElideMode mode, int width);
    // The text shown at the label's width of a given width, so that an owner placing labels can ask
    // before it gives them their widths.
    QString fittedAt(int width) const;
    // The width that shows the whole text.
    int fullWidth() const;

    // Fits the text to the label's width now. An owner that places the label calls it: a label
    // placed while its window is hidden is told of its new size only once the window shows.
    void fit();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The label's width that is not text: its contents margins and margin.
    int frameExtent() const;

    Qt::TextElideMode m_mode;
    QString m_full;
    QString m_toolTip;
};

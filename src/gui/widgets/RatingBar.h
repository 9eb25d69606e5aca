#pragma once

#include <QPixmap>
#include <QWidget>

#include <optional>

// Five stars in a row showing a rating of 0 to 5, which the user changes with the mouse (a click
// or a drag over the stars, the stars under the pointer previewed before the click) or the digit
// keys 0 to 5. Every change is announced with ratingChanged, and a change the user made also with
// ratingEdited after it. The stars are the images' size, in logical pixels, 2 pixels apart with a
// 2-pixel margin; the widget keeps that size. GUI thread only.
class RatingBar : public QWidget
{
    Q_OBJECT

public:
    explicit RatingBar(QWidget *parent = nullptr);

    // The three images from files or resources: a star of the rating, an empty star, a previewed
    // star. Loaded at the screen's device pixel ratio ("@2x" twins).
    void setImages(const QString &star, const QString &empty, const QString &preview);
    // Takes the images; the widget's fixed size follows them.
    void setImages(QPixmap star, QPixmap empty, QPixmap preview);

    int rating() const { return m_rating; }
    QSize sizeHint() const override;

signals:
    void ratingChanged(int rating);
    void ratingEdited(int rating);

public slots:
    // Stores and announces any value, unchecked and even when equal: only the user's changes are
    // held to 0 to 5.
    void setRating(int rating);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QSize starSize() const;
    QRect starRect(int index) const;
    // The rating a point names: 0 left of the widget, a star's number over it, none elsewhere (a
    // gap, the margin, right of, above or below the widget).
    std::optional<int> ratingPointedTo(const QPoint &point) const;
    // Sets and announces a rating the user chose, when it differs from the one held.
    void maybeSetRating(int rating);

    int m_rating = 0;
    int m_hoverRating = 0;
    bool m_pressed = false;
    QPixmap m_star;
    QPixmap m_empty;
    QPixmap m_preview;
};

/*
 * Shows a rating as a row of five stars and lets the user change it by mouse or by the digit keys.
 * Mouse positions are turned into ratings by the same star rectangles that painting uses. Input
 * goes through maybeSetRating(), which drops unchanged values and passes the others to
 * setRating(); hovering changes only a preview that is kept apart from the rating.
 */
#include "RatingBar.h"

#include "LumoraStyle.h"
#include "MAssert.h"
#include "StyleImage.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace {

constexpr int kStars = 5;
constexpr int kStarGap = 2;
constexpr int kStarMargin = 2;

} // namespace

RatingBar::RatingBar(QWidget *parent) : QWidget(parent)
{
    LumoraStyle::Style::instance()->applyTo(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    // Moves with no button down must arrive too, or there would be no hover preview.
    setMouseTracking(true);
    setImages(QStringLiteral(":/images/star_on-16.png"), QStringLiteral(":/images/star_off-16.png"),
              QStringLiteral(":/images/star_transparent-16.png"));
}

void RatingBar::setImages(const QString &star, const QString &empty, const QString &preview)
{
    const qreal ratio = devicePixelRatioF();
    setImages(StyleImage::load(star, ratio), StyleImage::load(empty, ratio), StyleImage::load(preview, ratio));
}

void RatingBar::setImages(QPixmap star, QPixmap empty, QPixmap preview)
{
    m_star = std::move(star);
    m_empty = std::move(empty);
    m_preview = std::move(preview);
    M_ASSERT(!m_star.isNull(), "Resource missing!");
    M_ASSERT(!m_empty.isNull(), "Resource missing!");
    M_ASSERT(!m_preview.isNull(), "Resource missing!");
    // The size follows from the full star alone, so it is set after the new images are stored.
    setFixedSize(sizeHint());
    updateGeometry();
    update();
}

QSize RatingBar::starSize() const
{
    // In layout pixels: an image 32 pixels wide with a device pixel ratio of 2 counts as 16.
    return m_star.deviceIndependentSize().toSize();
}

QSize RatingBar::sizeHint() const
{
    const QSize star = starSize();
    // With stars of 16 by 16 this is 94 by 20. The last star starts at 18 * 4 + 2 = 74 and ends
    // before 90, which leaves 4 pixels at the right.
    return QSize(kStars * star.width() + 14, star.height() + 4);
}

QRect RatingBar::starRect(int index) const
{
    const QSize star = starSize();
    return QRect(QPoint((star.width() + kStarGap) * index + kStarMargin, kStarMargin), star);
}

// Gives 1 to 5 on a star, and nothing in the gaps, in the margins or outside, except to the left
// of the widget, where it gives 0: dragging off that side clears the rating. With 16-pixel stars,
// x = 40 lies on the third star and x = 19 in a gap.
std::optional<int> RatingBar::ratingPointedTo(const QPoint &point) const
{
    if (!rect().contains(point)) {
        if (point.x() < 0)
            return 0;
        return std::nullopt;
    }
    for (int index = 0; index < kStars; ++index)
        if (starRect(index).contains(point))
            return index + 1;
    return std::nullopt;
}

// Stores the value as given, without a range check, and emits ratingChanged even when it is the
// same.
void RatingBar::setRating(int rating)
{
    m_rating = rating;
    update();
    emit ratingChanged(rating);
}

void RatingBar::maybeSetRating(int rating)
{
    if (rating == m_rating)
        return;
    setRating(rating);
    // Reports the value now held, which a handler of ratingChanged may have replaced. ratingEdited
    // comes from user input only, and after ratingChanged.
    emit ratingEdited(m_rating);
}

void RatingBar::mousePressEvent(QMouseEvent *)
{
    // The press alone rates nothing; the next move or the release on a star does.
    m_pressed = true;
}

void RatingBar::mouseMoveEvent(QMouseEvent *event)
{
    const std::optional<int> pointed = ratingPointedTo(event->position().toPoint());
    if (!pointed)
        return;
    if (m_pressed) {
        maybeSetRating(*pointed);
        m_hoverRating = 0;
    } else if (*pointed != m_hoverRating) {
        m_hoverRating = *pointed;
        update();
    }
}

void RatingBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressed)
        if (const std::optional<int> pointed = ratingPointedTo(event->position().toPoint()))
            maybeSetRating(*pointed);
    m_pressed = false;
}

void RatingBar::leaveEvent(QEvent *)
{
    if (m_hoverRating > 0) {
        m_hoverRating = 0;
        update();
    }
    m_pressed = false;
}

void RatingBar::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // The keypad's digits count as digits.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && key >= Qt::Key_0 && key <= Qt::Key_5) {
        // The key codes of the digits are consecutive, so Key_3 gives 3 and Key_0 clears the
        // rating.
        maybeSetRating(key - Qt::Key_0);
        return;
    }
    // Every other key travels on (Tab, the window's shortcuts).
    QWidget::keyPressEvent(event);
}

void RatingBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.backgroundColor = palette().color(QPalette::Window);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
    for (int index = 0; index < kStars; ++index) {
        // The rating wins over the preview: with rating 2 and the pointer on the fourth star, two
        // stars are full, two are previewed and one is empty. Pointing below the rating shows no
        // preview.
        const QPixmap &image = index < m_rating ? m_star : index < m_hoverRating ? m_preview : m_empty;
        painter.drawPixmap(starRect(index).topLeft(), image);
    }
}

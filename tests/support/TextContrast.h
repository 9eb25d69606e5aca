#pragma once

// How readable the texts of a window are, read from a grab of it as a user's eyes read the screen:
// the contrast ratio of WCAG 2 (relative luminance of sRGB, (L1 + 0.05) / (L2 + 0.05)) between each
// text's strongest ink and the background around it. Header-only, so that the program probe can
// measure inside the running program too.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace lumoratest {

// WCAG 2's relative luminance of an sRGB colour.
inline double relativeLuminance(const QColor &colour)
{
    const auto channel = [](double value) {
        value /= 255.0;
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

// WCAG 2's contrast ratio, from 1 (the same) to 21 (black on white).
inline double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The text contrast inside a rectangle of the grab (its pixels, not logical units): in each pixel
// row the background is the row's most frequent colour (so a gradient button is judged against
// its colour at that height), and the ink the pixel of that row farthest from it; the answer is
// the best row's ratio, which is the core of the glyphs' strokes. 1 for a rectangle with nothing
// drawn in it.
inline double inkContrast(const QImage &grab, const QRect &pixels)
{
    const QRect area = pixels.intersected(grab.rect());
    double best = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QHash<QRgb, int> counts;
        const auto *line = reinterpret_cast<const QRgb *>(grab.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[line[x] | 0xff000000u];
        QRgb background = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) {
                most = it.value();
                background = it.key();
            }
        // A row the background fills (within a few pixels of ink) holds no text worth judging.
        if (most < 0 || counts.size() < 2)
            continue;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            best = std::max(best, contrastRatio(QColor::fromRgb(background), QColor::fromRgb(it.key())));
    }
    return best;
}

// One text of a window and how it reads.
struct TextReading
{
    QString widget; // class and object name
    QString text;
    double contrast = 1.0;
};

namespace textcontrastdetail {

inline QString nameOf(const QWidget *widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += u'#' + widget->objectName();
    return name;
}

// The part of the widget its text is drawn in (widget coordinates), and the text; an empty text
// for a widget that shows none.
inline QPair<QRect, QString> textArea(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        if (label->text().trimmed().isEmpty())
            return {};
        return {label->contentsRect(), label->text()};
    }
    if (auto *check = qobject_cast<QCheckBox *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = check->text();
        return {check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check), check->text()};
    }
    if (auto *radio = qobject_cast<QRadioButton *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        return {radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio), radio->text()};
    }
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        if (button->text().trimmed().isEmpty())
            return {};
        // A tool button showing its icon or arrow alone draws no text (its picture is no text to
        // judge by the text rule).
        if (auto *tool = qobject_cast<QToolButton *>(button);
            tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly &&
            (!tool->icon().isNull() || tool->arrowType() != Qt::NoArrow))
            return {};
        // Inside the frame: the border is no ink.
        return {button->rect().adjusted(3, 3, -3, -3), button->text()};
    }
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        if (edit->text().isEmpty())
            return {};
        return {edit->rect().adjusted(3, 3, -3, -3), edit->text()};
    }
    if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        if (combo->currentText().isEmpty())
            return {};
        // The arrow is no text.
        return {combo->rect().adjusted(3, 3, -combo->height(), -3), combo->currentText()};
    }
    if (auto *text = qobject_cast<QTextEdit *>(widget)) {
        if (text->toPlainText().trimmed().isEmpty())
            return {};
        return {text->viewport()->geometry(), text->toPlainText().left(40)};
    }
    return {};
}

} // namespace textcontrastdetail

// Every text the window shows (labels, buttons, check boxes, fields, combo boxes, text areas, tab
// titles), measured in one grab of the window. Hidden and disabled widgets are left out (WCAG
// leaves inactive controls out), and so are texts scrolled out of sight.
inline QList<TextReading> readTexts(QWidget *window)
{
    QList<TextReading> readings;
    if (!window)
        return readings;
    const QImage grab = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = grab.devicePixelRatio();
    const auto toPixels = [&](const QRect &logical) {
        return QRect(QPoint(qRound(logical.left() * ratio), qRound(logical.top() * ratio)),
                     QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
    };
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *widget : widgets) {
        if (!widget->isVisibleTo(window) || !widget->isEnabled() || widget->visibleRegion().isEmpty())
            continue;
        if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabEnabled(i) || !tabs->isTabVisible(i))
                    continue;
                const QRect area = tabs->tabRect(i).adjusted(3, 3, -3, -3);
                const QRect shown(tabs->mapTo(window, area.topLeft()), area.size());
                readings << TextReading{textcontrastdetail::nameOf(tabs), tabs->tabText(i),
                                        inkContrast(grab, toPixels(shown))};
            }
            continue;
        }
        const auto [area, text] = textcontrastdetail::textArea(widget);
        if (text.isEmpty() || area.isEmpty())
            continue;
        // Only what is on the screen of the window: a text clipped by a scroll area counts as far as
        // it shows.
        const QRect visible = widget->visibleRegion().boundingRect().intersected(area);
        if (visible.width() < 4 || visible.height() < 4)
            continue;
        const QRect shown(widget->mapTo(window, visible.topLeft()), visible.size());
        readings << TextReading{textcontrastdetail::nameOf(widget), text.left(60), inkContrast(grab, toPixels(shown))};
    }
    return readings;
}

// The least readable of the readings; a reading of contrast 21 for none.
inline TextReading worstReading(const QList<TextReading> &readings)
{
    TextReading worst{QString(), QString(), 21.0};
    for (const TextReading &reading : readings)
        if (reading.contrast < worst.contrast)
            worst = reading;
    return worst;
}

// The buttons of the window that are not wholly on its screen's available area (names and texts);
// empty when every button can be reached.
inline QStringList buttonsOffScreen(QWidget *window)
{
    QStringList off;
    QScreen *screen = window ? window->screen() : nullptr;
    if (!screen)
        return off;
    const QRect available = screen->availableGeometry();
    QList<QAbstractButton *> buttons = window->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (!button->isVisibleTo(window) || qobject_cast<QTabBar *>(button->parentWidget()))
            continue;
        // A button inside a scroll area is reached by scrolling: the area itself must be on screen.
        QWidget *reach = button;
        for (QWidget *up = button->parentWidget(); up && up != window; up = up->parentWidget())
            if (up->inherits("QAbstractScrollArea"))
                reach = up;
        const QRect global(reach->mapToGlobal(QPoint(0, 0)), reach->size());
        if (!available.contains(global))
            off << textcontrastdetail::nameOf(button) + u' ' + button->text();
    }
    return off;
}

} // namespace lumoratest

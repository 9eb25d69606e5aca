#pragma once

#include <QObject>
#include <QScrollArea>

class QWidget;

// Windows that fit the screen they open on, also a small one (a laptop's 1366 x 768, or
// 1600 x 1000 at scale 2, which is 800 x 500 logical pixels): a dialog larger than the screen's
// free area is made as small as its layout allows and placed inside that area, and the parts of a
// dialog that may grow large scroll instead of pushing its buttons off the screen. GUI thread.
namespace ScreenFit {

// A scroll area that asks for the whole size its widget asks for (Qt's own caps its wish at a few
// dozen lines, which would make every wrapped page scroll even on a large screen) and needs only
// a little, so the window around it may shrink to the screen; frameless, its widget resized
// with it.
class FitScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit FitScrollArea(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

// Puts the widget, where it stands in its parent's layout, into a fitting scroll area that takes
// its place (its stretch, its cell, its object's tab order); the area is answered, or null when
// the widget stands in no layout.
FitScrollArea *scrollInPlace(QWidget *content);

// Makes the window no larger than the free area of the screen it is on (frame included, as far
// as the platform tells it) and moves it inside that area; a window that fits is left alone.
void fitToScreen(QWidget *window);

// The room for a window on the screen it opens on (its free area, less an allowance for the
// window frame), so that a window's least size can be bounded by it; large when no screen is
// known.
QSize roomFor(const QWidget *window);

// Fits every dialog of the application to its screen as it is shown (an event filter of the
// application object): the program's own dialogs, Qt's message boxes and choosers alike.
void installForApplication();

} // namespace ScreenFit

// The slideshow's image view over a fake controller: clicks, double clicks and keys become the
// slideshow's commands only when the controller is the slideshow's; the painting is the renderer's
// and the size hint the controller's image.

#include "CBasicImageView.h"
#include "IImageController.h"
#include "MessageCapture.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Fills with a colour that the test's window does not have, so one pixel tells whether the
// renderer was called.
class FakeRenderer : public IImageRenderer
{
public:
    void paint(QPainter &painter, const QRect &rect) override
    {
        painter.fillRect(rect, Qt::red);
        ++paints;
    }
    int paints = 0;
};

// A controller without the slideshow's commands. Its image size starts as unknown (-1 on both
// sides), and the tests change the fields while a view is using it.
class FakeController : public IImageController
{
public:
    VersionAsset *versionAsset() const override { return nullptr; }
    QWidget *imageView() const override { return nullptr; }
    ViewImage *viewImage() const override { return nullptr; }
    Asset *viewImageAsset() const override { return nullptr; }
    double zoom() const override { return 1.0; }
    QSize imageSize() const override { return size; }
    void viewResized() override { ++resizes; }
    IImageRenderer *imageRenderer() const override { return renderer; }

    QSize size{-1, -1};
    int resizes = 0;
    // Not owned; null stands for a controller that has nothing to paint with.
    IImageRenderer *renderer = nullptr;
};

// Controller and commands in one object, logging the commands in the order they come. Starting,
// stopping and the full screen switch also change the state reported back, so that a second click
// finds the show playing and stops it.
class FakeSlideshow : public FakeController, public ISlideshowCommands
{
public:
    bool isPlaying() const override { return playing; }
    void startShow() override
    {
        playing = true;
        commands << QStringLiteral("start");
    }
    void stopShow() override
    {
        playing = false;
        commands << QStringLiteral("stop");
    }
    bool isFullScreen() const override { return fullScreen; }
    void setFullScreen(bool on) override
    {
        fullScreen = on;
        commands << (on ? QStringLiteral("full screen") : QStringLiteral("window"));
    }
    void nextImage() override { commands << QStringLiteral("next"); }
    void prevImage() override { commands << QStringLiteral("previous"); }

    bool playing = false;
    bool fullScreen = false;
    QStringList commands;
};

// Records the keys that reach it, as the slideshow window does.
class Parent : public QWidget
{
public:
    QList<int> keys;

protected:
    // Keys arrive here when the child view ignores them, as Qt then offers the event to the
    // parent.
    void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
};

TEST(CBasicImageView, ClicksAndDoubleClicksDriveTheSlideshow)
{
    FakeSlideshow show;
    CBasicImageView view(nullptr, &show);
    view.resize(200, 150);
    QTest::mouseClick(&view, Qt::LeftButton);
    QTest::mouseClick(&view, Qt::LeftButton);
    EXPECT_EQ(show.commands, (QStringList{"start", "stop"}));
    show.commands.clear();
    // A double click reaches the view as a press, a release, the double click in place of the
    // second press and a release: one start or stop, one turn.
    auto doubleClick = [&] {
        QTest::mouseClick(&view, Qt::LeftButton);
        QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &twice);
        QTest::mouseRelease(&view, Qt::LeftButton);
    };
    doubleClick();
    // Two entries and no third: the release that ends the double click must not toggle the show
    // again.
    EXPECT_EQ(show.commands, (QStringList{"start", "full screen"}));
    show.commands.clear();
    // Only the log was cleared, so the show is still playing in full screen and the same gesture
    // now undoes both.
    doubleClick();
    EXPECT_EQ(show.commands, (QStringList{"stop", "window"}));

    // Another controller has no commands: the press goes on to the parent.
    FakeController other;
    CBasicImageView plain(nullptr, &other);
    // Built by hand so that its accepted flag can be read after delivery. The view has no parent
    // here, so the flag shows the view's own answer.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&plain, &press);
    EXPECT_FALSE(press.isAccepted());
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Events start out accepted. Ignoring this one first means that only its handling can accept
    // it again, so a double click is taken even without commands, unlike the press.
    twice.ignore();
    QCoreApplication::sendEvent(&plain, &twice);
    EXPECT_TRUE(twice.isAccepted());
}

TEST(CBasicImageView, LeftRightAndEscapeAreTheSlideshowsOtherKeysGoOn)
{
    const struct
    {
        const char *name;
        bool playing;
        bool fullScreen;
        Qt::Key key;
        QStringList commands;
        // Not the same as having no commands: Escape with nothing to leave gives none, yet the
        // view keeps the key, while Space and Up go on to the parent.
        bool reachesParent;
    } cases[] = {
        {"Left", true, false, Qt::Key_Left, {"previous"}, false},
        {"Right", false, false, Qt::Key_Right, {"next"}, false},
        {"Escape, full screen and playing", true, true, Qt::Key_Escape, {"window", "stop"}, false},
        {"Escape, neither", false, false, Qt::Key_Escape, {}, false},
        {"Space", true, false, Qt::Key_Space, {}, true},
        {"Up", false, false, Qt::Key_Up, {}, true},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        FakeSlideshow show;
        // Set directly and not through startShow() or setFullScreen(), which would log commands of
        // their own.
        show.playing = row.playing;
        show.fullScreen = row.fullScreen;
        Parent parent;
        // Owned by the parent, which is declared after the show and so destroyed first; the view
        // never outlives its controller.
        auto *view = new CBasicImageView(&parent, &show);
        QTest::keyClick(view, row.key);
        EXPECT_EQ(show.commands, row.commands);
        EXPECT_EQ(parent.keys.contains(row.key), row.reachesParent);
    }
    // Without the slideshow's controller every key goes on.
    FakeController other;
    Parent parent;
    auto *view = new CBasicImageView(&parent, &other);
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(parent.keys, QList<int>{Qt::Key_Left});
    // Keys reach a widget that has the focus; this policy lets the view take it by Tab and by
    // click.
    EXPECT_EQ(view->focusPolicy(), Qt::StrongFocus);
}

TEST(CBasicImageView, TheThreeHints)
{
    // Stands before the views so that it catches the lines their size hints log.
    lumoratest::MessageCapture log;
    CBasicImageView none(nullptr, nullptr);
    EXPECT_EQ(none.sizeHint(), QSize(400, 300));
    EXPECT_EQ(none.minimumSize(), QSize(400, 300));
    EXPECT_TRUE(log.hasLine(QStringLiteral("SizeHint = 400, 300")));

    FakeController controller;
    CBasicImageView view(nullptr, &controller);
    // One unknown side is enough for the fallback: (-1, 600) gives 800 x 600 and (1024, -1) does
    // not keep its 1024.
    for (const QSize unknown : {QSize(-1, 600), QSize(1024, -1), QSize(-1, -1)}) {
        controller.size = unknown;
        EXPECT_EQ(view.sizeHint(), QSize(800, 600));
    }
    EXPECT_TRUE(log.hasLine(QStringLiteral("SizeHint = 800, 600")));
    // The same view now answers with the image's size, so the hint must be asked of the controller
    // anew and not remembered.
    controller.size = QSize(1024, 683);
    EXPECT_EQ(view.sizeHint(), QSize(1024, 683));
}

TEST(CBasicImageView, TheRendererPaintsAndTheControllerHearsOfSizes)
{
    FakeController controller;
    FakeRenderer renderer;
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette green;
    green.setColor(QPalette::Window, Qt::green);
    window.setPalette(green);
    auto *layout = new QVBoxLayout(&window);
    // Without margins the view covers the window, so the middle pixel read below is the view's.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new CBasicImageView(&window, &controller);
    layout->addWidget(view);
    QSignalSpy shown(view, &CBasicImageView::visible);
    // Both spies are set before the window is shown, or the first signal would be missed.
    QSignalSpy hidden(view, &CBasicImageView::hidden);
    window.resize(120, 90);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.size(), 1);
    // A lower bound, since showing and laying out may resize the view more than once.
    EXPECT_GE(controller.resizes, 1);

    // No renderer: nothing is drawn, not even a background.
    QImage picture = window.grab().toImage();
    EXPECT_EQ(QColor(picture.pixel(picture.width() / 2, picture.height() / 2)), QColor(Qt::green));
    controller.renderer = &renderer;
    // The view is not told of the new renderer: it has to ask the controller for it when it
    // paints.
    picture = window.grab().toImage();
    EXPECT_EQ(QColor(picture.pixel(picture.width() / 2, picture.height() / 2)), QColor(Qt::red));
    EXPECT_GE(renderer.paints, 1);

    // Counted from here, so that the resizes made while showing the window do not pass for this
    // one.
    const int before = controller.resizes;
    window.resize(160, 120);
    QCoreApplication::processEvents();
    EXPECT_GT(controller.resizes, before);
    window.hide();
    // Checked without processing events: hiding the window hides its child at once, and the signal
    // comes within that call.
    EXPECT_EQ(hidden.size(), 1);
}

} // namespace

#pragma once

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QTimeLine>
#include <QWidget>

#include <functional>

class CHudWidget;
class QLabel;
class QLayout;
class QTimer;

// The title bar of a HUD; a HUD kind that wants another look supplies its own through
// CHudWidget::createTitleBar.
class IHudTitleBar : public QWidget
{
    Q_OBJECT

public:
    explicit IHudTitleBar(QWidget *hud) : QWidget(hud) {}
    virtual void setTitle(QString title) = 0;
    virtual QString title() = 0;

signals:
    void closed();
};

// A title bar that shows its title in a label and paints the dark strip whose rounded top
// continues the HUD's outline; the standard and the floating tools' bars are its kinds.
class HudLabelTitleBar : public IHudTitleBar
{
    Q_OBJECT

public:
    void setTitle(QString title) override;
    QString title() override;

protected:
    HudLabelTitleBar(const QString &title, QWidget *hud);
    void paintEvent(QPaintEvent *event) override;

    QLabel *m_pLabel = nullptr;
};

// The standard title bar: a close button on the left (unless the HUD asks for none), the title
// centred, balanced by a spacer on the right.
class CHudTitleBar : public HudLabelTitleBar
{
    Q_OBJECT

public:
    CHudTitleBar(const QString &title, CHudWidget *hud, unsigned int flags);
};

// A small frameless tool window floating over the main window, holding one content widget: the
// magnifier, the settings history, the floating tools and the region pop-ups. It fades in when
// shown (200 ms), fades to a faint alpha 7 s after the pointer left it (with alpha fades on),
// fades out before it closes, is dragged by any spot with the left button, hides on Escape and
// remembers its place under "HudWidget/<name>/pos". A HUD is hidden and closed, never deleted, by
// its own controls; its owner deletes it. GUI thread.
//
// The screens are reached through screens(), which tests replace by a table (setScreenSource).
class CHudWidget : public QWidget
{
    Q_OBJECT

public:
    enum HudFlags : unsigned int {
        HudNoTitleBar = 0x01,
        HudAlphaFades = 0x02,
        HudCircular = 0x04,
        HudResizable = 0x08,
        HudHideOnDeactivate = 0x20,
        HudNoCloseButton = 0x40,
    };
    static constexpr double kLightAlpha = 0.25;
    static constexpr int kFadeMilliseconds = 200;
    static constexpr int kLightDelayMilliseconds = 7000;

    // One screen's whole and available areas, in global coordinates.
    struct ScreenArea
    {
        QRect geometry;
        QRect available;
    };
    // The screens, the primary first.
    using ScreenSource = std::function<QList<ScreenArea>()>;
    // Replaces the screens (tests); an empty source goes back to the real ones.
    static void setScreenSource(ScreenSource source);
    static QList<ScreenArea> screens();
    // The index of the screen that holds the point, else of the nearest one.
    static int screenIndexAt(const QPoint &point);

    CHudWidget(const QString &title, const QString &name, QWidget *parent, unsigned int flags);
    ~CHudWidget() override;

    virtual void setWidget(QWidget *widget);
    virtual QWidget *widget() const { return m_pWidget; }
    virtual void restorePosition();
    virtual void setWindowTitle(const QString &title);
    virtual QString windowTitle() const;

    unsigned int flags() const { return m_flags; }
    void setFlags(unsigned int flags);
    bool isCircular() const { return m_flags & HudCircular; }
    void setCircular(bool circular);
    QString settingsID() const;
    QString name() const { return m_name; }
    bool doesAlphaFades() const { return m_bDoAlphaFades; }
    bool isPinned() const { return m_bPinned; }
    double normalAlpha() const { return m_normalAlpha; }
    double startAlpha() const { return m_startAlpha; }
    double targetAlpha() const { return m_targetAlpha; }
    bool isClosing() const { return m_bClosing; }
    // The fade's time line and the light-fade timer, for tests that step them.
    QTimeLine *fadeTimeLine() { return &m_fadeTimeLine; }
    QTimer *lightTimer() const { return m_lightTimer; }

    static bool isOnScreen(const QPoint &point);
    static QPoint centerOnScreen(QSize size, int screen);

signals:
    void closed();

public slots:
    virtual void beginClose();
    virtual void beginShowNormal();
    virtual void beginShowLight();
    virtual void fade(qreal step);
    virtual void fadeDone();
    virtual void setAlpha(double alpha);
    virtual void setDoAlphaFades(bool on);
    virtual void togglePinState(bool pinned);
    virtual void minimizeHud();
    virtual void maximizeHud();
    void setVisible(bool bVisible) override;

protected:
    virtual QRegion createMask(QSize size);
    virtual IHudTitleBar *createTitleBar(QString title, QWidget *parent);
    // Makes the title bar afresh; a subclass with its own bar calls it again at the end of its
    // constructor.
    void initTitleBar(QLayout *layout);
    void savePosition();

    bool event(QEvent *e) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void startFade(double target);

    QWidget *m_pWidget = nullptr;
    IHudTitleBar *m_pTitleBar = nullptr;
    QString m_title;
    QString m_name;
    QPoint m_dragOffset;
    bool m_bDragging = false;
    bool m_bClosing = false;
    bool m_bDoAlphaFades = false;
    QTimeLine m_fadeTimeLine;
    QTimer *m_lightTimer = nullptr;
    double m_startAlpha = 0.0;
    double m_targetAlpha = 0.0;
    double m_normalAlpha = 1.0;
    unsigned int m_flags = 0;
    bool m_bPinned = true;
};

// A HUD in place of a pop-up menu: no title bar, and it hides as soon as its window loses the
// activation, whatever flags it was made with.
class CHudPopup : public CHudWidget
{
    Q_OBJECT

public:
    CHudPopup(const QString &title, const QString &name, QWidget *parent, unsigned int flags);
    virtual void setHideOnDeactivate(bool hide);
};

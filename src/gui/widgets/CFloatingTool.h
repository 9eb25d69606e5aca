#pragma once

#include "CHudWidget.h"

#include <QList>
#include <QPointer>
#include <QRect>

#include <functional>

class QWidgetAnimator;
class CFloatingTool;

// A floating tool's title bar: close on the left, the title, a revert button on the right.
class CFloatingTitleBar : public HudLabelTitleBar
{
    Q_OBJECT

public:
    CFloatingTitleBar(const QString &title, CFloatingTool *tool);

signals:
    void revertClicked();
};

// A HUD that belongs to a tool-bar button, its target, and opens beside it: above or below it
// (whichever faces the middle of the screen) or to its left or right, pulled 3 px inside the
// screen. A move the user makes detaches it: it then opens where it was left, until the revert
// button glides it back. Attached or not, and where it was left, are kept under
// "HudWidget/<name>/DefaultPos" and "/pos". The program's own moves (showing, the glide) are
// bracketed by m_bMoving so that they never detach it. A tool may be kept clear of what it edits
// (setClearOf): where its place beside the target would cover that, it opens beside it instead.
// GUI thread.
class CFloatingTool : public CHudWidget
{
    Q_OBJECT

public:
    enum TargetEdge { FloatAbove = 0, FloatBelow = 1, FloatLeft = 2, FloatRight = 3 };

    CFloatingTool(const QString &title, const QString &name, QWidget *parent, unsigned int flags);
    ~CFloatingTool() override;

    void setFloatingTarget(QWidget *target, int edge);
    // The rectangles (global coordinates) the tool's default place keeps clear of, asked at
    // each placement; none by default.
    void setClearOf(std::function<QList<QRect>()> areas) { m_clearOf = std::move(areas); }
    QWidget *floatingTarget() const { return m_pTarget; }
    bool isAtDefaultPosition() const { return m_bDefaultPos; }
    bool isMoving() const { return m_bMoving; }
    QPoint storedPosition() const { return m_pos; }
    QWidgetAnimator *animator() const { return m_animator; }

    virtual QPoint getDefaultPosition();

public slots:
    virtual void revertToDefaultPosition();
    virtual void moveAnimationFinished(QWidget *widget);

protected:
    IHudTitleBar *createTitleBar(QString title, QWidget *parent) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void saveDefaultPos();

    // The place nearest p on p's screen, left, right, above or below the areas, that covers
    // none of them; p itself when it covers none or no such place fits the screen.
    QPoint clearOfAreas(QPoint p, QSize frame) const;

    QPointer<QWidget> m_pTarget;
    std::function<QList<QRect>()> m_clearOf;
    QWidgetAnimator *m_animator = nullptr;
    int m_targetEdge = FloatAbove;
    QPoint m_pos;
    bool m_bDefaultPos = true;
    bool m_bMoving = true;
};

#pragma once

#include <QMap>
#include <QSize>
#include <QWidget>

class CIconButton;
class QAbstractButton;
class QButtonGroup;
class QGridLayout;

// Icon buttons lined up as one segmented control: a capsule with a vertical gradient and thin
// separators, the checked segment darker, the one under the pointer or pressed lighter. The
// buttons are checkable and by default exclusive; they are added under ids and found by id or as
// the checked one. The buttons draw only their icons (their own hover look is off), the group
// draws the capsule behind them. GUI thread only.
class IconGroupButton : public QWidget
{
    Q_OBJECT

public:
    explicit IconGroupButton(QWidget *parent = nullptr);

    // Adds the button under the id, after the others; an id in use is refused with a log line.
    void addButton(CIconButton *button, int id);
    CIconButton *button(int id) const;
    CIconButton *checkedButton() const;
    bool exclusive() const;
    void setExclusive(bool exclusive);
    virtual QSizePolicy sizePolicy() const;

signals:
    void buttonClicked(CIconButton *button);
    void buttonClicked(int id);

protected slots:
    void groupBtnClicked(QAbstractButton *button);
    void groupBtnPressed(int id);
    void groupBtnReleased(int id);
    void groupBtnToggled(bool checked);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The right edge of the grid cell of the column, plus half the spacing: where its segment
    // ends and the next begins.
    int segmentEnd(int column) const;

    QButtonGroup *m_group;
    QGridLayout *m_layout;
    QSize m_largest;
    QMap<int, CIconButton *> m_buttons;
};

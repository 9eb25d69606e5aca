#pragma once

#include <QFrame>

class QLabel;
class QToolButton;
namespace Ui {
class DWidgetHeader;
}

// The title row of a dock panel: the disclosure triangle, the caption, room for an extra title
// widget and the pin. It reports what the user asks for and leaves the panel to act: the triangle
// and a click on the caption ask to open or close, the pin to pin or unpin. Both buttons take the
// keyboard focus and answer Space. Owned by its panel. GUI thread.
class DWidgetHeader : public QFrame
{
    Q_OBJECT

public:
    explicit DWidgetHeader(QWidget *parent = nullptr);
    ~DWidgetHeader() override;

    // The buttons' checked states, set without announcing anything.
    void setOpen(bool open);
    void setPinned(bool pinned);
    void hidePin(bool hide);
    void setTitleText(const QString &text);
    void setFont(const QFont &font);
    // Puts the widget between the caption's room and the pin; a later one goes in front of the pin
    // too and becomes the one kept, the earlier one stays where it is.
    void addExtraTitleWidget(QWidget *widget);

    QToolButton *discloseButton() const;
    QToolButton *pinButton() const;
    QLabel *caption() const;
    QWidget *titleWidget() const { return m_titleWidget; }

signals:
    void openStateChanged(bool open);
    void pinnedStateChanged(bool pinned);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    Ui::DWidgetHeader *m_ui;
    QWidget *m_titleWidget = nullptr;
};

#pragma once

#include "DbID.h"

#include <QWidget>

#include <array>
#include <memory>

class QAction;
class QIcon;
class QToolButton;

// The colour label pop-up of the thumbnail view: one row of six small buttons (none, red, yellow,
// green, blue, purple). A press on a thumbnail's label feature aims it at that version and shows
// it; a button sets the version's label as one undoable bulk settings change and hides the
// pop-up. It hides itself when it loses the keyboard focus, so a click elsewhere closes it
// without a change. The view owns exactly one, made without a parent. GUI thread only.
class LabelPopup : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kLabelCount = 6;

    explicit LabelPopup(QWidget *parent = nullptr);
    ~LabelPopup() override;

    void setTarget(const DbID &target) { m_target = target; }
    DbID target() const { return m_target; }
    // The label's name, translated; index 0 to 5.
    static QString labelName(int index);
    QToolButton *button(int index) const { return m_buttons.at(size_t(index)); }

public slots:
    void triggered(QAction *action);

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    std::array<QToolButton *, kLabelCount> m_buttons{};
    std::array<std::unique_ptr<QIcon>, kLabelCount> m_icons;
    DbID m_target;
};

#pragma once

#include "FilterSpec.h"

#include <QIcon>
#include <QWidget>

#include <array>

namespace Ui {
class FilterWidget;
}
class QAction;
class QToolButton;

// The browser's filter panel: three groups (rating, colour label, pick flag), each switched on by
// its check box and read through its mode; every change builds a fresh FilterSpec and emits it.
// Clicking a button of a group that is off switches the group on, so that click emits twice:
// from the check box and from the click. Only "Always show selected versions" is kept, under
// "/Dialogs/Filter/selectionOn". The top tool bar holds it in its filter tool. GUI thread.
class FilterWidget : public QWidget
{
    Q_OBJECT

public:
    explicit FilterWidget(QWidget *parent = nullptr);
    ~FilterWidget() override;

    void updateIcons();
    int rating() const { return m_rating; }
    bool labelChosen(int label) const { return m_labels.at(label); }
    bool flagChosen(int flag) const { return m_flags.at(flag); }
    Ui::FilterWidget *form() const { return m_ui; }

signals:
    void customFilterChanged(FilterSpec spec);

public slots:
    void generateFilter();
    void layerTriggered(QAction *action);
    void taggedTriggered(QAction *action);
    void ratingTriggered(QAction *action);
    void controlToggled(bool on);
    void controlActivated(int index);
    void selectionOnlToggled(bool on);
    void allOnToggled(bool on);

private:
    QToolButton *button(const QString &name) const;
    QAction *actionOf(const QString &name) const;

    Ui::FilterWidget *m_ui = nullptr;
    std::array<QIcon, 6> m_labelOff, m_labelOn;
    std::array<QIcon, 3> m_flagOff, m_flagOn;
    QIcon m_starOn, m_starOff, m_zeroOn, m_zeroOff;
    int m_rating = 0;
    std::array<bool, 6> m_labels{};
    std::array<bool, 3> m_flags{};
};

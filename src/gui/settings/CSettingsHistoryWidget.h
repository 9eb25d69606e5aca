#pragma once

#include <QItemSelection>
#include <QWidget>

#include <memory>

class CHistoryItem;
class CSettingsHistoryController;
class CSettingsHistoryModel;
class QListView;
namespace Ui {
class SettingsHistoryView;
}

// The hot version's settings history as a list, for the floating "History" window: choosing a
// row jumps the settings to that step (one undoable command); a rebuild announced by the
// controller moves the selection to the current step without jumping.
class CSettingsHistoryWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CSettingsHistoryWidget(QWidget *parent = nullptr);
    ~CSettingsHistoryWidget() override;

    virtual void dataChanged(CHistoryItem *first, CHistoryItem *last);
    QListView *listView() const;
    CSettingsHistoryController *controller() const { return m_controller.get(); }
    CSettingsHistoryModel *model() const { return m_model.get(); }

public slots:
    void listSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);

private:
    std::unique_ptr<Ui::SettingsHistoryView> m_ui;
    std::unique_ptr<CSettingsHistoryModel> m_model;
    std::unique_ptr<CSettingsHistoryController> m_controller;
    bool m_selectionSync = false;
};

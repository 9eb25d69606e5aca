#pragma once

#include <QComboBox>
#include <QPointer>
#include <QString>
#include <QWidget>

class CExifWidget;
class CIptcDataManager;
class CIptcDataSet;
class DWidget;
class QPushButton;
class QScrollArea;

// The metadata panel of the tool box: the metadata editor restricted to the fields of one
// metadata set, a set combo box and a "Manage..." button that opens the Metadata Set Manager.
// Inside a dock panel the combo box sits in the panel's title bar and the set chosen is kept per
// dock panel ("LastRun/<tab>/<panel>/LastSelected"); outside one the combo stays hidden and the
// first set is shown. The panel's height follows the editor's: its hint plus 81 pixels.
class CMetadataWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kChrome = 81;

    explicit CMetadataWidget(QWidget *parent = nullptr);
    ~CMetadataWidget() override;

    QSize sizeHint() const override;
    // "LastRun/" + the dock panel's tab name + "/" + its content's object name; empty without one.
    QString registryKey() const;

    CExifWidget *exifWidget() const { return m_exifWidget; }
    QComboBox *setCombo() const { return m_setCombo; }
    DWidget *dockPanel() const { return m_dwidget; }

    // Registers the form loader's row "CMetadataWidget" (the Metadata tool form's panel).
    static void registerWithFormFactory();

public slots:
    void showManager();
    void updateMenu();
    void comboSelectionChanged(int index);
    void updateWidget();
    void dataChanged(CIptcDataSet *set);
    void preferenceChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    static CIptcDataManager *manager();

    CExifWidget *m_exifWidget = nullptr;
    // Parentless until a dock panel's title bar takes it, which may delete it before the panel.
    QPointer<QComboBox> m_setCombo;
    QScrollArea *m_scrollArea = nullptr;
    QPushButton *m_manage = nullptr;
    bool m_firstShow = true;
    DWidget *m_dwidget = nullptr;
};

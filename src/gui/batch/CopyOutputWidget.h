#pragma once

#include "DbID.h"
#include "ImportSettings.h"
#include "OutputTabParts.h"

#include <QStringList>
#include <QWidget>

class CIconButton;
class CopyOutputFormat;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextEdit;

// The form of the copy output tab, built in code under its controls' object names, in the order
// the keyboard walks them (the rename group's first).
class Ui_CopyOutputWidget : public outputtabs::RenameGroupForm
{
public:
    QCheckBox *m_removeCheck = nullptr;
    QCheckBox *askForJob = nullptr;
    QGroupBox *m_importGroup = nullptr;
    QLabel *label = nullptr;
    QCheckBox *askForLibrary = nullptr;
    QLabel *locationLabel = nullptr;
    QPushButton *locationButton = nullptr;
    QLabel *label_5 = nullptr;
    QTextEdit *keywordEdit = nullptr;
    QLabel *label_2 = nullptr;
    CIconButton *m_addPresetButton = nullptr;
    CIconButton *m_removePresetButton = nullptr;
    QListWidget *m_presetList = nullptr;

    void setupUi(QWidget *tab);
    void retranslateUi(QWidget *tab);
};

namespace Ui {
class CopyOutputWidget : public Ui_CopyOutputWidget
{
};
} // namespace Ui

// One copy output of a batch queue as a page of the queue's settings dialog: the copies' name
// template and sub-folder, overwriting, moving instead of copying, the job-name question, and an
// import of the copies into a catalog folder with keywords and presets.
//
// The settings dialog fills the controls and members from an output and reads them back; the
// tab never touches a queue. Choosing an import folder remembers it under
// "/Dialogs/CopyOutput/..." for copy outputs whose own location names no mounted catalog. It
// keeps its own title and tooltip in the owning tab widget current. GUI thread only.
class CopyOutputWidget : public QWidget, public Ui::CopyOutputWidget, public outputtabs::OutputTabBase
{
    Q_OBJECT

public:
    // The parent is the tab widget that the caller then adds this page to.
    explicit CopyOutputWidget(QWidget *parent);
    ~CopyOutputWidget() override;

    // Takes the output's import settings; the location, keywords and catalog identity show.
    void setImportSettings(const ImportSettings &settings);
    // Makes a copy's name template end in the source file's extension token, in place: true when
    // the text changed. A text without any extension token is left alone.
    static bool fixExtension(QString &text);
    // The page's title ("Copy", "Move and Import"...) and tooltip in the owning tab widget.
    void setTabText();

    // Every control and member from a copy output's fields, as the queue's settings dialog loads
    // an output; and back into the fields, as it saves one: the name through fixExtension, the
    // keywords normalised. Run-time fields are left alone.
    void showOutput(const CopyOutputFormat &output);
    void readOutput(CopyOutputFormat &output);

    virtual void loadSettings() {}
    virtual void saveSettings() {}

    // The catalog folder chosen as the import location; invalid when none is known.
    DbID m_libraryId;
    // The output's import settings: the tab reads and writes LibraryLoc, LibraryID, LibraryUuid
    // and KeywordList; every other field passes through.
    ImportSettings m_importSettings;
    // Whether a catalog was mounted when the tab was made; never updated.
    bool m_catalogAvailable = false;

protected slots:
    void on_locationButton_clicked();
    void on_askForLibrary_toggled(bool on);
    void on_keywordEdit_textChanged();
    void on_m_saveinEdit_textEdited(const QString &text);
    void on_m_removeCheck_toggled(bool on);
    void on_m_importGroup_toggled(bool on);
    void on_m_renameEdit_editingFinished();
};

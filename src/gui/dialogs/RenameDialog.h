#pragma once

#include "AssetPtr.h"

#include <QDialog>

class CIconButton;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class SelectionList;
class VersionAsset;

// "Rename Versions": the user composes a rename template for the selected versions, sees the name
// it gives the hot version, and sets the values its tokens need (job name, next [rseq], a fresh
// [jobseq]). It renames nothing: its creator reads "renameStringEdit", "childVersionsCheck",
// "seqSpinBox" and "m_JobNameCombo" once it is accepted and builds the rename command of them.
//
// The preview leaves the renamer as it found it: the counters it sets for one name ("rseq", a
// reset job counter) are put back afterwards, and a job that had no counter keeps none. Only OK
// changes counters: "rseq" from the spin box, and the job counter when "Reset [jobseq]" is ticked.
// GUI thread only; it waits there for the hot version, its master and the master's EXIF data.
class RenameDialog : public QDialog
{
    Q_OBJECT

public:
    RenameDialog(const SelectionList &selection, QWidget *parent = nullptr, const char *name = nullptr,
                 bool modal = true, Qt::WindowFlags flags = {});
    ~RenameDialog() override;

    // The text of the format entries the dialog adds itself, as translated.
    static QString customFormat();
    static QString lastFormat();
    static QString defaultFormat();

    // Whether the template renames files, so that it must end in an extension token: the
    // selection holds a master version, or child versions are renamed too.
    bool renamesFiles() const { return m_renameFiles; }

public slots:
    void updatePreview();

private slots:
    void formatChosen(int index);
    void templateEdited();
    void templateFinished();
    void childVersionsToggled(bool on);
    void saveFormat();
    void accepted();

private:
    void build();
    void setUp(const SelectionList &selection);
    void fillFormats();
    void setTemplate(const QString &text);
    void enableTokenWidgets(const QString &simplified, bool withBracket);
    AssetPtr<VersionAsset> readyHotVersion();

    CIconButton *m_addButton = nullptr;
    QComboBox *m_formats = nullptr;
    QLineEdit *m_template = nullptr;
    QLabel *m_preview = nullptr;
    QLabel *m_jobLabel = nullptr;
    QComboBox *m_jobNames = nullptr;
    QLabel *m_seqLabel = nullptr;
    QSpinBox *m_seq = nullptr;
    QCheckBox *m_resetJob = nullptr;
    QCheckBox *m_childVersions = nullptr;
    QDialogButtonBox *m_buttons = nullptr;

    AssetPtr<VersionAsset> m_hotVersion;
    bool m_hasMaster = false;
    bool m_renameFiles = false;
};

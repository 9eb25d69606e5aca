#pragma once

#include "CropSettings.h"

#include <QDialog>

class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Edits one crop preset: its name, width and height, and whether they are an aspect ratio or a
// pixel size. The dialog works on its own copy and stores nothing: the crop sizes page hands it
// a preset with cropSettings(preset), runs it modally and, when it was accepted, reads the
// copy back with cropSettings(). The dpi is carried through untouched. GUI thread only.
class CropEditDialog : public QDialog
{
    Q_OBJECT

public:
    CropEditDialog(QWidget *parent = nullptr, const char *name = nullptr, bool modal = true,
                   Qt::WindowFlags flags = {});
    ~CropEditDialog() override;

    // Takes a copy of the preset and shows it; once per dialog.
    void cropSettings(const CropSettings *settings);
    // The working copy; valid while the dialog lives.
    CropSettings *cropSettings() { return &m_settings; }

    QLineEdit *nameEdit() const { return m_nameEdit; }
    QDoubleSpinBox *widthSpinBox() const { return m_widthSpinBox; }
    QDoubleSpinBox *heightSpinBox() const { return m_heightSpinBox; }
    QRadioButton *aspectRadio() const { return m_aspectRadio; }
    QRadioButton *pixelsRadio() const { return m_pixelsRadio; }
    QPushButton *okButton() const { return m_OKButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

public slots:
    // Stores the fields into the working copy, naming an unnamed preset from its size, and accepts.
    void OKClicked();
    void cancelClicked();
    // Two decimals for an aspect ratio, whole numbers for pixels; the numbers are not converted.
    void aspectPixelsToggled();

private:
    void init();

    CropSettings m_settings;
    QLabel *m_labelLabel = nullptr;
    QLineEdit *m_nameEdit = nullptr;
    QLabel *m_widthLabel = nullptr;
    QDoubleSpinBox *m_widthSpinBox = nullptr;
    QLabel *m_heightLabel = nullptr;
    QDoubleSpinBox *m_heightSpinBox = nullptr;
    QGroupBox *m_unitGroup = nullptr;
    QRadioButton *m_aspectRadio = nullptr;
    QRadioButton *m_pixelsRadio = nullptr;
    QPushButton *m_OKButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};

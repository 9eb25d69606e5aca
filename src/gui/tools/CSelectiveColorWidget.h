#pragma once

#include "SelectiveColorData.h"

#include <QMap>
#include <QString>
#include <QWidget>

#include <array>

class CColorDropper;
class CColorWell;
class CIconButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;
class QStackedLayout;
class SettingsWidget;

// The selective colour panel of its tool form: twelve hue windows, six primaries at fixed
// centre hues and six custom windows centred on colours the user picks, each with a hue,
// saturation and lightness shift and a range, and with the advanced controls a distance, two
// falloffs and a mask switch. Every edit emits the complete text of all twelve windows
// (dataChanged, which goes to the form's SettingsWidget as the option "selective_color"); the
// controls are refreshed only from the text that comes back through setDataText, so the option
// is the one source of what the panel shows. Double-clicking a label or a slider's handle
// resets that control. The panel's colour dropper belongs to it and goes with it. GUI thread.
class CSelectiveColorWidget : public QWidget
{
    Q_OBJECT

public:
    // The names of a page's controls ("sc_hue" for "sc_hue_slider", "sc_hue_edit" and
    // "sc_hue_label"), the first four always there, the others with the advanced controls.
    static constexpr int kControls = 7;
    static constexpr int kBasicControls = 4;
    static const std::array<const char *, kControls> &controlNames();

    explicit CSelectiveColorWidget(QWidget *parent = nullptr);
    ~CSelectiveColorWidget() override;

    const CSelectiveColorData &colorData() const { return m_colorData; }
    int currentPage() const;
    bool advancedShown() const { return m_advancedShown; }
    CColorDropper *dropper() const { return m_dropper; }
    QButtonGroup *colorButtons() const { return m_colorButtons; }
    // A page's controls; null for a control the page does not have.
    QSlider *slider(int page, int control) const;
    QSpinBox *spinBox(int page, int control) const;
    QLabel *label(int page, int control) const;
    QCheckBox *showMaskCheck(int page) const;
    CColorWell *pageWell(int page) const;
    CIconButton *dropperButton(int page) const;

    void updateControls();
    void blockControlSignals(bool block);
    // Stores one control value, by control name, into the shown page's window and emits the text.
    void setValue(const QString &control, int value);
    virtual void resetValue(QObject *control);

signals:
    void dataChanged(QString text);

public slots:
    void changeColor(int index);
    void setDataText(const QString &text);

protected slots:
    void setParam(int value);
    void setParam(const QString &text);
    void setParam(bool checked);
    void setParam(const QColor &colour);
    void runColorDropper();
    void colorDropperClosed();
    void optionChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Page
    {
        QWidget *widget = nullptr;
        CColorWell *well = nullptr;
        CIconButton *dropperButton = nullptr;
        std::array<QLabel *, kControls> labels{};
        std::array<QSlider *, kControls> sliders{};
        std::array<QSpinBox *, kControls> spins{};
        QCheckBox *showMask = nullptr;
    };
    void buildTop();
    void buildPage(int index);
    void addControlRow(Page &page, QWidget *parent, class QGridLayout *grid, int control, int row, int labelColumn,
                       int labelSpan);
    void emitText();
    static QString controlName(const QObject *control);

    SettingsWidget *m_settingsWidget = nullptr;
    QStackedLayout *m_colorStack = nullptr;
    QButtonGroup *m_colorButtons = nullptr;
    CColorDropper *m_dropper = nullptr;
    CSelectiveColorData m_colorData;
    bool m_advancedShown = false;
    QMap<QString, int> m_resetValues;
    std::array<CColorWell *, CSelectiveColorData::kWindows> m_buttons{};
    std::array<Page, CSelectiveColorData::kWindows> m_pages;
    QLineEdit *m_edit = nullptr;
    QList<QObject *> m_signalControls;
};

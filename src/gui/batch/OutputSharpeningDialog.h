#pragma once

#include "ui_OutputSharpeningDialog.h"

#include <QDialog>

// The output sharpening of a file or gallery output: an unsharp mask's amount, radius and
// threshold, and whether it is applied at all. Each output tab keeps one for its whole life and
// holds the four values in it, so the members are what count; the controls only show and edit
// them. Cancel (Escape, the window's close button) puts back the values the dialog was shown
// with. GUI thread only.
class OutputSharpeningDialog : public QDialog, public Ui::OutputSharpeningDialog
{
    Q_OBJECT

public:
    explicit OutputSharpeningDialog(QWidget *parent = nullptr);

    // Each stores the value and shows it without setting off the controls' own handlers; a
    // control clamps to its range while the member keeps the value given.
    void setAmount(int amount);
    void setRadius(float radius);
    void setThreshold(int threshold);
    // The sharpening switch, not the widget's enabled state (which this hides on purpose: the
    // tabs call it by this name).
    void setEnabled(bool enabled);

    int amount() const { return m_amount; }
    float radius() const { return m_radius; }
    int threshold() const { return m_threshold; }
    bool enabled() const { return m_enabled; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

protected slots:
    virtual void on_m_amountSlider_valueChanged(int value);
    virtual void on_m_radiusSlider_valueChanged(int value);
    virtual void on_m_thresholdSlider_valueChanged(int value);
    virtual void on_m_amountSpin_valueChanged(int value);
    virtual void on_m_radiusSpin_valueChanged(double value);
    virtual void on_m_thresholdSpin_valueChanged(int value);
    virtual void on_m_enableCheck_toggled(bool on);

private:
    struct Values
    {
        float radius;
        int threshold;
        int amount;
        bool enabled;
    };
    void restore(const Values &values);

    float m_radius = 0.8f;
    int m_threshold = 0;
    int m_amount = 100;
    bool m_enabled = false;
    // The values when the dialog was last shown, put back when it is cancelled.
    Values m_shownWith{0.8f, 0, 100, false};
};

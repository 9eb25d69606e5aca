// The output sharpening dialog: its values are its members, shown on the controls without setting
// them off; the radius slider in truncated tenths; Cancel puts back what the dialog was shown with.

#include "OutputSharpeningDialog.h"

#include "Screenshot.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Spies on every signal the slots listen to: a setter that lets one through would run a slot.
struct ControlSpies
{
    explicit ControlSpies(OutputSharpeningDialog &d)
    {
        add(new QSignalSpy(d.m_amountSlider, &QSlider::valueChanged));
        add(new QSignalSpy(d.m_radiusSlider, &QSlider::valueChanged));
        add(new QSignalSpy(d.m_thresholdSlider, &QSlider::valueChanged));
        add(new QSignalSpy(d.m_amountSpin, &QSpinBox::valueChanged));
        add(new QSignalSpy(d.m_radiusSpin, &QDoubleSpinBox::valueChanged));
        add(new QSignalSpy(d.m_thresholdSpin, &QSpinBox::valueChanged));
        add(new QSignalSpy(d.m_enableCheck, &QCheckBox::toggled));
    }
    void add(QSignalSpy *spy) { spies.emplace_back(spy); }
    int total() const
    {
        int n = 0;
        for (const auto &spy : spies)
            n += spy->count();
        return n;
    }
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

} // namespace

TEST(OutputSharpeningDialogTest, FreshDialogHoldsTheDefaults)
{
    OutputSharpeningDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Output Sharpening"));
    EXPECT_EQ(dialog.amount(), 100);
    EXPECT_EQ(dialog.radius(), 0.8f);
    EXPECT_EQ(dialog.threshold(), 0);
    EXPECT_FALSE(dialog.enabled());
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_EQ(dialog.m_radiusSlider->value(), 8);
    EXPECT_EQ(dialog.m_amountSpin->value(), 100);
    EXPECT_FALSE(dialog.m_enableCheck->isChecked());
}

// Each setter keeps the value it is given and shows it as the controls can, setting off no
// handler, hidden or shown.
TEST(OutputSharpeningDialogTest, SettersShowWithoutFeedback)
{
    const struct {
        const char *label;
        int amount;
        float radius;
        int threshold;
        int amountShown, radiusSlider;
        double radiusSpin;
        int thresholdShown;
    } cases[] = {
        {"plain", 150, 0.8f, 4, 150, 8, 0.8, 4},
        {"radius truncated, spin rounded", 100, 0.85f, 0, 100, 8, 0.9, 0},
        {"radius past the slider", 100, 3.5f, 0, 100, 30, 3.5, 0},
        {"radius zero", 100, 0.0f, 0, 100, 1, 0.0, 0},
        {"amount below the range", 0, 1.0f, 200, 1, 10, 1.0, 128},
    };
    for (bool shown : {false, true}) {
        for (const auto &test : cases) {
            SCOPED_TRACE(test.label);
            SCOPED_TRACE(shown ? "shown" : "hidden");
            OutputSharpeningDialog dialog;
            if (shown)
                dialog.show();
            ControlSpies spies(dialog);
            dialog.setAmount(test.amount);
            dialog.setRadius(test.radius);
            dialog.setThreshold(test.threshold);
            dialog.setEnabled(true);
            EXPECT_EQ(spies.total(), 0);
            EXPECT_EQ(dialog.amount(), test.amount);
            EXPECT_EQ(dialog.radius(), test.radius);
            EXPECT_EQ(dialog.threshold(), test.threshold);
            EXPECT_TRUE(dialog.enabled());
            // The switch is no widget state: the dialog stays usable.
            EXPECT_TRUE(dialog.isEnabled());
            EXPECT_EQ(dialog.m_amountSlider->value(), test.amountShown);
            EXPECT_EQ(dialog.m_amountSpin->value(), test.amountShown);
            EXPECT_EQ(dialog.m_radiusSlider->value(), test.radiusSlider);
            EXPECT_EQ(dialog.m_radiusSpin->text(), QString::number(test.radiusSpin, 'f', 1));
            EXPECT_EQ(dialog.m_thresholdSlider->value(), test.thresholdShown);
            EXPECT_EQ(dialog.m_thresholdSpin->value(), test.thresholdShown);
            EXPECT_TRUE(dialog.m_enableCheck->isChecked());
        }
    }
}

// The user's moves reach the members and the twin control: slider 12 is radius 1.2, a typed 2.5
// puts the slider at 25, a slider move replaces an amount the controls could not show.
TEST(OutputSharpeningDialogTest, ControlsUpdateTheValues)
{
    OutputSharpeningDialog dialog;
    dialog.setAmount(0);
    dialog.m_amountSlider->setValue(40);
    EXPECT_EQ(dialog.amount(), 40);
    EXPECT_EQ(dialog.m_amountSpin->value(), 40);
    dialog.m_radiusSlider->setValue(12);
    EXPECT_EQ(dialog.radius(), 1.2f);
    EXPECT_EQ(dialog.m_radiusSpin->value(), 1.2);

    dialog.show();
    dialog.m_radiusSpin->setFocus();
    dialog.m_radiusSpin->selectAll();
    QTest::keyClicks(dialog.m_radiusSpin, QStringLiteral("2.5"));
    EXPECT_EQ(dialog.m_radiusSlider->value(), 25);
    EXPECT_EQ(dialog.radius(), 2.5f);
    dialog.m_thresholdSpin->setValue(9);
    EXPECT_EQ(dialog.threshold(), 9);
    EXPECT_EQ(dialog.m_thresholdSlider->value(), 9);
    dialog.m_enableCheck->click();
    EXPECT_TRUE(dialog.enabled());
}

// Cancel, Escape and the close button put back all four values and their controls; OK keeps the
// changes, which the next Cancel then goes back to. A stored 0.85 survives a cancelled showing.
TEST(OutputSharpeningDialogTest, CancelRestoresWhatItWasShownWith)
{
    enum class Close { Cancel, Escape, Window };
    for (Close how : {Close::Cancel, Close::Escape, Close::Window}) {
        SCOPED_TRACE(static_cast<int>(how));
        OutputSharpeningDialog dialog;
        dialog.setAmount(0);
        dialog.setRadius(0.85f);
        dialog.setThreshold(3);
        dialog.setEnabled(false);
        QTimer::singleShot(0, &dialog, [&dialog, how] {
            dialog.m_amountSlider->setValue(250);
            dialog.m_radiusSlider->setValue(20);
            dialog.m_thresholdSpin->setValue(50);
            dialog.m_enableCheck->setChecked(true);
            switch (how) {
            case Close::Cancel:
                dialog.buttonBox->button(QDialogButtonBox::Cancel)->click();
                break;
            case Close::Escape:
                QTest::keyClick(&dialog, Qt::Key_Escape);
                break;
            case Close::Window:
                dialog.close();
                break;
            }
        });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        EXPECT_EQ(dialog.amount(), 0);
        EXPECT_EQ(dialog.radius(), 0.85f);
        EXPECT_EQ(dialog.threshold(), 3);
        EXPECT_FALSE(dialog.enabled());
        EXPECT_EQ(dialog.m_amountSlider->value(), 1);
        EXPECT_EQ(dialog.m_radiusSlider->value(), 8);
        EXPECT_EQ(dialog.m_thresholdSpin->value(), 3);
        EXPECT_FALSE(dialog.m_enableCheck->isChecked());
    }

    OutputSharpeningDialog dialog;
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.m_amountSpin->setValue(300);
        QTest::keyClick(dialog.buttonBox->button(QDialogButtonBox::Ok), Qt::Key_Return);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.amount(), 300);
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.m_amountSpin->setValue(20);
        dialog.reject();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(dialog.amount(), 300);
}

// Return accepts from any field, Tab walks the controls in their rows, and the screenshot.
TEST(OutputSharpeningDialogTest, KeyboardAndScreenshot)
{
    OutputSharpeningDialog dialog;
    dialog.setEnabled(true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(QApplication::focusWidget(), dialog.buttonBox->button(QDialogButtonBox::Ok)) << "opens on OK";
    lumoratest::saveScreenshotAtRatio(&dialog, QStringLiteral("OutputSharpeningDialog"));

    dialog.m_amountSlider->setFocus();
    const QList<QWidget *> order = {dialog.m_amountSpin, dialog.m_radiusSlider, dialog.m_radiusSpin,
                                    dialog.m_thresholdSlider, dialog.m_thresholdSpin, dialog.m_enableCheck};
    for (QWidget *expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected) << qPrintable(expected->objectName());
    }
    dialog.m_radiusSpin->setFocus();
    QTest::keyClick(dialog.m_radiusSpin, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

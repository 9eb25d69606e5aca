#include "ClaravixConfigDialog.h"

#include "GlobalsTestSupport.h"
#include "ModalAnswer.h"
#include "Screenshot.h"

#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A settings store of its own, in an INI file the test can read back as text.
class ClaravixDialogTest : public ::testing::Test
{
protected:
    ClaravixDialogTest() : m_globals(m_dir.filePath(QStringLiteral("settings.ini"))) {}

    QString iniText()
    {
        globals->appSettings()->sync();
        QFile file(m_dir.filePath(QStringLiteral("settings.ini")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QVariant stored(const char *key) const
    {
        return globals->appSettings()->value(QStringLiteral("/Dialogs/ClaravixConfig/") + QLatin1String(key));
    }

    // Runs the dialog modally and presses the button once it shows.
    static std::optional<ClaravixVariables> runPressing(QDialogButtonBox::StandardButton button,
                                                        const std::function<void(ClaravixConfigDialog &)> &edit = {})
    {
        const lumoratest::ModalAnswer<ClaravixConfigDialog> answer([button, edit](ClaravixConfigDialog *dialog) {
            if (edit)
                edit(*dialog);
            dialog->buttonBox->button(button)->click();
        });
        std::optional<ClaravixVariables> chosen = ClaravixConfigDialog::run(nullptr);
        EXPECT_TRUE(answer.answered());
        return chosen;
    }

    QTemporaryDir m_dir;
    lumoratest::ScopedGlobals m_globals;
};

struct Shown
{
    bool tint;
    int tintType;
    double tintScale;
    bool vibrancy;
    int vibrancyLevel;
    bool autoStrength;
    int strength;
    int ceiling;
    bool contrast;
    double contrastDegree;
    bool sharpen;
    double sharpenScale;
    int black;
    bool operator==(const Shown &) const = default;
};

Shown shown(const ClaravixConfigDialog &dialog)
{
    return {dialog.tint_checkbox->isChecked(),       dialog.tint_comboBox->currentIndex(),
            dialog.tintscale_doubleSpinBox->value(), dialog.vibrancy_checkBox->isChecked(),
            dialog.vibrancy_spinBox->value(),        dialog.autostr_checkBox->isChecked(),
            dialog.strength_combo->currentIndex(),   dialog.autostrceil_spinBox->value(),
            dialog.contrast_checkBox->isChecked(),   dialog.contrast_doubleSpinBox->value(),
            dialog.sharpen_checkBox->isChecked(),    dialog.sharpenscale_doubleSpinBox->value(),
            dialog.blackenhance_spinBox->value()};
}

// What an empty store opens with: the key defaults, and the sharpen scale of the form.
const Shown kFirstOpening{false, 2, 1.0, true, 5, true, 1, 65, true, 0.95, false, 1.0, 12};

} // namespace

TEST_F(ClaravixDialogTest, OpensWithTheDefaultsOfAnEmptyStore)
{
    ClaravixConfigDialog dialog;
    EXPECT_EQ(shown(dialog), kFirstOpening);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Configure Claravix"));
    EXPECT_EQ(dialog.variables(), ClaravixVariables());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    lumoratest::saveScreenshotAtRatio(&dialog, QStringLiteral("ClaravixConfigDialog"));

    // The keyboard walks the rows as they stand, then the buttons; OK is the default.
    EXPECT_TRUE(dialog.buttonBox->button(QDialogButtonBox::Ok)->isDefault());
    const QList<QWidget *> rows{dialog.tint_checkbox,        dialog.tint_comboBox,
                                dialog.tintscale_doubleSpinBox, dialog.vibrancy_checkBox,
                                dialog.vibrancy_spinBox,     dialog.autostr_checkBox,
                                dialog.strength_combo,       dialog.autostrceil_spinBox,
                                dialog.contrast_checkBox,    dialog.contrast_doubleSpinBox,
                                dialog.sharpen_checkBox,     dialog.sharpenscale_doubleSpinBox,
                                dialog.blackenhance_spinBox};
    QList<QWidget *> chain{dialog.tint_checkbox};
    for (QWidget *widget = dialog.tint_checkbox->nextInFocusChain(); chain.size() < rows.size();
         widget = widget->nextInFocusChain()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && !chain.contains(widget) &&
            rows.contains(widget))
            chain << widget;
        if (widget == dialog.tint_checkbox)
            break;
    }
    EXPECT_EQ(chain, rows);
}

// Reset then OK: every stored value is the key default but the tint type, which Reset puts on
// "Tint Max". The doubles are the block's floats widened, and the next opening shows them again.
TEST_F(ClaravixDialogTest, ResetThenOkStoresTheResetValues)
{
    const std::optional<ClaravixVariables> answer = runPressing(QDialogButtonBox::Ok, [](ClaravixConfigDialog &dialog) {
        dialog.tint_checkbox->setChecked(true);
        dialog.vibrancy_spinBox->setValue(40);
        dialog.contrast_doubleSpinBox->setValue(0.3);
        dialog.reset();
    });
    ASSERT_TRUE(answer.has_value());
    const struct {
        const char *key;
        QVariant value;
    } keys[] = {
        {"tinton", false},     {"tinttype", 0},       {"tintscale", 1.0},    {"aggressiveness", 1},
        {"autostrceil", 65},   {"autostr", true},     {"contrast", true},    {"contrastdeg", double(0.95f)},
        {"sharpen", false},    {"vibrancy", true},    {"vibrancyval", 5},    {"blackenhance", 12},
    };
    for (const auto &key : keys) {
        SCOPED_TRACE(key.key);
        EXPECT_EQ(stored(key.key).toString(), key.value.toString());
    }
    // Python: repr(struct.unpack('f', struct.pack('f', 0.95))[0]) is '0.949999988079071'.
    EXPECT_TRUE(iniText().contains(QStringLiteral("contrastdeg=0.949999988079071\n"))) << iniText().toStdString();
    EXPECT_EQ(answer->tintType, 0);

    ClaravixConfigDialog next;
    Shown expected = kFirstOpening;
    expected.tintType = 0;
    EXPECT_EQ(shown(next), expected);
}

// Cancel, after Reset or edits, stores nothing and answers nothing.
TEST_F(ClaravixDialogTest, CancelStoresNothing)
{
    globals->appSettings()->setValue(QStringLiteral("/Dialogs/ClaravixConfig/tinttype"), 1);
    const QString before = iniText();
    const std::optional<ClaravixVariables> answer = runPressing(QDialogButtonBox::Cancel, [](ClaravixConfigDialog &dialog) {
        dialog.reset();
        dialog.sharpen_checkBox->setChecked(true);
    });
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(iniText(), before);
    ClaravixConfigDialog next;
    EXPECT_EQ(next.tint_comboBox->currentIndex(), 1);
}

// OK answers the block filled from the controls: each control lands in its own field, the fields
// the dialog has no control for (and the sharpen scale, which it shows) keep the type's defaults.
TEST_F(ClaravixDialogTest, OkAnswersTheControlsInTheirFields)
{
    const std::optional<ClaravixVariables> answer = runPressing(QDialogButtonBox::Ok, [](ClaravixConfigDialog &dialog) {
        dialog.tint_checkbox->setChecked(true);
        dialog.tint_comboBox->setCurrentIndex(1);
        dialog.tintscale_doubleSpinBox->setValue(0.35);
        dialog.vibrancy_checkBox->setChecked(false);
        dialog.vibrancy_spinBox->setValue(17);
        dialog.autostr_checkBox->setChecked(false);
        dialog.strength_combo->setCurrentIndex(2);
        dialog.autostrceil_spinBox->setValue(140);
        dialog.contrast_checkBox->setChecked(false);
        dialog.contrast_doubleSpinBox->setValue(0.4);
        dialog.sharpen_checkBox->setChecked(true);
        dialog.sharpenscale_doubleSpinBox->setValue(0.1);
        dialog.blackenhance_spinBox->setValue(3);
    });
    ASSERT_TRUE(answer.has_value());
    ClaravixVariables expected;
    expected.tint = true;
    expected.tintType = 1;
    expected.tintScale = 0.35f;
    expected.vibrancy = false;
    expected.vibrancyLevel = 17;
    expected.autoStrength = false;
    expected.autoStrengthTarget = 2;
    expected.autoStrengthCeiling = 140;
    expected.contrast = false;
    expected.contrastDegree = 0.4f;
    expected.sharpen = true;
    expected.blackEnhancement = 3;
    EXPECT_EQ(*answer, expected);

    // The second opening shows what the first stored, the sharpen scale the form's 1.0 again.
    ClaravixConfigDialog next;
    const Shown again{true, 1, 0.35, false, 17, false, 2, 140, false, 0.4, true, 1.0, 3};
    EXPECT_EQ(shown(next), again);
}

// Stored values outside the controls' ranges come back within them.
TEST_F(ClaravixDialogTest, StoredValuesOutsideTheRangesAreBounded)
{
    QSettings *settings = globals->appSettings();
    settings->setValue(QStringLiteral("/Dialogs/ClaravixConfig/autostrceil"), 999);
    settings->setValue(QStringLiteral("/Dialogs/ClaravixConfig/vibrancyval"), -4);
    settings->setValue(QStringLiteral("/Dialogs/ClaravixConfig/tintscale"), QStringLiteral("not a number"));
    ClaravixConfigDialog dialog;
    EXPECT_EQ(dialog.autostrceil_spinBox->value(), 150);
    EXPECT_EQ(dialog.vibrancy_spinBox->value(), 0);
    EXPECT_EQ(dialog.tintscale_doubleSpinBox->value(), 0.0);
}

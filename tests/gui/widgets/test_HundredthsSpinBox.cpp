// The hundredths spin box: its value in hundredths shown as the decimal it stands for with the
// suffix, and typed decimals read back into hundredths, in the C and in a comma locale.
#include "CustomWidgetFactory.h"
#include "HundredthsSpinBox.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {

std::unique_ptr<HundredthsSpinBox> stopsBox(const QLocale &locale)
{
    auto spin = std::make_unique<HundredthsSpinBox>();
    spin->setLocale(locale);
    spin->setRange(-400, 400);
    spin->setSuffix(QStringLiteral(" EV"));
    spin->setKeyboardTracking(false);
    return spin;
}

// Types the text over the field's contents and takes it with Return; answers the value.
int typed(HundredthsSpinBox &spin, const QString &text)
{
    spin.selectAll();
    QTest::keyClicks(&spin, text);
    QTest::keyClick(&spin, Qt::Key_Return);
    return spin.value();
}

TEST(HundredthsSpinBox, ShowsAndReadsTheDecimal)
{
    struct Case
    {
        const char *locale;
        int value;
        const char *shown;
    };
    const Case shown[] = {
            {"C", 0, "0.00 EV"}, {"C", 150, "1.50 EV"}, {"C", -5, "-0.05 EV"}, {"C", 400, "4.00 EV"},
            {"de_DE", 150, "1,50 EV"}, {"de_DE", -325, "-3,25 EV"},
    };
    for (const Case &c : shown) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.value));
        auto spin = stopsBox(QLocale(QString::fromLatin1(c.locale)));
        spin->setValue(c.value);
        EXPECT_EQ(spin->text(), QString::fromUtf8(c.shown));
    }

    struct Typed
    {
        const char *locale;
        const char *text;
        int value; // after 100 was shown
    };
    const Typed reads[] = {
            {"C", "1.5", 150},   {"C", "-0.25", -25}, {"C", "2", 200},     {"C", "1.234", 123},
            {"C", "9", 100},     {"C", "abc", 100},   {"de_DE", "1,5", 150}, {"de_DE", "1.5", 150},
    };
    for (const Typed &c : reads) {
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.text + "\"");
        auto spin = stopsBox(QLocale(QString::fromLatin1(c.locale)));
        spin->setValue(100);
        spin->show();
        EXPECT_EQ(typed(*spin, QString::fromLatin1(c.text)), c.value);
    }
}

// The forms name it as a custom class; the loader makes it, with the form's suffix.
TEST(HundredthsSpinBox, TheFormLoaderMakesIt)
{
    QByteArray form(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ui version=\"4.0\"><class>f</class><widget class=\"QWidget\" name=\"f\">"
            "<layout class=\"QVBoxLayout\"><item><widget class=\"HundredthsSpinBox\" name=\"exposureval_edit\">"
            "<property name=\"suffix\"><string> EV</string></property><property name=\"minimum\"><number>-400</number>"
            "</property></widget></item></layout></widget><customwidgets><customwidget><class>HundredthsSpinBox</class>"
            "<extends>QSpinBox</extends><header>HundredthsSpinBox.h</header></customwidget></customwidgets></ui>");
    QBuffer buffer(&form);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    CustomWidgetFactory loader;
    std::unique_ptr<QWidget> root(loader.load(&buffer));
    ASSERT_TRUE(root);
    auto *spin = root->findChild<HundredthsSpinBox *>(QStringLiteral("exposureval_edit"));
    ASSERT_TRUE(spin);
    spin->setLocale(QLocale::c());
    spin->setValue(-150);
    EXPECT_EQ(spin->text(), QStringLiteral("-1.50 EV"));
}

} // namespace

// The double-click label with QTest's mouse.

#include "MLabel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace {

// A plain click must leave the count at zero; after that each of two double clicks adds exactly
// one, so the count equals i on each pass.
TEST(MLabel, EachDoubleClickIsOneSignal)
{
    MLabel label;
    label.setText(QStringLiteral("1.25 EV"));
    label.show();
    QSignalSpy doubles(&label, &MLabel::doubleClicked);
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(doubles.count(), 0);
    for (int i = 1; i <= 2; ++i) {
        QTest::mouseDClick(&label, Qt::LeftButton);
        EXPECT_EQ(doubles.count(), i);
    }
}

} // namespace

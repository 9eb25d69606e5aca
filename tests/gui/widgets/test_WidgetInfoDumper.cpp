// The widget dumper: which right clicks it turns into which lines, the lines' form, and that the
// clicks it answers are not delivered while every other one is.

#include "LumoraStyle.h"
#include "MessageCapture.h"
#include "QtPrinters.h"
#include "WidgetInfoDumper.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTest>

namespace {

// Counts the presses that reach it.
class PressCounter : public QFrame
{
public:
    using QFrame::QFrame;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        QFrame::mousePressEvent(event);
    }
};

// The dumper on the application object while it lives.
class DumperScope
{
public:
    DumperScope() : m_dumper(nullptr) { qApp->installEventFilter(&m_dumper); }
    ~DumperScope() { qApp->removeEventFilter(&m_dumper); }

private:
    WidgetInfoDumper m_dumper;
};

QStringList dumpLines(const lumoratest::MessageCapture &capture)
{
    QStringList lines;
    for (const QString &line : capture.lines())
        if (line.contains(QStringLiteral("class: ")) || line.contains(QStringLiteral("WidgetInfoDumper::")))
            lines << line;
    return lines;
}

TEST(WidgetInfoDumper, TheModifiersChooseWhatIsWrittenAndTheClickIsTaken)
{
    PressCounter top;
    top.setObjectName(QStringLiteral("top"));
    auto *first = new QFrame(&top);
    first->setObjectName(QStringLiteral("first"));
    auto *grandchild = new QLabel(first);
    grandchild->setObjectName(QStringLiteral("grandchild"));
    grandchild->setStyleSheet(QStringLiteral("color: red;"));
    auto *second = new QFrame(&top);
    second->setObjectName(QStringLiteral("second"));
    top.resize(100, 100);
    top.show();

    const QString topLine = QStringLiteral("class: QFrame, object name: top, has stylesheet: no, parent: none");
    const QString tree[] = {topLine,
                            QStringLiteral("....class: QFrame, object name: first, has stylesheet: no, parent: QFrame"),
                            QStringLiteral("........class: QLabel, object name: grandchild, has stylesheet: yes, parent: QFrame"),
                            QStringLiteral("....class: QFrame, object name: second, has stylesheet: no, parent: QFrame")};
    const struct
    {
        const char *name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        QStringList lines;
        bool taken;
    } cases[] = {
        {"control and shift: the tree", Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier,
         {tree[0], tree[1], tree[2], tree[3]}, true},
        {"the first row wins", Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier,
         {tree[0], tree[1], tree[2], tree[3]}, true},
        {"alt and shift: the parents", Qt::RightButton, Qt::AltModifier | Qt::ShiftModifier, {topLine}, true},
        {"control: the widget", Qt::RightButton, Qt::ControlModifier, {topLine}, true},
        {"control and alt: Qt's tree", Qt::RightButton, Qt::ControlModifier | Qt::AltModifier, {}, true},
        {"no modifier", Qt::RightButton, Qt::NoModifier, {}, false},
        {"shift alone", Qt::RightButton, Qt::ShiftModifier, {}, false},
        {"a left click with control", Qt::LeftButton, Qt::ControlModifier, {}, false},
    };
    DumperScope dumper;
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const int before = top.presses;
        lumoratest::MessageCapture capture;
        QTest::mousePress(&top, row.button, row.modifiers, QPoint(90, 90));
        QTest::mouseRelease(&top, row.button, row.modifiers, QPoint(90, 90));
        EXPECT_EQ(dumpLines(capture), row.lines);
        EXPECT_EQ(top.presses - before, row.taken ? 0 : 1);
    }
}

TEST(WidgetInfoDumper, OneLineNamesTheWidgetAndItsParent)
{
    QFrame frame;
    auto *label = new QLabel(&frame);
    label->setObjectName(QStringLiteral("MetadataLabel"));
    frame.resize(100, 100);
    label->setGeometry(0, 0, 50, 20);
    frame.show();
    DumperScope dumper;
    {
        lumoratest::MessageCapture capture;
        QTest::mousePress(label, Qt::RightButton, Qt::ControlModifier, QPoint(5, 5));
        EXPECT_EQ(dumpLines(capture),
                  QStringList{QStringLiteral("class: QLabel, object name: MetadataLabel, has stylesheet: no, parent: QFrame")});
    }
    {
        lumoratest::MessageCapture capture;
        QTest::mousePress(label, Qt::RightButton, Qt::AltModifier | Qt::ShiftModifier, QPoint(5, 5));
        EXPECT_EQ(dumpLines(capture),
                  (QStringList{QStringLiteral("class: QLabel, object name: MetadataLabel, has stylesheet: no, parent: QFrame"),
                               QStringLiteral("class: QFrame, object name: not set, has stylesheet: no, parent: none")}));
    }
}

TEST(WidgetInfoDumper, OutsideADevelopmentBuildAModifiedClickIsAClick)
{
    std::unique_ptr<LumoraStyle::Style> style(LumoraStyle::Style::makePlatformStyle());
    ASSERT_FALSE(style->hasWidgetInfoDumper());
    PressCounter frame;
    frame.resize(50, 50);
    frame.show();
    lumoratest::MessageCapture capture;
    QTest::mousePress(&frame, Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier, QPoint(10, 10));
    EXPECT_EQ(frame.presses, 1);
    EXPECT_TRUE(dumpLines(capture).isEmpty());
    // Installed, the same click is the dumper's.
    style->installWidgetInfoDumper();
    QTest::mousePress(&frame, Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier, QPoint(10, 10));
    EXPECT_EQ(frame.presses, 1);
    EXPECT_FALSE(dumpLines(capture).isEmpty());
}

} // namespace

// A window holding one of each of the shared widgets beside the Qt controls the style sheet
// dresses, in the application style: Tab reaches every widget that takes input, in order, and
// the window is kept as a screenshot (with "@2x" at device pixel ratio 2) to look at.

#include "CColorWell.h"
#include "CFilenameValidator.h"
#include "CIconButton.h"
#include "CShortcutWidget.h"
#include "CSimpleSearchWidget.h"
#include "IconGroupButton.h"
#include "LumoraStyle.h"
#include "MLabel.h"
#include "QtPrinters.h"
#include "RatingBar.h"
#include "Screenshot.h"

#include "WidgetsFixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// build() fills one window through add(), and inputs records the expected focus stops on the way.
// Qt's default tab order follows the order in which widgets join the window, so a new widget must
// be recorded at the point where it is added.
class WidgetGalleryTest : public widgetstest::GlobalsFixture
{
protected:
    void SetUp() override
    {
        GlobalsFixture::SetUp();
        // A fatal failure in the base SetUp() returns from that function alone. Without this check
        // the next line would use globals that may not be there.
        if (HasFatalFailure())
            return;
        images = (*m_globals)->getSystemHome().qstring() + QStringLiteral("/images/");
        build();
    }

    // Returns the widget in its own type so that calls can be chained. The label doubles as the
    // object name, which the tests use to find widgets and to report focus stops. Pass false for a
    // widget that takes no focus, or whose stops are recorded by hand.
    template <typename Widget>
    Widget *add(Widget *widget, const QString &label, bool takesInput = true)
    {
        // Relies on build() having given the window its grid first.
        auto *grid = static_cast<QGridLayout *>(m_window.layout());
        // An empty QGridLayout already counts one row, so the first widget lands in row 1 and row
        // 0 stays empty.
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(label, &m_window), row, 0);
        // The grid belongs to m_window, so this makes the window the widget's parent and owner.
        grid->addWidget(widget, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        widget->setObjectName(label);
        if (takesInput)
            inputs << widget;
        return widget;
    }

    CIconButton *iconButton(const char *file, const QString &tip)
    {
        auto *button = new CIconButton;
        button->setIconFile(images + QLatin1String(file), QSize(20, 20));
        button->setToolTip(tip);
        return button;
    }

    void build()
    {
        LumoraStyle::Style::instance()->applyTo(&m_window);
        m_window.setWindowTitle(QStringLiteral("Widget gallery"));
        // Constructed with the window as its parent, the layout installs itself, which add()
        // depends on.
        new QGridLayout(&m_window);
        add(new RatingBar, QStringLiteral("Rating"))->setRating(3);
        add(iconButton("pin.svg", QStringLiteral("Pin")), QStringLiteral("Icon button"));
        // Recorded further down rather than here, still ahead of the wells that come next in the
        // tab order.
        auto *group = add(new IconGroupButton, QStringLiteral("Region tools"), false);
        int id = 0;
        for (const char *file : {"region-circle.svg", "region-polygon.svg", "region-curve.svg", "region-brush.svg"}) {
            CIconButton *button = iconButton(file, QString::fromLatin1(file));
            button->setObjectName(QString::fromLatin1(file));
            // The ids run from 1 to 4 in list order, so button(2) is the polygon and button(3) the
            // curve.
            group->addButton(button, ++id);
        }
        group->button(2)->setChecked(true);
        // A segmented control of exclusive buttons is one stop; the arrow keys move within it.
        inputs << group;
        auto *wells = new QWidget;
        auto *wellRow = new QHBoxLayout(wells);
        wellRow->setContentsMargins(0, 0, 0, 0);
        for (const QColor colour : {QColor(200, 60, 40), QColor(60, 160, 80), QColor(50, 90, 200)}) {
            auto *well = new CColorWell(wells);
            well->setColor(colour);
            wellRow->addWidget(well);
            // The wells are three stops of their own. The plain widget around them is none, so it
            // is added below with false.
            inputs << well;
        }
        static_cast<CColorWell *>(wellRow->itemAt(1)->widget())->setCheckable(true);
        static_cast<CColorWell *>(wellRow->itemAt(1)->widget())->setChecked(true);
        static_cast<CColorWell *>(wellRow->itemAt(2)->widget())->setWindowModified(true);
        add(wells, QStringLiteral("Colour wells"), false);
        add(new CSimpleSearchWidget, QStringLiteral("Search"))->setMinimumWidth(180);
        auto *shortcut = add(new CShortcutWidget(nullptr), QStringLiteral("Shortcut"), false);
        shortcut->setText(QStringLiteral("Ctrl+Shift+E"));
        // One shared widget with two stops: the key field first, then its clear button.
        inputs << shortcut->keyEdit() << shortcut->clearButton();
        auto *name = add(new QLineEdit, QStringLiteral("Preset name"));
        // The validator is a child of the line edit and goes with it.
        name->setValidator(new CFilenameValidator(name, QFileInfo(m_dir.path()), QStringLiteral("xmp")));
        name->setText(QStringLiteral("Portrait"));
        add(new MLabel, QStringLiteral("Raw exposure"), false)->setText(QStringLiteral("1.25 EV (double-click)"));

        // This slider and the next differ in object name, which a style sheet can select by.
        auto *slider = add(new QSlider(Qt::Horizontal), QStringLiteral("kelvin_slider"));
        slider->setMinimumWidth(180);
        add(new QSlider(Qt::Horizontal), QStringLiteral("Slider"))->setMinimumWidth(180);
        add(new QSpinBox, QStringLiteral("Spin box"))->setValue(42);
        auto *combo = add(new QComboBox, QStringLiteral("Combo box"));
        combo->addItems({QStringLiteral("As Shot"), QStringLiteral("Daylight"), QStringLiteral("Custom")});
        add(new QCheckBox(QStringLiteral("Noise Reduction")), QStringLiteral("Check box"))->setChecked(true);
        add(new QRadioButton(QStringLiteral("Exclusive")), QStringLiteral("Radio button"))->setChecked(true);
        add(new QPushButton(QStringLiteral("Apply")), QStringLiteral("Push button"));
        // A disabled button cannot take the focus, so Tab must pass it by.
        auto *disabled = add(new QPushButton(QStringLiteral("Disabled")), QStringLiteral("Disabled button"), false);
        disabled->setEnabled(false);
        auto *tool = add(new QToolButton, QStringLiteral("Tool button"));
        tool->setText(QStringLiteral("Tool"));
        tool->setCheckable(true);
        auto *progress = add(new QProgressBar, QStringLiteral("Progress"), false);
        progress->setValue(60);
        auto *tabs = add(new QTabBar, QStringLiteral("Tabs"));
        tabs->addTab(QStringLiteral("Library"));
        tabs->addTab(QStringLiteral("File System"));
        auto *tree = add(new QTreeWidget, QStringLiteral("Tree"));
        tree->setHeaderHidden(true);
        auto *top = new QTreeWidgetItem(tree, {QStringLiteral("Lumora Pro Catalog")});
        new QTreeWidgetItem(top, {QStringLiteral("2026")});
        top->setExpanded(true);
        tree->setMaximumHeight(70);
    }
    QString images;
    QWidget m_window;
    // Borrowed pointers in the order Tab should reach them. The window owns the widgets.
    QList<QWidget *> inputs;
};

TEST_F(WidgetGalleryTest, TabVisitsEveryInputWidgetInOrder)
{
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    // Focus is given within the active window, so without this focusWidget() could be null.
    QApplication::setActiveWindow(&m_window);
    inputs.first()->setFocus();
    QList<QWidget *> visited{QApplication::focusWidget()};
    // One Tab fewer than there are inputs, as the first has the focus already. Both lists end up
    // the same length.
    for (int step = 1; step < inputs.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    // Turns a stop into text such as "Region tools:IconGroupButton", so that a mismatch reads
    // well. Focus inside a group sits on one of its buttons, while inputs holds the group, so a
    // button is reported as its group.
    const auto stop = [](QWidget *widget) {
        if (!widget)
            return QStringLiteral("nothing");
        if (qobject_cast<IconGroupButton *>(widget->parentWidget()))
            widget = widget->parentWidget();
        return widget->objectName() + QLatin1Char(':') + QLatin1String(widget->metaObject()->className());
    };
    QStringList expected;
    QStringList seen;
    for (QWidget *widget : inputs)
        expected << stop(widget);
    for (QWidget *widget : visited)
        seen << stop(widget);
    EXPECT_EQ(seen, expected);
    auto *group = m_window.findChild<IconGroupButton *>(QStringLiteral("Region tools"));
    group->button(2)->setFocus();
    // Within the group the arrow key moves the focus to the neighbour, which Tab does not do.
    QTest::keyClick(group->button(2), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), group->button(3));
    // Icon-only controls are named by their tooltips.
    EXPECT_EQ(m_window.findChild<CIconButton *>(QStringLiteral("Icon button"))->accessibleName(), QStringLiteral("Pin"));
}

TEST_F(WidgetGalleryTest, Screenshot)
{
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    // Puts the focus in a known place, so the picture shows a focused line edit.
    m_window.findChild<QLineEdit *>(QStringLiteral("Preset name"))->setFocus();
    // The name depends on the pixel ratio, so runs at 1 and at 2 do not overwrite each other's
    // picture.
    const QString name = m_window.devicePixelRatioF() > 1.0 ? QStringLiteral("WidgetGallery@2x") : QStringLiteral("WidgetGallery");
    // Checks that a picture was saved. It is not compared with an earlier one.
    EXPECT_FALSE(lumoratest::saveScreenshot(&m_window, name).isEmpty());
}

} // namespace

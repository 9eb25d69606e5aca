// The shipped tool forms: each compiles with uic, binds its option widgets to the container's
// slot of the option's type, carries the names the program looks up, and loads with a title.
// The dock built from them is photographed, docked tab by tab and floating.
#include "CEHandler.h"
#include "FactoryTables.h"
#include "MToolBox.h"
#include "MarletMainWindow.h"
#include "OptionTable.h"
#include "Screenshot.h"
#include "SettingsForm.h"
#include "SettingsWindow.h"
#include "ToolsTestSupport.h"

#include <QApplication>
#include <QDirIterator>
#include <QPainter>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QXmlStreamReader>

#include <set>
#include <tuple>

namespace {

const QString kFormsDir = QStringLiteral(LUMORA_TOOL_FORMS_DIR);

// The walk covers the sub-folders too, such as Advanced and SelectiveColor. The list is sorted
// because a directory iterator promises no order, so the tests visit the forms in the same
// sequence on each run. A missing folder gives an empty list, over which the per-form loops do
// nothing; the count of 17 in the compile test is what reports that.
QStringList shippedForms()
{
    QStringList out;
    QDirIterator files(kFormsDir, {QStringLiteral("*.ui")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        out << files.next();
    out.sort();
    return out;
}

// What the checks read of a form file, straight from its XML.
struct FormFacts
{
    QString rootClass;
    // Object name of the outermost widget. connected() takes it as the receiver, so it has to be
    // the name used in the form's connections, which can differ from the file name.
    QString rootName;
    // The root widget's windowTitle, empty when the form sets none.
    QString title;
    QList<QPair<QString, QString>> widgets; // (class, name), in file order
    QSet<QString> exifWidgets;              // widgets carrying the "isEXIF" property
    // (sender, signal, receiver, slot), in the order the form file writes them. The checks compare
    // the pieces as exact text, so a slot must be given with its signature, as in
    // "setOption(int)".
    std::set<std::tuple<QString, QString, QString, QString>> connections;

    // True when the sender reaches this slot of the root widget. The signal, item 1 of the tuple,
    // is not compared. A connection to a child widget does not count, which is why the curves
    // checks use a search of their own.
    bool connected(const QString &sender, const QString &slot) const
    {
        for (const auto &c : connections)
            if (std::get<0>(c) == sender && std::get<2>(c) == rootName && std::get<3>(c) == slot)
                return true;
        return false;
    }
    // Matches on the slot alone, for checks where neither the sender's nor the receiver's name
    // matters.
    bool anyConnectedTo(const QString &slot) const
    {
        for (const auto &c : connections)
            if (std::get<3>(c) == slot)
                return true;
        return false;
    }
    // Gives the class of the first widget with the name, or an empty string when the form has
    // none, so the tests also use it to ask whether a name exists.
    QString classOf(const QString &name) const
    {
        for (const auto &w : widgets)
            if (w.second == name)
                return w.first;
        return {};
    }
};

// Reads the form in one forward pass, keeping just enough state to know which widget and property
// an element belongs to. Failures are reported with EXPECT because GoogleTest's ASSERT macros
// cannot be used in a function that returns a value; the caller then gets whatever was read up to
// that point.
FormFacts readFacts(const QString &path)
{
    FormFacts facts;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    // Names of the widget elements still open, outermost first. The last is the owner of the
    // property being read, and a size of 1 means that no child widget is open.
    QStringList widgetStack;
    // The text of a property sits in a nested element, so its name is remembered from the start of
    // the property to its end.
    QString propertyName;
    QStringList connection;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView tag = xml.name();
            if (tag == QLatin1String("widget")) {
                const QString cls = xml.attributes().value(QLatin1String("class")).toString();
                const QString name = xml.attributes().value(QLatin1String("name")).toString();
                // With nothing open, this widget is the form's root. It is also added to the list
                // below, so loops over the widgets meet the root as well.
                if (widgetStack.isEmpty()) {
                    facts.rootClass = cls;
                    facts.rootName = name;
                }
                facts.widgets.append({cls, name});
                widgetStack.push_back(name);
            } else if (tag == QLatin1String("property")) {
                propertyName = xml.attributes().value(QLatin1String("name")).toString();
                // The property's presence is enough: its value is not read, and the innermost open
                // widget gets the credit.
                if (propertyName == QLatin1String("isEXIF") && !widgetStack.isEmpty())
                    facts.exifWidgets.insert(widgetStack.last());
            } else if (tag == QLatin1String("string") && propertyName == QLatin1String("windowTitle") && widgetStack.size() == 1) {
                // The size test in the condition keeps out a windowTitle set on a child widget.
                // readElementText() moves on to the closing tag of the string, so the loop goes on
                // after it.
                facts.title = xml.readElementText();
            } else if (tag == QLatin1String("connection")) {
                // Starts a new group of four, so that pieces of the connection before cannot mix
                // with this one.
                connection.clear();
            } else if (tag == QLatin1String("sender") || tag == QLatin1String("signal") || tag == QLatin1String("receiver")
                       || tag == QLatin1String("slot")) {
                // The form format writes sender, signal, receiver and slot in this order, so the
                // list's positions become the tuple's positions, and the fourth piece completes
                // the connection.
                connection << xml.readElementText();
                if (connection.size() == 4)
                    facts.connections.insert({connection[0], connection[1], connection[2], connection[3]});
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("widget"))
                widgetStack.pop_back();
            else if (xml.name() == QLatin1String("property"))
                propertyName.clear();
        }
    }
    // atEnd() also turns true when the XML is malformed, so the loop ends in the same way for a
    // broken file and a complete one. This check tells them apart.
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return facts;
}

class ToolFormsTest : public toolstest::ToolsTest
{
protected:
    // As a member of the fixture it is built before SetUp() and destroyed after TearDown(), so it
    // outlasts everything a test body creates.
    FactoryTables m_tables;
};

TEST_F(ToolFormsTest, EveryFormOfTheDefaultTableIsShippedAndCompiles)
{
    // The slash is added because kFormsDir ends without one.
    const ToolLayout layout = ToolLayout::defaultTable(kFormsDir + QLatin1Char('/'), false);
    for (const auto &form : layout.forms)
        EXPECT_TRUE(QFileInfo::exists(form.second)) << form.second.toStdString();
    const QStringList forms = shippedForms();
    // The loop above goes from the table to the folder; the count catches the other direction, a
    // form file added to the folder or lost from it.
    EXPECT_EQ(forms.size(), 17);
    // Each run of uic writes over the same form.h. The header is not compiled, just the exit code
    // counts, and the folder goes away at the end of the test.
    QTemporaryDir out;
    for (const QString &path : forms) {
        QProcess uic;
        uic.start(QStringLiteral(LUMORA_UIC), {path, QStringLiteral("-o"), out.filePath(QStringLiteral("form.h"))});
        // False both when uic could not be started and when it takes longer than 30 seconds. The
        // test stops there, since an exit code would mean nothing.
        ASSERT_TRUE(uic.waitForFinished(30000));
        EXPECT_EQ(uic.exitCode(), 0) << path.toStdString() << uic.readAllStandardError().toStdString();
    }
}

TEST_F(ToolFormsTest, OptionWidgetsAreBoundToTheSlotOfTheirOptionsType)
{
    const BaseOptionList *options = OptionList::s_table->defaultList();
    // Names the program looks up that are no option of the table: the curves editor's channel,
    // histogram and point controls.
    const QSet<QString> lookedUpOnly{QStringLiteral("mode_combobox"), QStringLiteral("histogramType_combo"),
                                     QStringLiteral("in_edit"), QStringLiteral("out_edit")};
    // Classes whose value the user edits. Labels, frames and other widgets may have an underscore
    // in their name without standing for an option.
    const QSet<QString> editing{QStringLiteral("QSlider"), QStringLiteral("QSpinBox"), QStringLiteral("QCheckBox"),
                                QStringLiteral("QComboBox"), QStringLiteral("QLineEdit"),
                                QStringLiteral("HundredthsSpinBox")};
    for (const QString &path : shippedForms()) {
        SCOPED_TRACE(path.toStdString());
        const FormFacts facts = readFacts(path);
        EXPECT_EQ(facts.rootClass, QStringLiteral("SettingsWidget"));
        EXPECT_FALSE(facts.title.isEmpty());
        for (const auto &[cls, name] : facts.widgets) {
            // The last underscore divides option from suffix, because option names can hold
            // underscores themselves: "rn_limit_edit" gives "rn_limit", where the first underscore
            // would give "rn".
            const qsizetype underscore = name.lastIndexOf(QLatin1Char('_'));
            // The root is passed over since its own name may hold an underscore, as
            // "LensCorrection_bis" does, and names no option.
            if (underscore < 0 || name == facts.rootName)
                continue;
            const QString option = name.left(underscore);
            // Reset buttons come before the class filter, which would drop them, as QToolButton is
            // not an editing class. They need the clearing slot whatever the option's type.
            if (cls == QLatin1String("QToolButton") && name.endsWith(QLatin1String("_reset"))) {
                EXPECT_TRUE(facts.connected(name, QStringLiteral("clearOption()"))) << name.toStdString();
                continue;
            }
            if (!editing.contains(cls) || lookedUpOnly.contains(name))
                continue;
            bool found = false;
            // Asks the table for the type of the option's first entry, index 0. The type means
            // something just when found is set, hence the ASSERT before it is used.
            const int type = options->getType(option, 0, found);
            ASSERT_TRUE(found) << name.toStdString() << " names no option";
            // Any type but bool and string is expected at the int slot, so an option holding
            // fractions must be bound to setOption(int) too.
            const QString slot = type == OptionTable::eBool     ? QStringLiteral("setOption(bool)")
                                 : type == OptionTable::eString ? QStringLiteral("setOption(QString)")
                                                                : QStringLiteral("setOption(int)");
            EXPECT_TRUE(facts.connected(name, slot)) << name.toStdString() << " is not connected to " << slot.toStdString();
        }
    }
}

TEST_F(ToolFormsTest, FormsCarryTheNamesTheProgramLooksUp)
{
    // Takes a path relative to the forms folder and parses the file anew at each call.
    auto facts = [](const char *relative) { return readFacts(kFormsDir + QLatin1Char('/') + QLatin1String(relative)); };
    const FormFacts curves = facts("Advanced/Curves.ui");
    EXPECT_EQ(curves.classOf(QStringLiteral("curvesWidget")), QStringLiteral("CurvesWidget"));
    for (const char *button : {"ClickBlack_pushbutton", "ClickGrey_pushbutton", "ClickWhite_pushbutton"})
        EXPECT_EQ(curves.classOf(QString::fromLatin1(button)), QStringLiteral("QToolButton")) << button;
    // The editor finds its sibling controls by name, and the form connects them to its slots.
    const std::pair<const char *, const char *> editorControls[] = {
            {"mode_combobox", "modeChanged(int)"}, {"histogramType_combo", "changeHistogramType(int)"},
            {"in_edit", "inValChanged()"},         {"out_edit", "outValChanged()"},
            {"delete_button", "buttonDeletePoint()"}};
    // FormFacts::connected() accepts the root as receiver and nothing else, while these
    // connections end at the curvesWidget child, so the receiver is compared here.
    const auto toEditor = [&curves](const QString &sender, const QString &slot) {
        for (const auto &c : curves.connections)
            if (std::get<0>(c) == sender && std::get<2>(c) == QLatin1String("curvesWidget") && std::get<3>(c) == slot)
                return true;
        return false;
    };
    for (const auto &[name, slot] : editorControls)
        EXPECT_TRUE(toEditor(QString::fromLatin1(name), QString::fromLatin1(slot))) << name;
    for (const char *slot : {"autoContrast()", "buttonReset()", "buttonResetAll()"})
        EXPECT_TRUE(curves.anyConnectedTo(QString::fromLatin1(slot))) << slot;

    const FormFacts basic = facts("BasicTools.ui");
    EXPECT_FALSE(basic.classOf(QStringLiteral("BasicAdjustments_bpo")).isEmpty());
    EXPECT_FALSE(basic.classOf(QStringLiteral("mqz_enabled_check")).isEmpty());
    EXPECT_TRUE(basic.anyConnectedTo(QStringLiteral("buttonClickWhite()")));

    const FormFacts lens = facts("Advanced/LensCorrection.ui");
    // The root's name is not the file's name. The check of "uncalibrated" below depends on it,
    // since connected() looks for this receiver.
    EXPECT_EQ(lens.rootName, QStringLiteral("LensCorrection_bis"));
    for (const char *name : {"profilemake_combo", "profilemodel_combo", "profilelens_combo", "warpa_edit", "warpb_edit",
                             "warpc_edit", "uncalibrated"})
        EXPECT_FALSE(lens.classOf(QString::fromLatin1(name)).isEmpty()) << name;
    EXPECT_TRUE(lens.anyConnectedTo(QStringLiteral("slotResetLensProfile()")));
    // The name has no underscore, so the option binding test passes over it; its connection is
    // checked here.
    EXPECT_TRUE(lens.connected(QStringLiteral("uncalibrated"), QStringLiteral("slotUncalibratedLens(QString)")));

    const FormFacts noise = facts("Advanced/QuietrixRegistered.ui");
    EXPECT_EQ(noise.rootName, QStringLiteral("mquietrix_registered_qzx"));
    // A label is no editing class, so the binding test does not look at this name either.
    EXPECT_EQ(noise.classOf(QStringLiteral("mqz_currentprofile_display")), QStringLiteral("QLabel"));
    EXPECT_TRUE(noise.anyConnectedTo(QStringLiteral("slotBrowseForQuietrixProfile()")));
    EXPECT_TRUE(noise.anyConnectedTo(QStringLiteral("slotGenerateQuietrixProfile()")));

    const FormFacts white = facts("Advanced/WhiteBalance.ui");
    // Presence is all that is checked here. That such edits and sliders reach the right option
    // slot is the binding test's work.
    for (const char *name : {"whitetype_combo", "kelvin_edit", "kelvin_slider", "tint_edit", "tint_slider"})
        EXPECT_FALSE(white.classOf(QString::fromLatin1(name)).isEmpty()) << name;
    const FormFacts raw = facts("Advanced/RAWNoise.ui");
    for (const char *name : {"rn_limit_edit", "rn_limit_slider", "rn_threshold_edit", "rn_threshold_slider"})
        EXPECT_FALSE(raw.classOf(QString::fromLatin1(name)).isEmpty()) << name;
    const FormFacts exposure = facts("Advanced/Exposure.ui");
    for (const char *name : {"newTone_combo", "highlightrecval_edit", "highlightrecval_slider"})
        EXPECT_FALSE(exposure.classOf(QString::fromLatin1(name)).isEmpty()) << name;

    const FormFacts metadata = facts("Metadata.ui");
    // At least one widget has to carry the property; which ones is left open.
    EXPECT_FALSE(metadata.exifWidgets.isEmpty());
    EXPECT_FALSE(metadata.classOf(QStringLiteral("MPTLreadEXIF")).isEmpty());
    EXPECT_EQ(facts("SelectiveColor/SelectiveColorWidget.ui").classOf(QStringLiteral("selective_color_widget")),
              QStringLiteral("CSelectiveColorWidget"));
}

TEST_F(ToolFormsTest, EachFormLoadsWithItsTitle)
{
    for (const QString &path : shippedForms()) {
        SCOPED_TRACE(path.toStdString());
        SettingsForm form(path, nullptr);
        // Stops this test if the form did not load, before its name is compared.
        ASSERT_TRUE(form.widget());
        EXPECT_EQ(form.objectName(), readFacts(path).title);
        // Two empty strings would pass the comparison above, so the title must be non-empty as
        // well.
        EXPECT_FALSE(form.objectName().isEmpty());
    }
}

// The dock as the program builds it from the shipped forms, in its main window.
class ToolDockPicturesTest : public ToolFormsTest
{
protected:
    void SetUp() override
    {
        ToolFormsTest::SetUp();
        // The second folder is the parent of the forms folder: for "/x/tools", absolutePath()
        // gives "/x". This relies on kFormsDir having no slash at its end, as "/x/tools/" would
        // give "/x/tools".
        globals->setFolders(MString(userHome()), MString(QFileInfo(kFormsDir).absolutePath()));
    }
    void TearDown() override
    {
        // The pointer is cleared after the delete so that the next test does not find a handler
        // that is gone. With no handler set, the delete does nothing.
        delete globals->getCEHandler();
        globals->setCEHandler(nullptr);
    }

    // The main window at the size given, shown with the default tools dock; none when the dock
    // cannot be made.
    static SettingsWindow *showWithDock(MarletMainWindow &window, int width, int height)
    {
        // The callers keep the window on the stack, so Qt must not delete it when it closes.
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.resize(width, height);
        SettingsWindow *dock = SettingsWindow::defaultSetup();
        if (!dock)
            return nullptr;
        window.show();
        // A window that does not appear in time gives null like a dock that could not be made, so
        // the callers' one ASSERT covers both.
        if (!QTest::qWaitForWindowExposed(&window))
            return nullptr;
        // Handling one event can post further ones, such as layout requests, so several rounds are
        // run before a caller reads widths.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        return dock;
    }
};

// Paints the widget at twice its logical size, as a high-density screen shows it.
QString saveScreenshotAtRatio2(QWidget *widget, const QString &name)
{
    // A widget of 300 x 500 gets a pixmap of 600 x 1000 pixels.
    QPixmap picture(widget->size() * 2);
    // Set before rendering, so that the painter works in logical units and fills the whole pixmap;
    // at ratio 1 the widget would cover just its top left quarter.
    picture.setDevicePixelRatio(2.0);
    // A new pixmap's content is undefined, so parts the widget does not paint have to be cleared
    // first.
    picture.fill(Qt::transparent);
    widget->render(&picture);
    const QString path = lumoratest::screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    QDir().mkpath(lumoratest::screenshotFolder());
    // An empty string reports a failed save, which the tests check with isEmpty().
    return picture.save(path) ? path : QString();
}

TEST_F(ToolDockPicturesTest, TheDefaultDockTabByTabAndFloating)
{
    MarletMainWindow window;
    SettingsWindow *dock = showWithDock(window, 1000, 1100);
    ASSERT_TRUE(dock);
    QTabBar *tabs = dock->toolBox()->tabBar();
    ASSERT_EQ(tabs->count(), 5);
    // Docked, it opens wider than the floating panel's least width: the sliders get room.
    EXPECT_GE(dock->width(), 340);
    int forms = 0;
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        // Adds up the forms over the tabs, to be compared with the 17 shipped files after the
        // loop.
        forms += int(dock->toolBox()->widgetsOfTab(tabs->tabText(i)).size());
        EXPECT_FALSE(lumoratest::saveScreenshot(dock, QStringLiteral("tools_dock_tab%1_%2").arg(i).arg(tabs->tabText(i))).isEmpty());
    }
    EXPECT_EQ(forms, 17);
    tabs->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_FALSE(saveScreenshotAtRatio2(dock, QStringLiteral("tools_dock_tab0_ratio2")).isEmpty());

    // Keyboard reach: the tab bar, the panels' headers and the option widgets take focus by Tab.
    EXPECT_TRUE(tabs->focusPolicy() & Qt::TabFocus);
    const QList<QWidget *> placed = dock->toolBox()->widgetsOfTab(tabs->tabText(0));
    ASSERT_FALSE(placed.isEmpty());
    // The form stands in its panel's content frame; the panel's header holds the triangle.
    auto *header = placed[1]->parentWidget()->parentWidget()->findChild<QToolButton *>(QStringLiteral("dwidget_disclose"));
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(placed[1]->findChild<QWidget *>(QStringLiteral("kelvin_slider"))->focusPolicy() & Qt::TabFocus);

    // Floating at its narrowest, every tab's forms fit beside the tab bar: no sideways scrolling.
    dock->askedToFloat();
    QApplication::processEvents();
    EXPECT_TRUE(dock->isFloating());
    // Asks for the least width the dock reports and leaves the height alone.
    dock->resize(dock->minimumSizeHint().width(), dock->height());
    // Runs from the last tab to the first, so that the floating picture after the loop shows tab
    // 0.
    for (int i = tabs->count() - 1; i >= 0; --i) {
        SCOPED_TRACE(tabs->tabText(i).toStdString());
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        EXPECT_EQ(dock->width(), 310);
        auto *page = qobject_cast<QScrollArea *>(dock->toolBox()->page(tabs->tabText(i)));
        ASSERT_TRUE(page);
        // A scroll bar on a hidden page is not visible in any case, so the result means something
        // just because the tab was made current and the events were handled first.
        EXPECT_FALSE(page->horizontalScrollBar()->isVisible());
    }
    EXPECT_FALSE(lumoratest::saveScreenshot(dock, QStringLiteral("tools_dock_floating")).isEmpty());
}

// In a small window (a 1600 x 1000 screen at twice the scale) the docked panel keeps no more than
// its least width: the rest is the browser's, for the picture.
TEST_F(ToolDockPicturesTest, ASmallWindowGivesTheDockItsLeastWidth)
{
    MarletMainWindow window;
    SettingsWindow *dock = showWithDock(window, 740, 440);
    ASSERT_TRUE(dock);
    ASSERT_FALSE(dock->isFloating());
    // The least width is the larger of the layout's hint and the minimum set on the widget.
    EXPECT_EQ(dock->width(), std::max(dock->minimumSizeHint().width(), dock->minimumWidth()));
    // At the requested width of 740 the dock has to stay under 370.
    EXPECT_LT(dock->width(), window.width() / 2);
    EXPECT_FALSE(saveScreenshotAtRatio2(&window, QStringLiteral("tools_dock_small_window_ratio2")).isEmpty());
}

} // namespace

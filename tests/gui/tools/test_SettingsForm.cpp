/*
 * Builds settings forms from small Designer files written on the spot, and checks how a form ties
 * its widgets to options by their names. The first fixture works without a current version: it
 * covers titles, tooltips, plug-in groups, the wheel, hovering, drags, lens lists and unreadable
 * files. The second goes through Commander: a version is made hot, a form takes it and fills
 * itself, and a change made in a widget becomes a step on the undo stack. There the version has to
 * be hot before the form is made, since the form picks it up while it is being built.
 */
#include "Commander.h"
#include "MUndoAction.h"
#include "FactoryTables.h"
#include "Globals.h"
#include "LensDB.h"
#include "LensRecords.h"
#include "MessageCapture.h"
#include "SettingsForm.h"
#include "SettingsReceiver.h"
#include "ToolsTestSupport.h"
#include "BindingTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QSpinBox>

using toolstest::FakeToolHost;
using toolstest::formXml;
using toolstest::item;

namespace {

// The part of a name before the underscore is the option, so label, slider and spin box belong
// together through "kelvin". Two labels are the counter-cases: "plain" has no underscore, and
// "nothing_label" has one but no slider beside it. The slider starts at 50 of 100, so a wheel step
// has room in either direction.
const QString kKelvinWidgets = item(QStringLiteral("<widget class=\"QLabel\" name=\"kelvin_label\"><property name=\"text\"><string>Temperature</string></property></widget>"))
    + item(QStringLiteral("<widget class=\"QSlider\" name=\"kelvin_slider\"><property name=\"orientation\"><enum>Qt::Horizontal</enum></property>"
                          "<property name=\"maximum\"><number>100</number></property><property name=\"value\"><number>50</number></property></widget>"))
    + item(QStringLiteral("<widget class=\"QSpinBox\" name=\"kelvin_edit\"><property name=\"maximum\"><number>100</number></property></widget>"))
    + item(QStringLiteral("<widget class=\"QLabel\" name=\"plain\"><property name=\"text\"><string>Plain</string></property></widget>"))
    + item(QStringLiteral("<widget class=\"QLabel\" name=\"nothing_label\"><property name=\"text\"><string>No slider</string></property></widget>"));

class SettingsFormTest : public toolstest::ToolsTest
{
protected:
    // The form reads its file while it is constructed, so the XML is written first. It gets no
    // parent, and the returned pointer is its one owner.
    std::unique_ptr<SettingsForm> makeForm(const QByteArray &xml, const QString &name = QStringLiteral("Form.ui"))
    {
        return std::make_unique<SettingsForm>(writeTool(name, xml), nullptr);
    }
    FactoryTables m_tables;
};

bool doubleClick(QWidget *widget, QPoint at)
{
    // The event is sent directly, not queued, so whatever it sets off has happened when this
    // returns. The result is true only if the event was both handled and accepted.
    QMouseEvent event(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    return QApplication::sendEvent(widget, &event) && event.isAccepted();
}

void wheel(QWidget *widget)
{
    const QPointF at(2, 2);
    // An angle delta of 120 is one notch of an ordinary wheel: Qt counts in eighths of a degree,
    // and a notch is 15 degrees.
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

TEST_F(SettingsFormTest, TakesItsNameFromTheTitleAndSharesOptionTooltips)
{
    const auto form = makeForm(formXml(QStringLiteral("Exposure"), kKelvinWidgets));
    ASSERT_TRUE(form->widget());
    EXPECT_EQ(form->objectName(), QStringLiteral("Exposure"));
    EXPECT_FALSE(form->isPluginForm());
    const QString description = OptionList::s_table->defaultList()->getDescription(QStringLiteral("kelvin"));
    // Without this check, widgets with no tooltip at all would match an empty description.
    ASSERT_FALSE(description.isEmpty());
    for (const char *name : {"kelvin_label", "kelvin_slider", "kelvin_edit"})
        EXPECT_EQ(form->findChild<QWidget *>(QString::fromLatin1(name))->toolTip(), description) << name;
    EXPECT_TRUE(form->findChild<QWidget *>(QStringLiteral("plain"))->toolTip().isEmpty());
}

TEST_F(SettingsFormTest, PluginFormsTooltipsFollowTheirGroup)
{
    // The two dynamic properties make a form a plug-in form; %1 takes the group's name.
    const QString plugin = QStringLiteral("<property name=\"MARLET_PLUGIN_NAME\" stdset=\"0\"><string>tool</string></property>"
                                          "<property name=\"MARLET_PLUGIN_GROUP\" stdset=\"0\"><string>%1</string></property>");
    {
        // No host: the plug-in is not loaded, the form is built no further than its content.
        const auto form = makeForm(formXml(QStringLiteral("P"), kKelvinWidgets, QString(), plugin.arg(QStringLiteral("g"))));
        ASSERT_TRUE(form->widget());
        EXPECT_TRUE(form->isPluginForm());
        EXPECT_TRUE(form->findChild<QWidget *>(QStringLiteral("kelvin_slider"))->toolTip().isEmpty());
    }
    // Made only after the block above, which needs to run with no host present. The host offers
    // the library "tool" and knows one group, "known".
    FakeToolHost host;
    host.libraries << QStringLiteral("tool");
    host.groups.insert(QStringLiteral("known"), 0);
    const auto unknown = makeForm(formXml(QStringLiteral("P"), kKelvinWidgets, QString(), plugin.arg(QStringLiteral("unknown"))));
    EXPECT_TRUE(unknown->findChild<QWidget *>(QStringLiteral("kelvin_slider"))->toolTip().isEmpty());
    // Checked before the second form is made, which would add an entry of its own. The plug-in is
    // initialised with the form's content even though its group is unknown; only the tooltips are
    // held back.
    ASSERT_EQ(host.initialised.size(), 1);
    EXPECT_EQ(host.initialised[0], qMakePair(QStringLiteral("tool"), unknown->widget()));
    const auto known = makeForm(formXml(QStringLiteral("P"), kKelvinWidgets, QString(), plugin.arg(QStringLiteral("known"))));
    EXPECT_FALSE(known->findChild<QWidget *>(QStringLiteral("kelvin_slider"))->toolTip().isEmpty());
}

TEST_F(SettingsFormTest, TheWheelOverALabelMovesItsSliderAndNeverScrolls)
{
    const auto form = makeForm(formXml(QStringLiteral("Exposure"), kKelvinWidgets));
    auto *slider = form->findChild<QSlider *>(QStringLiteral("kelvin_slider"));
    auto *spin = form->findChild<QSpinBox *>(QStringLiteral("kelvin_edit"));
    // The direction of the step is left open; only that the slider moved is checked.
    const int before = slider->value();
    wheel(form->findChild<QLabel *>(QStringLiteral("kelvin_label")));
    EXPECT_NE(slider->value(), before);

    const int moved = slider->value();
    const int spinBefore = spin->value();
    // The wheel goes to the line edit inside the spin box, the child that lies under the mouse
    // pointer in real use. Neither this nor a label without a slider may change a value.
    wheel(spin->findChild<QLineEdit *>());
    wheel(form->findChild<QLabel *>(QStringLiteral("nothing_label")));
    EXPECT_EQ(spin->value(), spinBefore);
    EXPECT_EQ(slider->value(), moved);
}

TEST_F(SettingsFormTest, HoverMarksLabels)
{
    const auto form = makeForm(formXml(QStringLiteral("Exposure"), kKelvinWidgets));
    auto *label = form->findChild<QLabel *>(QStringLiteral("kelvin_label"));
    // Enter and Leave are sent by hand, so the test does not depend on where the real pointer is.
    // The label carries its hover state in the dynamic property "MouseIn".
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(label, &enter);
    EXPECT_TRUE(label->property("MouseIn").toBool());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    EXPECT_FALSE(label->property("MouseIn").toBool());
}

TEST_F(SettingsFormTest, ADragFromAnotherProgramIsIgnored)
{
    const auto form = makeForm(formXml(QStringLiteral("Exposure"), kKelvinWidgets));
    QMimeData data;
    // The data carries the program's own format, yet no drag of this process is under way, so the
    // event has no source widget. The format alone must not get the drag accepted.
    data.setData(QStringLiteral("application/marlet"), "x");
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg"))});
    QDragEnterEvent event(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &event);
    EXPECT_FALSE(event.isAccepted());
}

TEST_F(SettingsFormTest, LensCombosListTheDatabasesMakers)
{
    auto *lenses = new LensDB;
    // Nikon goes in before Canon, so the order expected below shows that the list is sorted and
    // not left in order of insertion.
    for (const char *make : {"Nikon", "Canon"}) {
        CameraNode_tag camera;
        camera.menuMake = make;
        camera.menuModel = "Body";
        camera.groups = {"genericSLR"};
        ASSERT_TRUE(lenses->insertCamera(camera));
    }
    // The database goes over together with the function that deletes it. This has to come before
    // the form is made, whose combo boxes are read straight after.
    globals->setLensDB(lenses, [](LensDB *db) { delete db; });
    const QString combos = item(QStringLiteral("<widget class=\"QComboBox\" name=\"profilemake_combo\"><item><property name=\"text\"><string>stale</string></property></item></widget>"))
        + item(QStringLiteral("<widget class=\"QComboBox\" name=\"profilemodel_combo\"/>"))
        + item(QStringLiteral("<widget class=\"QComboBox\" name=\"profilelens_combo\"/>"));
    const auto form = makeForm(formXml(QStringLiteral("Lens Correction"), combos));
    auto texts = [&](const char *name) {
        auto *combo = form->findChild<QComboBox *>(QString::fromLatin1(name));
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    };
    // The heading comes first and the "stale" item of the form file is gone. Models and lenses
    // show just their heading, as no maker has been chosen.
    EXPECT_EQ(texts("profilemake_combo"), (QStringList{"Manufacturer", "Canon", "Nikon"}));
    EXPECT_EQ(texts("profilemodel_combo"), QStringList{"Model"});
    EXPECT_EQ(texts("profilelens_combo"), QStringList{"Lens"});
}

TEST_F(SettingsFormTest, AFormFileThatCannotBeReadGivesAnEmptyFormAndSaysWhy)
{
    struct Case
    {
        const char *name;
        QByteArray content;
        bool write;
    };
    // Three ways to fail: no file at all, XML that breaks off inside a tag, and a file with
    // nothing in it. Each has to leave a form without content and a message in the log.
    const Case cases[] = {{"missing", "", false}, {"not xml", "<ui version=\"4.0\"><widget", true}, {"empty", "", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The capture has to be in place before the form, which reports its failure from the
        // constructor.
        lumoratest::MessageCapture log;
        const QString path = c.write ? writeTool(QStringLiteral("Bad.ui"), c.content) : toolsPath() + QStringLiteral("None.ui");
        SettingsForm form(path, nullptr);
        EXPECT_EQ(form.widget(), nullptr);
        EXPECT_TRUE(log.contains(QStringLiteral("SettingsForm - ")));
    }
}

// A form made while a version is hot takes that version and fills for it at once, with its
// settings, master and EXIF ready; one made with none keeps the form file's values.
class SettingsFormHotVersionTest : public bindingtest::BindingTest
{
};

TEST_F(SettingsFormHotVersionTest, DoubleClickResetsALabelsAndASlidersOption)
{
    const AssetPtr<VersionAsset> version = picture(QStringLiteral("hot.jpg"));
    ASSERT_FALSE(version.isNull());
    makeHot(version);
    QString widgets = kKelvinWidgets;
    // Renames the label, slider and spin box at once, which ties all three to the exposure option.
    widgets.replace(QStringLiteral("kelvin_"), QStringLiteral("exposureval_"));
    const auto tools = form(formXml(QStringLiteral("Exposure"), widgets));
    // The local name hides the fixture's form() from here on; tools still owns the object.
    SettingsForm *form = tools.get();
    // Every reset is a step of its own on the command stack.
    auto cleared = [] { return Commander::the()->count(); };
    auto *label = form->findChild<QLabel *>(QStringLiteral("exposureval_label"));
    auto *slider = form->findChild<QSlider *>(QStringLiteral("exposureval_slider"));
    // Taking the slider from its parent also takes it out of the layout, which would otherwise
    // size and place it. Put back without a layout, it keeps exactly 118 pixels, and the positions
    // below can be computed.
    slider->setParent(nullptr);
    slider->setFixedSize(118, 20);
    slider->setParent(form->widget());
    // The fill showed exposure 0: in the middle of this range.
    slider->setRange(-100, 100);
    ASSERT_EQ(slider->value(), 0);

    EXPECT_TRUE(doubleClick(label, QPoint(2, 2)));
    ASSERT_EQ(cleared(), 1);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Exposure Adjustment = 0"));

    // 9 + 0.5 x (118 - 18) = 59: the handle's centre.
    doubleClick(slider, QPoint(59, 10));
    EXPECT_EQ(cleared(), 2);
    // Both points lie 40 pixels from the handle's centre at 59, on the bare groove, so the count
    // stays at 2.
    doubleClick(slider, QPoint(19, 10));
    doubleClick(slider, QPoint(99, 10));
    EXPECT_EQ(cleared(), 2);

    // Disabled widgets get the same clicks at places that did reset the option before, so only
    // their state can make the difference.
    label->setEnabled(false);
    slider->setEnabled(false);
    doubleClick(label, QPoint(2, 2));
    doubleClick(slider, QPoint(59, 10));
    EXPECT_EQ(cleared(), 2);

    // A slider of no range has its handle at the start.
    slider->setEnabled(true);
    slider->setRange(0, 0);
    // With no range nothing is added to the margin of 9 pixels, so the handle's centre is at 9.
    doubleClick(slider, QPoint(9, 10));
    EXPECT_EQ(cleared(), 3);
}


TEST_F(SettingsFormHotVersionTest, AFormMadeWhileAVersionIsHotFollowsItFromTheStart)
{
    const QString file = pathOf(QStringLiteral("Form.ui"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_GT(out.write(formXml(QStringLiteral("Exposure"), kKelvinWidgets)), 0);
    out.close();
    {
        // The same file read with no version hot gives a form that follows none, so the version
        // seen below comes from setHotness().
        SettingsForm form(file, nullptr);
        EXPECT_TRUE(form.hotVersion().isNull());
    }
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("hot.jpg"));
    ASSERT_FALSE(version.isNull());
    Commander::the()->setHotness(version);
    SettingsForm form(file, nullptr);
    EXPECT_EQ(form.hotVersion().get(), version.get());
    // The fill is over by the time the constructor returns, and the version, its settings and its
    // master are loaded.
    EXPECT_FALSE(form.fillingForHot());
    EXPECT_TRUE(version->valid());
    EXPECT_TRUE(version->settingsAsset()->valid());
    EXPECT_TRUE(version->imageMaster()->valid());
}


// Ctrl+Z right after a spin box took its value undoes that value, through the program's undo:
// the spin box keeps the key only while the user is still typing in it.
TEST_F(SettingsFormHotVersionTest, UndoAfterASpinBoxCommitIsTheProgramsUndo)
{
    const AssetPtr<VersionAsset> version = picture(QStringLiteral("undo.raw0"));
    ASSERT_FALSE(version.isNull());
    makeHot(version);
    // Without keyboard tracking the spin box reports its value once, on Return, and not for 6, 61,
    // 610 and 6100 in turn, which could each become a step. The maximum is raised because Qt's
    // default of 99 would not take 6100.
    const QString widgets = item(QStringLiteral("<widget class=\"QSpinBox\" name=\"kelvin_edit\"><property name=\"maximum\">"
                                                "<number>20000</number></property><property name=\"keyboardTracking\">"
                                                "<bool>false</bool></property></widget>"));
    const QString connections = QStringLiteral("<connection><sender>kelvin_edit</sender><signal>valueChanged(int)</signal>"
                                               "<receiver>root_form</receiver><slot>setOption(int)</slot></connection>");
    // Declared before the form on purpose. The form becomes its child, and locals are destroyed in
    // reverse order, so the form goes first and leaves the window's child list; the other way
    // round it would be deleted twice.
    QWidget window;
    const auto tools = form(formXml(QStringLiteral("White Balance"), widgets, connections));
    tools->setParent(&window);
    // The Edit menu's undo, which is an application-wide shortcut.
    MUndoAction *undo = Commander::the()->createUndoAction(&window, QString());
    window.addAction(undo);
    window.show();
    window.activateWindow();
    // Keyboard focus and shortcuts need an active window; without the wait the keys could be sent
    // too early.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *spin = tools->findChild<QSpinBox *>(QStringLiteral("kelvin_edit"));
    ASSERT_TRUE(spin);
    spin->setFocus();
    bool found = false;
    // Reads the stored option anew on each call, so it follows undo and redo.
    const auto kelvin = [&] { return mainOptions(version)->getInt(QStringLiteral("kelvin"), 0, found); };
    const int before = kelvin();

    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("6100"));
    QTest::keyClick(spin, Qt::Key_Return);
    settle();
    ASSERT_EQ(kelvin(), 6100);
    // Index 1 means that the typed value made a single step, which one undo then takes back.
    ASSERT_EQ(Commander::the()->index(), 1);
    QTest::keyClick(spin, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(Commander::the()->index(), 0);
    EXPECT_EQ(kelvin(), before);

    // Typing, not yet taken: the key is the field's own, and the stack stays as it is.
    Commander::the()->redo();
    // The redo puts a step back on the stack, so that there is something the next Ctrl+Z could
    // undo. An index still at 1 afterwards shows that the key stayed in the field.
    settle();
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("7"));
    QTest::keyClick(spin, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(Commander::the()->index(), 1);
    EXPECT_EQ(kelvin(), 6100);
    // Taken from the window and deleted while the window still exists, so the window's destructor
    // no longer finds it among its children.
    undo->setParent(nullptr);
    delete undo;
}

} // namespace

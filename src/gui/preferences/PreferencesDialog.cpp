/*
 * Builds the preferences pages, lists them and passes "OK", "Apply" and "Cancel" on to them. The
 * constructor runs init(), which calls addPage() for one pane after another; that picks a maker,
 * puts the page in the stack and the list at the same row and usually loads it. Pages are then
 * found by pane value in m_pages and by row through m_rows. "OK" saves the pages, stores the row
 * and closes, while "Cancel" stores the row without saving the pages.
 */
#include "PreferencesDialog.h"

#include "CLSettingsWidget.h"
#include "CachePreferencesWidget.h"
#include "ColorPreferencesWidget.h"
#include "CopySetPreferencesWidget.h"
#include "CropPreferencesWidget.h"
#include "DefaultSettingsPreferencesWidget.h"
#include "DevelPrefs.h"
#include "DisplayPreferencesWidget.h"
#include "ExternalEditorWidget.h"
#include "GeneralPreferencesWidget.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "ScreenFit.h"
#include "PerformancePreferencesWidget.h"
#include "PreferencesPage.h"
#include "RenamePreferencesWidget.h"
#include "SequencesPreferencesWidget.h"
#include "ShortcutWidget.h"
#include "SoftProofingPreferencesWidget.h"

#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kRowKey = QStringLiteral("/Preferences/lastSelectedPrefRow");
const QString kDeveloperKey = QStringLiteral("NoRodiveraWishes");

// A pane whose page has not come yet: it says so, and loads and saves nothing.
class PendingPage : public PreferencesPage
{
public:
    explicit PendingPage(QWidget *parent) : PreferencesPage(parent)
    {
        auto *layout = new QVBoxLayout(this);
        // The class has no Q_OBJECT of its own, so the text is translated in the dialog's context.
        auto *label = new QLabel(PreferencesDialog::tr("This page is not available yet."), this);
        label->setObjectName(QStringLiteral("pendingLabel"));
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
};

// The pages this layer has itself; a maker installed for a pane takes its place.
PreferencesDialog::PageMaker ownPage(PreferencesDialog::ePrefPane pane)
{
    // Returns a recipe and builds nothing yet, so a page replaced by an installed maker is never
    // constructed.
    switch (pane) {
    case PreferencesDialog::eGeneralPane:
        return [](PreferencesDialog *dialog) -> PreferencesPage * { return new GeneralPreferencesWidget(dialog, nullptr, {}); };
    case PreferencesDialog::eDisplayPane:
        return [](PreferencesDialog *dialog) -> PreferencesPage * { return new DisplayPreferencesWidget(dialog, nullptr, {}); };
    case PreferencesDialog::eColorPane:
        return [](PreferencesDialog *dialog) -> PreferencesPage * { return new ColorPreferencesWidget(dialog, nullptr, {}); };
    case PreferencesDialog::eCachePane:
        return [](PreferencesDialog *dialog) -> PreferencesPage * { return new CachePreferencesWidget(dialog, nullptr, {}); };
    case PreferencesDialog::eRenamePane:
        return [](PreferencesDialog *dialog) -> PreferencesPage * { return new RenamePreferencesWidget(dialog, nullptr, {}); };
    case PreferencesDialog::eSequencesPane:
        return [](PreferencesDialog *dialog) -> PreferencesPage * { return new SequencesPreferencesWidget(dialog, nullptr, {}); };
    case PreferencesDialog::eSoftProofingPane:
        return [](PreferencesDialog *dialog) -> PreferencesPage * {
            return new SoftProofingPreferencesWidget(dialog, nullptr, {});
        };
    case PreferencesDialog::eDefaultSettingsPane:
        return [](PreferencesDialog *dialog) -> PreferencesPage * {
            return new DefaultSettingsPreferencesWidget(dialog, nullptr, {});
        };
    case PreferencesDialog::eKeyboardPane:
        return [](PreferencesDialog *dialog) -> PreferencesPage * { return new ShortcutWidget(dialog); };
    case PreferencesDialog::eCopySetsPane:
        return [](PreferencesDialog *dialog) -> PreferencesPage * {
            return new CopySetPreferencesWidget(dialog, nullptr, {});
        };
    case PreferencesDialog::eCropPane:
        return [](PreferencesDialog *dialog) -> PreferencesPage * { return new CropPreferencesWidget(dialog, nullptr, {}); };
    case PreferencesDialog::eExternalEditorPane:
        return [](PreferencesDialog *dialog) -> PreferencesPage * { return new ExternalEditorWidget(dialog); };
    case PreferencesDialog::ePerformancePane:
        return [](PreferencesDialog *dialog) -> PreferencesPage * { return new PerformancePreferencesWidget(dialog); };
    case PreferencesDialog::eHardwareAccelerationPane:
        return [](PreferencesDialog *dialog) -> PreferencesPage * { return new CLSettingsWidget(dialog); };
    case PreferencesDialog::eDevelopmentPane:
        return [](PreferencesDialog *dialog) -> PreferencesPage * { return new DevelPrefs(dialog); };
    // Becomes an empty PageMaker, which addPage() answers with a PendingPage.
    default:
        return nullptr;
    }
}

// One map for the whole program. Being a function-local static, it is ready even for a maker
// installed during static initialisation.
QMap<PreferencesDialog::ePrefPane, PreferencesDialog::PageMaker> &pageMakers()
{
    static QMap<PreferencesDialog::ePrefPane, PreferencesDialog::PageMaker> makers;
    return makers;
}

} // namespace

// Makers are looked up while a dialog is being constructed, so a change here does not alter a
// dialog that already exists.
void PreferencesDialog::setPageMaker(ePrefPane pane, PageMaker maker)
{
    if (maker)
        pageMakers().insert(pane, std::move(maker));
    else
        pageMakers().remove(pane);
}

PreferencesDialog::PreferencesDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    // The pages scroll on a screen too small for them; the page list and OK, Cancel and Apply stay
    // in sight.
    ScreenFit::scrollInPlace(m_widgetStack);
    connect(m_okButton, &QPushButton::clicked, this, &PreferencesDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &PreferencesDialog::reject);
    connect(m_applyButton, &QPushButton::clicked, this, &PreferencesDialog::apply);
    // Comes last because it fills the list and stack made by setupUi() and chains the buttons into
    // the tab order.
    init();
}

// Takes the row by reference and moves it on by one, so consecutive calls fill consecutive rows.
void PreferencesDialog::addPage(ePrefPane pane, const QString &title, int &row)
{
    const PageMaker maker = pageMakers().contains(pane) ? pageMakers().value(pane) : ownPage(pane);
    PreferencesPage *made = maker ? maker(this) : nullptr;
    // Covers both a pane without a maker and a maker that returns null, so a pane added here has a
    // page in m_pages.
    if (!made)
        made = new PendingPage(this);
    m_pages[pane] = made;
    if (pane == eKeyboardPane)
        m_keyboard = qobject_cast<ShortcutWidget *>(made);
    m_rows.insert(pane, row);
    m_widgetStack->insertWidget(row, made);
    m_listBox->insertItem(row, title);
    ++row;
    // Renaming, Sequences and Keyboard fill themselves.
    if (pane != eRenamePane && pane != eSequencesPane && pane != eKeyboardPane)
        made->loadSettings();
}

void PreferencesDialog::init()
{
    m_rows.clear();
    // The form's own page would hold index 0 and shift the stack against the list by one.
    // removeWidget() does not destroy the widget, hence the delete.
    if (QWidget *placeholder = m_widgetStack->widget(0)) {
        m_widgetStack->removeWidget(placeholder);
        delete placeholder;
    }
    // This order decides the rows, not the enum values: Performance has value 13 but sits in row
    // 12. The remembered selection is a row number, so reordering the table makes a stored number
    // open another page. A new pane also needs an entry in apply() to be saved.
    const std::pair<ePrefPane, QString> panes[] = {
            {eGeneralPane, tr("General")},
            {eDisplayPane, tr("Display")},
            {eColorPane, tr("Color Management")},
            {eCachePane, tr("Import & Cache")},
            {eRenamePane, tr("Renaming")},
            {eSequencesPane, tr("Sequences")},
            {eKeyboardPane, tr("Keyboard")},
            {eSoftProofingPane, tr("Soft Proofing")},
            {eCopySetsPane, tr("Copy Sets")},
            {eDefaultSettingsPane, tr("Default Settings")},
            {eCropPane, tr("Cropping")},
            {eExternalEditorPane, tr("External Editor")},
            {ePerformancePane, tr("Performance")},
            {eHardwareAccelerationPane, tr("Hardware Acceleration")},
    };
    int row = 0;
    for (const auto &[pane, title] : panes)
        addPage(pane, title, row);
    QSettings *settings = programSettings();
    // A missing key reads as 0 and leaves the page out. Being added last, it takes row 14 and does
    // not move the other rows.
    if (settings && settings->value(kDeveloperKey, 0).toInt() == kDeveloperWishes)
        addPage(eDevelopmentPane, tr("Development"), row);

    // Tab goes from the list through the page shown to the buttons: made before the pages, the
    // buttons stood before them in the chain. Each page's inputs keep their own order.
    QList<QWidget *> order{m_listBox};
    // The focus chain is a ring, so the walk ends on coming back to the dialog. The widgets of all
    // pages are collected before any setTabOrder() call, since that call rearranges the very chain
    // being walked.
    for (int index = 0; index < m_widgetStack->count(); ++index) {
        QWidget *page = m_widgetStack->widget(index);
        for (QWidget *widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain())
            if ((widget->focusPolicy() & Qt::TabFocus) && page->isAncestorOf(widget))
                order << widget;
    }
    order << m_okButton << m_cancelButton << m_applyButton;
    // Links neighbours in pairs: list, A, B, OK, Cancel, Apply takes five calls.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
    // The list as wide as its longest title, the rest for the pages.
    m_listBox->setFixedWidth(std::max(150, m_listBox->sizeHintForColumn(0) + 2 * m_listBox->frameWidth() + 12));

    int remembered = settings ? settings->value(kRowKey, 0).toInt() : 0;
    // If Development was the last page shown, row 14 is stored. Without developer mode the list
    // has 14 rows, 0 to 13, so 14 is out of range and the first page opens.
    if (remembered < 0 || remembered >= m_listBox->count())
        remembered = 0;
    m_listBox->setCurrentRow(remembered);
    // The page list takes the keyboard first: the arrows go through the pages, Return is "OK" and
    // Escape "Cancel".
    m_listBox->setFocus(Qt::OtherFocusReason);
}

PreferencesPage *PreferencesDialog::page(ePrefPane pane) const
{
    // Null for Development without developer mode and for the unused value 8, whose slot is never
    // filled. The range test protects the array from values cast to the enum.
    return pane >= 0 && pane <= eDevelopmentPane ? m_pages[pane] : nullptr;
}

void PreferencesDialog::setCurrentPane(ePrefPane pane)
{
    // Goes through m_rows because value and row drift apart after Keyboard: Copy Sets is pane 9 in
    // row 8.
    const int row = m_rows.value(pane, -1);
    if (row < 0 || row >= m_listBox->count())
        return;
    m_listBox->setCurrentRow(row);
}

void PreferencesDialog::apply()
{
    // Differs from the order in the list. General comes first, so its language question appears
    // before the other pages have saved; the restart it may queue relies on this loop running to
    // its end. The null test skips Development when it was not added.
    const ePrefPane order[] = {eGeneralPane,  eDisplayPane,         eColorPane, eCachePane,
                               eKeyboardPane, eSoftProofingPane,    eCopySetsPane,
                               eRenamePane,   eSequencesPane,       eDefaultSettingsPane,
                               eCropPane,     eExternalEditorPane,  eHardwareAccelerationPane,
                               eDevelopmentPane, ePerformancePane};
    for (ePrefPane pane : order)
        if (PreferencesPage *made = m_pages[pane])
            made->saveSettings();
}

// Called on "OK" and "Cancel" but not on "Apply", which leaves the dialog open.
void PreferencesDialog::storeRow()
{
    if (QSettings *settings = programSettings())
        settings->setValue(kRowKey, m_listBox->currentRow());
}

void PreferencesDialog::accept()
{
    // Saving comes before QDialog::accept(), which hides the dialog and ends exec(), so questions
    // a page asks appear while the window is still up.
    apply();
    storeRow();
    QDialog::accept();
}

// Escape and the window's close button arrive here too, through QDialog. Unsaved edits on the
// other pages simply vanish with their widgets.
void PreferencesDialog::reject()
{
    if (m_keyboard)
        m_keyboard->cancelChanges();
    storeRow();
    QDialog::reject();
}

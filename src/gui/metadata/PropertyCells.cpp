/*
 * Implements the rows of the metadata editor and carries values both ways. On update a cell stores
 * the version and fills its control from the IptcDataDisplay. When an edit ends, the text, date
 * and lens cells check for read-only and a null version, test whether the value really changed,
 * and pass it to commitValue, which wraps it in a settings delta for the editor. The label cell
 * writes nothing, and the keyword cell leaves editing to its panel. Text and keyword cells also
 * offer suggestions by a right click on the name, through one menu runner shared by them.
 */
#include "PropertyCells.h"

#include "CExifWidget.h"
#include "Globals.h"
#include "IptcDataDisplay.h"
#include "KeywordSettingsWidget.h"
#include "LensDB.h"
#include "MModulator.h"
#include "OptionList.h"
#include "Settings.h"
#include "VersionAsset.h"

#include <QComboBox>
#include <QCursor>
#include <QDateTimeEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>

namespace propertycell {

namespace {

constexpr int kMostSuggestions = 10;

MenuRunner &menuRunner()
{
    // Built on first use and returned by reference, so that setMenuRunner can replace it for the
    // whole process. While it is empty the real menu is shown.
    static MenuRunner runner;
    return runner;
}

} // namespace

QLabel *makeNameLabel(const QString &property, const IptcDataDisplay *display, QWidget *parent,
                      Qt::Alignment vertical)
{
    // Without a display the field's own name stands in for the display name.
    const QString name = display ? display->getDisplayName(property) : property;
    auto *label = new QLabel(name + u':', parent);
    label->setAlignment(Qt::AlignRight | vertical);
    label->setObjectName(QStringLiteral("MetadataLabel"));
    // Several cells reuse this tool tip as the accessible name of their control, so it has to stay
    // the bare name without the colon.
    label->setToolTip(name);
    return label;
}

CExifWidget *editorOf(QWidget *parent)
{
    // Null when the parent is not an editor; commitValue then writes nothing.
    return qobject_cast<CExifWidget *>(parent);
}

// The version is dereferenced for its ID, so callers rule out a null one first.
void commitValue(CExifWidget *editor, const AssetPtr<VersionAsset> &version, const QString &property,
                 const QVariant &value)
{
    // The delta lives on the stack, so the pointer handed to dataChanged holds only for the length
    // of that call.
    Settings delta(true);
    IptcDataDisplay::setOptionListValue(delta.layerByID(0)->options(), property, value);
    if (editor)
        editor->dataChanged(version->getID(), &delta);
}

QStringList suggestions(const IptcDataDisplay *display, const QString &property,
                        const AssetPtr<VersionAsset> &version)
{
    if (!display || version.isNull() || !version->valid())
        return {};
    // Keeps the order and takes the front of the list: of 14 values the first 10 remain, of 3 all
    // 3.
    return display->autoCompleteList(property, version->getID().database()).mid(0, kMostSuggestions);
}

void setMenuRunner(MenuRunner runner)
{
    // Passing an empty function brings the real menu back.
    menuRunner() = std::move(runner);
}

QString runSuggestionMenu(const QStringList &entries)
{
    // A runner that is set replaces the menu altogether, for an empty list too.
    if (menuRunner())
        return menuRunner()(entries);
    QMenu menu;
    // This entry carries no data, so choosing it answers an empty string, just as closing the menu
    // does.
    if (entries.isEmpty())
        menu.addAction(QStringLiteral("no suggestions available"));
    for (const QString &entry : entries)
        menu.addAction(entry)->setData(entry);
    // At the pointer now, not where the request was made.
    const QAction *chosen = menu.exec(QCursor::pos());
    // The action belongs to the local menu, so its string is taken out before the menu is
    // destroyed.
    return chosen ? chosen->data().toString() : QString();
}

EditEvent editEventOf(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<const QKeyEvent *>(event)->key();
        // Key_Return is the main key and Key_Enter the one on the keypad; modifiers are not looked
        // at.
        return key == Qt::Key_Return || key == Qt::Key_Enter ? EditEvent::EndKey : EditEvent::OtherKey;
    }
    case QEvent::FocusOut:
        return EditEvent::FocusOut;
    case QEvent::FocusIn:
        return EditEvent::FocusIn;
    default:
        return EditEvent::Other;
    }
}

} // namespace propertycell

using propertycell::commitValue;
using propertycell::editorOf;
using propertycell::makeNameLabel;

// ---- CPropertyCellBase -------------------------------------------------------------------------

CPropertyCellBase::CPropertyCellBase(const QString &property, QLabel *label, QWidget *value)
    : m_property(property), m_pPropertyLabel(label), m_pValueWidget(value)
{
}

// The widgets are also Qt children of the editor. Deleting a child takes it out of its parent's
// list, so nothing is deleted twice. The pointers are plain ones, so the cell has to go while the
// editor's children still exist.
CPropertyCellBase::~CPropertyCellBase()
{
    delete m_pPropertyLabel;
    delete m_pValueWidget;
}

QWidget *CPropertyCellBase::propertyWidget() const
{
    return m_pPropertyLabel;
}

QWidget *CPropertyCellBase::valueWidget() const
{
    return m_pValueWidget;
}

// ---- CLabelPropertyCell ------------------------------------------------------------------------

CLabelPropertyCell::CLabelPropertyCell(const QString &property, IptcDataDisplay *display, QWidget *parent)
    : CPropertyCellBase(property, makeNameLabel(property, display, parent), new QLabel(parent)),
      m_pValueLabel(static_cast<QLabel *>(valueWidget()))
{
    m_pValueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pValueLabel->setFixedHeight(16);
    m_pValueLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Stays hidden until the first update, which shows it even for a null version, then with empty
    // text.
    m_pValueLabel->hide();
}

void CLabelPropertyCell::update(IptcDataDisplay &display, const AssetPtr<VersionAsset> &version)
{
    const QString value = version.isNull() ? QString() : display.getDisplayValue(m_property, version);
    m_pValueLabel->show();
    m_pValueLabel->setText(value);
    m_pValueLabel->setToolTip(value);
}

// ---- CSingleLinePropertyCell -------------------------------------------------------------------

CSingleLinePropertyCell::CSingleLinePropertyCell(const QString &property, IptcDataDisplay *display, QWidget *parent)
    : CPropertyCellBase(property, makeNameLabel(property, display, parent), new QLineEdit(parent)),
      m_pLineEdit(static_cast<QLineEdit *>(valueWidget())), m_pExifWidget(editorOf(parent)), m_pDisplay(display)
{
    // With this policy the label emits customContextMenuRequested; under the default policy the
    // signal would not come and no suggestions would be offered.
    m_pPropertyLabel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pPropertyLabel, &QLabel::customContextMenuRequested, this,
            &CSingleLinePropertyCell::contextMenuRequested);
    m_pLineEdit->setFixedHeight(16);
    m_pLineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_pLineEdit->setFocusPolicy(Qt::StrongFocus);
    m_pLineEdit->setAccessibleName(m_pPropertyLabel->toolTip());
    m_pLineEdit->hide();
    // QLineEdit emits this on loss of focus and on Return or Enter, the latter even when nothing
    // was typed, so the slot itself has to look for a difference.
    connect(m_pLineEdit, &QLineEdit::editingFinished, this, &CSingleLinePropertyCell::lineEditEditingFinished);
}

void CSingleLinePropertyCell::setReadOnly(bool readOnly)
{
    m_pLineEdit->setReadOnly(readOnly);
}

// Losing the focus ends an edit in progress, so this can lead to lineEditEditingFinished and a
// write to the version still held in m_version.
void CSingleLinePropertyCell::clearFocus()
{
    m_pLineEdit->clearFocus();
}

void CSingleLinePropertyCell::update(IptcDataDisplay &display, const AssetPtr<VersionAsset> &version)
{
    // An update with a version does not lift this again; that takes a call of setReadOnly(false).
    if (version.isNull())
        m_pLineEdit->setReadOnly(true);
    m_version = version;
    const QString value = version.isNull() ? QString() : display.getDisplayValue(m_property, version);
    const QSignalBlocker blocker(m_pLineEdit);
    m_pLineEdit->show();
    m_pLineEdit->setText(value);
    m_pLineEdit->setToolTip(value);
    // A null completer takes away one that was set on the edit before.
    m_pLineEdit->setCompleter(nullptr);
}

void CSingleLinePropertyCell::lineEditEditingFinished()
{
    if (m_pLineEdit->isReadOnly() || m_version.isNull())
        return;
    const QString text = m_pLineEdit->text();
    // The comparison takes the text as typed, the write takes it simplified: "  red   barn " is
    // committed as "red barn".
    if (m_pDisplay->getDisplayValue(m_property, m_version) == text)
        return;
    commitValue(m_pExifWidget, m_version, m_property, text.simplified());
    m_pLineEdit->setModified(false);
}

void CSingleLinePropertyCell::contextMenuRequested(const QPoint &)
{
    // A hidden edit has not been given a version by update yet, so there is nothing to suggest
    // for.
    if (m_pLineEdit->isReadOnly() || m_pLineEdit->isHidden() || m_version.isNull() || !m_version->valid())
        return;
    const QString chosen =
            propertycell::runSuggestionMenu(propertycell::suggestions(m_pDisplay, m_property, m_version));
    if (chosen.isEmpty())
        return;
    const QString text = m_pLineEdit->text();
    // The choice is added to what is there: "lake" and the choice "boat" give "lake, boat", while
    // an empty edit becomes "boat".
    m_pLineEdit->setText(text.isEmpty() ? chosen : text + QStringLiteral(", ") + chosen);
    m_pLineEdit->setModified(true);
    // setText does not emit editingFinished, so the write has to be started by hand.
    lineEditEditingFinished();
}

// ---- PropertyCellMultiLineWidget ---------------------------------------------------------------

PropertyCellMultiLineWidget::PropertyCellMultiLineWidget(QWidget *parent, const char *name, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_pTextEdit(new QTextEdit(this))
{
    Q_UNUSED(name);
    setObjectName(QStringLiteral("PropertyCellMultiLineWidget"));
    m_pTextEdit->setAcceptRichText(false);
    // Tab moves on to the next field, which ends the edit through the loss of focus, instead of
    // putting a tab into the text.
    m_pTextEdit->setTabChangesFocus(true);
    m_pTextEdit->setTextInteractionFlags(Qt::TextEditorInteraction);
    m_pTextEdit->setLineWrapMode(QTextEdit::WidgetWidth);
    m_pTextEdit->setFocusPolicy(Qt::StrongFocus);
    // The filter sees the editor's events before the editor does, which is what allows Return to
    // be held back.
    m_pTextEdit->installEventFilter(this);
    m_pTextEdit->setObjectName(QStringLiteral("EXIFEdit"));
    m_pTextEdit->setFixedHeight(48);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pTextEdit);
}

void PropertyCellMultiLineWidget::forceClearFocus()
{
    m_pTextEdit->clearFocus();
}

// Sorts the editor's events by editEventOf. Only an end key or a loss of focus goes on to
// editChanged; other events pass to the editor untouched but for the accepted flag.
bool PropertyCellMultiLineWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_pTextEdit)
        return false;
    // Lowered at each event of the editor, so a call of editChanged from elsewhere does nothing
    // until an edit has ended.
    m_bEditDone = false;
    const propertycell::EditEvent kind = propertycell::editEventOf(event);
    // This clears the accepted flag only; as false is returned below, the event still reaches the
    // editor.
    if (kind == propertycell::EditEvent::Other)
        event->ignore();
    if (kind != propertycell::EditEvent::EndKey && kind != propertycell::EditEvent::FocusOut)
        return false;
    // Return and Enter end the edit and never reach the editor: no line break.
    m_pTextEdit->clearFocus();
    m_bEditDone = true;
    // Taking the focus away sends a FocusOut to the same editor, so Return enters this filter a
    // second time and editChanged runs in the inner call and again here. The comparison in
    // editFinished keeps the second run from writing a value already displayed.
    editChanged();
    // True swallows the key. A FocusOut is passed on, because the editor has its own work to do
    // when it loses the focus.
    return kind == propertycell::EditEvent::EndKey;
}

void PropertyCellMultiLineWidget::editChanged()
{
    // The cell is null until its constructor has registered itself, so an event before that ends
    // here.
    if (m_bEditDone && m_pCell)
        m_pCell->editFinished();
}

// ---- CMultiLinePropertyCell --------------------------------------------------------------------

CMultiLinePropertyCell::CMultiLinePropertyCell(const QString &property, IptcDataDisplay *display, QWidget *parent)
    : CPropertyCellBase(property, makeNameLabel(property, display, parent, Qt::AlignTop),
                        new PropertyCellMultiLineWidget(parent)),
      m_pMultiLineWidget(static_cast<PropertyCellMultiLineWidget *>(valueWidget())), m_pExifWidget(editorOf(parent)),
      m_pDisplay(display)
{
    m_pPropertyLabel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pPropertyLabel, &QLabel::customContextMenuRequested, this,
            &CMultiLinePropertyCell::contextMenuRequested);
    // This is the widget's own overload, which stores the cell to report to. The Qt parent stays
    // the editor.
    m_pMultiLineWidget->setParent(this);
    m_pMultiLineWidget->textEdit()->setAccessibleName(m_pPropertyLabel->toolTip());
    m_pMultiLineWidget->hide();
}

void CMultiLinePropertyCell::clearFocus()
{
    m_pMultiLineWidget->forceClearFocus();
}

void CMultiLinePropertyCell::update(IptcDataDisplay &display, const AssetPtr<VersionAsset> &version)
{
    if (version.isNull())
        m_bReadOnly = true;
    m_version = version;
    const QString value = version.isNull() ? QString() : display.getDisplayValue(m_property, version);
    m_pMultiLineWidget->show();
    QTextEdit *edit = m_pMultiLineWidget->textEdit();
    // Holds back the editor's signals while its text is replaced, so that filling it does not look
    // like an edit.
    const QSignalBlocker blocker(edit);
    edit->setPlainText(value);
    edit->setToolTip(value);
    // setReadOnly only stores the flag; the control follows here, so the flag has to be set before
    // update. editFinished reads the flag itself and obeys it at once.
    edit->setReadOnly(m_bReadOnly);
}

void CMultiLinePropertyCell::editFinished()
{
    if (m_bReadOnly || m_version.isNull())
        return;
    const QString text = m_pMultiLineWidget->textEdit()->toPlainText();
    if (m_pDisplay->getDisplayValue(m_property, m_version) == text)
        return;
    // Unlike the single-line cell this writes the text as it stands, with its blanks and with line
    // breaks that came in by pasting.
    commitValue(m_pExifWidget, m_version, m_property, text);
}

void CMultiLinePropertyCell::contextMenuRequested(const QPoint &)
{
    if (m_bReadOnly || m_pMultiLineWidget->isHidden() || m_version.isNull() || !m_version->valid())
        return;
    const QString chosen =
            propertycell::runSuggestionMenu(propertycell::suggestions(m_pDisplay, m_property, m_version));
    if (chosen.isEmpty())
        return;
    QTextEdit *edit = m_pMultiLineWidget->textEdit();
    const QString text = edit->toPlainText();
    edit->setPlainText(text.isEmpty() ? chosen : text + QStringLiteral(", ") + chosen);
    // Replacing the text by code sends no end key or FocusOut through the filter, so the write is
    // started directly.
    editFinished();
}

// ---- CKeywordPropertyCell ----------------------------------------------------------------------

CKeywordPropertyCell::CKeywordPropertyCell(const QString &property, IptcDataDisplay *display, QWidget *parent)
    : CPropertyCellBase(property, makeNameLabel(property, display, parent, Qt::AlignTop),
                        new KeywordSettingsWidget(property, parent)),
      m_pKeywordWidget(static_cast<KeywordSettingsWidget *>(valueWidget())), m_pDisplay(display)
{
    m_pPropertyLabel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pPropertyLabel, &QLabel::customContextMenuRequested, this, &CKeywordPropertyCell::contextMenuRequested);
    m_pKeywordWidget->setIgnoreHotnessChange(true);
    m_pKeywordWidget->setFixedHeight(60);
    m_pKeywordWidget->hide();
}

void CKeywordPropertyCell::clearFocus()
{
    m_pKeywordWidget->forceClearFocus();
}

// The panel reads the keywords from the version itself, so the display passed in is not needed.
// The display kept from the constructor serves the suggestions alone.
void CKeywordPropertyCell::update(IptcDataDisplay &, const AssetPtr<VersionAsset> &version)
{
    if (version.isNull()) {
        m_pKeywordWidget->clearKeywordsFromEdit();
        m_bReadOnly = true;
    } else {
        m_pKeywordWidget->versionHover(version);
    }
    m_version = version;
    m_pKeywordWidget->show();
    // Applied after the panel has taken its version, so the cell's flag has the last word on
    // whether the panel can be edited.
    m_pKeywordWidget->setReadOnly(m_bReadOnly);
}

void CKeywordPropertyCell::contextMenuRequested(const QPoint &)
{
    if (m_bReadOnly || m_pKeywordWidget->isHidden() || m_version.isNull() || !m_version->valid())
        return;
    const QString chosen =
            propertycell::runSuggestionMenu(propertycell::suggestions(m_pDisplay, m_property, m_version));
    // The panel adds the keyword as an entry of its own, so nothing is joined with a comma here
    // and commitValue is not called.
    if (!chosen.isEmpty())
        m_pKeywordWidget->addKeyword(chosen);
}

// ---- CDateTimePropertyCell ---------------------------------------------------------------------

namespace {

// Tab leaves the date for the next row rather than walking the date's sections (the arrows and
// the cursor reach those), so that the editor's Tab chain is one stop per field.
class RowDateTimeEdit : public QDateTimeEdit
{
public:
    using QDateTimeEdit::QDateTimeEdit;

protected:
    // Naming the QWidget version passes over the section stepping that QDateTimeEdit would do
    // first.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

// The date-time that stands for no value. The control gets it as its minimum, so the user cannot
// go below it.
QDateTime noDate()
{
    return QDateTime(QDate(1000, 1, 1), QTime(0, 0));
}

} // namespace

CDateTimePropertyCell::CDateTimePropertyCell(const QString &property, IptcDataDisplay *display, QWidget *parent)
    : CPropertyCellBase(property, makeNameLabel(property, display, parent), new RowDateTimeEdit(parent)),
      m_pDateTimeEdit(static_cast<QDateTimeEdit *>(valueWidget())), m_pExifWidget(editorOf(parent)), m_pDisplay(display)
{
    m_pPropertyLabel->setFixedHeight(16);
    // The format is read once, when the cell is made; without globals the built-in default is
    // used.
    m_pDateTimeEdit->setDisplayFormat(globals ? globals->dateFormat().qstring()
                                              : QString::fromLatin1(Globals::kDefaultDateFormat));
    m_pDateTimeEdit->setMinimumDate(QDate(1000, 1, 1));
    // Fixes the time of the minimum at midnight as well. update and dateTimeEditingFinished read
    // the placeholder back from minimumDateTime, so the two have to agree.
    m_pDateTimeEdit->setMinimumDateTime(noDate());
    m_pDateTimeEdit->setToolTip(QString());
    m_pDateTimeEdit->setFixedHeight(16);
    m_pDateTimeEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_pDateTimeEdit->setFocusPolicy(Qt::StrongFocus);
    m_pDateTimeEdit->setAccessibleName(m_pPropertyLabel->toolTip());
    m_pDateTimeEdit->hide();
    connect(m_pDateTimeEdit, &QDateTimeEdit::editingFinished, this, &CDateTimePropertyCell::dateTimeEditingFinished);
}

void CDateTimePropertyCell::setReadOnly(bool readOnly)
{
    m_pDateTimeEdit->setReadOnly(readOnly);
}

void CDateTimePropertyCell::clearFocus()
{
    m_pDateTimeEdit->clearFocus();
}

void CDateTimePropertyCell::update(IptcDataDisplay &display, const AssetPtr<VersionAsset> &version)
{
    m_pDateTimeEdit->setToolTip(QString());
    // Without a version the edit is hidden, where the text cells stay visible and empty. The null
    // version is stored too, so that dateTimeEditingFinished finds nothing to write to.
    if (version.isNull()) {
        m_pDateTimeEdit->hide();
        m_pDateTimeEdit->setReadOnly(true);
        m_version = version;
        return;
    }
    const QSignalBlocker blocker(m_pDateTimeEdit);
    m_pDateTimeEdit->show();
    // The date is parsed from the value as stored, not from the text formatted for display.
    const QString raw = display.getUnModulatedDisplayValue(m_property, version);
    QDateTime when = MModulator::toQDateTime(raw);
    if (when.isValid()) {
        m_pDateTimeEdit->setToolTip(raw);
    } else {
        // Whatever toQDateTime cannot read counts as not set and shows the placeholder, with a
        // tool tip to say so.
        when = m_pDateTimeEdit->minimumDateTime();
        m_pDateTimeEdit->setToolTip(tr("Date and Time are not set"));
    }
    m_pDateTimeEdit->setDateTime(when);
    // What the edit shows, which its own rounding (no milliseconds in the format) may differ from.
    m_shown = m_pDateTimeEdit->dateTime();
    m_version = version;
}

void CDateTimePropertyCell::dateTimeEditingFinished()
{
    if (m_pDateTimeEdit->isReadOnly() || m_version.isNull())
        return;
    // Leaving the edit untouched writes nothing: a readable date stored in another form ("T"
    // between date and time) is not rewritten, with a new undo step, on every pass of the focus.
    const QDateTime edited = m_pDateTimeEdit->dateTime();
    if (edited == m_shown)
        return;
    const QString raw = m_pDisplay->getUnModulatedDisplayValue(m_property, m_version);
    // No readable date in the field and the placeholder in the edit both mean no value, so the
    // placeholder is not stored as if it were a real date.
    if (!MModulator::toQDateTime(raw).isValid() && edited == m_pDateTimeEdit->minimumDateTime())
        return;
    // The tool tip holds the old raw value or the note that nothing is set, and neither fits the
    // edited date.
    m_pDateTimeEdit->setToolTip(QString());
    const QString text = MModulator::toSQLDate(edited).qstring();
    // The first 19 characters are "yyyy-MM-dd HH:mm:ss", so milliseconds do not count: a stored
    // "2020-05-01 10:20:30.250" against an edited "2020-05-01 10:20:30.000" is no change, and the
    // stored fraction survives.
    if (raw.left(19) == text.left(19))
        return;
    commitValue(m_pExifWidget, m_version, m_property, text);
    // The committed date becomes the new reference, so a further editingFinished with the same
    // date returns early.
    m_shown = edited;
}

// ---- CComboPropertyCell ------------------------------------------------------------------------

CComboPropertyCell::CComboPropertyCell(const QString &property, IptcDataDisplay *display, QWidget *parent)
    : CPropertyCellBase(property, makeNameLabel(property, display, parent), new QComboBox(parent)),
      m_pCombo(static_cast<QComboBox *>(valueWidget())), m_pExifWidget(editorOf(parent)), m_pDisplay(display)
{
    // Twelve characters rather than the design's 25, so that the row fits the tool box's
    // narrowest panel; the open list is as wide as its longest lens.
    m_pCombo->setMinimumContentsLength(12);
    // The width follows the minimum length set above and not the items, so long lens names added
    // later do not widen the row.
    m_pCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_pCombo->setFixedHeight(20);
    m_pCombo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_pCombo->setFocusPolicy(Qt::StrongFocus);
    m_pCombo->setAccessibleName(m_pPropertyLabel->toolTip());
    m_pCombo->hide();
    // The highlight in the open list triggers the filling, which spares the lens lookup for
    // versions whose list is never opened.
    connect(m_pCombo, &QComboBox::textHighlighted, this, &CComboPropertyCell::comboCurrentHighlightedChanged);
    connect(m_pCombo, &QComboBox::currentIndexChanged, this, &CComboPropertyCell::comboCurrentIndexChanged);
}

void CComboPropertyCell::clearFocus()
{
    m_pCombo->clearFocus();
}

void CComboPropertyCell::update(IptcDataDisplay &display, const AssetPtr<VersionAsset> &version)
{
    if (version.isNull()) {
        m_pCombo->hide();
        m_bReadOnly = true;
    } else {
        // Another version can come from another camera, so the lens list is due again at the next
        // highlight.
        m_bFillLensList = true;
        m_pCombo->show();
    }
    const QString value = version.isNull() ? QString() : display.getDisplayValue(m_property, version);
    // clear moves the index to -1 and addItem moves it to 0. Unblocked, each step would call
    // comboCurrentIndexChanged while m_version is still the previous version, and the new
    // version's lens could be written to the old one.
    const QSignalBlocker blocker(m_pCombo);
    m_pCombo->clear();
    m_pCombo->addItem(value);
    m_pCombo->setToolTip(value);
    m_version = version;
}

void CComboPropertyCell::comboCurrentHighlightedChanged(const QString &)
{
    if (!m_bFillLensList)
        return;
    // Lowered before the checks below, so a fill refused for a read-only cell is not tried again
    // until the next update.
    m_bFillLensList = false;
    if (m_bReadOnly || m_version.isNull())
        return;
    const QSignalBlocker blocker(m_pCombo);
    LensDB *lenses = globals ? globals->lensDB() : nullptr;
    // For other fields the list keeps the current value as its single item.
    if (m_property != QLatin1String("lens") || !lenses)
        return;
    const MString make = m_pDisplay->getDisplayValue(QStringLiteral("TIFFTAG_MAKE"), m_version);
    const MString model = m_pDisplay->getDisplayValue(QStringLiteral("TIFFTAG_MODEL"), m_version);
    MString menuMake;
    MString menuModel;
    // The camera's make and model are first turned into the names the database files its lenses
    // under; the lookup below works with those.
    lenses->getMenuMakeModel(make, model, menuMake, menuModel);
    QStringList names;
    lenses->getLensesForCamera(names, menuMake, menuModel);
    for (const QString &name : std::as_const(names)) {
        // Items are appended, so the current value stays selected at index 0. It can come again
        // among the lenses; picking it there gives the same text, which comboCurrentIndexChanged
        // does not write.
        m_pCombo->addItem(name);
        // The item just added is the last one: with the current value and one lens the count is 2
        // and the index 1. The tool tip gives the full name where the row cuts it off.
        m_pCombo->setItemData(m_pCombo->count() - 1, name, Qt::ToolTipRole);
    }
}

void CComboPropertyCell::comboCurrentIndexChanged(int)
{
    if (m_bReadOnly || m_version.isNull())
        return;
    const QString text = m_pCombo->currentText();
    if (m_pDisplay->getDisplayValue(m_property, m_version) == text)
        return;
    // Signals stay off through the commit, so a refill of the combo while the editor handles the
    // change does not enter this slot again.
    const QSignalBlocker blocker(m_pCombo);
    commitValue(m_pExifWidget, m_version, m_property, text);
}

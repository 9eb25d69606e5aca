/*
 * Shows keywords in a text editor and turns an edit into additions and removals. readKeywords()
 * loads the baseline for both display paths, showHot() and versionHover(): the version, its id,
 * its keyword text and a count per keyword. eventFilter() and addKeyword() set m_commit and call
 * editChanged(), which leads to commitEdit(). That compares the editor's text with the baseline
 * and pushes one command for the versions commitTargets() names. The baseline must belong to the
 * version on display, so a commit stops while a refresh is pending or the hot version has moved
 * on.
 */
#include "KeywordSettingsWidget.h"

#include "BrowseTable.h"
#include "BulkSettingsChangedCmd.h"
#include "CatalogTables.h"
#include "Commander.h"
#include "CommanderNeighbours.h"
#include "CustomWidgetFactory.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "OptionList.h"
#include "PropertyCells.h"
#include "SelectionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "VersionAsset.h"
#include "utils.h"

#include <QDebug>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

const char kHotOnlyColour[] = "#8DB98D";
const char kSomeColour[] = "#BC8B8D";

// A keyword value ("b;c") as people read it ("b; c").
QString spaced(QString keyword)
{
    // "a,b;c" becomes "a, b; c". commitEdit() takes these spaces out again before it compares
    // keywords.
    keyword.replace(u',', QLatin1String(", "));
    keyword.replace(u';', QLatin1String("; "));
    return keyword;
}

// The keyword text without empty values: an imported file without keywords may store one, which
// is no keyword to show or to take off.
MString withoutEmpty(const MString &text)
{
    // Each kept value is followed by a comma, so "a,,b" becomes "a,b," and a text of commas alone
    // becomes empty.
    QString kept;
    for (const QString &value : text.qstring().split(u',', Qt::SkipEmptyParts))
        kept += value + u',';
    return MString(kept);
}

SelectionList *thumbnailSelection()
{
    const auto &selection = CommanderNeighbours::installed().thumbnailSelection;
    return selection ? selection() : nullptr;
}

// The form loader makes the panel by class name wherever a form file names it (decision 659).
const bool s_keywordPanelRegistered = (KeywordSettingsWidget::registerWithFormFactory(), true);

} // namespace

KeywordPanelNeighbours &KeywordPanelNeighbours::installed()
{
    // Created on the first call, so it can be used whatever order the program's static objects are
    // built in.
    static KeywordPanelNeighbours neighbours;
    return neighbours;
}

void KeywordSettingsWidget::registerWithFormFactory()
{
    CustomWidgetFactory::registerMaker(QStringLiteral("KeywordSettingsWidget"), [](QWidget *parent) {
        return new KeywordSettingsWidget(QStringLiteral("keywordlist"), parent);
    });
}

KeywordSettingsWidget::KeywordSettingsWidget(const QString &optionName, QWidget *parent, const char *name,
                                             Qt::WindowFlags flags)
    : QWidget(parent, flags), m_edit(this), m_optionName(optionName)
{
    Q_UNUSED(s_keywordPanelRegistered);
    Q_UNUSED(name); // replaced below, as a form loader's name replaces ours
    LumoraStyle::Style::instance()->applyTo(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setObjectName(QStringLiteral("keywordlist_custom"));
    m_edit.setObjectName(QStringLiteral("KeywordTextEdit"));
    m_edit.setAcceptRichText(false);
    m_edit.setTabChangesFocus(true);
    m_edit.setTextInteractionFlags(Qt::TextEditorInteraction);
    m_edit.setLineWrapMode(QTextEdit::WidgetWidth);
    m_edit.setFocusPolicy(Qt::StrongFocus);
    m_edit.setAccessibleName(tr("Keywords"));
    // The filter lets this widget see the editor's key and focus events before the editor handles
    // them.
    m_edit.installEventFilter(this);
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&m_edit);
    setLayout(layout);
    connect(Commander::the(), &Commander::hotnessChanged, this, &KeywordSettingsWidget::hotnessChanged);
    m_refreshTimer.setSingleShot(true);
    // With a zero interval the timer fires on a later pass of the event loop. Starting it again
    // while it runs only restarts it, so several changes in a row end in one refresh.
    m_refreshTimer.setInterval(0);
    // The exchange empties m_pendingHot as it hands the version over, so the panel does not hold
    // on to it after the refresh.
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { showHot(std::exchange(m_pendingHot, {})); });
}

KeywordSettingsWidget::~KeywordSettingsWidget()
{
    // m_edit is the first member declared and so the last destroyed. With the filter still
    // installed, an event sent during its destruction could reach eventFilter() after the other
    // members are gone.
    m_edit.removeEventFilter(this);
}

QSize KeywordSettingsWidget::sizeHint() const
{
    return QSize(100, 10);
}

void KeywordSettingsWidget::setReadOnly(bool readOnly)
{
    m_edit.setReadOnly(readOnly);
}

void KeywordSettingsWidget::forceClearFocus()
{
    m_edit.clearFocus();
}

void KeywordSettingsWidget::clearShown()
{
    // An invalid id matches no hot version, so commitEdit() stops while there is one and the panel
    // shows nothing.
    m_id = DbID();
    m_text = MString();
    m_edit.clear();
}

void KeywordSettingsWidget::clearKeywordsFromEdit()
{
    clearShown();
}

void KeywordSettingsWidget::showSingle(const QString &text)
{
    // Rich text, so that the several-versions display and this one share the editor's form; the
    // keywords are escaped, so that "R&D <x>" shows and commits as typed.
    m_edit.setHtml(spaced(text).toHtmlEscaped());
}

int KeywordSettingsWidget::selectedCount() const
{
    const SelectionList *selection = thumbnailSelection();
    return selection ? int(selection->selected().size()) : 0;
}

void KeywordSettingsWidget::hotnessChanged(AssetPtr<VersionAsset> hot)
{
    if (m_ignoreHotness)
        return;
    // A null version is shown at once whatever the size of the selection, since clearing the panel
    // needs no counts.
    if (!hot.isNull() && selectedCount() > kDeferAbove) {
        m_pendingHot = hot;
        m_refreshTimer.start();
        return;
    }
    // A refresh still waiting from an earlier change is dropped; otherwise it would later replace
    // this version's keywords with those of the older one.
    m_refreshTimer.stop();
    m_pendingHot = AssetPtr<VersionAsset>();
    showHot(hot);
}

bool KeywordSettingsWidget::readKeywords(const AssetPtr<VersionAsset> &version, const QList<DbID> &ids)
{
    m_version = version;
    m_id = version->getID();
    BrowseTable *browse = CatalogTables::instance().browseTable();
    m_text = MString();
    browse->getKeywordsForVersion(m_text, m_id, m_optionName);
    m_text = withoutEmpty(m_text);
    // Cleared before the read, so that a failed one does not leave the counts of the versions
    // shown before. Afterwards each keyword maps to the number of the given ids that carry it.
    m_counts.clear();
    const bool counted = browse->getKeywordsForVersions(m_counts, ids, m_optionName);
    m_counts.remove(QString());
    return counted;
}

void KeywordSettingsWidget::showHot(const AssetPtr<VersionAsset> &hot)
{
    if (hot.isNull()) {
        clearShown();
        return;
    }
    QList<DbID> ids;
    if (const SelectionList *selection = thumbnailSelection())
        for (const SelectionRecord &record : selection->selected())
            ids << record.versionId();
    const bool counted = readKeywords(hot, ids);
    if (ids.size() == 1) {
        showSingle(m_text.qstring());
        return;
    }
    QStringList own = m_text.qstring().split(u',', Qt::SkipEmptyParts);
    // A value "None" is not taken as the hot version's own, so it never gets the hot-only colour.
    own.removeAll(QStringLiteral("None"));
    QString html = QStringLiteral("<body>");
    // With three versions selected, a keyword counted 3 keeps the default colour and one counted 1
    // that the hot version carries gets the hot-only colour. One counted 2, or counted 1 on
    // another version, gets the third colour.
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it) {
        const QString shown = spaced(it.key()).toHtmlEscaped();
        if (it.value() == ids.size())
            html += shown + QStringLiteral(", ");
        else if (it.value() == 1 && own.contains(it.key()))
            html += QStringLiteral("<font color='%1'>").arg(QLatin1String(kHotOnlyColour)) + shown +
                    QStringLiteral("</font>, ");
        else
            html += QStringLiteral("<font color='%1'>").arg(QLatin1String(kSomeColour)) + shown +
                    QStringLiteral("</font>, ");
    }
    html += QStringLiteral("<font></font></body>");
    // The baseline text is now the markup, which the editor's plain text does not equal.
    // commitEdit() therefore goes on to compare keyword by keyword with m_counts.
    m_text = MString(html);

    const QSignalBlocker blocker(&m_edit);
    m_edit.clear();
    if (counted) {
        m_edit.setHtml(html);
    } else {
        // The editor was cleared above and stays empty, so the baseline text is emptied as well to
        // keep the two in agreement.
        m_text = MString();
        qDebug().noquote() << "Problem getting" << m_optionName << "for" << m_id.database() << m_id.id();
    }
    // Setting the text leaves the cursor at the start; at the end, new keywords follow the last
    // comma.
    m_edit.moveCursor(QTextCursor::End);
}

void KeywordSettingsWidget::versionHover(const AssetPtr<VersionAsset> &version)
{
    // The counterpart of the test in hotnessChanged(): the panel follows either its owner or the
    // hot version, not both.
    if (!m_ignoreHotness)
        return;
    if (version.isNull()) {
        clearShown();
        return;
    }
    // With a single id the counts match the count of 1 that commitEdit() gives new keywords in
    // this mode.
    readKeywords(version, {version->getID()});
    showSingle(m_text.qstring());
}

void KeywordSettingsWidget::addKeyword(const QString &keyword)
{
    const QSignalBlocker blocker(&m_edit);
    // If the editor has the focus, losing it passes through eventFilter() and commits what was
    // typed before the keyword is appended. The signal blocker does not hold back events.
    m_edit.clearFocus();
    // Set after clearFocus(), because eventFilter() resets the flag on each editor event.
    m_commit = true;
    const QString text = m_edit.toPlainText().trimmed();
    // "a, b, " becomes "a, b,new" and "a" becomes "a,new"; commitEdit() evens out the spacing.
    if (m_edit.toPlainText().isEmpty())
        m_edit.setPlainText(keyword);
    else if (text.endsWith(u','))
        m_edit.setPlainText(text + keyword);
    else
        m_edit.setPlainText(text + u',' + keyword);
    editChanged();
}

bool KeywordSettingsWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_edit)
        return false;
    // The flag is down during ordinary typing, so a call of editChanged() at that time commits
    // nothing.
    m_commit = false;
    const propertycell::EditEvent kind = propertycell::editEventOf(event);
    if (kind == propertycell::EditEvent::Other)
        event->ignore();
    if (kind != propertycell::EditEvent::EndKey && kind != propertycell::EditEvent::FocusOut)
        return false;
    // Return and Enter end the edit and never reach the editor: no line break. The plain text
    // drops the colours of the several-versions display.
    m_edit.clearFocus();
    // After an end key, clearFocus() has already sent a focus-out through this filter, which
    // commits by itself. The second commit here finds m_counts updated to the same text and so has
    // no change to push.
    m_commit = true;
    m_edit.setPlainText(m_edit.toPlainText());
    editChanged();
    // An end key is consumed, while a focus-out goes on to the editor, which needs it to finish
    // losing the focus.
    return kind == propertycell::EditEvent::EndKey;
}

void KeywordSettingsWidget::editChanged()
{
    if (!m_commit)
        return;
    commitEdit();
}

QList<DbID> KeywordSettingsWidget::commitTargets() const
{
    // The id is invalid when nothing is shown; commitEdit() checks the first target for that.
    if (m_ignoreHotness)
        return {m_id};
    const SelectionList *selection = thumbnailSelection();
    if (!selection || selection->selected().isEmpty())
        return {};
    const auto &thumbnailsOnly = KeywordPanelNeighbours::installed().showsThumbnailsOnly;
    const bool onlyThumbnails = !thumbnailsOnly || thumbnailsOnly();
    if (globals && globals->multiView() && !onlyThumbnails)
        return selection->activeDbIDs();
    return selection->selectedDbIDs();
}

void KeywordSettingsWidget::commitEdit()
{
    // simplified() turns line breaks, as in pasted text, and runs of white space into single
    // spaces.
    const QString edited = trimKeywordList(m_edit.toPlainText().simplified());
    // The keywords shown are about to be replaced by those of the hot version and its selection.
    if (refreshPending())
        return;
    if (!m_ignoreHotness) {
        // The keywords shown belong to another version than the hot one: a hot-version change
        // has not reached the panel yet.
        const AssetPtr<VersionAsset> hot = Commander::the()->hotness();
        if (!hot.isNull() && hot->getID() != m_id)
            return;
        if (hot.isNull() && m_id.isValid())
            return;
    }
    if (edited == m_text.qstring())
        return;

    // "a, b; c" gives the entries "a" and "b;c", the form in which m_counts holds its keys.
    QStringList wanted;
    for (const QString &entry : edited.split(u',', Qt::SkipEmptyParts))
        wanted << entry.simplified().replace(QLatin1String("; "), QLatin1String(";"));
    // With "a" and "b;c" in the counts and "a, d" in the editor, "a" is matched, "b;c" becomes a
    // removal and "d" is left over as an addition. A keyword that only some versions carry and
    // that stays in the text causes no change, so it is not spread to the others.
    QStringList change;
    for (auto it = m_counts.begin(); it != m_counts.end();) {
        if (wanted.contains(it.key())) {
            wanted.removeAll(it.key());
            ++it;
        } else {
            change << listRemoval(it.key());
            // erase() returns the next entry, which is why the loop header does not advance the
            // iterator.
            it = m_counts.erase(it);
        }
    }
    // New keywords go into the counts as carried by every version shown, so that committing the
    // same text again yields no change.
    const int newCount = m_ignoreHotness ? 1 : selectedCount();
    for (const QString &entry : std::as_const(wanted)) {
        change << listAddition(entry);
        m_counts[entry] = newCount;
    }
    if (change.isEmpty())
        return;

    const QList<DbID> targets = commitTargets();
    if (targets.isEmpty() || !targets.first().isValid())
        return;
    if (m_version.isNull()) {
        // The design waited here for the settings of the version shown, which a panel that never
        // showed one does not have; nothing is changed rather than guessed.
        qDebug().noquote() << "KeywordSettingsWidget - no version shown, the keywords" << change.join(u',')
                           << "are not applied";
        return;
    }
    const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
    AutoUser user;
    // No value is read from these settings here; the wait only makes sure that they load before a
    // change is pushed.
    if (settings.isNull() || settings->waitBlock(user) != 0) {
        qDebug().noquote() << "Error doing" << m_optionName << "- the version's settings did not load";
        return;
    }
    try {
        Settings delta(true);
        // Keywords leave the versions' current layer where it is.
        delta.setCurrentLayer(-1);
        OptionList *options = delta.mainLayer()->options();
        // The flag travels in the same delta as the keywords, so one command carries both.
        options->setBool(QStringLiteral("metaDirty"), 0, true);
        // The value lists changes and not the resulting keywords, so versions with different
        // keywords can share one delta.
        options->setString(m_optionName, 0, change.join(u',').simplified());
        Commander::the()->push(new BulkSettingsChangedCmd(targets, &delta, tr("Add/Remove MetaData")));
    } catch (...) {
        // The exception ends here with a log line, since commits run inside Qt event handling,
        // which exceptions must not pass through.
        qDebug().noquote() << "Error doing" << m_optionName;
    }
}

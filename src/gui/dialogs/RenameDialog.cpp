/*
 * Lets the user compose a rename template and shows what the hot version would be called by it;
 * the renaming itself is left to the creator. build() makes and connects the widgets, then setUp()
 * fills them from the selection, the settings and the renamer. Edits lead to updatePreview(),
 * which sets the renamer's counters for one trial name and puts them back. The format list and the
 * template follow each other, and signal blockers keep one from undoing the other. On OK,
 * accepted() stores the settings and counters and completes the template.
 */
#include "RenameDialog.h"

#include "CIconButton.h"
#include "Commander.h"
#include "ContainerChildItem.h"
#include "ContainerTable.h"
#include "ExifAsset.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "LumoraStyle.h"
#include "MasterTable.h"
#include "CatalogTables.h"
#include "Prompter.h"
#include "Rename.h"
#include "RenameFormats.h"
#include "RenameVersionCommand.h"
#include "SelectionList.h"
#include "VersionAsset.h"
#include "WaitedAssets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>

#include <array>
#include <optional>

using commandassets::ready;

namespace {

const QString kGroup = QStringLiteral("/Dialogs/Rename/");
const QString kRseq = QStringLiteral("rseq");
// The renamer keeps job counters under this prefix: the job "Wedding" is counted as "job:Wedding".
const QString kJobPrefix = QStringLiteral("job:");

// A template ending in one of these tokens gets no "[oext]" added. The position matters:
// "[vname][oext]" matches, "[oext]_[vname]" does not.
bool endsWithExtensionToken(const QString &text)
{
    static const std::array<QString, 6> tokens{QStringLiteral("[oext]"),       QStringLiteral("[>oext]"),
                                               QStringLiteral("[<oext]"),      QStringLiteral("[ofullname]"),
                                               QStringLiteral("[>ofullname]"), QStringLiteral("[<ofullname]")};
    for (const QString &token : tokens)
        if (text.endsWith(token, Qt::CaseInsensitive))
            return true;
    return false;
}

// The bracketed form accepts closed tokens alone, so a half-typed "[jobname" does not match yet.
// The opening bracket is not looked at, which lets a token with a width in front, such as
// "[4jobseq]", match as well.
bool mentionsJob(const QString &text, bool withBracket)
{
    return text.contains(withBracket ? QStringLiteral("jobname]") : QStringLiteral("jobname"))
           || text.contains(withBracket ? QStringLiteral("jobseq]") : QStringLiteral("jobseq"));
}

// A counter's value before a preview changed it, or none when it had none.
std::optional<qint64> counter(Rename &renamer, const QString &name)
{
    const auto found = renamer.hash().constFind(name);
    return found == renamer.hash().cend() ? std::nullopt : std::optional<qint64>(*found);
}

// A counter that had no entry before is removed again rather than set to 0, so a missing counter
// and one that stands at 0 stay different.
void restore(Rename &renamer, const QString &name, const std::optional<qint64> &value)
{
    if (value)
        renamer.hash()[name] = *value;
    else
        renamer.hash().remove(name);
}

QLabel *rowLabel(const QString &text, const char *name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

RenameDialog::RenameDialog(const SelectionList &selection, QWidget *parent, const char *name, bool modal,
                           Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    // The name is set before build(), which gives a default object name when there is none, and
    // setUp() comes last because it fills the widgets that build() makes.
    setModal(modal);
    LumoraStyle::Style::instance()->applyTo(this);
    build();
    setUp(selection);
}

RenameDialog::~RenameDialog()
{
    // The inputs outlive this part of the dialog: QWidget's destructor deletes them afterwards, and
    // the template that loses the focus then says its editing finished. Its slots would run on a
    // dialog whose members (the hot version among them) are gone already.
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
}

QString RenameDialog::customFormat()
{
    return tr("custom");
}

QString RenameDialog::lastFormat()
{
    return tr("last format used");
}

QString RenameDialog::defaultFormat()
{
    return tr("default");
}

void RenameDialog::build()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("RenameDialog"));
    setWindowTitle(tr("Rename Versions"));
    resize(361, 222);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));

    QLabel *formatLabel = rowLabel(tr("Format: "), "label_6", this);
    formatLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    grid->addWidget(formatLabel, 0, 0);
    m_formats = new QComboBox(this);
    m_formats->setObjectName(QStringLiteral("renameCombo"));
    m_formats->setFixedHeight(24);
    m_formats->setToolTip(tr("Select a renaming format for the output images."));
    grid->addWidget(m_formats, 0, 1, 1, 2);
    m_addButton = new CIconButton(this);
    m_addButton->setObjectName(QStringLiteral("addRenameButton"));
    m_addButton->setMaximumSize(16, 16);
    m_addButton->setToolTip(tr("Save format"));
    grid->addWidget(m_addButton, 0, 3);

    grid->addWidget(rowLabel(tr("New Name: "), "label", this), 1, 0);
    m_template = new QLineEdit(this);
    m_template->setObjectName(QStringLiteral("renameStringEdit"));
    m_template->setToolTip(tr("The filename or renaming format<br><b>[oext]</b> will be replaced with the original "
                              "file extension.  See the documentation for more on renaming formats."));
    grid->addWidget(m_template, 1, 1, 1, 3);

    QLabel *previewLabel = rowLabel(tr("Preview: "), "label_2", this);
    previewLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    grid->addWidget(previewLabel, 2, 0);
    m_preview = new QLabel(tr("Preview"), this);
    m_preview->setObjectName(QStringLiteral("previewLabel"));
    m_preview->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_preview->setToolTip(tr("Preview the selected renaming format"));
    grid->addWidget(m_preview, 2, 1, 1, 3);

    m_jobLabel = rowLabel(tr("Job name:"), "m_jobname_label", this);
    m_jobLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    grid->addWidget(m_jobLabel, 3, 0);
    m_jobNames = new QComboBox(this);
    m_jobNames->setObjectName(QStringLiteral("m_JobNameCombo"));
    m_jobNames->setEditable(true);
    m_jobNames->setInsertPolicy(QComboBox::InsertAtTop);
    m_jobNames->setFrame(true);
    m_jobNames->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_jobNames->setCurrentIndex(-1);
    grid->addWidget(m_jobNames, 3, 1, 1, 3);

    m_seqLabel = rowLabel(tr("Next [rseq]"), "rseqLabel", this);
    m_seqLabel->setToolTip(tr("<b>[rseq]</b> will be replaced with a sequence number. The number to the right<br>Use "
                              "[4rseq] specifies that the sequence number be four digits long (0001,0002,etc)."));
    grid->addWidget(m_seqLabel, 4, 0);
    m_seq = new QSpinBox(this);
    m_seq->setObjectName(QStringLiteral("seqSpinBox"));
    // These bounds also apply to the value that the preview and accepted() write to the "rseq"
    // counter.
    m_seq->setRange(0, 10000);
    m_seq->setValue(1);
    m_seq->setAlignment(Qt::AlignCenter);
    m_seq->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_seq->setToolTip(tr("Starting value for the [rseq] renaming value"));
    grid->addWidget(m_seq, 4, 1);
    m_resetJob = new QCheckBox(tr("Reset [jobseq]"), this);
    m_resetJob->setObjectName(QStringLiteral("m_resetJobSeq"));
    m_resetJob->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    grid->addWidget(m_resetJob, 4, 2, 1, 2);

    m_childVersions = new QCheckBox(tr("Rename all Versions derived from Master Versions"), this);
    m_childVersions->setObjectName(QStringLiteral("childVersionsCheck"));
    m_childVersions->setToolTip(tr("Check this option to rename all versions derived from\na single Master Version "
                                   "with a single renaming format"));
    grid->addWidget(m_childVersions, 5, 0, 1, 4);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    m_buttons->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(m_buttons, 6, 0, 1, 4);

    // The save button beside the format list is an input as well: it follows the list.
    setTabOrder(m_formats, m_addButton);
    setTabOrder(m_addButton, m_template);
    setTabOrder(m_template, m_jobNames);
    setTabOrder(m_jobNames, m_seq);
    setTabOrder(m_seq, m_resetJob);
    setTabOrder(m_resetJob, m_childVersions);
    setTabOrder(m_childVersions, m_buttons);

    // OK closes the dialog first and then stores what it took, as the creator reads the widgets
    // only after exec() returned.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_template, &QLineEdit::textChanged, this, &RenameDialog::updatePreview);
    connect(m_seq, &QSpinBox::valueChanged, this, &RenameDialog::updatePreview);
    connect(m_formats, &QComboBox::currentIndexChanged, this, &RenameDialog::formatChosen);
    // Typing runs updatePreview() first and then templateEdited(), in the order of the
    // connections. Text set through setTemplate() reaches neither.
    connect(m_template, &QLineEdit::textChanged, this, &RenameDialog::templateEdited);
    connect(m_template, &QLineEdit::editingFinished, this, &RenameDialog::templateFinished);
    connect(m_childVersions, &QCheckBox::toggled, this, &RenameDialog::childVersionsToggled);
    connect(m_addButton, &CIconButton::clicked, this, &RenameDialog::saveFormat);
    connect(m_jobNames, &QComboBox::currentIndexChanged, this, &RenameDialog::updatePreview);
    connect(m_jobNames, &QComboBox::editTextChanged, this, &RenameDialog::updatePreview);
    // Qt calls the slots of a signal in the order they were connected, so QDialog::accept has
    // already closed the dialog when this one runs. It still finishes before exec() returns, as
    // both run within the same click.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &RenameDialog::accepted);
}

void RenameDialog::setUp(const SelectionList &selection)
{
    m_hotVersion = readyHotVersion();

    // How many versions the dialog renames, in its title and on the button that does it: a
    // selection larger than the user thought is seen before anything is renamed.
    const qsizetype count = selection.selected().size();
    const QString renames = count == 1 ? tr("Rename 1 Version") : tr("Rename %1 Versions").arg(count);
    setWindowTitle(renames);
    if (QPushButton *ok = m_buttons->button(QDialogButtonBox::Ok))
        ok->setText(renames);

    m_hasMaster = false;
    // One master version among the selected ones is enough to make this a rename of files,
    // whatever the check box says.
    for (const SelectionRecord &record : selection.selected()) {
        if (CatalogTables::instance().masterTable()->isMasterHID(record.versionId(), record.hid())) {
            m_hasMaster = true;
            break;
        }
    }

    if (globals)
        m_addButton->setIconFile(globals->getSystemHome().qstring() + QStringLiteral("/images/addButton.svg"));
    fillFormats();

    QSettings *store = globals ? globals->appSettings() : nullptr;
    const bool includeVersions = store ? store->value(kGroup + QStringLiteral("IncludeVersions"), true).toBool() : true;
    m_childVersions->setChecked(includeVersions);
    // Set here as well as in childVersionsToggled(), because setChecked(false) on a box that is
    // already clear sends no toggled signal.
    m_renameFiles = m_hasMaster || includeVersions;

    Rename *renamer = globals ? globals->getRenamer() : nullptr;
    // Without a renamer the setup ends here: there is no job list, and the template gets neither
    // its validator nor the focus. updatePreview() likewise stops before it generates a name.
    if (!renamer) {
        qDebug().noquote() << "Rename dialog couldn't get renamer";
        return;
    }
    QStringList jobs;
    renamer->sessionStart(true);
    for (auto it = renamer->hash().cbegin(); it != renamer->hash().cend(); ++it)
        if (it.key().startsWith(kJobPrefix))
            jobs << it.key().mid(kJobPrefix.size());
    renamer->sessionEnd();
    m_jobNames->addItems(jobs);

    const QString jobName = store ? store->value(kGroup + QStringLiteral("JobName")).toString() : QString();
    // A stored name that is in the list is selected, with case counting. Otherwise it is written
    // into the edit field without becoming an entry, which also replaces the first job that the
    // combo box selected by itself when it was filled.
    const int known = m_jobNames->findText(jobName);
    if (known >= 0)
        m_jobNames->setCurrentIndex(known);
    else
        m_jobNames->setEditText(jobName);

    // The validator keeps these characters out of typed names. "<" and ">" are not among them,
    // since tokens such as "[>oext]" contain them.
    m_template->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^\\\\/:*?\"|]+")), m_template));
    m_template->setFocus();
    m_template->setCursorPosition(0);
    const int bracket = m_template->text().lastIndexOf(u'[');
    if (bracket > 0)
        m_template->setSelection(0, bracket);
    // The template is still empty here, so this switches the job and sequence inputs off until a
    // token asks for them.
    templateEdited();
}

void RenameDialog::fillFormats()
{
    // Clearing and filling the list would otherwise run formatChosen(), which replaces the
    // template.
    const QSignalBlocker blocker(m_formats);
    m_formats->clear();
    // The custom entry has to stay at index 0: templateEdited() goes by that index, not by the
    // name.
    m_formats->addItems({customFormat(), lastFormat(), defaultFormat()});
    if (RenameFormats *formats = globals ? globals->getRenameFormats() : nullptr) {
        // The default format is listed above already, so it is not added twice. Formats whose text
        // contains "queseq" are not offered.
        for (auto it = formats->formats().cbegin(); it != formats->formats().cend(); ++it)
            if (it.key() != defaultFormat() && !it.value().contains(QStringLiteral("queseq")))
                m_formats->addItem(it.key());
    }
    m_formats->setCurrentIndex(0);
}

AssetPtr<VersionAsset> RenameDialog::readyHotVersion()
{
    AssetPtr<VersionAsset> hot = Commander::the()->hotness();
    if (hot.isNull())
        return hot;
    AutoUser user;
    // The version is returned even when it is not ready, so a caller that needs it valid has to
    // check. Otherwise its master and EXIF asset are waited for as well, since the preview needs
    // both.
    if (!ready(hot, user))
        return hot;
    const AssetPtr<ImageMasterAsset> master = hot->imageMaster();
    if (ready(master, user))
        ready(master->exifAsset(), user);
    return hot;
}

// Replaces the text without sending textChanged. The caller has to refresh the preview and the
// token widgets itself.
void RenameDialog::setTemplate(const QString &text)
{
    const QSignalBlocker blocker(m_template);
    m_template->setText(text);
}

// Enables the job and sequence inputs when the template uses them. With brackets asked for, typing
// "[rseq" leaves the number box off and the closing "]" turns it on; without, the bare word is
// enough.
void RenameDialog::enableTokenWidgets(const QString &simplified, bool withBracket)
{
    const bool job = mentionsJob(simplified, withBracket);
    m_jobNames->setEnabled(job);
    m_jobLabel->setEnabled(job);
    m_resetJob->setEnabled(job);
    const bool seq = simplified.contains(withBracket ? QStringLiteral("rseq]") : QStringLiteral("rseq"));
    m_seq->setEnabled(seq);
    m_seqLabel->setEnabled(seq);
}

// Loads the template that belongs to the chosen entry. The built-in entries are recognised by
// their translated names, and other names are looked up in the stored formats.
void RenameDialog::formatChosen(int index)
{
    const QString name = m_formats->itemText(index);
    if (name == lastFormat()) {
        QSettings *store = globals ? globals->appSettings() : nullptr;
        setTemplate(store ? store->value(kGroup + QStringLiteral("LastRenameString")).toString() : QString());
    } else if (name == defaultFormat()) {
        setTemplate(QStringLiteral("[vname]"));
    } else if (name == customFormat()) {
        setTemplate(QString());
    } else if (name == tr("current name")) {
        m_hotVersion = readyHotVersion();
        if (!m_hotVersion.isNull()) {
            const QString current = m_hotVersion->getName().qstring();
            m_preview->setText(current);
            setTemplate(QFileInfo(current).completeBaseName());
        }
    } else {
        RenameFormats *formats = globals ? globals->getRenameFormats() : nullptr;
        setTemplate(formats ? formats->format(name) : QString());
    }
    // setTemplate() kept templateEdited() from running, so the inputs are brought up to date here.
    // templateFinished() then adapts a trailing extension token and renews the preview.
    enableTokenWidgets(m_template->text().simplified(), false);
    templateFinished();
}

void RenameDialog::templateEdited()
{
    const QString simplified = m_template->text().simplified();
    enableTokenWidgets(simplified, true);
    // The list already stands on the custom entry, so there is no format to compare with.
    if (m_formats->currentIndex() == 0)
        return;
    RenameFormats *formats = globals ? globals->getRenameFormats() : nullptr;
    const QString stored = formats ? formats->format(m_formats->currentText()) : QString();
    // simplified() drops outer blanks, so a space typed at the end does not by itself turn a
    // format into a custom one.
    if (simplified != stored) {
        // The typed template is no longer the chosen format: show it as the user's own.
        const QSignalBlocker blocker(m_formats);
        // The blocker matters here: choosing index 0 would run formatChosen(), which empties the
        // template for the custom entry and so would wipe out what the user is typing.
        m_formats->setCurrentIndex(0);
    }
}

void RenameDialog::templateFinished()
{
    QString simplified = m_template->text().simplified();
    if (endsWithExtensionToken(simplified)) {
        updatePreview();
        return;
    }
    // An output extension means nothing to a rename: the file keeps its own kind.
    static const std::array<std::pair<QString, QString>, 3> outputToOriginal{
            std::pair{QStringLiteral("[ext]"), QStringLiteral("[oext]")},
            std::pair{QStringLiteral("[>ext]"), QStringLiteral("[>oext]")},
            std::pair{QStringLiteral("[<ext]"), QStringLiteral("[<oext]")}};
    // The token at the end alone is replaced, without regard to case. "[vname][ext]" has 12
    // characters; cutting the 5 of "[ext]" leaves "[vname]", and the result is "[vname][oext]".
    for (const auto &[output, original] : outputToOriginal) {
        if (simplified.endsWith(output, Qt::CaseInsensitive)) {
            simplified = simplified.left(simplified.size() - output.size()) + original;
            break;
        }
    }
    // The text is set without signals, so the preview has to be renewed by hand.
    setTemplate(simplified);
    updatePreview();
}

void RenameDialog::childVersionsToggled(bool on)
{
    // A selected master keeps this true when the box is cleared. The preview is then renewed,
    // because the flag decides whether an extension is added.
    m_renameFiles = m_hasMaster || on;
    templateFinished();
}

// Generates a trial name from the hot version and the dialog's current values. An empty template
// clears the preview and disables OK. The later early returns, taken when an asset or the renamer
// is not available, leave OK enabled and the previous preview text in place.
void RenameDialog::updatePreview()
{
    QPushButton *ok = m_buttons->button(QDialogButtonBox::Ok);
    ok->setEnabled(true);
    QString working = m_template->text().simplified();
    if (working.isEmpty()) {
        ok->setEnabled(false);
        m_preview->clear();
        return;
    }
    // Mirrors what accepted() does to the template on OK: when files are renamed, "[vname]" is
    // previewed as "[vname][oext]". The line edit itself is not changed here.
    if (m_renameFiles && !endsWithExtensionToken(working))
        working += QStringLiteral("[oext]");

    if (Commander::the()->hotness().isNull())
        return;
    m_hotVersion = Commander::the()->hotness();
    AutoUser user;
    if (m_hotVersion->waitBlock(user) != 0 || !m_hotVersion->valid())
        return;
    const AssetPtr<ImageMasterAsset> master = m_hotVersion->imageMaster();
    if (!ready(master, user)) {
        qDebug().noquote() << "Rename couldn't validate the image master";
        return;
    }
    if (!ready(master->exifAsset(), user)) {
        qDebug().noquote() << "Rename couldn't validate the exif asset";
        return;
    }
    Rename *renamer = globals ? globals->getRenamer() : nullptr;
    if (!renamer)
        return;

    // From here to sessionEnd() there must be no early return: the counters set for the trial name
    // have to be put back and the session closed.
    renamer->sessionStart(true);
    const bool job = mentionsJob(working, false);
    const QString jobKey = kJobPrefix + m_jobNames->currentText();
    // Read before the job name and the counter are touched, so that restore() gets the value from
    // before this preview.
    const std::optional<qint64> jobBefore = counter(*renamer, jobKey);
    // The reset box counts in the preview when the template mentions a job, so a box left ticked
    // has no effect on other templates.
    const bool resetJob = job && m_resetJob->isChecked();
    if (job) {
        renamer->setJobname(m_jobNames->currentText());
        if (resetJob)
            renamer->hash()[jobKey] = 1;
    }
    const bool seq = working.contains(kRseq);
    const std::optional<qint64> seqBefore = counter(*renamer, kRseq);
    if (seq)
        renamer->hash()[kRseq] = m_seq->value();
    // A principal version's rename names its image file as the command does, which the preview
    // then shows; another version takes the generated name.
    ContainerChildItem principal;
    principal.setHid(master->masterVersionHID());
    // With the box ticked the table is not asked at all. Otherwise getItemByHid() has to run
    // before principal.id() is compared, as the item starts out with nothing but its HID set; the
    // order of the && operands ensures that.
    const bool namesFile = m_renameFiles
                           && (m_childVersions->isChecked()
                               || (CatalogTables::instance().containerTable()->getItemByHid(principal)
                                   && principal.id() == m_hotVersion->getID()));
    const QString generated = namesFile ? RenameVersionCommand::plannedFileName(*renamer, master, m_hotVersion, working)
                                        : renamer->generateFilename(master, m_hotVersion, working, std::nullopt, true);
    // The counters go back under the same conditions under which they were set, and before the
    // session ends.
    if (resetJob)
        restore(*renamer, jobKey, jobBefore);
    if (seq)
        restore(*renamer, kRseq, seqBefore);
    renamer->sessionEnd();

    // When the renamer gives no name, the template itself is shown, including an added "[oext]".
    m_preview->setText(generated.isEmpty() ? working : generated);
}

void RenameDialog::saveFormat()
{
    const std::optional<QString> name = Prompter::current()->askText(
            tr("New Shortcut"), tr("Enter a name for the renaming shortcut."), tr("new shortcut"), this);
    // No answer means the question was cancelled, and then neither the formats nor the list
    // change.
    if (!name)
        return;
    QString failure;
    if (RenameFormats *formats = globals ? globals->getRenameFormats() : nullptr; formats && !formats->add(*name, m_template->text(), true, &failure))
        Prompter::current()->tellWarning(QStringLiteral("Lumora Pro"), tr("The renaming shortcut could not be saved to %1.").arg(failure));
    m_formats->addItem(*name);
    // Selecting a newly listed name runs formatChosen(), which reads the template back from the
    // stored formats.
    m_formats->setCurrentIndex(m_formats->findText(*name));
}

void RenameDialog::accepted()
{
    const QString jobName = m_jobNames->currentText();
    if (QSettings *store = globals ? globals->appSettings() : nullptr) {
        // The text is stored as the user left it, before "[oext]" is added below; the "last format
        // used" entry brings it back in this form.
        store->setValue(kGroup + QStringLiteral("LastRenameString"), m_template->text());
        store->setValue(kGroup + QStringLiteral("JobName"), jobName);
        store->setValue(kGroup + QStringLiteral("IncludeVersions"), m_childVersions->isChecked());
    }
    QString simplified = m_template->text().simplified();
    if (Rename *renamer = globals ? globals->getRenamer() : nullptr) {
        renamer->sessionStart(false);
        // The number box is written to the counter when the template uses it. For other templates
        // the counter keeps its value, whatever the box shows.
        if (simplified.contains(kRseq))
            renamer->hash()[kRseq] = m_seq->value();
        if (m_resetJob->isChecked() && !jobName.isEmpty())
            renamer->hash()[kJobPrefix + jobName] = 1;
        // Setting a counter is not using it, so the session's end would not write them.
        renamer->saveHash();
        renamer->sessionEnd();
    }
    if (m_renameFiles && !endsWithExtensionToken(simplified)) {
        simplified += QStringLiteral("[oext]");
        // The creator reads the widget after exec(), so the completed template has to go back into
        // it. Signals are not blocked here, so the preview runs once more, with a session of its
        // own after the one above has ended.
        m_template->setText(simplified);
    }
}

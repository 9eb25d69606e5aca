/*
 * Prepares and answers one question: the path for a new noise profile and the source it is built
 * from. The constructor does most of the work through init(), which takes the hot version, derives
 * a name from its camera or asks for one, and fills the path field, so messages can appear before
 * exec() is called. The two generate buttons both end in accepting(), which records the choice and
 * closes the dialog. The path lives in the line edit alone, so profilePath() returns whatever the
 * user left there.
 */
#include "GenerateNoiseProfileDialog.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "Commander.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "LumoraStyle.h"
#include "Prompter.h"
#include "VersionAsset.h"

#include "ui_GenerateNoiseProfileDialog.h"

#include <QDebug>
#include <QDir>

#include <mutex>

namespace {

// Waits for the asset; false when there is none or it did not become valid.
bool ready(const BaseAssetPtr &asset, AutoUser &user)
{
    // The wait is skipped for an asset that is valid already. Validity is asked again afterwards,
    // because a wait can end without the asset having become valid.
    if (!asset)
        return false;
    if (!asset->valid())
        asset->waitBlock(user);
    return asset->valid();
}

// The camera's default noise-profile name of the version's master; empty when it has none.
QString defaultProfileName(const AssetPtr<VersionAsset> &version)
{
    AutoUser user;
    if (!ready(BaseAssetPtr(version), user))
        return {};
    // Version, image master and camera reader are made ready one after the other, since the next
    // one is taken from the one before. A failure at one of the steps gives an empty name, which
    // makes init() ask the user.
    const AssetPtr<ImageMasterAsset> master = version->imageMaster();
    if (!ready(BaseAssetPtr(master), user))
        return {};
    const AssetPtr<CameraReaderAsset> reader = master->cameraReaderAsset();
    if (!ready(BaseAssetPtr(reader), user))
        return {};
    // The lock is held until the name has been turned into the returned string, so the reader is
    // tested and used under the same lock.
    std::lock_guard<TMMutex> lock(reader->readerLock());
    return reader->cameraReader() ? reader->cameraReader()->defaultQuietrixName().qstring() : QString();
}

} // namespace

GenerateNoiseProfileDialog::GenerateNoiseProfileDialog(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::GenerateNoiseProfileDialog>())
{
    m_ui->setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    connect(m_ui->profileFile_button, &QToolButton::clicked, this, &GenerateNoiseProfileDialog::browseForFile);
    connect(m_ui->m_genChart_button, &QPushButton::clicked, this, &GenerateNoiseProfileDialog::generateFromChart);
    connect(m_ui->m_genImage_button, &QPushButton::clicked, this, &GenerateNoiseProfileDialog::generateFromImage);
    connect(m_ui->m_cancelButton, &QPushButton::clicked, this, &GenerateNoiseProfileDialog::reject);
    init();
}

GenerateNoiseProfileDialog::~GenerateNoiseProfileDialog() = default;

QString GenerateNoiseProfileDialog::profileFolder()
{
    return (globals ? globals->getUserHome().qstring() : QDir::homePath()) + QStringLiteral("/Quietrix/");
}

QString GenerateNoiseProfileDialog::proposedPath(const QString &folder, const QString &name)
{
    QString path = folder;
    if (name.isEmpty())
        return path;
    path += name;
    // The section after the last dot is the whole text when there is no dot, so the second test
    // covers a path that is just "mzp". A name "X.mzp" stays as it is, while "X.MZP" becomes
    // "X.MZP.mzp", as case counts.
    if (path.section(u'.', -1) != QLatin1String("mzp") || !path.contains(u'.'))
        path += QStringLiteral(".mzp");
    return path;
}

void GenerateNoiseProfileDialog::init()
{
    const AssetPtr<VersionAsset> hot = Commander::the()->hotness();
    if (hot.isNull()) {
        qDebug("GenerateNoiseProfileDialog - No image selected");
        Prompter::current()->tellWarning(tr("Lumora Pro"), tr("No image is selected"));
        // A constructor cannot refuse, so the flag carries the outcome to exec(). The name and the
        // path field stay empty in this case.
        m_noImage = true;
        setResult(QDialog::Rejected);
        return;
    }
    m_profileName = defaultProfileName(hot);
    if (m_profileName.isEmpty()) {
        const std::optional<QString> typed =
                Prompter::current()->askText(tr("Quietrix Profile Generation"), tr("Enter a name for the profile"),
                                             QStringLiteral("CustomProfile"), this);
        // An empty entry is treated like a cancelled question: the name stays empty and the field
        // below then shows the folder alone.
        if (typed && !typed->isEmpty()) {
            m_profileName = *typed;
        } else {
            qDebug("GenerateNoiseProfileDialog - No profile name");
            Prompter::current()->tellWarning(tr("Lumora Pro"), tr("No name for the profile was entered."));
        }
    }
    // The proposal is a file of the profile folder, which a new user home does not have yet:
    // without it the generation would refuse the very path proposed.
    if (!QDir().mkpath(profileFolder()))
        qDebug("GenerateNoiseProfileDialog - cannot make %s", qPrintable(profileFolder()));
    m_ui->m_profilename_edit->setText(proposedPath(profileFolder(), m_profileName));
    m_ui->m_genImage_button->setFocus();
}

int GenerateNoiseProfileDialog::exec()
{
    // The result set in init() would not keep QDialog::exec() from showing the dialog, hence the
    // flag.
    if (m_noImage)
        return QDialog::Rejected;
    return QDialog::exec();
}

QString GenerateNoiseProfileDialog::profilePath() const
{
    return m_ui->m_profilename_edit->text();
}

void GenerateNoiseProfileDialog::browseForFile()
{
    const QString text = m_ui->m_profilename_edit->text();
    const QString start = text.isEmpty() ? profileFolder() : text;
    const QString folder = Prompter::current()->askExistingFolder(
            tr("Output Folder for Lumora Pro Quietrix Profile"), start, this);
    // An empty answer leaves the path as it was.
    if (!folder.isEmpty())
        m_ui->m_profilename_edit->setText(folder);
}

void GenerateNoiseProfileDialog::accepting(bool chart)
{
    // Set before accept(), so the choice is in place for whatever reacts to the dialog closing.
    m_fromChart = chart;
    if (m_ui->m_profilename_edit->text().isEmpty())
        m_ui->m_profilename_edit->setText(profileFolder() + m_profileName);
    accept();
}

void GenerateNoiseProfileDialog::generateFromChart()
{
    accepting(true);
}

void GenerateNoiseProfileDialog::generateFromImage()
{
    accepting(false);
}

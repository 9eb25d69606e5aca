/*
 * Keeps the user's choice of image editor and starts that program on files. The constructor loads
 * the choice from the settings store and turns the identifier into a path; a change through a
 * setter goes to memory first, then through saveEditor to the store, the settings hook and the
 * action's text. The action asks for configuration when the path doesn't exist, else passes on to
 * the sendSelection hook; open does the launch itself. Desktop entries are looked up in the
 * applications folders, in both directions between id and path. Editor and settings are read and
 * replaced as whole copies under one lock, so a launch works on one consistent editor.
 */
#include "ExternalEditor.h"

#include "FileUtils.h"
#include "Globals.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QKeySequence>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <mutex>

namespace {

// Lock order: the first instance() call and open() each take s_dataLock while holding their own
// lock. s_dataLock is therefore the innermost one and is held just long enough to copy a value;
// these mutexes are not recursive.
std::mutex s_EditorLock;
std::mutex s_defaultEditorsLock;
std::mutex s_openLock;
// Guards the editor and settings, which a worker thread reads when it starts the application.
std::mutex s_dataLock;

const char *const kGroup = "ExternalEditor";

QString quotedNative(const QString &path)
{
    return u'"' + QDir::toNativeSeparators(path) + u'"';
}

// The desktop-file id of an entry below an applications folder: its path relative to the folder
// with "/" made "-".
QString desktopId(const QString &folder, const QString &file)
{
    return QDir(folder).relativeFilePath(file).replace(u'/', u'-');
}

// The Name of a desktop entry's [Desktop Entry] group; empty when it has none.
QString desktopName(const QString &path)
{
    // An entry that can't be opened or is larger than 1 MiB counts as having no name, and
    // applicationName then falls back to the file name.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > 1024 * 1024)
        return QString();
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Each group header switches the flag, so a Name in a later group such as "[Desktop Action
        // new]" is passed over. Translated keys such as "Name[de]=" don't match "Name=" either.
        if (line.startsWith(u'['))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Name=")))
            return line.mid(5).trimmed();
    }
    return QString();
}

} // namespace

QString ExternalEditor::EditorData::createFileParam(const QString &path) const
{
    return (m_fileParams.isEmpty() ? QString() : m_fileParams + u' ') + quotedNative(path);
}

QString ExternalEditor::EditorData::createParam(const QStringList &paths) const
{
    // With "-n" as application arguments, "-f" as file arguments and the files /a/x.tif and
    // /a/y.tif the text is: -n -f "/a/x.tif" -f "/a/y.tif".
    QStringList parts;
    if (!m_appParams.isEmpty())
        parts << m_appParams;
    for (const QString &path : paths)
        parts << createFileParam(path);
    return parts.join(u' ');
}

QStringList ExternalEditor::EditorData::arguments(const QStringList &paths) const
{
    QStringList arguments = applicationArguments();
    for (const marlet::LaunchFile &file : launchFiles(paths))
        arguments << file.arguments << file.path;
    return arguments;
}

QStringList ExternalEditor::EditorData::applicationArguments() const
{
    // Splits at blanks but keeps a double-quoted part together: --title "My Edit" gives the two
    // arguments --title and My Edit.
    return QProcess::splitCommand(m_appParams);
}

QList<marlet::LaunchFile> ExternalEditor::EditorData::launchFiles(const QStringList &paths) const
{
    const QStringList fileArguments = QProcess::splitCommand(m_fileParams);
    QList<marlet::LaunchFile> files;
    // The path stays a separate, unquoted element, so blanks in a file name can't split it; the
    // quotes of createFileParam belong to the log text.
    for (const QString &path : paths)
        files << marlet::LaunchFile{fileArguments, QDir::toNativeSeparators(path)};
    return files;
}

ExternalEditor::Hooks &ExternalEditor::hooks()
{
    static Hooks installed;
    return installed;
}

ExternalEditor *ExternalEditor::instance()
{
    // Held during the whole first construction, which calls the settingsChanged hook, so that hook
    // must not call instance().
    std::lock_guard<std::mutex> lock(s_EditorLock);
    static ExternalEditor *editor = new ExternalEditor;
    return editor;
}

ExternalEditor::ExternalEditor()
{
    QSettings *store = globals ? globals->appSettings() : nullptr;
    if (store) {
        store->beginGroup(QLatin1String(kGroup));
        m_editor.setIdentifier(store->value(QStringLiteral("identifier"), QString()).toString());
        m_editor.setAppParams(store->value(QStringLiteral("appParams"), QString()).toString());
        m_editor.setFileParams(store->value(QStringLiteral("fileParams"), QString()).toString());
        // The setters correct bad stored values: a format of 7 becomes 2, a colour space of 99
        // becomes 0 and a dpi of 0 becomes 1.
        m_settings.setFormat(store->value(QStringLiteral("fileFormat"), 2).toInt());
        m_settings.setColorSpace(store->value(QStringLiteral("colorSpace"), 1).toInt());
        m_settings.setDpi(store->value(QStringLiteral("dpi"), 150).toInt());
        store->endGroup();
    } else {
        // Matches the store's default of 1, as a fresh EditorSettings starts at 0; its format 2
        // and dpi 150 already agree with the defaults above.
        m_settings.setColorSpace(1);
    }
    if (!m_editor.identifier().isEmpty())
        m_editor.setAppPath(pathFromIdentifier(m_editor.identifier()));
    // Reports the loaded settings once; a hook installed after the construction gets them only at
    // the next saveEditor.
    if (hooks().settingsChanged)
        hooks().settingsChanged(m_settings);
    m_action = new QAction(actionText());
    m_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    connect(m_action, &QAction::triggered, this, &ExternalEditor::editSelectedImages);
    // Menus and their actions belong to the GUI thread, whichever thread asked first.
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
        // Possible because the action has no parent, and done here because an object can only be
        // moved away from the thread it currently lives in.
        m_action->moveToThread(QCoreApplication::instance()->thread());
        moveToThread(QCoreApplication::instance()->thread());
    }
}

ExternalEditor::~ExternalEditor()
{
    // The action was created without a parent, so nothing else in this class deletes it.
    delete m_action;
}

ExternalEditor::EditorData ExternalEditor::editor() const
{
    std::lock_guard<std::mutex> lock(s_dataLock);
    return m_editor;
}

ExternalEditor::EditorSettings ExternalEditor::settings() const
{
    std::lock_guard<std::mutex> lock(s_dataLock);
    return m_settings;
}

void ExternalEditor::setEditor(const EditorData &editor)
{
    {
        // The inner block releases the lock before saveEditor, which takes it again through
        // editor() and settings() and would otherwise block on itself.
        std::lock_guard<std::mutex> lock(s_dataLock);
        m_editor = editor;
    }
    saveEditor();
}

void ExternalEditor::setSettings(const EditorSettings &settings)
{
    {
        std::lock_guard<std::mutex> lock(s_dataLock);
        m_settings = settings;
    }
    saveEditor();
}

void ExternalEditor::saveEditor()
{
    const EditorData data = editor();
    const EditorSettings rendering = settings();
    if (QSettings *store = globals ? globals->appSettings() : nullptr) {
        store->beginGroup(QLatin1String(kGroup));
        // The path is not stored. An editor set with a path but an empty identifier works until
        // the process ends and has no path at the next start.
        store->setValue(QStringLiteral("identifier"), data.identifier());
        store->setValue(QStringLiteral("appParams"), data.appParams());
        store->setValue(QStringLiteral("fileParams"), data.fileParams());
        store->setValue(QStringLiteral("fileFormat"), rendering.format());
        store->setValue(QStringLiteral("colorSpace"), rendering.colorSpace());
        store->setValue(QStringLiteral("dpi"), rendering.dpi());
        store->endGroup();
        // Writes the values out now, so that the status below reflects this save. On failure the
        // new choice still applies in memory.
        store->sync();
        if (store->status() != QSettings::NoError)
            qWarning().noquote() << QStringLiteral("The external editor's choice was not stored in %1").arg(store->fileName());
    }
    if (hooks().settingsChanged)
        hooks().settingsChanged(rendering);
    if (m_action)
        m_action->setText(actionText());
}

QString ExternalEditor::actionText() const
{
    const QString path = editor().appPath();
    const QString name = applicationName(path);
    return tr("Edit with %1...").arg(name.isEmpty() ? tr("External Editor") : name);
}

QString ExternalEditor::applicationName(const QString &path)
{
    QString name;
    if (path.endsWith(QLatin1String(".desktop")))
        name = desktopName(path);
    // An entry without a Name is called after its file: "/usr/share/applications/gimp.desktop"
    // gives "gimp".
    return name.isEmpty() && !path.isEmpty() ? QFileInfo(path).completeBaseName() : name;
}

QString ExternalEditor::pathFromIdentifier(const QString &identifier)
{
    if (identifier.isEmpty() || identifier.contains(u'/'))
        return identifier;
    const QString id = identifier.endsWith(QLatin1String(".desktop")) ? identifier : identifier + QStringLiteral(".desktop");
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        // The direct check spares the walk through the folder for the usual entry at its top
        // level.
        if (QFileInfo(folder + u'/' + id).isFile())
            return folder + u'/' + id;
        // Entries in sub-folders: "kde4/okular.desktop" has the id "kde4-okular.desktop".
        QDirIterator entries(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString file = entries.next();
            if (desktopId(folder, file) == id)
                return file;
        }
    }
    // Returned as it came, without the added ".desktop"; findDefaultEditors compares against this
    // to tell that an application isn't installed.
    return identifier;
}

QString ExternalEditor::identifierFromPath(const QString &path)
{
    const QFileInfo file(path);
    if (!path.endsWith(QLatin1String(".desktop")) || !file.isFile())
        return path;
    const QString absolute = file.absoluteFilePath();
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        // The closing slash keeps a sibling such as "/usr/share/applications-old" from matching
        // "/usr/share/applications".
        const QString base = QDir(folder).absolutePath() + u'/';
        if (absolute.startsWith(base))
            return desktopId(folder, absolute);
    }
    return path;
}

QList<ExternalEditor::EditorData> ExternalEditor::defaultEditors()
{
    std::lock_guard<std::mutex> lock(s_defaultEditorsLock);
    // Searched on the first call only; an application installed later shows up through
    // findDefaultEditors, not here.
    static const QList<EditorData> editors = findDefaultEditors();
    return editors;
}

QList<ExternalEditor::EditorData> ExternalEditor::findDefaultEditors()
{
    QList<EditorData> found;
    for (const char *id : {"gimp.desktop", "org.kde.krita.desktop", "pinta.desktop"}) {
        const QString identifier = QString::fromLatin1(id);
        const QString path = pathFromIdentifier(identifier);
        if (path != identifier)
            found << EditorData(identifier, path, QString(), QString());
    }
    return found;
}

void ExternalEditor::editSelectedImages()
{
    const QString path = editor().appPath();
    // A non-empty path isn't enough: for an uninstalled application it is just the bare id, such
    // as "gimp.desktop". After the preferences were opened the selection isn't sent; the user
    // triggers the action again.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        const Hooks &installed = hooks();
        if (installed.askToConfigure && installed.askToConfigure() && installed.openPreferences)
            installed.openPreferences();
        return;
    }
    if (hooks().sendSelection)
        hooks().sendSelection();
}

void ExternalEditor::open(const QStringList &files)
{
    std::lock_guard<std::mutex> lock(s_openLock);
    // One copy serves the check, the log text and the launch, so a setEditor on another thread
    // can't mix two editors.
    const EditorData data = editor();
    if (data.appPath().isEmpty() || !QFileInfo::exists(data.appPath()))
        return;
    const QString text = data.createParam(files);
    qDebug().noquote() << QStringLiteral("launching: ") + data.appPath() + u' ' + text;
    // A failed launch is only logged; the caller gets no result.
    if (!marlet::launchProcess(MString(data.appPath()), data.applicationArguments(), data.launchFiles(files), MString()))
        qDebug().noquote() << QStringLiteral("Failed to open the external editor: ") + data.appPath()
                                  + QStringLiteral(", with params: ") + text;
}

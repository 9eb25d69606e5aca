#pragma once

#include "FileUtils.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;

// The one external image editor the user sends versions to: which application (a desktop entry
// of the XDG applications folders, named by its desktop-file id, or a program by its path), the
// arguments it is given, and how the edit copies are rendered (format, colour space, dpi). The
// choice lives in the settings store's group "ExternalEditor"; the application's path is found
// again from its identifier at every start.
class ExternalEditor : public QObject
{
    Q_OBJECT

public:
    class EditorData
    {
    public:
        EditorData() = default;
        EditorData(const QString &identifier, const QString &appPath, const QString &appParams, const QString &fileParams)
            : m_appPath(appPath), m_identifier(identifier), m_appParams(appParams), m_fileParams(fileParams)
        {
        }
        QString appPath() const { return m_appPath; }
        void setAppPath(const QString &path) { m_appPath = path; }
        QString identifier() const { return m_identifier; }
        void setIdentifier(const QString &identifier) { m_identifier = identifier; }
        QString appParams() const { return m_appParams; }
        void setAppParams(const QString &params) { m_appParams = params; }
        QString fileParams() const { return m_fileParams; }
        void setFileParams(const QString &params) { m_fileParams = params; }

        // The texts of the arguments, for the log: the file arguments and a blank (when there
        // are any), then the native path in double quotes; createParam puts the application
        // arguments first and repeats the file arguments before every file.
        QString createFileParam(const QString &path) const;
        QString createParam(const QStringList &paths) const;
        // The argument list a program given by its path is started with: the application
        // arguments, then for every file the file arguments and its native path, each argument
        // whole.
        QStringList arguments(const QStringList &paths) const;
        // The same in its parts, as the launch takes them, so that a desktop entry can put the
        // files where its Exec line takes them: the application arguments, and every file with
        // its file arguments.
        QStringList applicationArguments() const;
        QList<marlet::LaunchFile> launchFiles(const QStringList &paths) const;

    private:
        QString m_appPath;
        QString m_identifier;
        QString m_appParams;
        QString m_fileParams;
    };

    class EditorSettings
    {
    public:
        // Codes of an output's file format: 8-bit or 16-bit TIFF.
        enum OutputFormats : int { Tiff8 = 1, Tiff16 = 2 };

        int format() const { return m_format; }
        // 1 or 2; anything else becomes 2.
        void setFormat(int format) { m_format = format == Tiff8 || format == Tiff16 ? format : Tiff16; }
        int colorSpace() const { return m_colorSpace; }
        // A row of the output profile tables, 0 to 13; anything else becomes 0.
        void setColorSpace(int space) { m_colorSpace = space >= 0 && space <= 13 ? space : 0; }
        int dpi() const { return m_dpi; }
        // 1 to 20000, clamped.
        void setDpi(int dpi) { m_dpi = dpi < 1 ? 1 : (dpi > 20000 ? 20000 : dpi); }

    private:
        int m_format = Tiff16;
        int m_colorSpace = 0;
        int m_dpi = 150;
    };

    // What the windows above do for the editor: ask whether to configure a missing editor (true
    // to open the preferences), open the preferences on the editor's page, send the browser's
    // selection to the round trip; and who takes the rendering settings (the round-trip queue).
    struct Hooks {
        std::function<bool()> askToConfigure;
        std::function<void()> openPreferences;
        std::function<void()> sendSelection;
        std::function<void(const EditorSettings &)> settingsChanged;
    };
    static Hooks &hooks();

    // Made on first use from the settings store; lives until the process ends.
    static ExternalEditor *instance();
    // Reads the choice from the settings store (the program has one, instance(); tests make
    // their own).
    ExternalEditor();
    ~ExternalEditor() override;

    EditorData editor() const;
    EditorSettings settings() const;
    QAction *action() const { return m_action; }
    void setEditor(const EditorData &editor);
    void setSettings(const EditorSettings &settings);
    // Stores the choice in the settings store and applies it (settings to the round trip, the
    // action's text).
    void saveEditor();
    // "Edit with <application>..." (a desktop entry's Name, else the program's file name without
    // its extension), or "Edit with External Editor..." without one.
    QString actionText() const;

    // What an application is called: a desktop entry's Name, else the file's complete base name
    // (the name without its folders and last extension); empty for an empty path.
    static QString applicationName(const QString &path);
    // The desktop entry of the id in the XDG applications folders (the first that has it), else
    // the identifier itself, so that an identifier that is a path is its own path.
    static QString pathFromIdentifier(const QString &identifier);
    // The desktop-file id of a desktop entry of the applications folders, else the path itself.
    static QString identifierFromPath(const QString &path);
    // The installed ones of GIMP, Krita and Pinta, found once.
    static QList<EditorData> defaultEditors();
    // The same, looked for again in the applications folders as they are now.
    static QList<EditorData> findDefaultEditors();

public slots:
    void editSelectedImages();
    // Starts the application on the files, one start at a time; only when the application exists.
    void open(const QStringList &files);

private:
    EditorData m_editor;
    EditorSettings m_settings;
    QAction *m_action = nullptr;
};

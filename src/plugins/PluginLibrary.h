#pragma once

#include "PluginFileData.h"

#include <QLibrary>
#include <QString>

class Plugin;
class Plugin_0;

// One plug-in bundle's shared library: its descriptor, its ids once registered, and the C record
// or the C++ plug-in object it gave. Neither the record nor the object is owned. Destroying a
// library unloads it; registered libraries live until the process ends.
class PluginLibrary : public QLibrary
{
    Q_OBJECT

public:
    // The bundle path of the program's own plug-in, which loads no file.
    static const QString kBuiltinBundle;

    explicit PluginLibrary(const QString &bundlePath);
    ~PluginLibrary() override;

    // Reads and checks the bundle's manifest and loads its library, keeping the object its
    // "m5plugin" factory gives. False (with the reason logged and kept as the error string) when
    // the manifest cannot be read or checked or names no library; a library that did not load or
    // exports nothing known still answers true, and the scan refuses it.
    bool init();
    // init's two halves. open reads and checks the manifest and loads the library (running its
    // initialisers); it may run on another thread, the library untouched by any other meanwhile.
    // makeObject calls the "m5plugin" factory, on the GUI thread, since the object it makes
    // belongs there.
    bool open();
    void makeObject();
    // The absolute path of the library the bundle's manifest names, the manifest read and
    // checked as open reads and checks it (into a descriptor of its own); empty when it is not
    // valid or names no library.
    QString libraryFile() const;

    Plugin *plugin() const { return m_record; }
    void setPlugin(Plugin *record) { m_record = record; }
    Plugin_0 *plugin5() const { return m_object; }
    int id() const { return m_id; }
    void setId(int id) { m_id = id; }
    int groupId() const { return m_groupId; }
    void setGroupId(int id) { m_groupId = id; }
    PluginFileData *bundle() { return &m_descriptor; }
    const PluginFileData *bundle() const { return &m_descriptor; }
    QString bundlePath() const { return m_bundlePath; }
    QString errorString() const { return m_errorString; }
    void setErrorString(const QString &message) { m_errorString = message; }

private:
    // Reads and checks the bundle's manifest into the descriptor: the library it names, or empty
    // with the reason in fault.
    static QString libraryFileOf(PluginFileData &descriptor, const QString &bundlePath, QString *fault);

    PluginFileData m_descriptor;
    QString m_bundlePath;
    int m_id = -1;
    int m_groupId = -1;
    QString m_errorString;
    Plugin *m_record = nullptr;
    Plugin_0 *m_object = nullptr;
};

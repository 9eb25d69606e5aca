#pragma once

#include <QFileInfo>
#include <QString>
#include <QValidator>

// The validator of a line edit naming a file the program will create in a known folder (a
// preset's name, with the presets folder and "xmp"). It refuses names beginning with a dot and
// names holding one of < > : " / \ | ? *, and holds back a name a file of the folder already has
// (compared without regard to case). Repairing the input (fixup, when the user confirms it)
// replaces those characters by "_" and then numbers the name, from 2, until no entry of the folder
// has it. A folder that does not exist disables the look-ups. GUI thread.
class CFilenameValidator : public QValidator
{
    Q_OBJECT

public:
    // The extension without the dot; a null one adds nothing to the name.
    CFilenameValidator(QObject *parent, QFileInfo folder, QString extension);

    State validate(QString &input, int &position) const override;
    void fixup(QString &input) const override;

private:
    QString candidate(const QString &name) const;
    // Whether an entry of the folder has the file name, whatever its case; false without a folder.
    bool taken(const QString &fileName, const QStringList &entries) const;
    QStringList entries() const;

    QFileInfo m_folder;
    QString m_extension;
};

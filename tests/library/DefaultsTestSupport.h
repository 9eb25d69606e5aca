#pragma once

// Default-settings files written into the defaults folder for a test and removed after it.

#include "Globals.h"
#include "OptionList.h"
#include "Settings.h"
#include "XQString.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

namespace librarytest {

class DefaultsFiles
{
public:
    DefaultsFiles() { EXPECT_TRUE(QDir().mkpath(folder())); }
    ~DefaultsFiles()
    {
        for (const QString &name : std::as_const(m_written))
            QFile::remove(folder() + name);
    }
    DefaultsFiles(const DefaultsFiles &) = delete;
    DefaultsFiles &operator=(const DefaultsFiles &) = delete;

    static QString folder() { return globals->getDefaultsPath().qstring(); }

    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(folder() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        m_written << name;
    }
    // The file as the program saves default settings: the settings packet text.
    void write(const QString &name, Settings &settings)
    {
        XQString text;
        ASSERT_TRUE(settings.writeToString(text));
        write(name, text.toUtf8());
    }

private:
    QStringList m_written;
};

// Settings with a main layer holding the int option at the value, which tells files apart.
inline std::unique_ptr<Settings> settingsWithInt(const char *option, int value)
{
    auto settings = std::make_unique<Settings>(true);
    settings->mainLayer()->options()->setInt(QString::fromLatin1(option), 0, value);
    return settings;
}

} // namespace librarytest

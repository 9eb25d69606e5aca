// Starting programs: a ".desktop" entry's Exec line read as the freedesktop desktop entry
// specification says, or a program given by path, always with an argument list, never a shell.

#include "FileUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTextStream>
#include <QUrl>

namespace {

// Splits an Exec value of a desktop entry into words: blanks separate, double quotes group, and
// inside quotes a backslash escapes the next character. quoted tells which words were quoted
// (field codes are expanded only outside quotes).
QStringList splitExec(const QString &exec, QList<bool> &quoted)
{
    QStringList words;
    QString word;
    bool inWord = false, inQuotes = false, wordQuoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            if (c == u'\\' && i + 1 < exec.size())
                word += exec.at(++i);
            else if (c == u'"')
                inQuotes = false;
            else
                word += c;
        } else if (c == u'"') {
            inQuotes = inWord = wordQuoted = true;
        } else if (c == u' ' || c == u'\t') {
            if (inWord) {
                words << word;
                quoted << wordQuoted;
            }
            word.clear();
            inWord = wordQuoted = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words << word;
        quoted << wordQuoted;
    }
    return words;
}

// The unescaped string value of a desktop entry key ("\s", "\n", "\t", "\r", "\\").
QString desktopValue(const QString &raw)
{
    QString value;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != u'\\' || i + 1 == raw.size()) {
            value += c;
            continue;
        }
        const QChar next = raw.at(++i);
        switch (next.unicode()) {
        case 's': value += u' '; break;
        case 'n': value += u'\n'; break;
        case 't': value += u'\t'; break;
        case 'r': value += u'\r'; break;
        default: value += next; break;
        }
    }
    return value;
}

struct Command
{
    QString program;
    QStringList arguments;
};

// The commands that start a desktop entry's application on the files: one command, or one for
// each file when the entry takes a single file (%f, %u).
QList<Command> desktopCommands(const QString &desktopFile, const QStringList &files)
{
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    bool inEntry = false;
    QString exec, icon, name;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inEntry || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = desktopValue(line.mid(eq + 1).trimmed());
        if (key == QStringLiteral("Exec"))
            exec = value;
        else if (key == QStringLiteral("Icon"))
            icon = value;
        else if (key == QStringLiteral("Name"))
            name = value;
    }
    QList<bool> quoted;
    const QStringList words = splitExec(exec, quoted);
    if (words.isEmpty())
        return {};

    bool single = false, takesFiles = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (quoted[i])
            continue;
        if (words[i].contains(QStringLiteral("%f")) || words[i].contains(QStringLiteral("%u")))
            single = takesFiles = true;
        if (words[i] == QStringLiteral("%F") || words[i] == QStringLiteral("%U"))
            takesFiles = true;
    }

    auto expand = [&](const QString &fileForSingle) {
        QStringList out;
        for (qsizetype i = 0; i < words.size(); ++i) {
            const QString &w = words[i];
            if (quoted[i]) {
                out << w;
                continue;
            }
            if (w == QStringLiteral("%F") || w == QStringLiteral("%U")) {
                out << files;
                continue;
            }
            if (w == QStringLiteral("%i")) {
                if (!icon.isEmpty())
                    out << QStringLiteral("--icon") << icon;
                continue;
            }
            QString expanded;
            bool hadSingle = false;
            for (qsizetype k = 0; k < w.size(); ++k) {
                if (w.at(k) != u'%' || k + 1 == w.size()) {
                    expanded += w.at(k);
                    continue;
                }
                const QChar code = w.at(++k);
                switch (code.unicode()) {
                case '%': expanded += u'%'; break;
                case 'f':
                case 'u':
                    expanded += fileForSingle;
                    hadSingle = true;
                    break;
                case 'c': expanded += name; break;
                case 'k': expanded += desktopFile; break;
                default: break; // deprecated or unknown codes are dropped
                }
            }
            // A lone %f without a file vanishes rather than giving an empty argument.
            if (hadSingle && expanded.isEmpty())
                continue;
            out << expanded;
        }
        if (!takesFiles)
            out << files;
        return out;
    };

    QList<Command> commands;
    const QStringList perFile = (single && !files.isEmpty()) ? files : QStringList{QString()};
    for (const QString &f : perFile) {
        QStringList argv = expand(f);
        if (argv.isEmpty())
            continue;
        Command c;
        c.program = argv.takeFirst();
        c.arguments = argv;
        commands << c;
    }
    return commands;
}

} // namespace

namespace marlet {

bool launchProcess(const MString &program, const QStringList &arguments, const MString &workingFolder)
{
    const QString path = program;
    QList<Command> commands;
    if (path.endsWith(QStringLiteral(".desktop")) && QFileInfo(path).isFile())
        commands = desktopCommands(path, arguments);
    else if (!path.isEmpty() && !QFileInfo(path).isDir())
        commands << Command{path, arguments};
    if (commands.isEmpty())
        return false;
    bool started = true;
    for (const Command &c : commands)
        started = QProcess::startDetached(c.program, c.arguments, workingFolder) && started;
    return started;
}

} // namespace marlet

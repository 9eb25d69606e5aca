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

// The arguments and every file with its arguments, in order.
QStringList allFileArguments(const QStringList &arguments, const QList<marlet::LaunchFile> &files)
{
    QStringList out = arguments;
    for (const marlet::LaunchFile &file : files)
        out << file.arguments << file.path;
    return out;
}

// The commands that start a desktop entry's application: one command, or one for each file
// when the entry takes a single file (%f, %u). The arguments go where the entry takes its files
// (after its words when it names none), so that an argument is never started as a file.
QList<Command> desktopCommands(const QString &desktopFile, const QStringList &arguments, const QList<marlet::LaunchFile> &files)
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

    // The command line for one file of a single-file entry (none when started without files),
    // or for every file at once.
    auto expand = [&](const marlet::LaunchFile *one) {
        QStringList out;
        for (qsizetype i = 0; i < words.size(); ++i) {
            const QString &w = words[i];
            if (quoted[i]) {
                out << w;
                continue;
            }
            if (w == QStringLiteral("%F") || w == QStringLiteral("%U")) {
                out << allFileArguments(arguments, files);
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
                    expanded += one ? one->path : QString();
                    hadSingle = true;
                    break;
                case 'c': expanded += name; break;
                case 'k': expanded += desktopFile; break;
                default: break; // deprecated or unknown codes are dropped
                }
            }
            if (hadSingle) {
                out << arguments;
                if (one)
                    out << one->arguments;
                // A lone %f without a file vanishes rather than giving an empty argument.
                if (expanded.isEmpty())
                    continue;
            }
            out << expanded;
        }
        if (!takesFiles)
            out << allFileArguments(arguments, files);
        return out;
    };

    QList<Command> commands;
    const auto add = [&commands](QStringList argv) {
        if (argv.isEmpty())
            return;
        Command c;
        c.program = argv.takeFirst();
        c.arguments = argv;
        commands << c;
    };
    if (single && !files.isEmpty()) {
        for (const marlet::LaunchFile &one : files)
            add(expand(&one));
    } else {
        add(expand(nullptr));
    }
    return commands;
}

} // namespace

namespace marlet {

bool launchProcess(const MString &program, const QStringList &arguments, const QList<LaunchFile> &files,
                   const MString &workingFolder)
{
    const QString path = program;
    QList<Command> commands;
    if (path.endsWith(QStringLiteral(".desktop")) && QFileInfo(path).isFile())
        commands = desktopCommands(path, arguments, files);
    else if (!path.isEmpty() && !QFileInfo(path).isDir())
        commands << Command{path, allFileArguments(arguments, files)};
    if (commands.isEmpty())
        return false;
    bool started = true;
    for (const Command &c : commands)
        started = QProcess::startDetached(c.program, c.arguments, workingFolder) && started;
    return started;
}

bool launchProcess(const MString &program, const QStringList &arguments, const MString &workingFolder)
{
    return launchProcess(program, arguments, {}, workingFolder);
}

} // namespace marlet

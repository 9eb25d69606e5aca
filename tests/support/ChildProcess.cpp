/*
 * Keeps a table from role name to function, filled by static ChildRole objects, and passes a role
 * and its arguments to the child through two environment variables. startChild writes what
 * runChildRole reads back, so both must agree on the names and the newline separator.
 */
#include "ChildProcess.h"

#include <QCoreApplication>
#include <QMap>
#include <QProcessEnvironment>

#include <cstdio>

namespace lumoratest {

namespace {

constexpr char kRoleVariable[] = "LUMORA_TEST_CHILD";
constexpr char kArgumentsVariable[] = "LUMORA_TEST_CHILD_ARGUMENTS";

QMap<QString, ChildMain> &roles()
{
    // Built on first use, so ChildRole objects in other source files can register whatever the
    // order of static initialization.
    static QMap<QString, ChildMain> s_roles;
    return s_roles;
}

} // namespace

ChildRole::ChildRole(const char *name, ChildMain main)
{
    roles().insert(QString::fromLatin1(name), main);
}

void startChild(QProcess &process, const char *role, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kRoleVariable), QString::fromLatin1(role));
    environment.insert(QString::fromLatin1(kArgumentsVariable), arguments.join(QLatin1Char('\n')));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QCoreApplication::applicationFilePath(), QStringList());
}

bool runChildRole(int &exitCode)
{
    const QString role = qEnvironmentVariable(kRoleVariable);
    if (role.isEmpty())
        return false;
    const ChildMain main = roles().value(role);
    if (!main) {
        std::fprintf(stderr, "no child role %s\n", qPrintable(role));
        exitCode = 125;
        return true;
    }
    // Splitting an empty string would give one empty argument, so an empty variable is read as no
    // arguments.
    const QString arguments = qEnvironmentVariable(kArgumentsVariable);
    exitCode = main(arguments.isEmpty() ? QStringList() : arguments.split(QLatin1Char('\n')));
    return true;
}

} // namespace lumoratest

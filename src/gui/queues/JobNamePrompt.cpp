#include "JobNamePrompt.h"

#include "Globals.h"
#include "LumoraStyle.h"
#include "Rename.h"

#include <QDebug>

JobNamePrompt::JobNamePrompt(QWidget *parent, const char *name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setupUi(this);
    setModal(modal);
    LumoraStyle::Style::instance()->applyTo(this);
    m_JobNameCombo->setCurrentIndex(-1);
    const QStringList names = knownJobNames();
    if (!names.isEmpty())
        m_JobNameCombo->addItems(names);
    // Typing the name is what the prompt is for, and Return in the field accepts.
    m_JobNameCombo->setFocus();
}

QStringList JobNamePrompt::knownJobNames()
{
    Rename *renamer = globals ? globals->getRenamer() : nullptr;
    Q_ASSERT_X(renamer, "JobNamePrompt", "r != NULL");
    if (!renamer) {
        qDebug() << "Job name dialog couldn't get renamer";
        return {};
    }
    static const QString prefix = QStringLiteral("job:");
    QStringList names;
    // A session only to read: nothing is marked as used, so no counter moves when it ends.
    renamer->sessionStart(false);
    const QHash<QString, qint64> &counters = renamer->hash();
    for (auto it = counters.constBegin(); it != counters.constEnd(); ++it) {
        if (it.key().startsWith(prefix))
            names << it.key().mid(prefix.size());
    }
    renamer->sessionEnd();
    return names;
}

void JobNamePrompt::languageChange()
{
    retranslateUi(this);
}

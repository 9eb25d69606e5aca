/*
 * Holds a named set of settings with a hotkey and copies those settings from the hot version to
 * the clipboard as text. shortcut connects a key to trigger, which has a settings controller copy
 * the enabled values and layers, writes them to a string and then shows a message.
 */
#include "CopySetData.h"

#include "CSettingsTreeController.h"
#include "Commander.h"
#include "Settings.h"
#include "VersionAsset.h"
#include "XQString.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QShortcut>

CopySetData::CopySetData() = default;

CopySetData::~CopySetData() = default;

void CopySetData::settings(Settings *settings)
{
    // The object takes ownership. Resetting a unique_ptr to the pointer it already holds would
    // delete the settings still in use, so that case is skipped; null clears them.
    if (settings != m_settings.get())
        m_settings.reset(settings);
}

void CopySetData::setName(const QString &name)
{
    m_name = name;
    m_displayName = name;
}

void CopySetData::copyLayers(int mode)
{
    if (mode >= CopyLayersNone && mode <= CopyLayersHealClone)
        m_copyLayers = CopyLayers(mode);
}

void CopySetData::copy(CopySetData *target) const
{
    if (!target || target == this)
        return;
    target->m_name = m_name;
    target->m_displayName = m_displayName;
    target->m_hotkey = m_hotkey;
    target->m_copyLayers = m_copyLayers;
    // A deep copy: each set owns its settings, so sharing the pointer would delete them twice.
    target->m_settings = m_settings ? std::make_unique<Settings>(static_cast<const Settings *>(m_settings.get()))
                                    : nullptr;
}

void CopySetData::shortcut(QShortcut *shortcut)
{
    if (!shortcut)
        return;
    connect(shortcut, &QShortcut::activated, this, &CopySetData::trigger);
    connect(shortcut, &QShortcut::activatedAmbiguously, this, &CopySetData::triggerAmbiguous);
}

void CopySetData::trigger()
{
    Commander *commands = Commander::the();
    if (commands->hotness().isNull() || !m_settings)
        return;
    // The controller binds itself to the hot version as it is made.
    CSettingsTreeController controller(nullptr);
    controller.isCopySetMode(true);
    controller.enableForSpecificSettings(m_settings.get());
    std::unique_ptr<Settings> copied(controller.copyEnabledSettings());
    if (!copied)
        return;
    // The layers go into the same copy before it is written, otherwise the packet would lack them.
    // The clipboard is set last, so a failed step leaves its contents as they were.
    controller.copyEnabledLayers(CSettingsTreeController::CopyLayers(m_copyLayers), copied.get());
    XQString packet;
    if (!copied->writeToString(packet))
        return;
    QGuiApplication::clipboard()->setText(QString(packet), QClipboard::Clipboard);
    commands->showMessage(tr("Copy Set: %1").arg(m_displayName), 1.0, false);
}

void CopySetData::triggerAmbiguous()
{
    // sender() gives the shortcut only while its signal is being delivered; a direct call ends
    // here.
    auto *shortcut = qobject_cast<QShortcut *>(sender());
    if (!shortcut)
        return;
    qDebug().noquote() << QStringLiteral("The shortcut") << shortcut->key().toString(QKeySequence::PortableText)
                       << QStringLiteral("for CopySet") << m_name << QStringLiteral("is also assigned to something else.")
                       << m_name << QStringLiteral("cannot be run until this is resolved.");
}

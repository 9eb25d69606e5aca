// The monitor profile: the preference's profile or the default one, and the profile the system
// gives for the display (the X11 root window's _ICC_PROFILE atom, else colord's).

#include "ICCManager.h"

#include "CheckedSave.h"
#include "Globals.h"
#include "ICCProfile.h"

#include <QCryptographicHash>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QScreen>

#include <lcms2.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Profiles of displays are a few kilobytes to a few megabytes.
constexpr uint32_t kMaxAtomBytes = 64u << 20;
constexpr int kColordTimeoutMs = 2000;
const char *const kColordService = "org.freedesktop.ColorManager";

struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};

// The bytes of the _ICC_PROFILE property of the first screen's root window, through the
// connection of Qt's X11 platform; empty on any other platform or without the property.
QByteArray x11IccProfileAtom()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return {};
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return {};
    const char name[] = "_ICC_PROFILE";
    std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return {};
    std::unique_ptr<xcb_get_property_reply_t, FreeReply> property(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, screen->root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxAtomBytes / 4),
        nullptr));
    if (!property || property->format != 8 || property->bytes_after != 0)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(property.get())),
                      xcb_get_property_value_length(property.get()));
}

// The first argument of colord's answer, or nothing when colord does not answer in time.
QVariant colordCall(const QString &path, const QString &interface, const QString &method, const QVariantList &args)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return {};
    QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(kColordService), path, interface, method);
    message.setArguments(args);
    const QDBusMessage reply = bus.call(message, QDBus::Block, kColordTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst();
}

QVariant colordProperty(const QString &path, const char *interface, const char *name)
{
    const QVariant value = colordCall(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                      {QLatin1String(interface), QLatin1String(name)});
    return value.canConvert<QDBusVariant>() ? qvariant_cast<QDBusVariant>(value).variant() : QVariant();
}

// The file of the profile colord assigns to the display: the device of the primary screen's
// output, else the first display device; its first profile is its default.
QString colordDisplayProfile()
{
    const QString root = QStringLiteral("/org/freedesktop/ColorManager");
    const QString managerInterface = QLatin1String(kColordService);
    QString device;
    if (QScreen *screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr) {
        const QVariant found = colordCall(root, managerInterface, QStringLiteral("FindDeviceByProperty"),
                                          {QStringLiteral("XRANDR_name"), screen->name()});
        device = qvariant_cast<QDBusObjectPath>(found).path();
    }
    if (device.isEmpty()) {
        const QVariant displays =
            colordCall(root, managerInterface, QStringLiteral("GetDevicesByKind"), {QStringLiteral("display")});
        const auto paths = qdbus_cast<QList<QDBusObjectPath>>(displays);
        if (!paths.isEmpty())
            device = paths.constFirst().path();
    }
    if (device.isEmpty())
        return {};
    const auto profiles =
        qdbus_cast<QList<QDBusObjectPath>>(colordProperty(device, "org.freedesktop.ColorManager.Device", "Profiles"));
    if (profiles.isEmpty())
        return {};
    return colordProperty(profiles.constFirst().path(), "org.freedesktop.ColorManager.Profile", "Filename").toString();
}

QMutex sourcesMutex;

ICCManager::DisplayProfileSources &installedSources()
{
    static ICCManager::DisplayProfileSources sources{x11IccProfileAtom, colordDisplayProfile};
    return sources;
}

// The atom's profile as a file of the user's cache folder, named by its digest, so that it is
// written once and a changed atom gets a file of its own. Empty when the bytes are no profile or
// the file cannot be written.
QString savedAtomProfile(const QByteArray &bytes)
{
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    if (!profile) {
        qDebug("The display's _ICC_PROFILE atom holds no ICC profile.");
        return {};
    }
    cmsCloseProfile(profile);
    const QString folder = globals ? globals->getCacheHome().qstring() : QString();
    if (folder.isEmpty()) {
        qDebug("No cache folder for the display's profile.");
        return {};
    }
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16));
    const QString path = folder + QStringLiteral("/Display Profile ") + digest + QStringLiteral(".icc");
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.size() == bytes.size() && existing.readAll() == bytes)
        return path;
    QString error;
    if (!QDir().mkpath(folder) || !checkedsave::writeWhole(path, bytes, error)) {
        qWarning().noquote() << QStringLiteral("Could not save the display's profile to %1: %2").arg(path, error);
        return {};
    }
    return path;
}

} // namespace

void ICCManager::setDisplayProfileSources(DisplayProfileSources sources)
{
    QMutexLocker lock(&sourcesMutex);
    DisplayProfileSources &installed = installedSources();
    installed.x11Atom = sources.x11Atom ? std::move(sources.x11Atom) : x11IccProfileAtom;
    installed.colordFile = sources.colordFile ? std::move(sources.colordFile) : colordDisplayProfile;
}

MString ICCManager::getDefaultMonitorProfileName()
{
    DisplayProfileSources sources;
    {
        QMutexLocker lock(&sourcesMutex);
        sources = installedSources();
    }
    const QByteArray atom = sources.x11Atom();
    if (!atom.isEmpty()) {
        const QString path = savedAtomProfile(atom);
        if (!path.isEmpty())
            return MString(path);
    }
    const QString colord = sources.colordFile();
    if (!colord.isEmpty() && QFileInfo(colord).isFile())
        return MString(colord);
    return MString(kDefaultMonitorProfileName);
}

QSharedPointer<ICCProfile> ICCManager::getMonitorProfile(MString &name, int)
{
    const MString preference = globals ? globals->monitorProfile() : MString();
    if (QSharedPointer<ICCProfile> profile = getProfile(preference, nullptr, kDefaultColorManager)) {
        name = preference;
        return profile;
    }
    name = MString(kDefaultMonitorProfileName);
    if (QSharedPointer<ICCProfile> profile = getProfile(name, nullptr, kDefaultColorManager))
        return profile;
    name = MString();
    return {};
}

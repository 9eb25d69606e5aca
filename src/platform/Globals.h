#pragma once

#include "MString.h"

#include <memory>

class QSettings;

// The one application-wide object: the start-up creates it, stores it in `globals` and deletes it
// at the end of the run. It holds the standard folders and the application settings; every
// subsystem reaches them through it.
class Globals
{
public:
    // The organisation under which the application settings are stored.
    static const char *const kOrganisationName;
    static const char *const kApplicationName;

    // The program's own settings: the native user-scope store of Lumora Pro.
    Globals();
    // A settings store of the caller's choice (tools and tests); owned from here on.
    explicit Globals(std::unique_ptr<QSettings> settings);
    virtual ~Globals();
    Globals(const Globals &) = delete;
    Globals &operator=(const Globals &) = delete;

    QSettings *appSettings() const { return m_settings.get(); }

    // The user's data folder (settings, caches, defaults, profiles).
    const MString &getUserHome() const { return m_userHome; }
    // The program's read-only support files ("defaults" among them).
    const MString &getSystemHome() const { return m_systemHome; }
    // Where the default catalog is created.
    const MString &getDBHome() const { return m_dbHome; }

    // Store the folder in "/Preferences/General/UserFolder" and "/Preferences/General/
    // CatalogFolder"; the folder fields themselves stay (the folder set-up sets them).
    void setUserHome(const MString &path);
    void setDBHome(const MString &path);

    // Sets the folder fields themselves, for the folder set-up and for tools and tests that run
    // without it.
    void setFolders(const MString &userHome, const MString &systemHome);

    // Camera profiler mode: adds the profiler's options to the factory option table, which asks
    // once while it is built. The developer preferences switch it.
    bool profilerMode() const { return m_profilerMode; }
    void setProfilerMode(bool on) { m_profilerMode = on; }

private:
    void initFolders();

    std::unique_ptr<QSettings> m_settings;
    MString m_userHome;
    MString m_systemHome;
    MString m_dbHome;
    bool m_profilerMode = false;
};

// The process-wide globals object; null before the start-up creates it and after it is deleted.
extern Globals *globals;

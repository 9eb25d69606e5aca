#pragma once

#include "Quietrix.h"

#include <QLibrary>
#include <QString>

// libquietrix, the noise-reduction library, as the program uses it: loaded at run time and
// bound by name to the six calls the program makes. Nothing links the library, so a missing or
// broken one disables noise reduction instead of stopping the program. The functions stay
// valid while the object lives; it is made once at start-up and kept.
class NoiseEngineLibrary
{
public:
    NoiseEngineLibrary() = default;
    NoiseEngineLibrary(const NoiseEngineLibrary &) = delete;
    NoiseEngineLibrary &operator=(const NoiseEngineLibrary &) = delete;

    // The program's library, which start-up installs once it is loaded and warmed up; null
    // until then, and when the library could not be loaded (noise reduction is then off). The
    // installed object must outlive every user; tests install one of their own.
    static void install(NoiseEngineLibrary *library);
    static NoiseEngineLibrary *installed();
    // The installed library when it is loaded, else null.
    static NoiseEngineLibrary *loaded();

    // Loads the library file and binds the six calls; throws MError eQuietrixNotLoaded, naming
    // the library and what is missing, when it cannot.
    void load(const QString &path);
    bool isLoaded() const { return m_removeNoise2 != nullptr; }

    QxRemoveNoise2Function removeNoise2() const { return m_removeNoise2; }
    QxBuildProfile2Function buildProfile2() const { return m_buildProfile2; }
    QxFreeMemoryFunction freeMemory() const { return m_freeMemory; }
    QxInit3Function init3() const { return m_init3; }
    QxRemoveNoise3Function removeNoise3() const { return m_removeNoise3; }
    QxCleanup3Function cleanup3() const { return m_cleanup3; }

private:
    QLibrary m_library;
    QxRemoveNoise2Function m_removeNoise2 = nullptr;
    QxBuildProfile2Function m_buildProfile2 = nullptr;
    QxFreeMemoryFunction m_freeMemory = nullptr;
    QxInit3Function m_init3 = nullptr;
    QxRemoveNoise3Function m_removeNoise3 = nullptr;
    QxCleanup3Function m_cleanup3 = nullptr;
};

// The call start-up makes right after binding, before any other use of the library: a one-shot
// denoise of a 1 x 1 image with no profile buffer or path, so the library profiles that image
// and runs its whole pipeline once. Besides checking that the library works, it builds the
// library's once-only tables while nothing else can call it. Answers the call's result (0 when
// the library works).
int warmUpNoiseEngine(QxRemoveNoise2Function removeNoise2);

/*
 * Loads the noise-reduction library at run time, publishes one library object to the whole program
 * and runs a trial denoise of a single pixel. load fills the function pointers and install
 * publishes the object through an atomic pointer; loaded answers null until both have happened.
 * warmUpNoiseEngine needs no library object, only the bound function, which it feeds through the
 * two callbacks below.
 */
#include "NoiseEngineLibrary.h"

#include "MError.h"

#include <atomic>
#include <type_traits>

namespace {

// rightX is inclusive and pixels[0] belongs to leftX, so a call fills rightX - leftX + 1 entries.
// The row is ignored because every pixel is the same.
void readGreyPixel(void *, int, int leftX, int rightX, _QxPixel *pixels)
{
    for (int x = leftX; x <= rightX; ++x)
        pixels[x - leftX] = _QxPixel{32768, 32768, 32768, 65535};
}

void discardRow(void *, int, int, int, _QxPixel *) {}

std::atomic<NoiseEngineLibrary *> s_installedLibrary{nullptr};

} // namespace

void NoiseEngineLibrary::install(NoiseEngineLibrary *library)
{
    // Pairs with the acquire in installed(): a thread that sees the pointer also sees the function
    // pointers bound before it was installed.
    s_installedLibrary.store(library, std::memory_order_release);
}

NoiseEngineLibrary *NoiseEngineLibrary::installed()
{
    return s_installedLibrary.load(std::memory_order_acquire);
}

NoiseEngineLibrary *NoiseEngineLibrary::loaded()
{
    // Read once, so the null test and isLoaded() concern the same object even if another is
    // installed meanwhile.
    NoiseEngineLibrary *library = installed();
    return library && library->isLoaded() ? library : nullptr;
}

void NoiseEngineLibrary::load(const QString &path)
{
    m_library.setFileName(path);
    if (!m_library.load())
        THROW_MERROR(QStringLiteral("Cannot load the noise reduction library: %1").arg(m_library.errorString()),
                     MError::eQuietrixNotLoaded);
    const auto bind = [&](auto &function, const char *name) {
        using Function = std::remove_reference_t<decltype(function)>;
        function = reinterpret_cast<Function>(m_library.resolve(name));
        if (!function)
            THROW_MERROR(QStringLiteral("The noise reduction library %1 lacks %2").arg(path, QLatin1String(name)),
                         MError::eQuietrixNotLoaded);
    };
    // Bound before the others: isLoaded() answers by it only once every call is there.
    QxRemoveNoise2Function removeNoise2 = nullptr;
    bind(removeNoise2, "QxRemoveNoise2");
    bind(m_buildProfile2, "QxBuildProfile2");
    bind(m_freeMemory, "QxFreeMemory");
    bind(m_init3, "QxInit3");
    bind(m_removeNoise3, "QxRemoveNoise3");
    bind(m_cleanup3, "QxCleanup3");
    m_removeNoise2 = removeNoise2;
}

int warmUpNoiseEngine(QxRemoveNoise2Function removeNoise2)
{
    // The braces give fields not set below a defined value too.
    _QxQuietrixSettings settings{};
    settings.profilePath = nullptr;
    settings.buildProfile = 0;
    settings.saveProfile = 0;
    settings.lumaStrength = settings.lumaSmoothness = settings.lumaContrast = 10.0f;
    settings.chromaStrength = settings.chromaSmoothness = settings.chromaContrast = 10.0f;
    settings.usmAmount = 0.0f;
    settings.usmRadius = 1.2f;
    settings.usmSuppressHalos = 1;
    settings.lowFreqFlag = 0;
    settings.numThreads = 0;
    settings.turbo = 1;
    settings.background = 0;
    settings.width = 1;
    settings.height = 1;
    return removeNoise2(nullptr, &settings, _QxRect{0, 0, 1, 1}, nullptr, 0, readGreyPixel, discardRow, nullptr);
}

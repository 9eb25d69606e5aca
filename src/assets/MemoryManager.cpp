/*
 * Measures the memory, derives the scaling factors from it and builds the allocators from the
 * registered factories. The constructor runs computeFactors() before the first factory, because an
 * allocator may read the factors while it is being built, as CachingAllocator does. The measured
 * values live in static atomics and can be read without the manager, while the allocator map is
 * filled once, in the constructor.
 */
#include "MemoryManager.h"

#include "Allocator.h"
#include "MAssert.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>

#include <unistd.h>

// Any negative value makes memorySize() measure.
std::atomic<double> MemoryManager::s_memorySize{-1.0};
std::atomic<double> MemoryManager::s_size{1.0};
std::atomic<double> MemoryManager::s_sizePreference{1.0};
std::atomic<double> MemoryManager::s_cachePreference{0.5};

namespace {

std::atomic<MemoryManager::MemoryQuery> g_memoryQuery{nullptr};

const char *const kRule = "====================================================";

// A decimal number at the start of the text, as the C library's atof reads it but independent of
// the locale; text that does not start with a number reads as 0.
double leadingNumber(const QByteArray &text)
{
    const char *p = text.constData();
    const char *end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v'))
        ++p;
    // from_chars accepts a leading minus but no plus, so the plus is skipped by hand.
    if (p < end && *p == '+')
        ++p;
    double value = 0.0;
    // Parsing stops at the first character that does not fit: "4096 MB" gives 4096. A number out
    // of range fails and reads as 0, but "inf" and "nan" parse, so callers test the result with
    // isfinite().
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec != std::errc())
        return 0.0;
    return value;
}

} // namespace

MemoryManager *MemoryManager::instance()
{
    // Threads that arrive during construction wait for it to finish. As the object is never
    // deleted, its allocators stay usable during static destruction.
    static MemoryManager *const s_instance = new MemoryManager;
    return s_instance;
}

QList<MemoryManager::AllocatorFactory> &MemoryManager::registrations()
{
    static QList<AllocatorFactory> s_registrations;
    return s_registrations;
}

void MemoryManager::registerAllocator(AllocatorFactory factory)
{
    M_ASSERT(factory != nullptr, "An allocator registration needs a factory");
    // The list is read just once, in the constructor, so registration has to come before the first
    // instance() call.
    registrations().append(factory);
}

double MemoryManager::systemMemorySize()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Both factors become double before the product, which could overflow a 32-bit long. 4194304
    // pages of 4096 bytes give 16384 MB.
    if (pages > 0 && pageSize > 0)
        return double(pages) * double(pageSize) / (1024.0 * 1024.0);

    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        while (!meminfo.atEnd()) {
            const QByteArray line = meminfo.readLine();
            if (line.startsWith("MemTotal:")) {
                // mid(9) cuts off "MemTotal:"; the blanks before the figure are skipped and the
                // unit after it is ignored, so 16384000 kB gives 16000 MB.
                const double kb = leadingNumber(line.mid(9));
                if (kb > 0 && std::isfinite(kb))
                    return kb / 1024.0;
                break;
            }
        }
    }
    return -1.0;
}

void MemoryManager::setMemoryQuery(MemoryQuery query)
{
    g_memoryQuery.store(query);
}

double MemoryManager::detectMemorySize()
{
    if (qEnvironmentVariableIsSet("MEMORY")) {
        const QByteArray text = qgetenv("MEMORY");
        qDebug("MEMORY=%s", text.constData());
        const double value = leadingNumber(text);
        // "nan" and "inf" are no memory sizes; like any other text that is not one, they read as 0.
        return std::isfinite(value) ? value : 0.0;
    }
    const MemoryQuery query = g_memoryQuery.load();
    const double mb = query ? query() : systemMemorySize();
    // Written as !(mb > 0) so that NaN, which fails every comparison, also ends up at 1024.
    if (!(mb > 0) || !std::isfinite(mb))
        return 1024.0;
    return mb;
}

double MemoryManager::memorySize()
{
    double mb = s_memorySize.load(std::memory_order_relaxed);
    // Two threads may both get here and measure; each stores its own result, so no lock is needed.
    if (mb < 0) {
        mb = detectMemorySize();
        s_memorySize.store(mb, std::memory_order_relaxed);
    }
    return mb;
}

void MemoryManager::computeFactors()
{
    const double mb = detectMemorySize();
    s_memorySize.store(mb, std::memory_order_relaxed);
    double size = mb / 1024.0;
    double preference = 1.0;
    if (qEnvironmentVariableIsSet("LMPMEMORY")) {
        const QByteArray text = qgetenv("LMPMEMORY");
        qDebug("MEMORY=%s", text.constData());
        const double value = leadingNumber(text);
        // A preference of zero, below zero or no number at all would leave every allocator
        // without room; it is ignored.
        if (value > 0 && std::isfinite(value))
            preference = value;
        else
            qDebug("LMPMEMORY ignored: not a positive number");
    }
    s_sizePreference.store(preference, std::memory_order_relaxed);
    // The clamp comes before the preference, so a preference can take the size outside 0.5 to 3.
    // With 8192 MB and a preference of 2, 8 is clamped to 3 and the stored size is 6; sizeFactor()
    // is then 12 and, at a cache preference of 0.5, cacheFactor() is 3.
    size = std::clamp(size, 0.5, 3.0);
    size = preference * size;
    s_size.store(size, std::memory_order_relaxed);
}

MemoryManager::MemoryManager()
{
    computeFactors();
    qDebug().nospace() << "Memory: " << size();
    qDebug("%s", kRule);

    // Looping over a copy keeps the iteration valid even if a factory appends to the list.
    const QList<AllocatorFactory> factories = registrations();
    for (AllocatorFactory factory : factories) {
        Allocator *allocator = factory();
        M_ASSERT(allocator != nullptr, "An allocator factory returned nothing");
        const QString name = allocator->caption();
        // insert() would replace the earlier allocator under the same name, and nothing could
        // reach it any more.
        M_ASSERT(!m_allocators.contains(name), "Two allocator kinds share one name");
        m_allocators.insert(name, allocator);
        qDebug("%s", kRule);
    }
    registrations().clear();
}

Allocator *MemoryManager::getAllocatorByName(const QString &name) const
{
    return m_allocators.value(name, nullptr);
}

void MemoryManager::setCachePreference(double preference)
{
    // Stored first, so that an allocator reading cacheFactor() in sizeFactorChanged() gets the new
    // value.
    s_cachePreference.store(preference, std::memory_order_relaxed);
    for (Allocator *allocator : m_allocators)
        allocator->sizeFactorChanged();
}

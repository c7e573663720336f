// The C interface's state: the configuration record, the application, the
// handle registry and the UTF-8 converter, process-wide, and the last error,
// kept per host thread (NRLastError). Hosts are meant to call the exports from
// one thread at a time; every export that touches the process-wide state
// holds the export lock for its whole run, so a host that calls from several
// threads at once gets its calls one after the other instead of races on the
// registry.
#pragma once

#include "NRExport.h"

#include <Nerova/ApplicationSettings.h>
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/MemoryReserve.h>

#include <cstdint>
#include <deque>
#include <new>
#include <vector>

namespace Nerova {

class ApplicationImpl;
class CoreObject;
class EncodingConverter;
class RefObject;

/// One registry entry. The engine object comes first: hosts read it through
/// the address NRObject_GetInternalObject gives them.
struct ObjectEntry {
    RefObject* object = nullptr;
    void* userData = nullptr;
    std::int32_t index = 0;
    std::int32_t referenceCount = 0;
};

class NRManager {
public:
    /// The settings the next application is created from.
    static ApplicationSettings& getSettings();

    /// Creates the application from the settings when there is none, and
    /// marks the interface initialised.
    static void createApplication();
    /// The application, or null before start-up and after terminate.
    static ApplicationImpl* getApplication();

    static bool isInitialized();
    static EncodingConverter* getConverter();

    /// The converter and the registry, once per initialised period.
    static void initialize();
    /// Releases every registered object, the application, every thread's
    /// stored last error and the converter, and empties the registry.
    static void terminate();

    /// Keeps a copy of the exception as the calling thread's last error and
    /// maps its class.
    static NRResult processException(const Exception& e) noexcept;

    /// Registers the object (or returns the handle it already has).
    static NRHandle registerObject(CoreObject* object);
    /// Throws OutOfRangeException for a handle outside the registry.
    static ObjectEntry& getObjectEntry(NRHandle handle);
    /// The entry of a handle, or null when the handle is outside the registry.
    static ObjectEntry* findObjectEntry(NRHandle handle) noexcept;
    static void addRefObject(NRHandle handle);
    static void releaseObject(NRHandle handle);

    /// The calling thread's last error (see NRLastError).
    static NRResult getLastResult() noexcept;
    static const Exception* getLastError() noexcept;
    /// The last error's message as hosts are given it: what is not text in
    /// the build's encoding (a path that quotes invalid UTF-8 or a lone
    /// surrogate) is written as replacement characters. Null when there is
    /// no last error.
    static const TChar* getLastErrorMessage() noexcept;
};

/// Held by every export that reaches the interface's state or the engine,
/// from its first line to its return. Re-entrant: the XYZ forms call their
/// vector forms. The engine's own threads never take it, so it is always the
/// outermost lock and cannot deadlock with the polling or I/O thread.
class ExportLock {
public:
    ExportLock() noexcept;
    ~ExportLock();
    ExportLock(const ExportLock&) = delete;
    ExportLock& operator=(const ExportLock&) = delete;
};

/// Runs one export body and turns whatever it throws into a result code, so
/// nothing ever crosses the C boundary.
template <typename Body>
NRResult guarded(Body body) noexcept
{
    if (!MemoryReserve::refill()) {
        // So short of memory that a failure might not even be raised (the
        // C++ runtime would end the host): refused before anything runs.
        return NRManager::processException(OutOfMemoryException());
    }
    try {
        return body();
    } catch (const Exception& e) {
        return NRManager::processException(e);
    } catch (const std::bad_alloc&) {
        return NRManager::processException(OutOfMemoryException());
    } catch (...) {
        return NRManager::processException(Exception());
    }
}

/// The same for exports without a result: failures are swallowed.
template <typename Body>
void guardedVoid(Body body) noexcept
{
    if (!MemoryReserve::refill()) {
        return;
    }
    try {
        body();
    } catch (...) { }
}

} // namespace Nerova

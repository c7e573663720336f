/*
 * Adds, removes and looks up window classes in the process-wide registry, holding its mutex for
 * each whole operation so that a check and the change after it cannot be split by another thread.
 * Names match without regard to ASCII case. Failures return 0 or false and leave the reason in the
 * thread's last error.
 */
#include <NerovaSys/Window/SystemErrors.h>
#include <NerovaSys/Window/WindowClasses.h>

#include "WindowRegistry.h"

#include <algorithm>

namespace Nerova::Sys {

using Detail::WindowRegistry;

namespace {
// Addresses that serve as the tokens of the module and the arrow cursor.
const char moduleToken = 0;
// Only the address matters; two separate objects guarantee two different tokens.
const char arrowCursorToken = 0;
} // namespace

std::uint16_t registerWindowClass(const WindowClassDesc& desc)
{
    if (desc.name.empty() || desc.procedure == nullptr) {
        setLastError(SystemError::InvalidParameter);
        return 0;
    }
    WindowRegistry& registry = WindowRegistry::instance();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (registry.findClass(desc.name) != nullptr) {
        setLastError(SystemError::ClassAlreadyExists);
        return 0;
    }
    Detail::WindowClassRecord record;
    record.name = desc.name;
    record.atom = registry.nextAtom++;
    // Atoms run from 0xC000 to 0xFFFF. The 16-bit counter then wraps to 0, which is the failure
    // result, so it restarts at 0xC000.
    if (registry.nextAtom == 0) registry.nextAtom = 0xC000;
    record.style = desc.style;
    record.procedure = desc.procedure;
    record.module = desc.module;
    record.icon = desc.icon;
    record.cursor = desc.cursor;
    record.background = desc.background;
    registry.classes.push_back(std::move(record));
    return registry.classes.back().atom;
}

bool unregisterWindowClass(std::u16string_view name, ModuleHandle /*module*/)
{
    WindowRegistry& registry = WindowRegistry::instance();
    std::lock_guard<std::mutex> lock(registry.mutex);
    Detail::WindowClassRecord* record = registry.findClass(name);
    if (record == nullptr) {
        setLastError(SystemError::ClassDoesNotExist);
        return false;
    }
    // Windows hold a copy of the class name, not a pointer to the class, so use is found by
    // comparing names across all live windows.
    const bool hasWindows = std::any_of(registry.windows.begin(), registry.windows.end(),
        [&](const auto& w) { return Detail::equalsIgnoringCase(w.second->className, record->name); });
    if (hasWindows) {
        setLastError(SystemError::ClassHasWindows);
        return false;
    }
    // Subtracting data() turns the record's pointer into an index for erase. Erasing shifts later
    // records, so pointers from findClass must not outlive the lock.
    registry.classes.erase(registry.classes.begin() + (record - registry.classes.data()));
    return true;
}

bool isWindowClassRegistered(std::u16string_view name)
{
    WindowRegistry& registry = WindowRegistry::instance();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.findClass(name) != nullptr;
}

ModuleHandle moduleHandle() { return &moduleToken; }

CursorHandle arrowCursor() { return &arrowCursorToken; }

} // namespace Nerova::Sys

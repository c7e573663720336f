/*
 * Attaches named pointers to windows, as a list of pairs inside each window's record that is
 * searched linearly, ignoring ASCII case. Each access runs under the registry mutex through
 * withWindow, which also sets the last error for an unknown handle. The pointers are only stored:
 * nothing here frees what they point to.
 */
#include <NerovaSys/Window/SystemErrors.h>
#include <NerovaSys/Window/WindowProperties.h>

#include "WindowRegistry.h"

#include <algorithm>

namespace Nerova::Sys {

using Detail::WindowRecord;

namespace {

auto findProperty(WindowRecord& record, std::u16string_view name)
{
    return std::find_if(record.properties.begin(), record.properties.end(),
        [&](const auto& p) { return Detail::equalsIgnoringCase(p.first, name); });
}

} // namespace

// Setting an existing name replaces its value and keeps the spelling it was first stored with.
bool setWindowProperty(WindowHandle window, std::u16string_view name, void* value)
{
    if (name.empty()) {
        setLastError(SystemError::InvalidParameter);
        return false;
    }
    return Detail::withWindow(window, [&](WindowRecord& record) {
        auto it = findProperty(record, name);
        if (it != record.properties.end())
            it->second = value;
        else
            record.properties.emplace_back(std::u16string(name), value);
    });
}

// Null can mean an unknown window, an absent name or a stored null; only the unknown window sets
// the last error.
void* windowProperty(WindowHandle window, std::u16string_view name)
{
    void* value = nullptr;
    Detail::withWindow(window, [&](WindowRecord& record) {
        auto it = findProperty(record, name);
        if (it != record.properties.end()) value = it->second;
    });
    return value;
}

void* removeWindowProperty(WindowHandle window, std::u16string_view name)
{
    void* value = nullptr;
    Detail::withWindow(window, [&](WindowRecord& record) {
        auto it = findProperty(record, name);
        if (it == record.properties.end()) return;
        // Read before the erase, which invalidates the iterator.
        value = it->second;
        record.properties.erase(it);
    });
    return value;
}

} // namespace Nerova::Sys

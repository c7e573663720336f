/*
 * Keeps copies of accelerator tables in a registry guarded by one mutex. A handle is the address
 * of the stored vector and serves as the map key; it is looked up and not dereferenced, so an
 * unknown handle gives an error. A table lives until destroyAcceleratorTable() erases it.
 */
#include <NerovaSys/Window/AcceleratorTables.h>
#include <NerovaSys/Window/SystemErrors.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Nerova::Sys {

namespace {

struct AcceleratorRegistry {
    std::mutex mutex;
    std::unordered_map<AcceleratorHandle, std::unique_ptr<std::vector<AcceleratorEntry>>> tables;
};

AcceleratorRegistry& registry()
{
    static AcceleratorRegistry* instance = new AcceleratorRegistry; // outlives static destructors
    return *instance;
}

} // namespace

AcceleratorHandle createAcceleratorTable(const AcceleratorEntry* entries, std::size_t count)
{
    if (entries == nullptr || count == 0) {
        setLastError(SystemError::InvalidParameter);
        return nullptr;
    }
    auto table = std::make_unique<std::vector<AcceleratorEntry>>(entries, entries + count);
    // Taken before the move below empties table. Moving the unique_ptr leaves the vector where it
    // is, so the address remains a valid key.
    AcceleratorHandle handle = table.get();
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().tables.emplace(handle, std::move(table));
    return handle;
}

bool destroyAcceleratorTable(AcceleratorHandle table)
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    if (registry().tables.erase(table) == 0) {
        setLastError(SystemError::InvalidAcceleratorHandle);
        return false;
    }
    return true;
}

std::size_t copyAcceleratorTable(AcceleratorHandle table, AcceleratorEntry* entries, std::size_t capacity)
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    auto it = registry().tables.find(table);
    if (it == registry().tables.end()) {
        setLastError(SystemError::InvalidAcceleratorHandle);
        return 0;
    }
    const std::vector<AcceleratorEntry>& stored = *it->second;
    // A null entries only asks for the size. The full size is returned even if less was copied:
    // five entries with a capacity of 3 copy 3 and return 5.
    if (entries != nullptr) std::copy_n(stored.begin(), std::min(capacity, stored.size()), entries);
    return stored.size();
}

std::size_t liveAcceleratorTableCount()
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    return registry().tables.size();
}

} // namespace Nerova::Sys

#include "NRManager.h"

#include "NRLastError.h"

#include <Nerova/ApplicationImpl.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/CoreObject.h>
#include <Nerova/Text/Encoding.h>
#include <Nerova/Text/EncodingConverter.h>

#include <memory>
#include <mutex>

namespace Nerova {

namespace {

// Handles 1 to this many - 1 are ready when the registry is made; later
// registrations append.
constexpr int InitialEntries = 512;

struct ManagerState {
    ApplicationImpl* application = nullptr;
    bool initialized = false;
    EncodingConverter* converter = nullptr;
    // A deque: appending never moves the entries, so the addresses given to
    // hosts by NRObject_GetInternalObject stay valid until terminate.
    std::deque<ObjectEntry> registry;
    // Used as a stack from the back. It holds only numbers not yet given out, since releasing an
    // object does not put its number back.
    std::vector<int> freeHandles;
    ApplicationSettings settings;
};

ManagerState& state()
{
    static ManagerState instance;
    return instance;
}

// Apart from the state: terminate empties the state while holding it.
std::recursive_mutex& exportMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// The handle record kept in a registered object's user data.
void forgetHandleRecord(RefObject* object)
{
    // Only a CoreObject has the user data slot, so other objects have no record to delete.
    auto* core = dynamic_cast<CoreObject*>(object);
    if (!core) {
        return;
    }
    delete static_cast<std::int32_t*>(core->getUserData());
    // If other references keep the object alive, a later registerObject must find no record here,
    // or it would read freed memory.
    core->setUserData(nullptr);
}

void releaseEntry(ObjectEntry& entry)
{
    RefObject* object = entry.object;
    // The entry is emptied before the release, so code run by the object's destruction finds no
    // object in it. The record has to go before release, which may destroy the object.
    entry.object = nullptr;
    entry.referenceCount = 0;
    if (object) {
        forgetHandleRecord(object);
        object->release();
    }
}

} // namespace

ExportLock::ExportLock() noexcept
{
    // A host thread's first call makes its thread-local data, so that a
    // later failure on that thread can be raised when memory has run out.
    Exception::prepareThread();
    exportMutex().lock();
}

ExportLock::~ExportLock() { exportMutex().unlock(); }

ApplicationSettings& NRManager::getSettings() { return state().settings; }

void NRManager::createApplication()
{
    ManagerState& s = state();
    if (s.application) {
        return;
    }
    // When create throws, both fields keep their old values and the next call tries again.
    s.application = ApplicationImpl::create(s.settings);
    s.initialized = true;
}

ApplicationImpl* NRManager::getApplication() { return state().application; }

bool NRManager::isInitialized() { return state().initialized; }

EncodingConverter* NRManager::getConverter() { return state().converter; }

void NRManager::initialize()
{
    ManagerState& s = state();
    if (s.converter) {
        return;
    }
    // Everything is built in locals and moved into the state at the end, so a failed allocation
    // leaves the state unchanged. The converter is set last, and its presence marks this step as
    // done.
    auto converter = std::unique_ptr<EncodingConverter>(new (MemoryFlag::Engine) EncodingConverter());
    converter->setSourceEncoding(Encoding::getTCharEncoding());
    converter->setDestinationEncoding(Encoding::getUTF8Encoding());

    std::deque<ObjectEntry> registry;
    std::vector<int> freeHandles;
    // The stored index runs against the position: position 0 holds 511 and position 511 holds 0.
    // registerObject writes the real handle when an entry is taken.
    for (int n = InitialEntries - 1; n >= 0; --n) {
        registry.push_back(ObjectEntry{nullptr, nullptr, n, 0});
    }
    // Pushed from 511 down to 1, so the back gives 1 first, then 2. Handle 0 is left out because
    // it stands for no object.
    for (int n = InitialEntries - 1; n >= 1; --n) {
        freeHandles.push_back(n);
    }
    s.registry = std::move(registry);
    s.freeHandles = std::move(freeHandles);
    s.converter = converter.release();
}

void NRManager::terminate()
{
    ManagerState& s = state();
    for (ObjectEntry& entry : s.registry) {
        releaseEntry(entry);
    }
    if (s.application) {
        ApplicationImpl* application = s.application;
        s.application = nullptr;
        application->release();
    }
    NRLastError::freeAll();
    delete s.converter;
    s.converter = nullptr;
    s.registry.clear();
    s.freeHandles.clear();
    s.initialized = false;
}

NRResult NRManager::processException(const Exception& e) noexcept
{
    // The first class of this order that the exception is an instance of.
    NRResult code = NR_ERROR_UNKNOWN;
    if (dynamic_cast<const VerifyException*>(&e))
        code = NR_ERROR_VERIFY;
    else if (dynamic_cast<const ArgumentException*>(&e))
        code = NR_ERROR_ARGUMENT;
    else if (dynamic_cast<const InvalidOperationException*>(&e))
        code = NR_ERROR_INVALID_OPERATION;
    else if (dynamic_cast<const NotImplementedException*>(&e))
        code = NR_ERROR_NOT_IMPLEMENTED;
    else if (dynamic_cast<const OutOfMemoryException*>(&e))
        code = NR_ERROR_OUT_OF_MEMORY;
    else if (dynamic_cast<const OutOfRangeException*>(&e))
        code = NR_ERROR_OUT_OF_RANGE;
    else if (dynamic_cast<const KeyNotFoundException*>(&e))
        code = NR_ERROR_KEY_NOT_FOUND;
    else if (dynamic_cast<const OverflowException*>(&e))
        code = NR_ERROR_OVERFLOW;
    else if (dynamic_cast<const EndOfStreamException*>(&e))
        code = NR_ERROR_END_OF_STREAM;
    else if (dynamic_cast<const IOException*>(&e))
        code = NR_ERROR_IO;
    else if (dynamic_cast<const FileNotFoundException*>(&e))
        code = NR_ERROR_FILE_NOT_FOUND;
    else if (dynamic_cast<const DirectoryNotFoundException*>(&e))
        code = NR_ERROR_DIRECTORY_NOT_FOUND;
    else if (dynamic_cast<const InvalidFormatException*>(&e))
        code = NR_ERROR_INVALID_FORMAT;
    else if (dynamic_cast<const EncodingException*>(&e))
        code = NR_ERROR_ENCODING;
    else if (dynamic_cast<const Win32Exception*>(&e))
        code = NR_ERROR_WIN32;
    else if (dynamic_cast<const COMException*>(&e))
        code = NR_ERROR_COM;
    NRLastError::store(code, e);
    return code;
}

// Adds no reference of its own: the registry takes over one from the caller, and releaseEntry
// gives it back.
NRHandle NRManager::registerObject(CoreObject* object)
{
    VerifyArgument(object != nullptr, __FILE__, __LINE__);
    if (auto* record = static_cast<std::int32_t*>(object->getUserData())) {
        return *record;
    }
    ManagerState& s = state();
    // The record first: when it cannot be allocated nothing has changed.
    auto record = std::unique_ptr<std::int32_t>(new (MemoryFlag::Engine) std::int32_t(0));
    NRHandle handle;
    if (s.freeHandles.empty()) {
        // The next position becomes the handle: after 511 registrations the list is empty and the
        // registry holds 512 entries, so the next handle is 512.
        handle = static_cast<NRHandle>(s.registry.size());
        s.registry.push_back(ObjectEntry{object, nullptr, handle, 1});
    } else {
        handle = s.freeHandles.back();
        s.freeHandles.pop_back();
        ObjectEntry& entry = s.registry[static_cast<std::size_t>(handle)];
        entry.object = object;
        entry.index = handle;
        entry.referenceCount = 1;
    }
    *record = handle;
    // The object's user data now owns the record, and forgetHandleRecord deletes it.
    object->setUserData(record.release());
    return handle;
}

ObjectEntry* NRManager::findObjectEntry(NRHandle handle) noexcept
{
    ManagerState& s = state();
    // With 512 entries, 511 is found while 512 and -1 give null. A found entry may still be empty,
    // so callers test its object.
    if (handle < 0 || static_cast<std::size_t>(handle) >= s.registry.size()) {
        return nullptr;
    }
    return &s.registry[static_cast<std::size_t>(handle)];
}

ObjectEntry& NRManager::getObjectEntry(NRHandle handle)
{
    ObjectEntry* entry = findObjectEntry(handle);
    if (!entry) {
        NR_THROW(OutOfRangeException);
    }
    return *entry;
}

void NRManager::addRefObject(NRHandle handle)
{
    ObjectEntry& entry = getObjectEntry(handle);
    // This count belongs to the handle and is apart from the object's own references. A released
    // handle is not brought back.
    if (entry.object) {
        ++entry.referenceCount;
    }
}

void NRManager::releaseObject(NRHandle handle)
{
    // After terminate the registry is empty and getObjectEntry would throw, so late releases
    // return quietly here.
    if (!state().initialized) {
        return;
    }
    ObjectEntry& entry = getObjectEntry(handle);
    // From a count of 2, the first release leaves 1 and the second empties the entry. Further
    // releases find no object and do not count down.
    if (entry.object && --entry.referenceCount <= 0) {
        // The handle number is not handed out again.
        releaseEntry(entry);
    }
}

NRResult NRManager::getLastResult() noexcept { return NRLastError::getCode(); }

const Exception* NRManager::getLastError() noexcept { return NRLastError::getError(); }

const TChar* NRManager::getLastErrorMessage() noexcept { return NRLastError::getMessage(); }

} // namespace Nerova

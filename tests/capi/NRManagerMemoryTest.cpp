// The C interface's state, and the audio manager's lists, when memory runs
// out. This program replaces the global allocation operators, which is why
// it is a binary of its own.
#include "NRManager.h"

#include <Nerova/Audio/AudioManagerImpl.h>
#include <Nerova/Audio/AudioManagerTestHooks.h>
#include <Nerova/Audio/Sound.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Cache/CacheLookupKey.h>
#include <Nerova/CoreObject.h>
#include <Nerova/IO/FileManager.h>
#include <Nerova/IO/MemoryStream.h>

#include <NerovaSys/Audio/AudioTestHooks.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

std::atomic<bool> g_failing{false};
// When above 0: the allocation that brings it to 0 fails, the others not.
std::atomic<int> g_failingAllocation{0};

void* allocate(std::size_t size) noexcept
{
    if (g_failing.load()) {
        return nullptr;
    }
    if (g_failingAllocation.load() > 0 && g_failingAllocation.fetch_sub(1) == 1) {
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

/// Every allocation fails while the object lives.
class AllocationsFail {
public:
    AllocationsFail() { g_failing = true; }
    ~AllocationsFail() { g_failing = false; }
};

} // namespace

// These operators replace the library's, so pairing them with malloc and
// free is what they are for; the compiler cannot tell.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    if (void* block = allocate(size)) {
        return block;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace Nerova {
namespace {

class NRManagerMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { NRManager::initialize(); }
    void TearDown() override { NRManager::terminate(); }
};

TEST_F(NRManagerMemoryTest, TheLastErrorIsAbsentRatherThanDanglingWhenItsCopyCannotBeMade)
{
    EXPECT_EQ(NRManager::processException(ArgumentException()), NR_ERROR_ARGUMENT);
    ASSERT_NE(NRManager::getLastError(), nullptr);
    {
        FileNotFoundException e;
        AllocationsFail failing;
        // The code is still the exception's; its copy could not be kept, and
        // the old copy is gone, not left behind as a freed pointer.
        EXPECT_EQ(NRManager::processException(e), NR_ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(NRManager::getLastError(), nullptr);
        EXPECT_EQ(NRManager::getLastResult(), NR_ERROR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(NRManager::processException(InvalidOperationException()), NR_ERROR_INVALID_OPERATION);
    ASSERT_NE(NRManager::getLastError(), nullptr);
    EXPECT_NE(NRManager::getLastError()->getMessage()[0], 0);
}

TEST_F(NRManagerMemoryTest, ARegistrationThatCannotAllocateChangesNothing)
{
    auto* object = new CoreObject();
    {
        AllocationsFail failing;
        EXPECT_THROW(NRManager::registerObject(object), OutOfMemoryException);
    }
    EXPECT_EQ(object->getUserData(), nullptr);
    // The handle that could not be given is handed out next.
    EXPECT_EQ(NRManager::registerObject(object), 1);
    EXPECT_EQ(NRManager::getObjectEntry(1).object, object);
    // The creation reference is the registry's now: terminate releases it
    // and frees the handle record.
}

TEST_F(NRManagerMemoryTest, TerminateFreesTheHandleRecordOfAnObjectThatLivesOn)
{
    auto* object = new CoreObject();
    object->addRef(); // the caller's own, kept past terminate
    EXPECT_EQ(NRManager::registerObject(object), 1);
    EXPECT_NE(object->getUserData(), nullptr);
    NRManager::terminate();
    // No record is left behind, freed or not: registering again after a new
    // start hands out a fresh handle instead of reading a stale one.
    EXPECT_EQ(object->getUserData(), nullptr);
    NRManager::initialize();
    EXPECT_EQ(NRManager::registerObject(object), 1);
}

// A minimal PCM WAVE image: mono, 16 bits, 8000 Hz, a few samples.
std::vector<unsigned char> tinyWave()
{
    const unsigned char header[] = {'R', 'I', 'F', 'F', 52, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
        16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 16, 0,
        0, 0};
    std::vector<unsigned char> wave(header, header + sizeof(header));
    wave.resize(wave.size() + 16, 0);
    return wave;
}

// A polling pass moves the new Sounds into the managed list. When memory
// runs out part-way, no Sound may end up listed twice: it would be released
// twice once the host lets go of it.
TEST(AudioManagerMemoryTest, NewSoundsJoinTheManagedListAllOrNothing)
{
    Sys::AudioTestHooks::setOutputPreference({Sys::OutputKind::Offline, 8000, 2});
    const std::vector<unsigned char> wave = tinyWave();
    for (int failing = 1; failing <= 8; ++failing) {
        SCOPED_TRACE(failing);
        RefPtr<FileManager> files(new FileManager());
        AudioManagerSettings settings;
        settings.fileManager = files.get();
        AudioManagerImpl* manager = AudioManagerTestHooks::createWithoutPollingThread(settings);
        std::vector<RefPtr<Sound>> sounds;
        for (int i = 0; i < 5; ++i) {
            RefPtr<MemoryStream> source(new MemoryStream(wave.data(), wave.size(), false));
            sounds.emplace_back(manager->createSound(source.get(), CacheLookupKey(), 0));
        }
        g_failingAllocation = failing;
        AudioManagerTestHooks::runPollingPass(manager, 0.01f);
        g_failingAllocation = 0;
        AudioManagerTestHooks::runPollingPass(manager, 0.01f);
        EXPECT_EQ(AudioManagerTestHooks::getManagedSoundCount(manager), 5);
        for (const RefPtr<Sound>& sound : sounds) {
            EXPECT_EQ(sound->getReferenceCount(), 2); // ours and the manager's list
        }
        // Let go: the list drops each Sound once, and nothing is left.
        sounds.clear();
        AudioManagerTestHooks::runPollingPass(manager, 0.01f);
        EXPECT_EQ(AudioManagerTestHooks::getManagedSoundCount(manager), 0);
        manager->finalize();
        manager->release();
    }
    Sys::AudioTestHooks::clearOutputPreference();
}

} // namespace
} // namespace Nerova

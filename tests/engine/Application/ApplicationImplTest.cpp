/*
 * Checks the start-up and teardown of ApplicationImpl, and the version comparison. The application
 * is constructed from settings, and initializeAudioManager then builds the file manager, the
 * platform manager if a window handle was given, and the audio manager. A step that fails leaves
 * its own slot empty and keeps the earlier ones, so the tests call it again on the same object.
 * Resetting the pointer tears everything down, which shows in the current application, the window
 * class and the apartment depth.
 */
#include <Nerova/ApplicationImpl.h>

#include <Nerova/Audio/AudioManagerImpl.h>
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/FileManager.h>
#include <Nerova/Platform/PlatformManager.h>
#include <Nerova/Platform/Window.h>
#include <Nerova/Version.h>

#include <NerovaSys/Audio/AudioTestHooks.h>
#include <NerovaSys/Window/ComApartment.h>
#include <NerovaSys/Window/WindowClasses.h>

#include "../IO/ArchiveTestSupport.h"

#include <gtest/gtest.h>

namespace Nerova {
namespace {

using ArchiveTest::str;
using IoTest::TText;

// The window class every platform manager registers.
constexpr char16_t WindowClassName[] = u"_Vesk_";

class ApplicationTest : public IoTest::TempTree {
protected:
    void SetUp() override
    {
        IoTest::TempTree::SetUp();
        // Never the sound device: the null output keeps real-time pace.
        Sys::AudioTestHooks::setOutputPreference(Sys::OutputRequest{Sys::OutputKind::Null, 48000, 2});
    }
    // The output preference is held outside the fixture, so it would carry over into later tests
    // if it were not cleared.
    void TearDown() override
    {
        Sys::AudioTestHooks::clearOutputPreference();
        IoTest::TempTree::TearDown();
    }

    // Holds the sole reference, so reset() on the result destroys the application at once; the
    // teardown checks depend on that.
    RefPtr<ApplicationImpl> make(const ApplicationSettings& settings = ApplicationSettings())
    {
        return RefPtr<ApplicationImpl>(ApplicationImpl::create(settings));
    }

    // Writes an archive with a single entry under the test's temporary directory and returns its
    // path. The password given here must match the one in the ArchiveSetting for start-up to
    // accept it.
    TText archive(const std::string& name, const std::string& password)
    {
        const TText path = enginePath(name);
        ArchiveTest::writeArchive(path, password, {{"se/tone.raw", "0123456789"}});
        return path;
    }
};

TEST_F(ApplicationTest, DefaultStartUpMakesOnlyTheFileAndAudioManagers)
{
    RefPtr<ApplicationImpl> app = make();
    EXPECT_EQ(ApplicationImpl::getCurrent(), app.get());
    // Construction alone builds no managers; that is left to initializeAudioManager.
    EXPECT_EQ(app->getFileManager(), nullptr);
    app->initializeAudioManager();
    FileManager* files = app->getFileManager();
    AudioManagerImpl* audio = app->getAudioManager();
    ASSERT_NE(files, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(GetCurrentAudioManager(), audio);
    // The default settings carry no window handle, so the platform step is skipped. The tests that
    // set UserWindowHandle do get a manager.
    EXPECT_EQ(app->getPlatformManager(), nullptr);
    EXPECT_EQ(audio->getFileManager(), files);
    EXPECT_EQ(app->getFpsController().getFrameRate(), 60);
    EXPECT_TRUE(app->getFpsController().isEnabled());

    // A second start-up changes nothing.
    app->initializeAudioManager();
    // Comparing with the earlier pointers shows that the managers were kept and not rebuilt.
    EXPECT_EQ(app->getFileManager(), files);
    EXPECT_EQ(app->getAudioManager(), audio);

    // Teardown finalises the audio manager before anything else goes.
    app.reset();
    EXPECT_EQ(ApplicationImpl::getCurrent(), nullptr);
    EXPECT_EQ(GetCurrentAudioManager(), nullptr);
}

TEST_F(ApplicationTest, OnlyTheFirstApplicationBecomesCurrent)
{
    RefPtr<ApplicationImpl> first = make();
    RefPtr<ApplicationImpl> second = make();
    EXPECT_EQ(ApplicationImpl::getCurrent(), first.get());
    // Destroying an application that never became current must leave the current pointer alone.
    second.reset();
    EXPECT_EQ(ApplicationImpl::getCurrent(), first.get());
    first.reset();
    EXPECT_EQ(ApplicationImpl::getCurrent(), nullptr);
}

TEST_F(ApplicationTest, TheSettingsAreACopyTakenAtConstruction)
{
    ApplicationSettings settings;
    settings.SoundCacheCapacity = 5;
    settings.ArchiveList.add(ArchiveSetting{String(NR_T("a.dat")), String(NR_T("pw"))});
    RefPtr<ApplicationImpl> app = make(settings);
    // Changes both a plain value and the list after construction, since a copy that still shared
    // the list's storage would show two archives here.
    settings.SoundCacheCapacity = 9;
    settings.ArchiveList.add(ArchiveSetting{String(NR_T("b.dat")), String()});
    EXPECT_EQ(app->getSettings().SoundCacheCapacity, 5);
    EXPECT_EQ(app->getSettings().ArchiveList.getCount(), 1);
}

// A start-up that failed on one archive keeps no file manager: every later
// attempt registers the whole list again and fails the same way, instead of
// going on with the archives after the failed one missing.
TEST_F(ApplicationTest, AnArchiveThatFailsLeavesNoHalfRegisteredList)
{
    struct Case {
        const char* name;
        bool wrongPassword;
    };
    // Both cases put a good archive first, so the failure comes when the list is already partly
    // registered. If that partial file manager were kept, the second attempt would find it and no
    // longer throw.
    for (const Case& c : {Case{"missing second archive", false}, Case{"wrong password", true}}) {
        SCOPED_TRACE(c.name);
        ApplicationSettings settings;
        settings.ArchiveList.add(ArchiveSetting{str(archive("Good.dat", "key")), String(NR_T("key"))});
        if (c.wrongPassword) {
            settings.ArchiveList.add(
                ArchiveSetting{str(archive("Other.dat", "right")), String(NR_T("wrong"))});
        } else {
            settings.ArchiveList.add(ArchiveSetting{str(enginePath("Missing.dat")), String(NR_T("key"))});
        }
        RefPtr<ApplicationImpl> app = make(settings);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (c.wrongPassword) {
                // The archive exists but does not open with this password, which is reported as a
                // format error, not as a missing file.
                EXPECT_THROW(app->initializeAudioManager(), InvalidFormatException);
            } else {
                EXPECT_THROW(app->initializeAudioManager(), FileNotFoundException);
            }
            EXPECT_EQ(app->getFileManager(), nullptr);
            EXPECT_EQ(app->getAudioManager(), nullptr);
        }
    }
}

TEST_F(ApplicationTest, FilesOfARegisteredArchiveAreFound)
{
    ApplicationSettings settings;
    settings.ArchiveList.add(ArchiveSetting{str(archive("Audio.dat", "one")), String(NR_T("one"))});
    RefPtr<ApplicationImpl> app = make(settings);
    app->initializeAudioManager();
    ASSERT_NE(app->getFileManager(), nullptr);
    // The archive's path without its extension acts as a directory: the entry se/tone.raw of
    // Audio.dat is found as Audio/se/tone.raw.
    RefPtr<Stream> stream(
        app->getFileManager()->createFileStream(str(enginePath("Audio/se/tone.raw")), false));
    EXPECT_EQ(ArchiveTest::readAll(stream.get()), "0123456789");
}

// The window class already taken makes the platform manager fail. The slot
// stays empty, so a retry builds a new manager instead of reaching one that
// never got its window.
TEST_F(ApplicationTest, APlatformManagerThatFailedIsBuiltAfreshOnRetry)
{
    int hostWindow = 0;
    ApplicationSettings settings;
    // Any non-null address is enough to make start-up build a platform manager. The variable is
    // declared before the application and so outlives it.
    settings.UserWindowHandle = &hostWindow;
    RefPtr<ApplicationImpl> app = make(settings);

    Sys::WindowClassDesc taken;
    taken.procedure = [](Sys::WindowHandle, std::uint32_t, Sys::WParam, Sys::LParam) -> Sys::MessageResult {
        return 0;
    };
    taken.module = Sys::moduleHandle();
    taken.name = WindowClassName;
    // Occupies the name first, so that the platform manager's own registration of the class fails.
    ASSERT_NE(Sys::registerWindowClass(taken), 0);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(app->initializeAudioManager(), Win32Exception);
        EXPECT_EQ(app->getPlatformManager(), nullptr);
        EXPECT_NE(app->getFileManager(), nullptr); // the steps before stay
        EXPECT_EQ(app->getAudioManager(), nullptr);
    }
    // The name has to be free again before the third attempt, which runs on the same application
    // and is expected to succeed.
    ASSERT_TRUE(Sys::unregisterWindowClass(WindowClassName, Sys::moduleHandle()));

    app->initializeAudioManager();
    ASSERT_NE(app->getPlatformManager(), nullptr);
    ASSERT_NE(app->getPlatformManager()->getMainWindow(), nullptr);
    EXPECT_NE(app->getAudioManager(), nullptr);
    EXPECT_TRUE(Sys::isWindowClassRegistered(WindowClassName));

    // Teardown disposes of the platform manager: the class goes with it.
    app.reset();
    EXPECT_FALSE(Sys::isWindowClassRegistered(WindowClassName));
}

// The window manager and the audio device enter the apartment on the
// start-up thread; teardown on the same thread leaves the count as it was.
TEST_F(ApplicationTest, StartUpAndTeardownKeepTheApartmentBalanced)
{
    // Taken as a baseline because the thread may already have entered the apartment; the test
    // compares against it instead of assuming zero.
    const int before = Sys::ComApartment::threadDepth();
    int hostWindow = 0;
    ApplicationSettings settings;
    settings.UserWindowHandle = &hostWindow;
    RefPtr<ApplicationImpl> app = make(settings);
    app->initializeAudioManager();
    // The exact depth depends on how many components entered, so the test asks just for an
    // increase.
    EXPECT_GT(Sys::ComApartment::threadDepth(), before);
    app.reset();
    EXPECT_EQ(Sys::ComApartment::threadDepth(), before);
}

TEST_F(ApplicationTest, WindowEventsFindNoGuiManager)
{
    RefPtr<ApplicationImpl> app = make();
    // The application is never initialised here, so the events arrive with no managers built, and
    // false reports them as not handled.
    for (auto type : {Platform::WindowEventType::MouseMove, Platform::WindowEventType::KeyDown}) {
        Platform::PlatformEventArgs e{};
        e.type = type;
        EXPECT_FALSE(app->onEvent(e));
    }
}

TEST(VersionTest, ComparesLexicographically)
{
    struct Case {
        int major, minor, revision;
        bool atLeast;
    };
    // The version is 0.1.0, and the first part that differs decides. 0.0.99 is reached because
    // minor 1 beats 0 before the revision counts, while 0.1.1 is not, because 0 is below 1 in the
    // last part. Negative parts are compared as ordinary numbers, so -1.9.9 is reached on the
    // major number alone.
    for (const Case& c : {Case{0, 1, 0, true}, Case{0, 1, 1, false}, Case{0, 0, 99, true},
             Case{1, 0, 0, false}, Case{0, 2, 0, false}, Case{-1, 9, 9, true}, Case{0, 1, -5, true}}) {
        EXPECT_EQ(Version::isAtLeast(c.major, c.minor, c.revision), c.atLeast)
            << c.major << "." << c.minor << "." << c.revision;
    }
    EXPECT_EQ(std::basic_string<TChar>(Version::getString()), std::basic_string<TChar>(NR_T("0.1.0")));
}

} // namespace
} // namespace Nerova

// The back trace: the four frame forms, the buffer rules, and real traces
// that name the throwing function and its line.
#include <Nerova/Base/BackTrace.h>
#include <Nerova/Base/Exception.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Nerova;

namespace {

// Fake lookups: the module is known from 0x2000, the function from 0x3000,
// the line from 0x4000.
bool fakeModule(const void* address, char* name, std::size_t capacity) noexcept
{
    // The three thresholds nest: an address that has a line also has a function and a module, so a
    // test picks the form of a frame by its value alone.
    if (reinterpret_cast<std::uintptr_t>(address) < 0x2000) {
        return false;
    }
    std::snprintf(name, capacity, "libgame.so");
    return true;
}

bool fakeSymbol(const void* address, char* name, std::size_t capacity, std::uintptr_t* displacement) noexcept
{
    const auto value = reinterpret_cast<std::uintptr_t>(address);
    if (value < 0x3000) {
        return false;
    }
    // The low byte serves as the displacement, so 0x3010 gives 0x10, which the trace prints in
    // decimal as "+16".
    std::snprintf(name, capacity, "Game::Audio::play");
    *displacement = value & 0xFF;
    return true;
}

bool fakeLine(const void* address, int* line) noexcept
{
    if (reinterpret_cast<std::uintptr_t>(address) < 0x4000) {
        return false;
    }
    *line = 77;
    return true;
}

/// Uses the fake lookups (or other functions) for the life of the object.
class FakeLookups {
public:
    // The first function is the capture, null by default. Tests using the default therefore hand
    // their own frames to formatFrames instead of capturing any.
    explicit FakeLookups(BackTrace::Functions functions = {nullptr, fakeModule, fakeSymbol, fakeLine})
    {
        // The functions live in one instance shared by the whole process, so a set left in place
        // would also answer for the tests that read real traces.
        BackTrace::getInstance().setFunctionsForTesting(functions);
    }
    // This also undoes any set a test installed later in its own body, as the copy test below
    // does.
    ~FakeLookups() { BackTrace::getInstance().resetFunctionsForTesting(); }
};

// These addresses are never dereferenced; the fake lookups only compare their values.
void* at(std::uintptr_t value) { return reinterpret_cast<void*>(value); }

TEST(ExceptionBackTraceTest, EachFrameTakesTheFirstFormThatApplies)
{
    FakeLookups fake;
    // Each address passes one threshold more than the one before it. The last has a line, so its
    // displacement is not shown.
    void* frames[] = {at(0x1000), at(0x2000), at(0x3010), at(0x4000)};
    char text[1024];
    BackTrace::getInstance().formatFrames(frames, 4, text, sizeof text);
    EXPECT_STREQ(text,
        "0x0000000000001000 @ ??? @ ??? @ ???:???\r\n"
        "0x0000000000002000 @ libgame.so @ ??? @ ???:???\r\n"
        "0x0000000000003010 @ libgame.so @ Game::Audio::play @ Game::Audio::play+16\r\n"
        "0x0000000000004000 @ libgame.so @ Game::Audio::play @ XXXX:77\r\n");
}

TEST(ExceptionBackTraceTest, WithoutSymbolsEveryFrameShowsItsAddressOnly)
{
    // Only the line lookup is missing, yet that alone makes symbols unavailable: 0x4000 then shows
    // neither the module nor the function that the other two lookups would give.
    FakeLookups fake({nullptr, fakeModule, fakeSymbol, nullptr});
    EXPECT_FALSE(BackTrace::getInstance().areSymbolsAvailable());
    // The second address fills all 16 digits, which shows that nothing is cut off and that the
    // letters are upper case.
    void* frames[] = {at(0x4000), at(0xABCDEF0123456789)};
    char text[256];
    BackTrace::getInstance().formatFrames(frames, 2, text, sizeof text);
    EXPECT_STREQ(text,
        "0x0000000000004000 @ ??? @ ??? @ ???:???\r\n"
        "0xABCDEF0123456789 @ ??? @ ??? @ ???:???\r\n");
}

TEST(ExceptionBackTraceTest, NullFrameEndsTheList)
{
    FakeLookups fake;
    // The third frame is a valid one, so skipping the null instead of stopping at it would give
    // two lines.
    void* frames[] = {at(0x1000), nullptr, at(0x1000)};
    char text[256];
    BackTrace::getInstance().formatFrames(frames, 3, text, sizeof text);
    EXPECT_STREQ(text, "0x0000000000001000 @ ??? @ ??? @ ???:???\r\n");
    // The buffer still holds the line from the call above, so an empty result shows that the
    // terminator is written even for no frames.
    BackTrace::getInstance().formatFrames(frames, 0, text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST(ExceptionBackTraceTest, TextIsCutToTheBufferAndAlwaysTerminated)
{
    FakeLookups fake;
    void* frames[] = {at(0x1000), at(0x1000)};
    const std::string line = "0x0000000000001000 @ ??? @ ??? @ ???:???"; // 40 bytes
    struct Case {
        std::size_t size;
        std::string expected;
    };
    // Sizes include the terminator. A whole line needs 40 + 2 + 1 = 43 bytes, and two need 85. At
    // 84, the second line ends after 42 + 40 = 82 bytes and leaves 2, too few for its line end,
    // which is dropped whole rather than split.
    const Case cases[] = {
        {1, ""},
        {10, line.substr(0, 9)},
        // The line fits, but fewer than 3 bytes are left for "\r\n".
        {41, line},
        {42, line},
        {43, line + "\r\n"},
        {50, line + "\r\n" + line.substr(0, 7)},
        {82, line + "\r\n" + line.substr(0, 39)},
        {84, line + "\r\n" + line},
        {85, line + "\r\n" + line + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char text[128];
        // The fill makes untouched bytes recognisable. The array is larger than the biggest case,
        // so a write past c.size lands in it and is seen by the loop below.
        std::memset(text, '#', sizeof text);
        BackTrace::getInstance().formatFrames(frames, 2, text, c.size);
        EXPECT_EQ(std::string(text), c.expected);
        for (std::size_t i = c.size; i < sizeof text; ++i) {
            ASSERT_EQ(text[i], '#') << "written past the buffer at " << i;
        }
    }
}

TEST(ExceptionBackTraceTest, TraceOfManyFramesStaysInsideItsBuffer)
{
    void* frames[Exception::FrameCapacity];
    for (int i = 0; i < Exception::FrameCapacity; ++i) {
        // The displacement adds digits as i grows: frame 12 ends in "+12" and takes 76 bytes with
        // its line end, frame 5 only 75.
        frames[i] = at(0x3000 + i); // the longest form
    }
    FakeLookups fake;
    // The spare 16 bytes lie beyond the capacity passed to formatFrames, so an overrun changes a
    // '#'.
    char text[Exception::BackTraceCapacity + 16];
    std::memset(text, '#', sizeof text);
    BackTrace::getInstance().formatFrames(
        frames, Exception::FrameCapacity, text, Exception::BackTraceCapacity);
    // Equality holds only while the frames' text is longer than the buffer. A change to either
    // capacity that lets the whole trace fit makes this fail without any overrun.
    EXPECT_EQ(std::strlen(text), Exception::BackTraceCapacity - 1);
    EXPECT_EQ(text[Exception::BackTraceCapacity], '#');
}

std::atomic<int> g_throwLine{0}; // written by the throwing threads too

// Inlined, the function would have no frame of its own to be found in the trace.
[[gnu::noinline]] void throwFromHere()
{
    // The throw must stay on the line directly after this one, or the recorded number no longer
    // matches the trace.
    g_throwLine = __LINE__ + 1;
    NR_THROW(OutOfRangeException);
}

TEST(ExceptionBackTraceTest, WhatNamesTheThrowingFunctionAndItsLine)
{
    // Real lookups are in use here. Without symbols every name search below would fail, so the
    // test stops at the cause.
    ASSERT_TRUE(BackTrace::getInstance().areSymbolsAvailable());
    try {
        throwFromHere();
        FAIL() << "no exception";
    } catch (const Exception& caught) {
        const std::string trace = caught.what();
        ASSERT_GT(caught.getFrameCount(), 2);
        // The innermost frames are the constructors, then the throw site,
        // then this test.
        const std::string site = "throwFromHere @ XXXX:" + std::to_string(g_throwLine.load()) + "\r\n";
        EXPECT_NE(trace.find(site), std::string::npos) << trace;
        EXPECT_NE(trace.find(
                      "ExceptionBackTraceTest_WhatNamesTheThrowingFunctionAndItsLine_Test::TestBody @ XXXX:"),
            std::string::npos)
            << trace;
        // The module is this test program.
        Dl_info info{};
        ASSERT_NE(dladdr(reinterpret_cast<void*>(&throwFromHere), &info), 0);
        // The trace shows the module without its directory, so only the part after the last slash
        // is compared; a path without a slash is taken whole.
        const char* slash = std::strrchr(info.dli_fname, '/');
        const std::string module = slash != nullptr ? slash + 1 : info.dli_fname;
        EXPECT_NE(trace.find(" @ " + module + " @ "), std::string::npos) << trace;
        // Every line starts with the 16-digit address.
        EXPECT_EQ(trace.rfind("0x", 0), 0u);
        // "0x" and 16 digits take positions 0 to 17, so the first separator starts at 18.
        EXPECT_EQ(trace.find(" @ ", 0), 18u);
    }
}

/// Runs addr2line on a frame of this program, as the independent reading
/// of the same debug information: "function\nfile:line\n".
std::string addr2line(const void* frame)
{
    Dl_info info{};
    if (dladdr(frame, &info) == 0) {
        return {};
    }
    // A frame holds a return address, which lies after the call and may already belong to the next
    // line. One byte less falls inside the call. The load base is taken off because addr2line
    // expects addresses relative to the file.
    const auto offset =
        reinterpret_cast<std::uintptr_t>(frame) - 1 - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    char command[1024];
    std::snprintf(command, sizeof command, "addr2line -f -C -e '%s' 0x%zx", info.dli_fname,
        static_cast<std::size_t>(offset));
    // A missing addr2line does not make popen fail, since the shell itself starts; the output is
    // then empty, which the caller rejects just like the early returns.
    std::FILE* pipe = popen(command, "r");
    if (pipe == nullptr) {
        return {};
    }
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        out += buffer;
    }
    pclose(pipe);
    return out;
}

TEST(ExceptionBackTraceTest, FrameLinesAgreeWithAddr2line)
{
    OutOfRangeException exception;
    ASSERT_GT(exception.getFrameCount(), 0);
    const void* frame = exception.getFrames()[0];
    const std::string peer = addr2line(frame);
    ASSERT_FALSE(peer.empty());
    // addr2line: "Nerova::Exception::Exception()\n.../Exception.cpp:123\n"
    const std::string function = peer.substr(0, peer.find('('));
    // The last colon precedes the line number, even if the path has colons of its own. std::stoi
    // stops at the first character that is not a digit, which drops the newline.
    const std::string lineNumber = peer.substr(peer.rfind(':') + 1, std::string::npos);
    const std::string expected = function + " @ XXXX:" + std::to_string(std::stoi(lineNumber)) + "\r\n";
    const std::string trace = exception.what();
    // The first line of the trace is cut out, then its address and module are removed. Searching
    // from 21 skips the separator at 18 to 20 and finds the one after the module. With a module
    // name of 10 characters that is at 31, so the compared text starts at 34.
    EXPECT_EQ(trace.substr(0, trace.find("\r\n") + 2).substr(trace.find(" @ ", 21) + 3), expected) << trace;
}

std::atomic<int> g_lookups{0};

bool countingModule(const void* address, char* name, std::size_t capacity) noexcept
{
    ++g_lookups;
    return fakeModule(address, name, capacity);
}

/// Counts the module lookups, one per frame symbolised, for the life of the
/// object; capture is the system's.
class CountedLookups : public FakeLookups {
public:
    // The argument is evaluated before the base constructor installs the fakes, so the capture
    // read here is the one in place beforehand. It has to be a real one, because these tests
    // construct exceptions and need their frames.
    CountedLookups() :
        FakeLookups({BackTrace::getInstance().getFunctions().capture, countingModule, fakeSymbol, fakeLine})
    {
        // The counter is global and may hold the count of an earlier test.
        g_lookups = 0;
    }
};

TEST(ExceptionBackTraceTest, FramesAreSymbolisedOnceAndOnlyWhenAskedFor)
{
    // An exception is raised when memory has run out; symbolising needs
    // memory of its own, so construction keeps the raw addresses only.
    CountedLookups counted;
    OutOfRangeException exception;
    exception.setSourceLocation("src/Audio/Sound.cpp", 12);
    ASSERT_GT(exception.getFrameCount(), 2);
    EXPECT_EQ(g_lookups.load(), 0);

    const std::string trace = exception.what();
    // The first call to what() looks up each captured frame once.
    EXPECT_EQ(g_lookups.load(), exception.getFrameCount());
    // Written once, then kept.
    EXPECT_EQ(exception.what(), exception.what());
    EXPECT_EQ(g_lookups.load(), exception.getFrameCount());

    char expected[Exception::BackTraceCapacity];
    // Formatting directly runs the counting lookup again, so the checks of the count have to come
    // before this call.
    BackTrace::getInstance().formatFrames(
        exception.getFrames(), exception.getFrameCount(), expected, sizeof expected);
    EXPECT_EQ(trace, expected);
    // The frames were captured, so the location text never replaces them.
    EXPECT_EQ(trace.find("File:"), std::string::npos);
}

TEST(ExceptionBackTraceTest, CopiesCarryAWrittenTraceAndWriteAPendingOneThemselves)
{
    CountedLookups counted;
    const ArgumentException original;
    // The original has no text yet, so the copy takes over only the frames and later writes the
    // same trace from them.
    const ArgumentException pending(original);
    EXPECT_EQ(g_lookups.load(), 0);
    const std::string trace = original.what();
    EXPECT_EQ(std::string(pending.what()), trace);

    // A copy of a written trace takes the text as it stands, whatever the
    // lookups would answer now.
    BackTrace::getInstance().setFunctionsForTesting({nullptr, nullptr, nullptr, nullptr});
    // With no lookups left, symbolising now could give addresses only, so equal text proves that
    // it was carried over.
    const ArgumentException written(original);
    ArgumentException assigned;
    assigned = original;
    EXPECT_EQ(std::string(written.what()), trace);
    EXPECT_EQ(std::string(assigned.what()), trace);
    // The copy is a heap object that the caller has to delete.
    std::unique_ptr<Exception> heap(original.copy());
    EXPECT_EQ(std::string(heap->what()), trace);
}

TEST(ExceptionBackTraceTest, ThreadsAskingOneExceptionGetOneWholeTrace)
{
    CountedLookups counted;
    const InvalidFormatException exception;
    std::vector<const char*> answers(8, nullptr);
    std::vector<std::string> texts(answers.size());
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < answers.size(); ++t) {
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // only its own slots, so the vectors need no lock.
        threads.emplace_back([&, t] {
            // The threads wait for a common start; otherwise the first could finish the trace
            // before the last one exists.
            while (!go.load()) {
                std::this_thread::yield();
            }
            answers[t] = exception.what();
            texts[t] = answers[t];
        });
    }
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    // The total for eight callers is that of a single trace, so one thread symbolised and the
    // others took its text.
    EXPECT_EQ(g_lookups.load(), exception.getFrameCount());
    for (std::size_t t = 0; t < answers.size(); ++t) {
        // This compares pointers: the threads must get the same buffer. The texts, copied as soon
        // as what() returned, would show a trace handed out half written.
        EXPECT_EQ(answers[t], answers[0]);
        EXPECT_EQ(texts[t], texts[0]);
    }
    EXPECT_EQ(texts[0].rfind("0x", 0), 0u);
}

TEST(ExceptionBackTraceTest, ThreadsSymboliseAtTheSameTime)
{
    // The symboliser is shared; its lookups are serialised.
    std::vector<std::string> traces(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < traces.size(); ++t) {
        threads.emplace_back([&traces, t] {
            for (int i = 0; i < 10; ++i) {
                try {
                    throwFromHere();
                } catch (const Exception& caught) {
                    // The text is copied because its buffer goes with the exception at the end of
                    // the handler.
                    traces[t] = caught.what();
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Every thread stores the same line number, so one expected text serves them all.
    const std::string site = "throwFromHere @ XXXX:" + std::to_string(g_throwLine.load()) + "\r\n";
    for (const std::string& trace : traces) {
        EXPECT_NE(trace.find(site), std::string::npos) << trace;
    }
}

} // namespace

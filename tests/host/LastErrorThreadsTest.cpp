// Host threads that fail and read their last errors at the same time, as
// errno and the system's last error are read: each thread must read the code
// and the message of its own last failing call, never another thread's, and
// the message it was given must stay as it was until that same thread fails
// again, whatever the others do meanwhile. Built with -DNEROVA_TSAN=ON, this
// program runs under ThreadSanitizer too.
#include <NerovaC.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Text = std::basic_string<NRChar>;

constexpr int ThreadCount = 10;
constexpr int Rounds = 200;

Text toText(const std::string& ascii) { return Text(ascii.begin(), ascii.end()); }

Text lastMessage()
{
    const NRChar* message = nullptr;
    NRError_GetLastErrorMessage(&message);
    return message ? Text(message) : Text();
}

/// A handle far outside the registry: the call fails with the range error.
NRResult failOutOfRange(int thread)
{
    int count = 0;
    return NRObject_GetRefCount(100000 + thread, &count);
}

/// What one thread saw go wrong; checked after every thread has ended.
struct ThreadReport {
    int wrongCodes = 0;
    int wrongMessages = 0;
    int changedUnderneath = 0;
};

class HostLastError : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(NRApplication_InitializeAudio(), NR_OK);
        // The message of the range error, made by this thread: the workers'
        // range errors must read the same.
        ASSERT_EQ(failOutOfRange(0), NR_ERROR_OUT_OF_RANGE);
        m_rangeMessage = lastMessage();
        ASSERT_FALSE(m_rangeMessage.empty());
    }

    void TearDown() override { NRApplication_Terminate(); }

    /// One thread's rounds: a missing file of its own name or the range
    /// error, in turn, each checked as soon as the call returns; then the
    /// message pointer is kept and looked at again after the thread's next
    /// successful call, while the others go on failing.
    void runThread(int thread, ThreadReport& report)
    {
        for (int round = 0; round < Rounds; ++round) {
            const bool missingFile = (thread + round) % 2 == 0;
            const std::string name = "thread-" + std::to_string(thread) + "-round-" + std::to_string(round);
            NRResult result;
            NRResult expected;
            if (missingFile) {
                NRHandle sound = 0;
                const Text path = toText("no-such-directory/" + name + ".wav");
                result = NRSound_Create(path.c_str(), &sound);
                expected = NR_ERROR_FILE_NOT_FOUND;
            } else {
                result = failOutOfRange(thread);
                expected = NR_ERROR_OUT_OF_RANGE;
            }
            const NRResult code = NRError_GetLastErrorCode();
            const NRChar* pointer = nullptr;
            NRError_GetLastErrorMessage(&pointer);
            const Text message = pointer ? Text(pointer) : Text();
            if (result != expected || code != expected) {
                ++report.wrongCodes;
            }
            const bool own =
                missingFile ? message.find(toText(name + ".wav\n")) != Text::npos : message == m_rangeMessage;
            if (!own) {
                ++report.wrongMessages;
            }
            // A successful call changes nothing, here or anywhere.
            NRVector3 v;
            NRVector3_Set(&v, 1.0f, 2.0f, 3.0f);
            std::this_thread::yield();
            if (NRError_GetLastErrorCode() != expected || !pointer || Text(pointer) != message) {
                ++report.changedUnderneath;
            }
        }
    }

    Text m_rangeMessage;
};

TEST_F(HostLastError, EveryThreadReadsItsOwnLastError)
{
    std::vector<ThreadReport> reports(ThreadCount);
    std::atomic<bool> go{false};
    std::atomic<bool> done{false};
    std::atomic<int> quietWrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            runThread(t + 1, reports[t]);
        });
    }
    // A thread that never fails reads no error however many the others make.
    std::thread quiet([&] {
        while (!done.load()) {
            const NRChar* message = nullptr;
            NRError_GetLastErrorMessage(&message);
            if (NRError_GetLastErrorCode() != NR_OK || message != nullptr) {
                ++quietWrong;
            }
            std::this_thread::yield();
        }
    });
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    done = true;
    quiet.join();

    for (int t = 0; t < ThreadCount; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t + 1));
        EXPECT_EQ(reports[t].wrongCodes, 0);
        EXPECT_EQ(reports[t].wrongMessages, 0);
        EXPECT_EQ(reports[t].changedUnderneath, 0);
    }
    EXPECT_EQ(quietWrong.load(), 0);
    // The main thread's own last error is the one it made before.
    EXPECT_EQ(NRError_GetLastErrorCode(), NR_ERROR_OUT_OF_RANGE);
    EXPECT_EQ(lastMessage(), m_rangeMessage);
}

// Terminate frees every thread's stored message, the living threads' too;
// each thread keeps its code, as a single-threaded host keeps its own.
TEST_F(HostLastError, TerminateFreesTheMessagesOfEveryThreadAndKeepsTheirCodes)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool failed = false;
    bool terminated = false;
    NRResult codeAfter = NR_OK;
    bool messageAfter = true;
    std::thread worker([&] {
        NRHandle sound = 0;
        const Text path = toText("no-such-directory/worker.wav");
        EXPECT_EQ(NRSound_Create(path.c_str(), &sound), NR_ERROR_FILE_NOT_FOUND);
        std::unique_lock<std::mutex> lock(mutex);
        failed = true;
        changed.notify_all();
        changed.wait(lock, [&] { return terminated; });
        codeAfter = NRError_GetLastErrorCode();
        messageAfter = !lastMessage().empty();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return failed; });
        NRApplication_Terminate();
        terminated = true;
        changed.notify_all();
    }
    worker.join();
    EXPECT_EQ(codeAfter, NR_ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(messageAfter);
    EXPECT_EQ(NRError_GetLastErrorCode(), NR_ERROR_OUT_OF_RANGE);
    EXPECT_TRUE(lastMessage().empty());
}

} // namespace

#include <Nerova/Log/Console.h>
#include <Nerova/Log/Logger.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Nerova;

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A line is the milliseconds since the log began, the level and the message.
bool isLogLine(const std::string& line, const std::string& message)
{
    std::size_t digits = line.find_first_not_of("0123456789");
    return digits > 0 && digits != std::string::npos && line.substr(digits) == " Info    : " + message;
}

const std::string Banner = std::string(63, '=') + "\n" + " Nerova Log    Version:0.0.0\n" +
    std::string(63, '-') + "\n" + "BuildConfig : Release\n" + "CharSet     : MultiByte\n" +
    std::string(63, '=') + "\n";

// Each test works in a directory of its own, as the log lies in the
// current directory.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/nerova-log-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        char* previous = getcwd(nullptr, 0);
        m_previous = previous;
        std::free(previous);
        ASSERT_EQ(chdir(m_dir.c_str()), 0);
    }

    void TearDown() override
    {
        ASSERT_EQ(chdir(m_previous.c_str()), 0);
        std::string command = "rm -rf '" + m_dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    std::string m_dir;
    std::string m_previous;
};

} // namespace

TEST_F(LoggerTest, BannerAndLinesByteForByte)
{
    ASSERT_TRUE(Logger::initialize(NR_T("nrlog.txt")));
    EXPECT_EQ(readFile("nrlog.txt"), Banner);

    Logger::writeLine("get %s information...", "XAudio2AudioDevice");
    Logger::writeLine(u"channels : %d", 2);
    std::string text = readFile("nrlog.txt");
    ASSERT_EQ(text.compare(0, Banner.size(), Banner), 0);
    std::istringstream lines(text.substr(Banner.size()));
    for (const char* message : {"get XAudio2AudioDevice information...", "channels : 2"}) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << text;
        EXPECT_TRUE(isLogLine(line, message)) << line;
    }
    std::string rest;
    EXPECT_FALSE(std::getline(lines, rest)) << rest;
}

TEST_F(LoggerTest, WideLinesAreWrittenAsUtf8)
{
    ASSERT_TRUE(Logger::initialize(NR_T("nrlog.txt")));
    Logger::writeLine(u"%s", u"\u97f3\u58f0");
    std::string text = readFile("nrlog.txt");
    EXPECT_NE(text.find("Info    : \xe9\x9f\xb3\xe5\xa3\xb0\n"), std::string::npos);
}

TEST_F(LoggerTest, LongMessagesAreCutTo2047Characters)
{
    ASSERT_TRUE(Logger::initialize(NR_T("nrlog.txt")));
    std::string longText(3000, 'x');
    Logger::writeLine("%s", longText.c_str());
    std::string text = readFile("nrlog.txt");
    std::size_t start = text.find("Info    : ") + 10;
    EXPECT_EQ(text.substr(start), std::string(2047, 'x') + "\n");
}

TEST_F(LoggerTest, InitialisingAgainStartsANewFile)
{
    ASSERT_TRUE(Logger::initialize(NR_T("nrlog.txt")));
    Logger::writeLine("first");
    ASSERT_TRUE(Logger::initialize(NR_T("nrlog.txt")));
    EXPECT_EQ(readFile("nrlog.txt"), Banner);
}

TEST_F(LoggerTest, RefusedPathsLeaveLoggingOff)
{
    // Longer than the path buffer: refused, not cut.
    std::basic_string<TChar> tooLong(300, NR_T('a'));
    EXPECT_FALSE(Logger::initialize(tooLong.c_str()));
    EXPECT_FALSE(Logger::isEnabled());

    // A symbolic link planted where the log goes is not followed.
    ASSERT_EQ(symlink("target.txt", "nrlog.txt"), 0);
    EXPECT_FALSE(Logger::initialize(NR_T("nrlog.txt")));
    EXPECT_FALSE(Logger::isEnabled());
    EXPECT_NE(access("target.txt", F_OK), 0);

    // Nothing is written while logging is off.
    Logger::writeLine("lost");
    EXPECT_NE(access("target.txt", F_OK), 0);
}

TEST_F(LoggerTest, ExitLineIsWrittenAtProcessExitOnlyWhenLogging)
{
    for (bool enable : {true, false}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (enable) {
                Logger::initialize(NR_T("nrlog.txt"));
                Logger::writeLine("running");
            } else {
                Logger::initialize(nullptr);
            }
            std::exit(0); // runs the exit hooks
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (enable) {
            std::string text = readFile("nrlog.txt");
            const std::string exitLine = "============== Application Exit ============== \n";
            ASSERT_GE(text.size(), exitLine.size());
            EXPECT_EQ(text.substr(text.size() - exitLine.size()), exitLine);
            unlink("nrlog.txt");
        } else {
            EXPECT_NE(access("nrlog.txt", F_OK), 0);
        }
    }
}

// Whatever lies where the log goes, only a plain file of its own is written:
// anything else leaves logging off, keeps what is there and never blocks.
TEST_F(LoggerTest, OnlyAPlainFileOfItsOwnBecomesTheLog)
{
    struct Case {
        const char* name;
        void (*plant)();
        bool fifo;
    };
    const Case cases[] = {
        {"symbolic link to a file", [] { ASSERT_EQ(symlink("precious.txt", "nrlog.txt"), 0); }, false},
        {"hard link to a file", [] { ASSERT_EQ(link("precious.txt", "nrlog.txt"), 0); }, false},
        {"directory", [] { ASSERT_EQ(mkdir("nrlog.txt", 0755), 0); }, false},
        {"FIFO with a reader", [] { ASSERT_EQ(mkfifo("nrlog.txt", 0644), 0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream("precious.txt") << "the player's save";
        c.plant();
        // A reader on the FIFO, so that a blocking open would not hang the
        // test but would be let through.
        const int reader = c.fifo ? ::open("nrlog.txt", O_RDONLY | O_NONBLOCK) : -1;
        EXPECT_FALSE(Logger::initialize(NR_T("nrlog.txt")));
        EXPECT_FALSE(Logger::isEnabled());
        Logger::writeLine("lost");
        EXPECT_EQ(readFile("precious.txt"), "the player's save");
        if (reader >= 0) {
            char byte = 0;
            EXPECT_LE(::read(reader, &byte, 1), 0);
            ::close(reader);
        }
        ASSERT_EQ(std::system("rm -rf nrlog.txt precious.txt"), 0);
    }
}

// A FIFO nobody reads would block an ordinary open for ever: the start-up
// of a game with logging on must go on without its log.
TEST_F(LoggerTest, AFifoWithoutAReaderDoesNotHoldStartUp)
{
    ASSERT_EQ(mkfifo("nrlog.txt", 0644), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(5);
        _exit(Logger::initialize(NR_T("nrlog.txt")) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the open blocked";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The log is opened once, by its full path: a host that changes its
// working directory afterwards still logs into the same file, the exit
// line included.
TEST_F(LoggerTest, TheLogStaysTheFileItWasOpenedAs)
{
    ASSERT_EQ(mkdir("elsewhere", 0755), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!Logger::initialize(NR_T("nrlog.txt")) || chdir("elsewhere") != 0) {
            _exit(2);
        }
        Logger::writeLine("after the move");
        std::exit(0); // runs the exit hooks
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(access("elsewhere/nrlog.txt", F_OK), 0);
    const std::string text = readFile("nrlog.txt");
    const std::string exitLine = "============== Application Exit ============== \n";
    EXPECT_NE(text.find("Info    : after the move\n"), std::string::npos) << text;
    ASSERT_GE(text.size(), exitLine.size());
    EXPECT_EQ(text.substr(text.size() - exitLine.size()), exitLine);
}

// An earlier file of that name is emptied, not appended to.
TEST_F(LoggerTest, AnEarlierLogIsEmptied)
{
    std::ofstream("nrlog.txt") << std::string(5000, 'o');
    ASSERT_TRUE(Logger::initialize(NR_T("nrlog.txt")));
    EXPECT_EQ(readFile("nrlog.txt"), Banner);
}

TEST(Console, OpenAndCloseLeaveTheHostStreamsAlone)
{
    Console::open();
    EXPECT_FALSE(Console::isAllocated());
    Console::close();
    Console::close(); // harmless twice, as at application end and at exit
    EXPECT_GE(std::fputs("", stdout), 0);
    EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1);
}

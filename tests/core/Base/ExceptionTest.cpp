// The exception objects: message building and its limits, the recorded
// throw site, copies and the verify helpers.
#include <Nerova/Base/BackTrace.h>
#include <Nerova/Base/ErrorMessageTable.h>
#include <Nerova/Base/Exception.h>

#include <NerovaSys/Window/SystemErrors.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <typeinfo>

#include "ExceptionTestSupport.h"

using namespace Nerova;
using namespace ExceptionTestSupport;

namespace {

// Builds the line that an exception class starts with. The text is read from the table at the time
// of the call, so it follows the build flavour and the current code page.
TString defaultLine(const TChar* key) { return TString(ErrorMessageTable::getText(key)) + NR_T('\n'); }

/// An exception with an empty message and a guard band right behind it, so
/// a write past the message shows.
class GuardedException : public Exception {
public:
    // The value is not zero, so a stray terminator would change the band just as a stray character
    // would.
    static constexpr unsigned char Pattern = 0xA5;
    // The base class is complete before this body runs, so once the band is filled, a change in it
    // can come only from later calls.
    GuardedException() noexcept { std::memset(guard, Pattern, sizeof guard); }
    // Looks at the whole band, so a write that skips the first bytes is found too.
    bool guardIntact() const
    {
        for (unsigned char byte : guard) {
            if (byte != Pattern) {
                return false;
            }
        }
        return true;
    }
    unsigned char guard[64];
};

TEST(ExceptionTest, AppendingStopsAtTheMessageLimit)
{
    GuardedException exception;
    // 1021 characters and the line feed: one character of text is left.
    exception.appendMessage(asciiT(std::string(1021, 'a')).c_str());
    // The next steps count on exactly 1022 characters. The limit is 1023 and a terminator.
    ASSERT_EQ(TString(exception.getMessage()).size(), 1022u);

    // A message holding 1022 characters takes only the line feed, at the
    // last position before the terminator.
    exception.appendMessage(NR_T("bcd"));
    const TString full = exception.getMessage();
    ASSERT_EQ(full.size(), 1023u);
    // Index 1021 is the line feed of the first piece and 1022 that of the second; none of "bcd"
    // went in.
    EXPECT_EQ(full.substr(1021), asciiT("\n\n"));

    // Now the message is full: further pieces change nothing and nothing is
    // written past the buffer.
    exception.appendMessage(NR_T("efg"));
    // The formatted route has to keep to the same limit, so it is tried on the full message as
    // well.
    exception.appendMessageFormat(NR_T("default"), "%s", "formatted");
    EXPECT_EQ(TString(exception.getMessage()), full);
    EXPECT_TRUE(exception.guardIntact());
}

TEST(ExceptionTest, OverlongPieceIsCutAndNothingFollowsIt)
{
    GuardedException exception;
    // Of 3000 characters 1022 are kept, and the line feed takes place 1023, so even a cut piece
    // ends its line.
    exception.appendMessage(asciiT(std::string(3000, 'x')).c_str());
    const TString message = exception.getMessage();
    EXPECT_EQ(message, asciiT(std::string(1022, 'x') + "\n"));
    // The message is full, so this piece cannot add even its line feed.
    exception.appendMessage(NR_T("more"));
    EXPECT_EQ(TString(exception.getMessage()), message);
    EXPECT_TRUE(exception.guardIntact());
}

TEST(ExceptionTest, FormattedConstructorsAppendDefaultThenFormattedLine)
{
    struct Case {
        const char* name;
        // Building is put off until the loop runs, so each exception is made inside its own trace
        // scope.
        std::function<std::unique_ptr<Exception>()> make;
        TString expected;
    };
    // Text arguments match their format: a char format takes char strings, and a format in the
    // build's type takes strings of that type. Each expected value is the default line followed by
    // the formatted line with a line feed of its own.
    const Case cases[] = {
        {"narrow argument", [] { return std::make_unique<ArgumentException>("value %d of %s", 5, "x"); },
            defaultLine(NR_T("ArgumentError")) + asciiT("value 5 of x\n")},
        {"narrow format", [] { return std::make_unique<InvalidFormatException>("chunk '%s'", "fmt "); },
            defaultLine(NR_T("InvalidFormatError")) + asciiT("chunk 'fmt '\n")},
        {"narrow operation", [] { return std::make_unique<InvalidOperationException>("state %u", 3u); },
            defaultLine(NR_T("InvalidOperationError")) + asciiT("state 3\n")},
        // Outside text goes in as an argument: its '%' is not a directive.
        {"build's text", [] { return std::make_unique<FileNotFoundException>(NR_T("%s"), NR_T("a%sb.wav")); },
            defaultLine(NR_T("FileNotFoundError")) + asciiT("a%sb.wav\n")},
        {"encoding", [] { return std::make_unique<EncodingException>(NR_T("cp%d"), 932); },
            defaultLine(NR_T("EncodingError")) + asciiT("cp932\n")},
#if NEROVA_UNICODE
        {"wide operation", [] { return std::make_unique<InvalidOperationException>(u"%s!", u"波"); },
            defaultLine(u"InvalidOperationError") + u"波!\n"},
        // A narrow format in the wide flavour is widened from UTF-8.
        {"narrow widened",
            [] { return std::make_unique<ArgumentException>("%s", "caf\xC3\xA9 \xF0\x9F\x8E\xB5"); },
            defaultLine(u"ArgumentError") + u"café 🎵\n"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TString(c.make()->getMessage()), c.expected);
    }
}

TEST(ExceptionTest, LongFormattedTextIsCutAndEndsWithLineFeed)
{
    // Longer than a whole message, so it has to be cut whatever the length of the default line.
    const std::string longText(2000, 'z');
    ArgumentException exception("%s", longText.c_str());
    const TString message = exception.getMessage();
    const TString head = defaultLine(NR_T("ArgumentError"));
    ASSERT_EQ(message.substr(0, head.size()), head);
    // What fits of the text, then the line feed: 1023 characters in all.
    EXPECT_EQ(message.size(), 1023u);
    // The default line is in place first, so the text gets what remains of 1022 characters and the
    // line feed takes the last place. A narrow build counts the default line in bytes, so less of
    // the text fits there.
    EXPECT_EQ(message.substr(head.size()), asciiT(std::string(1022 - head.size(), 'z') + "\n"));
}

#if NEROVA_UNICODE
TEST(ExceptionTest, WideMessageCutKeepsSurrogatePairsWhole)
{
    Exception other;
    // After 1021 letters one unit is free before the line feed, but the note needs two. It is
    // dropped whole, and the message ends at 1022 units, one below the limit.
    other.appendMessage((std::u16string(1021, u'a') + u"🎵").c_str());
    // The pair does not fit into the one unit left; its high half is not
    // left on its own.
    EXPECT_EQ(std::u16string(other.getMessage()), std::u16string(1021, u'a') + u"\n");
}
#endif

TEST(ExceptionTest, SystemClassesKeepCodesAndLeaveMessageEmpty)
{
    const std::uint32_t code = Sys::SystemError::InvalidParameter;
    Win32Exception win32(code);
    EXPECT_EQ(win32.getErrorCode(), code);
    TChar expected[Win32Exception::SystemTextCapacity];
    // The expected text is fetched with the same capacity, so a long text would be cut at the same
    // place on both sides.
    Sys::formatErrorText(code, expected, Win32Exception::SystemTextCapacity);
    EXPECT_EQ(TString(win32.getSystemText()), TString(expected));
    // Without this check, two empty texts would pass the comparison above.
    EXPECT_FALSE(TString(win32.getSystemText()).empty());
    // The system text has a field of its own and is not appended to the message.
    EXPECT_EQ(TString(win32.getMessage()), TString());

    // The top bit is set, so the value is negative as a signed number and has to come back
    // unchanged.
    COMException com(static_cast<std::int32_t>(0x80004005u));
    EXPECT_EQ(com.getResult(), static_cast<std::int32_t>(0x80004005u));
    EXPECT_EQ(TString(com.getMessage()), TString());
}

TEST(ExceptionTest, SourceLocationIsStoredAndCut)
{
    Exception exception;
    // Before a site is recorded, the file reads as empty text and the line as 0.
    EXPECT_EQ(TString(exception.getSourceFile()), TString());
    EXPECT_EQ(exception.getSourceLine(), 0);
    exception.setSourceLocation("core/src/IO/FileStream.cpp", 120);
    EXPECT_EQ(TString(exception.getSourceFile()), asciiT("core/src/IO/FileStream.cpp"));
    EXPECT_EQ(exception.getSourceLine(), 120);

    const std::string longPath(400, 'p');
    // A second call replaces the stored path and line. Here 400 characters are cut to 259.
    exception.setSourceLocation(longPath.c_str(), 7);
    EXPECT_EQ(TString(exception.getSourceFile()), asciiT(std::string(259, 'p')));
#if NEROVA_UNICODE
    // A UTF-8 path is decoded, not widened byte by byte.
    exception.setSourceLocation("src/\xE9\x9F\xB3/Sound.cpp", 1);
    // The three bytes E9 9F B3 form one character; widening them one by one would give three.
    EXPECT_EQ(std::u16string(exception.getSourceFile()), u"src/音/Sound.cpp");
#endif
}

/// Switches stack capture off for the life of the object.
class NoCapture {
public:
    NoCapture()
    {
        // Starting from the functions in use and clearing one member leaves the module, function
        // and line lookups as they were.
        BackTrace::Functions functions = BackTrace::getInstance().getFunctions();
        functions.capture = nullptr;
        BackTrace::getInstance().setFunctionsForTesting(functions);
    }
    // The functions belong to the shared instance, so capture must come back before another test
    // looks for real frames.
    ~NoCapture() { BackTrace::getInstance().resetFunctionsForTesting(); }
};

TEST(ExceptionTest, WithoutFramesWhatGivesTheLocationText)
{
    // This has to exist before the exceptions do, because the frames are captured in their
    // constructors.
    NoCapture noCapture;
    ArgumentException exception;
    EXPECT_EQ(exception.getFrameCount(), 0);
    // With neither frames nor a recorded site there is nothing to report, and what() still gives a
    // valid empty string.
    EXPECT_STREQ(exception.what(), "");
    exception.setSourceLocation("src/Audio/AudioManager.cpp", 311);
    EXPECT_STREQ(exception.what(), "File:src/Audio/AudioManager.cpp Line:311");
    // The location text is written once, by the first recorded site.
    exception.setSourceLocation("other.cpp", 1);
    EXPECT_STREQ(exception.what(), "File:src/Audio/AudioManager.cpp Line:311");

    // Cut to the back-trace buffer.
    Exception longOne;
    longOne.setSourceLocation(std::string(3000, 'q').c_str(), 5);
    // One byte of the capacity goes to the terminator.
    EXPECT_EQ(std::strlen(longOne.what()), Exception::BackTraceCapacity - 1);
}

TEST(ExceptionTest, ThrowMacroRecordsThisSiteAndKeepsTheClass)
{
    int line = 0;
    try {
        // The macro has to stay on the next line, since this number is compared with the recorded
        // one.
        line = __LINE__ + 1;
        NR_THROW(FileNotFoundException, NR_T("%s"), NR_T("bgm.ogg"));
    } catch (const Exception& caught) {
        // The handler catches the base class by reference, so the cast succeeds only if the macro
        // threw the object with its own class and did not slice it.
        EXPECT_NE(dynamic_cast<const FileNotFoundException*>(&caught), nullptr);
        EXPECT_EQ(TString(caught.getSourceFile()), asciiT(__FILE__));
        EXPECT_EQ(caught.getSourceLine(), line);
        // The arguments after the class name reach its constructor, so the formatted line follows
        // the default one.
        EXPECT_EQ(TString(caught.getMessage()), defaultLine(NR_T("FileNotFoundError")) + asciiT("bgm.ogg\n"));
    }
    EXPECT_NE(line, 0);
}

TEST(ExceptionTest, CopyKeepsTheClassAndEveryField)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Exception>()> make;
        std::function<bool(const Exception*)> sameClass;
    };
    // Makes a class check from a typed null pointer: the type of the argument is used and its
    // value is ignored. A pointer dynamic_cast gives null on a mismatch, so the check returns
    // false instead of throwing.
    auto is = [](auto* typed) {
        return [](const Exception* e) { return dynamic_cast<decltype(typed)>(e) != nullptr; };
    };
    // The Argument case uses a format, so its copy has to carry a line beyond the default message.
    const Case cases[] = {
        {"Exception", [] { return std::make_unique<Exception>(); }, is((const Exception*)nullptr)},
        {"Argument", [] { return std::make_unique<ArgumentException>("%d", 1); },
            is((const ArgumentException*)nullptr)},
        {"Verify", [] { return std::make_unique<VerifyException>(); }, is((const VerifyException*)nullptr)},
        {"InvalidOperation", [] { return std::make_unique<InvalidOperationException>(); },
            is((const InvalidOperationException*)nullptr)},
        {"NotImplemented", [] { return std::make_unique<NotImplementedException>(); },
            is((const NotImplementedException*)nullptr)},
        {"OutOfMemory", [] { return std::make_unique<OutOfMemoryException>(); },
            is((const OutOfMemoryException*)nullptr)},
        {"OutOfRange", [] { return std::make_unique<OutOfRangeException>(); },
            is((const OutOfRangeException*)nullptr)},
        {"InvalidFormat", [] { return std::make_unique<InvalidFormatException>(); },
            is((const InvalidFormatException*)nullptr)},
        {"IO", [] { return std::make_unique<IOException>(); }, is((const IOException*)nullptr)},
        {"EndOfStream", [] { return std::make_unique<EndOfStreamException>(); },
            is((const EndOfStreamException*)nullptr)},
        {"FileNotFound", [] { return std::make_unique<FileNotFoundException>(); },
            is((const FileNotFoundException*)nullptr)},
        {"Encoding", [] { return std::make_unique<EncodingException>(); },
            is((const EncodingException*)nullptr)},
        {"Win32", [] { return std::make_unique<Win32Exception>(5u); }, is((const Win32Exception*)nullptr)},
        {"COM", [] { return std::make_unique<COMException>(-1); }, is((const COMException*)nullptr)},
        {"Thread", [] { return std::make_unique<Threading::ThreadException>(); },
            is((const Threading::ThreadException*)nullptr)},
        {"KeyNotFound", [] { return std::make_unique<KeyNotFoundException>(); },
            is((const KeyNotFoundException*)nullptr)},
        {"Overflow", [] { return std::make_unique<OverflowException>(); },
            is((const OverflowException*)nullptr)},
        {"DirectoryNotFound", [] { return std::make_unique<DirectoryNotFoundException>(); },
            is((const DirectoryNotFoundException*)nullptr)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Exception> original = c.make();
        // Set before copying, so the copy has a file and a line to carry that differ from the
        // initial values.
        original->setSourceLocation("src/Game/GameAudio.cpp", 99);
        // copy() returns a new object that the caller has to delete; the unique_ptr takes it over.
        std::unique_ptr<Exception> copied(original->copy());
        ASSERT_TRUE(c.sameClass(copied.get()));
        // The cast above would also accept a class derived from the expected one, while typeid
        // asks for exactly the same class.
        EXPECT_EQ(typeid(*copied), typeid(*original));
        EXPECT_EQ(TString(copied->getMessage()), TString(original->getMessage()));
        EXPECT_STREQ(copied->what(), original->what());
        EXPECT_EQ(TString(copied->getSourceFile()), TString(original->getSourceFile()));
        EXPECT_EQ(copied->getSourceLine(), 99);
        // Asserted, because the loop reads both frame arrays up to this count.
        ASSERT_EQ(copied->getFrameCount(), original->getFrameCount());
        for (int i = 0; i < copied->getFrameCount(); ++i) {
            // Equal addresses show that the copy keeps the original's frames and does not capture
            // new ones where copy() was called.
            EXPECT_EQ(copied->getFrames()[i], original->getFrames()[i]);
        }
    }
    // The system classes' own fields travel too.
    Win32Exception win32(5u);
    std::unique_ptr<Exception> copied(win32.copy());
    // The error code is declared in the derived class, so the copy has to be cast back from
    // Exception to read it.
    auto* typed = dynamic_cast<Win32Exception*>(copied.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->getErrorCode(), 5u);
    EXPECT_EQ(TString(typed->getSystemText()), TString(win32.getSystemText()));
    // The temporary unique_ptr owns the copy until the statement ends, so the reference stays
    // valid for getResult(). A copy of another class would make this reference cast throw
    // std::bad_cast.
    EXPECT_EQ(
        dynamic_cast<COMException&>(*std::unique_ptr<Exception>(COMException(-7).copy())).getResult(), -7);
}

TEST(ExceptionTest, VerifyHelpersRecordTheCallersSite)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the three helpers share one signature: the
        // condition, then the caller's file and line.
        bool (*verify)(bool, const char*, int);
        std::function<bool(const Exception&)> sameClass;
        const TChar* key;
    };
    const Case cases[] = {
        {"Verify", Verify,
            [](const Exception& e) { return dynamic_cast<const VerifyException*>(&e) != nullptr; },
            NR_T("VerifyError")},
        {"VerifyArgument", VerifyArgument,
            [](const Exception& e) { return dynamic_cast<const ArgumentException*>(&e) != nullptr; },
            NR_T("ArgumentError")},
        {"VerifyOperation", VerifyOperation,
            [](const Exception& e) { return dynamic_cast<const InvalidOperationException*>(&e) != nullptr; },
            NR_T("InvalidOperationError")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A true condition is handed back as the result and nothing is thrown, so a helper can
        // stand inside a larger condition.
        EXPECT_TRUE(c.verify(true, __FILE__, __LINE__));
        // The failing call stands two lines below, so a line added between them would break the
        // comparison.
        const int line = __LINE__ + 2;
        try {
            c.verify(false, __FILE__, __LINE__);
            // ADD_FAILURE records the error without leaving the test, so the remaining helpers are
            // still tried.
            ADD_FAILURE() << "no exception";
        } catch (const Exception& caught) {
            EXPECT_TRUE(c.sameClass(caught));
            EXPECT_EQ(TString(caught.getSourceFile()), asciiT(__FILE__));
            EXPECT_EQ(caught.getSourceLine(), line);
            // The helpers add no text of their own, so the message is just the default line of the
            // class.
            EXPECT_EQ(TString(caught.getMessage()), defaultLine(c.key));
        }
    }
}

} // namespace

namespace {

// Returns the bytes of the whole file, or an empty string when it cannot be opened. Binary mode
// keeps the line ends as they were written.
std::string readFile(const std::string& path)
{
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n;
        // fread gives 0 at the end of the file and on an error alike, and a short last block is
        // appended by its real length.
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            text.append(buffer, n);
        }
        std::fclose(file);
    }
    return text;
}

TEST(ExceptionTest, DumpFileHoldsTheTimeAndTheLastTrace)
{
    const std::string path = std::string(NEROVA_BINARY_DIR) + "/exception_dump_test.txt";
    // Removes what an earlier run may have left, so that the content read below comes from this
    // test. The result is ignored because the file need not exist.
    std::remove(path.c_str());
    Exception::setDumpFilePathForTesting(path.c_str());
    // Nothing is thrown: constructing an exception is enough to write the dump, and the second one
    // replaces what the first one wrote.
    ArgumentException first;
    InvalidFormatException second;
    // The path is changed before the next exception is built, so the file has to keep the trace of
    // the second.
    Exception::setDumpFilePathForTesting("");
    ArgumentException notWritten;

    const std::string dump = readFile(path);
    // Removed before the checks, so that a failed ASSERT does not leave the file behind.
    std::remove(path.c_str());
    // "Www Mmm dd hh:mm:ss yyyy\n", a blank line, the trace, a blank line:
    // the file was replaced, so only the second trace is there.
    ASSERT_GT(dump.size(), 26u);
    // The time takes 3 + 1 + 3 + 1 + 2 + 1 + 8 + 1 + 4 = 24 characters, so its line feed is at
    // index 24, the blank line's at 25, and the trace begins at 26.
    EXPECT_EQ(dump[24], '\n');
    EXPECT_EQ(dump[25], '\n');
    EXPECT_EQ(dump.substr(26), std::string(second.what()) + "\n\n");

    // A path that cannot be opened is skipped.
    Exception::setDumpFilePathForTesting("/nonexistent-directory/dump.txt");
    // A failed open must not disturb the constructor, which runs to its end.
    ArgumentException skipped;
    // The path is static and outlives the test, so it is changed again for the exceptions that
    // come later.
    Exception::setDumpFilePathForTesting("");
    // The trace is there although the dump could not be written.
    EXPECT_NE(std::string(skipped.what()), "");
}

} // namespace

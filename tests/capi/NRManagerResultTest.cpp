// The result code of every engine exception class the exports catch. Classes
// derive from one another (an end of stream is an I/O error), so the mapping
// depends on the order of its tests as much as on the classes.
#include "NRManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Nerova {
namespace {

struct MappingCase {
    const char* name;
    std::function<std::unique_ptr<Exception>()> make;
    NRResult code;
};

template <typename ExceptionClass, typename... Arguments>
std::function<std::unique_ptr<Exception>()> maker(Arguments... arguments)
{
    return [=] { return std::make_unique<ExceptionClass>(arguments...); };
}

const MappingCase Cases[] = {
    {"Exception", maker<Exception>(), NR_ERROR_UNKNOWN},
    {"ThreadException", maker<Threading::ThreadException>(), NR_ERROR_UNKNOWN},
    {"VerifyException", maker<VerifyException>(), NR_ERROR_VERIFY},
    {"ArgumentException", maker<ArgumentException>(), NR_ERROR_ARGUMENT},
    {"InvalidOperationException", maker<InvalidOperationException>(), NR_ERROR_INVALID_OPERATION},
    {"NotImplementedException", maker<NotImplementedException>(), NR_ERROR_NOT_IMPLEMENTED},
    {"OutOfMemoryException", maker<OutOfMemoryException>(), NR_ERROR_OUT_OF_MEMORY},
    {"OutOfRangeException", maker<OutOfRangeException>(), NR_ERROR_OUT_OF_RANGE},
    {"KeyNotFoundException", maker<KeyNotFoundException>(), NR_ERROR_KEY_NOT_FOUND},
    {"OverflowException", maker<OverflowException>(), NR_ERROR_OVERFLOW},
    {"IOException", maker<IOException>(), NR_ERROR_IO},
    {"FileNotFoundException", maker<FileNotFoundException>(), NR_ERROR_FILE_NOT_FOUND},
    {"DirectoryNotFoundException", maker<DirectoryNotFoundException>(), NR_ERROR_DIRECTORY_NOT_FOUND},
    {"InvalidFormatException", maker<InvalidFormatException>(), NR_ERROR_INVALID_FORMAT},
    // An IOException too: tested before the I/O error, or it would read -10.
    {"EndOfStreamException", maker<EndOfStreamException>(), NR_ERROR_END_OF_STREAM},
    {"EncodingException", maker<EncodingException>(), NR_ERROR_ENCODING},
    {"Win32Exception", maker<Win32Exception>(2u), NR_ERROR_WIN32},
    {"COMException", maker<COMException>(-2147467259), NR_ERROR_COM},
};

class NRManagerResultTest : public ::testing::Test {
protected:
    void SetUp() override { NRManager::initialize(); }
    void TearDown() override { NRManager::terminate(); }
};

TEST_F(NRManagerResultTest, EveryClassMapsToItsCodeAndIsKeptAsTheLastError)
{
    for (const MappingCase& c : Cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Exception> exception = c.make();
        EXPECT_EQ(NRManager::processException(*exception), c.code);
        EXPECT_EQ(NRManager::getLastResult(), c.code);
        ASSERT_NE(NRManager::getLastError(), nullptr);
        EXPECT_EQ(typeid(*NRManager::getLastError()), typeid(*exception));
    }
}

// A failure kept on one thread and raised on another (an asynchronous load)
// reaches the host with its own code.
TEST_F(NRManagerResultTest, ARaisedCopyKeepsItsClassAndCode)
{
    for (const MappingCase& c : Cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Exception> kept(c.make()->copy());
        try {
            kept->raise();
        } catch (const Exception& raised) {
            EXPECT_EQ(typeid(raised), typeid(*kept));
            EXPECT_EQ(NRManager::processException(raised), c.code);
        }
    }
}

} // namespace
} // namespace Nerova

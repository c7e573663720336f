// The default messages: the table's entries, byte for byte in each flavour
// and code page, and the message each exception class starts with.
#include <Nerova/Base/ErrorMessageTable.h>
#include <Nerova/Base/Exception.h>

#include <NerovaSys/Text/CodePage.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ExceptionTestSupport.h"

using namespace Nerova;
using namespace ExceptionTestSupport;

namespace {

// One expected row: an ASCII key and the text in UTF-16, from which each test derives the form
// that its flavour or code page should hold.
struct TableEntry {
    const char* key;
    const char16_t* text;
};

// The eighteen entries in the order they are added.
const TableEntry kExpectedEntries[] = {
    {"UnknownError", u"不明なエラーが発生しました。"},
    {"VerifyError", u"前提条件の検証エラーです。"},
    {"ArgumentError", u"引数に無効な値が渡されました。"},
    {"InvalidOperationError", u"オブジェクトの状態に対して無効な呼び出しが行われました。"},
    {"NotImplementedError", u"未実装の機能を呼び出しました。"},
    {"OutOfMemoryError", u"十分なメモリ領域がありません。"},
    {"OutOfRangeError", u"値が有効な範囲にありません。"},
    {"KeyNotFoundError", u"指定されたキーは存在しませんでした。"},
    {"OverflowError", u"数値演算によるオーバーフローが発生しました。"},
    {"IOError", u"I/Oエラーが発生しました。"},
    {"FileNotFoundError", u"指定されたファイルが見つかりません。"},
    {"DirectoryNotFoundError", u"指定されたディレクトリが見つかりません。"},
    {"InvalidFormatError", u"入力データの形式が不正、あるいはサポートされていません。"},
    {"EndOfStreamError", u"ストリームの末尾を越えてアクセスしようとしました。"},
    {"EncodingError", u"マッピングできない文字または不正シーケンスが見つかりました。"},
    {"Win32Error", u"WindowsAPI の呼び出しでエラーが発生しました。"},
    {"ComError", u"COM の呼び出しでエラーが発生しました。"},
    {"OpenGLError", u"OpenGL の呼び出しでエラーが発生しました。"},
};

// The temporary key lives until the lookup has returned, and the result becomes a string, so tests
// compare contents and not pointers.
TString tableText(const char* key) { return ErrorMessageTable::getText(asciiT(key).c_str()); }

TEST(ExceptionMessageTableTest, HoldsTheEntriesInOrderInTheBuildsText)
{
    // Wide: the UTF-16 text; narrow: the bytes of the default code page
    // (UTF-8), as iconv writes them.
    ASSERT_EQ(ErrorMessageTable::getCount(), static_cast<int>(std::size(kExpectedEntries)));
    // The table's own count bounds this loop over kExpectedEntries, which is why the count is
    // asserted first; a longer table would run past the array.
    for (int i = 0; i < ErrorMessageTable::getCount(); ++i) {
        const TableEntry& entry = kExpectedEntries[i];
        SCOPED_TRACE(entry.key);
        // Order and lookup are checked apart: the key at position i shows the order, and the text
        // found by key shows that each key leads to its own entry.
        EXPECT_EQ(TString(ErrorMessageTable::getKey(i)), asciiT(entry.key));
        EXPECT_EQ(tableText(entry.key), toTString(entry.text));
    }
}

#if !NEROVA_UNICODE
TEST(ExceptionMessageTableTest, NarrowTextsFollowTheAnsiCodePage)
{
    // Under code page 932 the narrow texts are the Shift_JIS bytes.
    Sys::setAnsiCodePageForTesting(932);
    // The rebuild has to follow the change of code page, so that the stored texts are encoded
    // anew.
    ErrorMessageTable::rebuildForTesting();
    for (const TableEntry& entry : kExpectedEntries) {
        SCOPED_TRACE(entry.key);
        EXPECT_EQ(tableText(entry.key), iconvFromUtf16("SHIFT_JIS", entry.text));
    }
    // An exception built now takes its default line from the rebuilt table. The line feed comes
    // from the message, not from the table entry.
    ArgumentException exception;
    EXPECT_EQ(std::string(exception.getMessage()),
        iconvFromUtf16("SHIFT_JIS", u"引数に無効な値が渡されました。\n"));

    // Code page and table are shared by the whole process, so both are put back to UTF-8 before
    // other tests read them.
    Sys::setAnsiCodePageForTesting(65001);
    ErrorMessageTable::rebuildForTesting();
    EXPECT_EQ(tableText("ArgumentError"), iconvFromUtf16("UTF-8", u"引数に無効な値が渡されました。"));
}
#endif

TEST(ExceptionMessageTableTest, MissingKeyGivesEmptyText)
{
    // An unknown key and a null key both count as not found and give empty text, so a caller need
    // not check the key first.
    EXPECT_EQ(TString(ErrorMessageTable::getText(NR_T("NoSuchError"))), TString());
    EXPECT_EQ(TString(ErrorMessageTable::getText(nullptr)), TString());
    // getString() is a second way to the same entries, with String for key and result, and has to
    // agree with getText() for missing and present keys.
    EXPECT_TRUE(ErrorMessageTable::getString(String(NR_T("NoSuchError"))).isEmpty());
    EXPECT_EQ(TString(ErrorMessageTable::getString(String(NR_T("IOError"))).getCStr()),
        toTString(u"I/Oエラーが発生しました。"));
}

// An exception whose key is not in the table: its message is a lone line
// feed.
class UnlistedException : public Exception {
public:
    // The line feed is appended even when the lookup finds no text.
    UnlistedException() noexcept { appendDefaultMessage(NR_T("NoSuchError")); }
};

TEST(ExceptionMessageTableTest, MissingKeyGivesALoneLineFeed)
{
    UnlistedException exception;
    EXPECT_EQ(TString(exception.getMessage()), asciiT("\n"));
}

// One case: how to build the exception, and the keys whose texts make up its first message, in
// order.
struct ClassMessage {
    const char* name;
    // A factory lets one table hold different classes, including those that need a constructor
    // argument.
    std::function<std::unique_ptr<Exception>()> make;
    std::vector<const char*> keys; // one line per key; none: empty message
};

TEST(ExceptionMessageTableTest, EachClassStartsWithItsDefaultLines)
{
    // The order of the keys matters: EndOfStream gives the IOError line first and then its own,
    // while FileNotFound and DirectoryNotFound give a single line. Win32, COM and Thread have no
    // keys and must start with an empty message.
    const ClassMessage cases[] = {
        {"Argument", [] { return std::make_unique<ArgumentException>(); }, {"ArgumentError"}},
        {"Verify", [] { return std::make_unique<VerifyException>(); }, {"VerifyError"}},
        {"InvalidOperation", [] { return std::make_unique<InvalidOperationException>(); },
            {"InvalidOperationError"}},
        {"NotImplemented", [] { return std::make_unique<NotImplementedException>(); },
            {"NotImplementedError"}},
        {"OutOfMemory", [] { return std::make_unique<OutOfMemoryException>(); }, {"OutOfMemoryError"}},
        {"OutOfRange", [] { return std::make_unique<OutOfRangeException>(); }, {"OutOfRangeError"}},
        {"InvalidFormat", [] { return std::make_unique<InvalidFormatException>(); }, {"InvalidFormatError"}},
        {"IO", [] { return std::make_unique<IOException>(); }, {"IOError"}},
        {"EndOfStream", [] { return std::make_unique<EndOfStreamException>(); },
            {"IOError", "EndOfStreamError"}},
        {"FileNotFound", [] { return std::make_unique<FileNotFoundException>(); }, {"FileNotFoundError"}},
        {"Encoding", [] { return std::make_unique<EncodingException>(); }, {"EncodingError"}},
        {"KeyNotFound", [] { return std::make_unique<KeyNotFoundException>(); }, {"KeyNotFoundError"}},
        {"Overflow", [] { return std::make_unique<OverflowException>(); }, {"OverflowError"}},
        {"DirectoryNotFound", [] { return std::make_unique<DirectoryNotFoundException>(); },
            {"DirectoryNotFoundError"}},
        {"Win32", [] { return std::make_unique<Win32Exception>(2u); }, {}},
        {"COM", [] { return std::make_unique<COMException>(-2147467259); }, {}},
        {"Thread", [] { return std::make_unique<Threading::ThreadException>(); }, {}},
    };
    for (const ClassMessage& c : cases) {
        SCOPED_TRACE(c.name);
        TString expected;
        for (const char* key : c.keys) {
            // The expected text comes from the list above and not from ErrorMessageTable, so a
            // wrong entry in the table cannot confirm itself.
            for (const TableEntry& entry : kExpectedEntries) {
                // Wrapping one side in std::string compares the characters; two plain pointers
                // would compare addresses.
                if (std::string(entry.key) == key) {
                    expected += toTString(entry.text) + NR_T('\n');
                }
            }
        }
        // The exception is a temporary that lives to the end of this statement, long enough for
        // its message to be copied and compared.
        EXPECT_EQ(TString(c.make()->getMessage()), expected);
    }
}

} // namespace

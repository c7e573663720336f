#include <Nerova/Base/ErrorMessageTable.h>

#include <NerovaSys/Text/CodePage.h>

#include <cstring>
#include <new>
#include <string>

namespace Nerova {
namespace {

struct Entry {
    const TChar* key;
    const char16_t* text;
};

// In the order the entries are added. Keys that no class looks up (the
// unknown, key, overflow, directory, system, component and OpenGL errors)
// are there all the same for the C interface and for hosts.
constexpr Entry kEntries[] = {
    {NR_T("UnknownError"), u"不明なエラーが発生しました。"},
    {NR_T("VerifyError"), u"前提条件の検証エラーです。"},
    {NR_T("ArgumentError"), u"引数に無効な値が渡されました。"},
    {NR_T("InvalidOperationError"), u"オブジェクトの状態に対して無効な呼び出しが行われました。"},
    {NR_T("NotImplementedError"), u"未実装の機能を呼び出しました。"},
    {NR_T("OutOfMemoryError"), u"十分なメモリ領域がありません。"},
    {NR_T("OutOfRangeError"), u"値が有効な範囲にありません。"},
    {NR_T("KeyNotFoundError"), u"指定されたキーは存在しませんでした。"},
    {NR_T("OverflowError"), u"数値演算によるオーバーフローが発生しました。"},
    {NR_T("IOError"), u"I/Oエラーが発生しました。"},
    {NR_T("FileNotFoundError"), u"指定されたファイルが見つかりません。"},
    {NR_T("DirectoryNotFoundError"), u"指定されたディレクトリが見つかりません。"},
    {NR_T("InvalidFormatError"), u"入力データの形式が不正、あるいはサポートされていません。"},
    {NR_T("EndOfStreamError"), u"ストリームの末尾を越えてアクセスしようとしました。"},
    {NR_T("EncodingError"), u"マッピングできない文字または不正シーケンスが見つかりました。"},
    {NR_T("Win32Error"), u"WindowsAPI の呼び出しでエラーが発生しました。"},
    {NR_T("ComError"), u"COM の呼び出しでエラーが発生しました。"},
    {NR_T("OpenGLError"), u"OpenGL の呼び出しでエラーが発生しました。"},
};
constexpr int kEntryCount = static_cast<int>(sizeof(kEntries) / sizeof(kEntries[0]));

bool sameKey(const TChar* a, const TChar* b) noexcept
{
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

#if !NEROVA_UNICODE
std::size_t textLength(const char16_t* text) noexcept
{
    std::size_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

// The narrow texts, held in fixed buffers so that a lookup never touches
// the heap. The longest text takes 84 bytes in UTF-8.
constexpr std::size_t kNarrowCapacity = 256;

struct NarrowTexts {
    char texts[kEntryCount][kNarrowCapacity] = {};

    NarrowTexts() { convert(); }

    void convert() noexcept
    {
        const int codePage = Sys::ansiCodePage();
        for (int i = 0; i < kEntryCount; ++i) {
            texts[i][0] = '\0';
            try {
                std::string bytes;
                if (Sys::CodePage::fromUtf16(
                        codePage, kEntries[i].text, textLength(kEntries[i].text), bytes) &&
                    bytes.size() < kNarrowCapacity) {
                    std::memcpy(texts[i], bytes.c_str(), bytes.size() + 1);
                }
            } catch (...) {
                // Out of memory while the library loads: the entry stays
                // empty rather than taking the process down.
            }
        }
    }
};

NarrowTexts& narrowTexts() noexcept
{
    // Never destroyed: exceptions may still be built by static destructors
    // of other libraries at exit.
    alignas(NarrowTexts) static unsigned char storage[sizeof(NarrowTexts)];
    static NarrowTexts* texts = ::new (storage) NarrowTexts;
    return *texts;
}
#endif

const TChar* textAt(int index) noexcept
{
#if NEROVA_UNICODE
    return kEntries[index].text;
#else
    return narrowTexts().texts[index];
#endif
}

// Builds the table while the library loads, before any exported function
// can run.
[[maybe_unused]] const bool kBuiltAtLoad = (textAt(0), true);

} // namespace

int ErrorMessageTable::getCount() noexcept { return kEntryCount; }

const TChar* ErrorMessageTable::getKey(int index) noexcept
{
    return index >= 0 && index < kEntryCount ? kEntries[index].key : NR_T("");
}

const TChar* ErrorMessageTable::getText(const TChar* key) noexcept
{
    if (key == nullptr) {
        return NR_T("");
    }
    for (int i = 0; i < kEntryCount; ++i) {
        if (sameKey(kEntries[i].key, key)) {
            return textAt(i);
        }
    }
    return NR_T("");
}

String ErrorMessageTable::getString(const String& key)
{
    const TChar* text = getText(key.getCStr());
    return text[0] != 0 ? String(text) : String::getEmpty();
}

void ErrorMessageTable::rebuildForTesting()
{
#if !NEROVA_UNICODE
    narrowTexts().convert();
#endif
}

} // namespace Nerova

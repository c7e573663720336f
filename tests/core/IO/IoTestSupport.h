// Temporary directory trees and text helpers for the stream and path tests.
#pragma once

#include <Nerova/Base/String.h>

#include <NerovaSys/Text/CodePage.h>

#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace IoTest {

using TText = std::basic_string<Nerova::TChar>;

/// UTF-8 text in the build's characters (the narrow flavour takes it as it
/// is unless the ANSI code page is another).
inline TText fromUtf8(const std::string& utf8)
{
    std::u16string wide;
    Nerova::Sys::CodePage::toUtf16(65001, utf8.data(), utf8.size(), wide);
#if NEROVA_UNICODE
    return wide;
#else
    std::string narrow;
    Nerova::Sys::CodePage::fromUtf16(Nerova::Sys::ansiCodePage(), wide.data(), wide.size(), narrow);
    return narrow;
#endif
}

inline std::string toUtf8(const Nerova::TChar* text)
{
    const TText t(text);
    std::u16string wide;
#if NEROVA_UNICODE
    wide = t;
#else
    Nerova::Sys::CodePage::toUtf16(Nerova::Sys::ansiCodePage(), t.data(), t.size(), wide);
#endif
    std::string utf8;
    Nerova::Sys::CodePage::fromUtf16(65001, wide.data(), wide.size(), utf8);
    return utf8;
}

inline TText textOf(const Nerova::String& s)
{
    return TText(s.getCStr(), static_cast<size_t>(s.getLength()));
}

/// A fresh directory under /tmp, removed with everything in it.
class TempTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/nerova-io-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
    }

    void TearDown() override
    {
        ::nftw(
            m_root.c_str(), [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }

    /// The UTF-8 host path of a file in the tree.
    std::string hostPath(const std::string& relative) const { return m_root + "/" + relative; }
    /// The same as engine text.
    TText enginePath(const std::string& relative) const { return fromUtf8(hostPath(relative)); }

    void makeDirs(const std::string& relative) const
    {
        std::string current = m_root;
        std::stringstream parts(relative);
        std::string part;
        while (std::getline(parts, part, '/')) {
            current += "/" + part;
            ::mkdir(current.c_str(), 0755);
        }
    }

    void writeFile(const std::string& relative, const std::string& content) const
    {
        std::ofstream(hostPath(relative), std::ios::binary) << content;
    }

    bool fileExists(const std::string& relative) const
    {
        struct stat info;
        return ::stat(hostPath(relative).c_str(), &info) == 0;
    }

    std::string readFile(const std::string& relative) const
    {
        std::ifstream in(hostPath(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string m_root;
};

/// Changes the process's current directory for a scope.
class ScopedDirectory {
public:
    explicit ScopedDirectory(const std::string& path)
    {
        char* saved = ::getcwd(nullptr, 0);
        m_saved = saved ? saved : "/";
        std::free(saved);
        m_ok = ::chdir(path.c_str()) == 0;
    }
    ~ScopedDirectory() { (void)::chdir(m_saved.c_str()); }
    bool ok() const { return m_ok; }

private:
    std::string m_saved;
    bool m_ok;
};

}  // namespace IoTest

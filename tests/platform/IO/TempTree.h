// A fresh directory tree under /tmp for file tests, removed with everything
// in it. Paths are UTF-8 host paths.
#pragma once

#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace FileTest {

// Derived tests may use the helpers once SetUp has set m_root; the helpers take paths relative to
// it.
class TempTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array.
        char pattern[] = "/tmp/nerova-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
    }

    // FTW_DEPTH visits contents before their directory, as remove needs an empty one. FTW_PHYS
    // keeps links from being followed out of the tree.
    void TearDown() override
    {
        ::nftw(
            m_root.c_str(), [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); },
            16, FTW_DEPTH | FTW_PHYS);
    }

    /// The host path of a file in the tree.
    std::string hostPath(const std::string& relative) const { return m_root + "/" + relative; }

    // Creates each missing parent in turn; components that already exist are passed over.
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
        // The temporary stream closes at the end of the statement, so the content is on file when
        // this returns. The parent directory must exist.
        std::ofstream(hostPath(relative), std::ios::binary) << content;
    }

    // True for directories as well.
    bool fileExists(const std::string& relative) const
    {
        struct stat info;
        return ::stat(hostPath(relative).c_str(), &info) == 0;
    }

    // A missing file reads as an empty string.
    std::string readFile(const std::string& relative) const
    {
        std::ifstream in(hostPath(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string m_root;
};

} // namespace FileTest

// nerova-archive: packs a game's asset files into an archive the engine
// reads, lists an archive, and checks one against a directory.
//
//   nerova-archive create ARCHIVE INPUT... [--prefix NAME] [PASSWORD]
//   nerova-archive list ARCHIVE [PASSWORD]
//   nerova-archive verify ARCHIVE DIRECTORY [PASSWORD]
//
// A directory given to create is packed with everything below it, under
// names relative to it: `nerova-archive create Audio.dat Audio` makes the
// files of Audio/ appear under Audio/ again once the game registers
// Audio.dat. A file is packed under its own name. Names go under
// `--prefix` when one is given.
//
// PASSWORD is one of --password-file FILE (the file's content less one
// final line break), --password-stdin (one line; not echoed on a terminal)
// or --password TEXT (visible to other users in the process list: prefer
// the other two). Without one the archive is plain. The password is never
// printed.
//
// Paths and passwords are taken as UTF-8, the text the engine's narrow
// flavour uses on this system, so an archive made here opens in both
// flavours with the same password.

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/Archive.h>
#include <Nerova/IO/ArchiveWriter.h>
#include <Nerova/IO/PathTraits.h>
#include <Nerova/IO/Stream.h>

#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace Nerova;

namespace {

// Runs one archive command per process. parse turns the arguments into Options, reading the
// password on the way, and main passes them to create, list or verify, whose result becomes the
// exit status: 0 for success, 1 for a failed command, with 2 kept for a command line that was not
// accepted. list and verify share openArchive, and all three commands report engine exceptions
// themselves. Messages go to standard error and results to standard output.
const char* const Usage = "usage:\n"
                          "  nerova-archive create ARCHIVE INPUT... [--prefix NAME] [PASSWORD]\n"
                          "  nerova-archive list ARCHIVE [PASSWORD]\n"
                          "  nerova-archive verify ARCHIVE DIRECTORY [PASSWORD]\n"
                          "PASSWORD is one of:\n"
                          "  --password-file FILE  the file's content, less one final line break\n"
                          "  --password-stdin      one line from standard input\n"
                          "  --password TEXT       on the command line (visible in the process list)\n"
                          "Without one the archive is plain.\n";

/// Key material that is wiped when it goes.
class Secret {
public:
    Secret() = default;
    // Without copies the password cannot be duplicated by accident. This also makes Options
    // uncopyable, so it is passed by reference.
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { wipe(); }

    void assign(std::string text)
    {
        // The old content is overwritten before its buffer is swapped out.
        wipe();
        m_text.swap(text);
        explicit_bzero(text.data(), text.size());
    }
    const std::string& text() const { return m_text; }
    bool empty() const { return m_text.empty(); }

private:
    void wipe()
    {
        // A plain memset on a string about to die may be optimised away; explicit_bzero may not.
        // It must come before clear(), after which size() is 0 and nothing would be overwritten.
        explicit_bzero(m_text.data(), m_text.size());
        m_text.clear();
    }

    std::string m_text;
};

// Removes a single "\n" or "\r\n" and no more: "abc\r\n" becomes "abc", while "abc\n\n" keeps one
// break. A lone "\r" at the end stays.
void dropLineBreak(std::string& text)
{
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
    }
}

bool readPasswordFile(const std::string& path, Secret& password)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "nerova-archive: cannot read the password file " << path << "\n";
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dropLineBreak(text);
    password.assign(std::move(text));
    return true;
}

bool readPasswordStdin(Secret& password)
{
    // Prompting and echo control apply only to a terminal; piped input is read silently.
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        std::cerr << "Password: " << std::flush;
        ::tcgetattr(STDIN_FILENO, &saved);
        // The saved settings stay untouched so that they can be restored after the read. TCSAFLUSH
        // also discards input typed before the switch, while it was still being echoed.
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string text;
    // An empty line counts as read and gives an empty password; end of input with no text is the
    // failure.
    const bool ok = static_cast<bool>(std::getline(std::cin, text)) || !text.empty();
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // With echo off the user's Enter does not show, so the line is ended here.
        std::cerr << "\n";
    }
    // getline removes "\n" but leaves the "\r" of a Windows line ending.
    if (!text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    password.assign(std::move(text));
    if (!ok) {
        std::cerr << "nerova-archive: no password on standard input\n";
    }
    return ok;
}

// operands[0] is the archive path for every command. What follows is the inputs for create and the
// directory for verify; list takes nothing more.
struct Options {
    std::string command;
    std::vector<std::string> operands;
    std::string prefix;
    Secret password;
};

/// False (after saying why) when the command line is not understood.
bool parse(int argc, char** argv, Options& options)
{
    // Counts the options given instead of testing for an empty password, so an empty one still
    // counts as a source.
    int passwordSources = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value, even if it starts with a dash, and moves
        // i onto it so that the loop does not read it again. arg is a copy made earlier and still
        // names the option.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::cerr << "nerova-archive: " << arg << " needs a value\n";
                return false;
            }
            out = argv[++i];
            return true;
        };
        if (arg == "--password-file") {
            std::string path;
            if (!value(path) || !readPasswordFile(path, options.password)) {
                return false;
            }
            ++passwordSources;
        } else if (arg == "--password-stdin") {
            if (!readPasswordStdin(options.password)) {
                return false;
            }
            ++passwordSources;
        } else if (arg == "--password") {
            std::string text;
            if (!value(text)) {
                return false;
            }
            options.password.assign(std::move(text));
            // value() has moved i onto the password itself. Overwriting it there shortens the time
            // it shows in the process list; text already took its own copy.
            explicit_bzero(argv[i], std::strlen(argv[i]));
            ++passwordSources;
        } else if (arg == "--prefix") {
            if (!value(options.prefix)) {
                return false;
            }
        } else if (arg == "-h" || arg == "--help") {
            std::cout << Usage;
            std::exit(0);
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::cerr << "nerova-archive: unknown option " << arg << "\n";
            return false;
        } else if (options.command.empty()) {
            options.command = arg;
        } else {
            options.operands.push_back(arg);
        }
    }
    if (passwordSources > 1) {
        std::cerr << "nerova-archive: give the password once\n";
        return false;
    }
    // An unknown command also gets 2 here, but the known check below rejects it whatever its
    // operand count.
    const size_t needed = options.command == "create" ? 2 : options.command == "list" ? 1 : 2;
    const bool known =
        options.command == "create" || options.command == "list" || options.command == "verify";
    // create accepts two or more operands; list and verify need their exact number.
    if (!known || options.operands.size() < needed ||
        (options.command != "create" && options.operands.size() != needed)) {
        std::cerr << Usage;
        return false;
    }
    return true;
}

// Returns 0 from inside the try block. After an engine exception, control falls out of the catch
// to the removal of the output and returns 1.
int create(const Options& options)
{
    const std::string& archivePath = options.operands[0];
    ArchiveWriter writer;
    try {
        const std::string& key = options.password.text();
        // Without a password the key length is 0, which is the plain case.
        writer.create(String(archivePath.c_str()), reinterpret_cast<const uint8_t*>(key.data()), key.size());
        for (size_t i = 1; i < options.operands.size(); ++i) {
            const std::string& input = options.operands[i];
            std::error_code error;
            // The overload with an error code does not throw: an input that cannot be examined
            // counts as a file and goes to addDiskFile.
            if (fs::is_directory(input, error)) {
                writer.addDirectory(String(input.c_str()), String(options.prefix.c_str()));
            } else {
                std::string name = options.prefix;
                // Adds a separator only where the prefix lacks one: "music" and "music/" both turn
                // a/b.ogg into music/b.ogg.
                if (!name.empty() && name.back() != '/' && name.back() != '\\') {
                    name += '/';
                }
                // Only the last path component is kept, so inputs of the same name from different
                // directories get the same entry name.
                name += fs::path(input).filename().string();
                writer.addDiskFile(String(name.c_str()), String(input.c_str()));
            }
        }
        const int32_t count = writer.getEntryCount();
        writer.finish();
        std::cout << archivePath << ": " << count << " files" << (options.password.empty() ? ", plain" : "")
                  << "\n";
        return 0;
    } catch (const Exception& e) {
        std::cerr << "nerova-archive: " << e.getMessage();
    }
    // An unfinished archive has no trailer: leave nothing the engine could
    // mistake for one.
    std::remove(archivePath.c_str());
    return 1;
}

/// An entry's path relative to the archive's directory, with `/`.
std::string relativeName(const Archive& archive, const String& fullPath)
{
    // Cuts off the directory by length, which relies on fullPath starting with it. With directory
    // "\Game", "\Game\Audio\a.ogg" leaves "\Audio\a.ogg", and the steps below make that
    // "Audio/a.ogg".
    std::string name = fullPath.getCStr() + archive.getVirtualDirectory().getLength();
    while (!name.empty() && (name.front() == '\\' || name.front() == '/')) {
        name.erase(0, 1);
    }
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// Exceptions from opening are not handled here; they reach the catch blocks of list and verify.
RefPtr<Archive> openArchive(const Options& options)
{
    RefPtr<Archive> archive(new Archive());
    archive->open(String(options.operands[0].c_str()), String(options.password.text().c_str()));
    return archive;
}

int list(const Options& options)
{
    try {
        RefPtr<Archive> archive = openArchive(options);
        // Prints one line per entry: the length, a tab and the relative name.
        for (const String& path : archive->getEntryPaths()) {
            Stream* stream = nullptr;
            archive->tryCreateStream(path, &stream, false);
            RefPtr<Stream> holder(stream);
            std::cout << stream->getLength() << "\t" << relativeName(*archive, path) << "\n";
        }
        return 0;
    } catch (const Exception& e) {
        std::cerr << "nerova-archive: " << e.getMessage();
        return 1;
    }
}

std::string readEntry(Stream& stream)
{
    std::string data;
    std::vector<char> buffer(64 * 1024);
    // A read may return less than was asked for, so only 0 ends the loop.
    for (size_t got; (got = stream.read(buffer.data(), buffer.size())) > 0;) {
        data.append(buffer.data(), got);
    }
    return data;
}

// Goes by the files of the directory and looks each one up in the archive. Missing and differing
// files are problems and make the result 1; entries the directory lacks are reported but do not
// change it.
int verify(const Options& options)
{
    try {
        RefPtr<Archive> archive = openArchive(options);
        const fs::path root = options.operands[1];
        std::vector<std::string> files;
        for (const auto& item : fs::recursive_directory_iterator(root)) {
            // Directories and other non-regular items are passed over, so an empty directory is
            // never reported missing.
            if (item.is_regular_file()) {
                files.push_back(item.path().lexically_relative(root).generic_string());
            }
        }
        // Directory iteration has no defined order; sorting makes the messages come out the same
        // on each run.
        std::sort(files.begin(), files.end());
        int problems = 0;
        int found = 0;
        for (const std::string& name : files) {
            String fullPath = archive->getVirtualDirectory();
            // The joined text can mix separators, as in dir\sub/a.ogg, and goes through
            // getFullPath before the lookup.
            fullPath.append('\\');
            fullPath.append(name.c_str());
            fullPath = PathTraits::getFullPath(fullPath.getCStr());
            Stream* stream = nullptr;
            if (!archive->tryCreateStream(fullPath, &stream, false)) {
                std::cerr << "missing: " << name << "\n";
                ++problems;
                continue;
            }
            RefPtr<Stream> holder(stream);
            // Counted before the comparison, so a file that differs is not also reported as an
            // extra entry.
            ++found;
            std::ifstream in(root / name, std::ios::binary);
            const std::string disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (readEntry(*stream) != disk) {
                std::cerr << "differs: " << name << "\n";
                ++problems;
            }
        }
        // Ten entries of which eight were found in the directory leave 2.
        const int extra = archive->getEntryPaths().getCount() - found;
        if (extra > 0) {
            std::cout << extra << " entries of the archive are not in the directory\n";
        }
        // A file adds at most one problem, so the subtraction cannot go below zero: five files
        // with one missing and one differing print "3 of 5".
        std::cout << files.size() - static_cast<size_t>(problems) << " of " << files.size()
                  << " files match\n";
        return problems == 0 ? 0 : 1;
    } catch (const Exception& e) {
        std::cerr << "nerova-archive: " << e.getMessage();
        return 1;
    } catch (const fs::filesystem_error& e) {
        // The directory walk throws this type when the directory does not exist or cannot be read.
        std::cerr << "nerova-archive: " << e.what() << "\n";
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        // parse has already printed the reason.
        return 2;
    }
    if (options.command == "create") {
        return create(options);
    }
    if (options.command == "list") {
        return list(options);
    }
    // parse lets only three commands through, so this one is verify.
    return verify(options);
}

#include "model/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// True when `text` holds whole UTF-8 characters only.
bool isWholeUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80         ? 1
                              : (lead >> 5) == 6  ? 2
                              : (lead >> 4) == 14 ? 3
                              : (lead >> 3) == 30 ? 4
                                                  : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

std::string fileText(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TemporaryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("ostraval_temporary_file_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::vector<std::string> folderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        return names;
    }
    fs::path dir_;
};

TEST_F(TemporaryFileTest, EveryNameTheFolderTakesGetsATemporaryBesideItAndIsWrittenWhole) {
    const std::string e = "\xC3\xA9";  // é, two bytes
    struct Case {
        const char* name;
        std::string fileName;
    };
    const Case cases[] = {
        {"short", "export.mp4"},
        {"247 bytes: fits as it is", std::string(243, 'a') + ".mp4"},
        {"248 bytes", std::string(244, 'a') + ".mp4"},
        {"255 bytes, the longest", std::string(251, 'a') + ".mp4"},
        {"255 bytes of two-byte characters, cut inside one",
         [&] {
             std::string s;
             while (s.size() < 254) s += e;
             return s + "a";
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.fileName.size(), 255u);
        const fs::path destination = dir_ / c.fileName;
        auto file = TemporaryFile::createBeside(destination);
        ASSERT_TRUE(file.ok()) << file.error();
        const std::string temporary = (*file)->path().filename().string();
        EXPECT_EQ(temporary[0], '.') << "hidden";
        EXPECT_LE(temporary.size(), 255u);
        EXPECT_EQ((*file)->path().parent_path(), dir_);
        // Cut at a character: the name less its random end is a prefix of ".<name>".
        const std::string stem = temporary.substr(0, temporary.size() - 7);
        EXPECT_EQ(("." + c.fileName).rfind(stem, 0), 0u) << stem;
        EXPECT_TRUE(isWholeUtf8(stem)) << "no character is split";
        ASSERT_EQ(::write((*file)->fd(), "movie", 5), 5);
        ASSERT_TRUE((*file)->syncAndClose().ok());
        ASSERT_TRUE((*file)->moveOver(destination).ok());
        std::ifstream in(destination);
        std::string text;
        in >> text;
        EXPECT_EQ(text, "movie");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "nothing else left";
        fs::remove(destination);
    }
}

// A file with no name shows nowhere in the folder while it is written (through its
// descriptor and through its path, as the export's writer does) nor after it is
// dropped; moved, it replaces the destination whole, under the longest names too.
TEST_F(TemporaryFileTest, AFileWithNoNameIsSeenOnlyOnceMovedOverTheDestination) {
    struct Case {
        const char* name;
        std::string fileName;
        const char* earlier;  // the destination's contents before, or null
        bool moved;
    };
    const Case cases[] = {
        {"new destination", "export.mp4", nullptr, true},
        {"over an earlier file", "export.mp4", "earlier", true},
        {"dropped over an earlier file", "export.mp4", "earlier", false},
        {"dropped", "export.mp4", nullptr, false},
        {"255 bytes, the longest", std::string(251, 'a') + ".mp4", "earlier", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path destination = dir_ / c.fileName;
        if (c.earlier) std::ofstream(destination) << c.earlier;
        const std::vector<std::string> before = folderNames();
        {
            auto file = TemporaryFile::createUnnamedBeside(destination, 0640);
            ASSERT_TRUE(file.ok()) << file.error();
            if ((*file)->hasName()) GTEST_SKIP() << "the temporary folder's file system makes no unnamed files";
            ASSERT_EQ(::write((*file)->fd(), "mov", 3), 3);
            const int other = ::open((*file)->path().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ASSERT_GE(other, 0) << (*file)->path();
            ASSERT_EQ(::write(other, "ie", 2), 2);
            ::close(other);
            EXPECT_EQ(folderNames(), before) << "nothing new in the folder while it is written";
            if (c.earlier) {
                EXPECT_EQ(fileText(destination), c.earlier);
            }
            ASSERT_TRUE((*file)->syncAndClose().ok());
            if (c.moved) {
                ASSERT_TRUE((*file)->moveOver(destination).ok());
                EXPECT_EQ((fs::status(destination).permissions() & fs::perms::all),
                          fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
            }
        }
        EXPECT_EQ(fileText(destination), c.moved ? "movie" : (c.earlier ? c.earlier : ""));
        const std::vector<std::string> expected =
            c.moved || c.earlier ? std::vector<std::string>{c.fileName} : std::vector<std::string>{};
        EXPECT_EQ(folderNames(), expected) << "nothing else left";
        fs::remove(destination);
    }
}

}  // namespace

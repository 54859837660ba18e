// A fresh temporary directory for a test, removed afterwards; optionally
// the working directory while it lives.
#pragma once

#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class TempDir {
public:
    explicit TempDir(bool enter = false)
    {
        char pattern[] = "/tmp/ravlox-test-XXXXXX";
        char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        path_ = made ? made : "/tmp";
        if (enter) {
            old_cwd_ = getcwd(nullptr, 0);
            EXPECT_EQ(chdir(path_.c_str()), 0);
        }
    }
    ~TempDir()
    {
        if (old_cwd_) {
            EXPECT_EQ(chdir(old_cwd_), 0);
            free(old_cwd_);
        }
        std::string cmd = "rm -rf '" + path_ + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Writes a file under the directory (sub-directories must exist).
    void Write(const std::string& name, const std::string& contents) const
    {
        std::ofstream out(*this / name, std::ios::binary);
        out << contents;
    }
    void Write(const std::string& name, const std::vector<uint8_t>& contents) const
    {
        std::ofstream out(*this / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(contents.data()),
                  static_cast<std::streamsize>(contents.size()));
    }

private:
    std::string path_;
    char* old_cwd_ = nullptr;
};

inline std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The names in a folder (without "." and ".."), sorted: to see that nothing
// was left behind.
inline std::vector<std::string> FolderNames(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

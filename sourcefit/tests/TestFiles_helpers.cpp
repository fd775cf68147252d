#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

std::string TestFolder()
{
    static std::string made;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name =
        info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    const std::string folder =
        std::string(SUITE_BINARY_DIR) + "/test-files/sourcefit/" + name + "/";
    if (folder != made) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        made = folder;
    }
    return folder;
}

std::string WriteTestFile(const std::string& name, const std::string& bytes)
{
    const std::string path = TestFolder() + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

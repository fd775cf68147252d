#include "PolytraceFixtures.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <shapefil.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "PolytraceRun.h"

std::string TestFolder()
{
    static std::string made;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string folder = std::string(SUITE_BINARY_DIR) + "/test-files/polytrace/" +
                         (info ? std::string(info->test_suite_name()) + "." + info->name() : "none") +
                         "/";
    if (folder != made) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        made = folder;
    }
    return folder;
}

std::string WriteShapefile(const std::string& name, int fileType, const std::vector<ShapeSpec>& shapes)
{
    const std::string base = TestFolder() + name;
    SHPHandle file = SHPCreate(base.c_str(), fileType);
    EXPECT_NE(file, nullptr) << base;
    if (!file)
        return base;
    for (const ShapeSpec& s : shapes) {
        SHPObject* shape = SHPCreateObject(
            s.type, -1, static_cast<int>(s.partStarts.size()),
            s.partStarts.empty() ? nullptr : s.partStarts.data(), nullptr, static_cast<int>(s.x.size()),
            s.x.data(), s.y.data(), s.z.empty() ? nullptr : s.z.data(), nullptr);
        EXPECT_GE(SHPWriteObject(file, -1, shape), 0);
        SHPDestroyObject(shape);
    }
    SHPClose(file);
    return base;
}

namespace {

void PutBig32(std::string& b, std::int32_t v)
{
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8)
        b += static_cast<char>((u >> shift) & 0xff);
}

void PutLittle32(std::string& b, std::int32_t v)
{
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift <= 24; shift += 8)
        b += static_cast<char>((u >> shift) & 0xff);
}

void PutLittleDouble(std::string& b, double v)
{
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    for (int shift = 0; shift <= 56; shift += 8)
        b += static_cast<char>((u >> shift) & 0xff);
}

struct Box {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

Box BoxOf(const std::vector<double>& x, const std::vector<double>& y)
{
    Box b;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (i == 0 || x[i] < b.xmin) b.xmin = x[i];
        if (i == 0 || x[i] > b.xmax) b.xmax = x[i];
        if (i == 0 || y[i] < b.ymin) b.ymin = y[i];
        if (i == 0 || y[i] > b.ymax) b.ymax = y[i];
    }
    return b;
}

// The 100-byte header of both files; lengths count 16-bit words.
std::string FileHeader(int fileType, std::size_t fileBytes, const Box& box)
{
    std::string h;
    PutBig32(h, 9994);
    for (int i = 0; i < 5; ++i)
        PutBig32(h, 0);
    PutBig32(h, static_cast<std::int32_t>(fileBytes / 2));
    PutLittle32(h, 1000);
    PutLittle32(h, fileType);
    for (double v : {box.xmin, box.ymin, box.xmax, box.ymax, 0.0, 0.0, 0.0, 0.0})
        PutLittleDouble(h, v);
    return h;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

std::string PackShapefile(const std::string& name, int fileType, const std::vector<ShapeSpec>& shapes)
{
    std::vector<double> allX, allY;
    std::vector<std::string> contents;
    for (const ShapeSpec& s : shapes) {
        allX.insert(allX.end(), s.x.begin(), s.x.end());
        allY.insert(allY.end(), s.y.begin(), s.y.end());
        std::string c;
        PutLittle32(c, s.type);
        if (s.type == 1) {
            PutLittleDouble(c, s.x[0]);
            PutLittleDouble(c, s.y[0]);
        } else if (s.type == 3) {
            const Box b = BoxOf(s.x, s.y);
            for (double v : {b.xmin, b.ymin, b.xmax, b.ymax})
                PutLittleDouble(c, v);
            PutLittle32(c, static_cast<std::int32_t>(s.partStarts.size()));
            PutLittle32(c, static_cast<std::int32_t>(s.x.size()));
            for (int start : s.partStarts)
                PutLittle32(c, start);
            for (std::size_t i = 0; i < s.x.size(); ++i) {
                PutLittleDouble(c, s.x[i]);
                PutLittleDouble(c, s.y[i]);
            }
        }
        contents.push_back(c);
    }
    const Box box = BoxOf(allX, allY);
    std::string records, index;
    std::size_t offset = 100;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        PutBig32(records, static_cast<std::int32_t>(i + 1));
        PutBig32(records, static_cast<std::int32_t>(contents[i].size() / 2));
        records += contents[i];
        PutBig32(index, static_cast<std::int32_t>(offset / 2));
        PutBig32(index, static_cast<std::int32_t>(contents[i].size() / 2));
        offset += 8 + contents[i].size();
    }
    const std::string base = TestFolder() + name;
    WriteBytes(base + ".shp", FileHeader(fileType, 100 + records.size(), box) + records);
    WriteBytes(base + ".shx", FileHeader(fileType, 100 + index.size(), box) + index);
    return base;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

std::string ReadStream(FILE* f)
{
    std::string text;
    std::rewind(f);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    return text;
}

}  // namespace

RunResult RunInProcess(const std::vector<std::string>& args)
{
    std::vector<const char*> argv{"polytrace"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    std::unique_ptr<FILE, FileCloser> out(std::tmpfile()), err(std::tmpfile());
    RunResult r;
    if (!out || !err)
        return r;
    r.status = RunPolytrace(static_cast<int>(argv.size()) - 1, argv.data(), out.get(), err.get());
    r.out = ReadStream(out.get());
    r.err = ReadStream(err.get());
    return r;
}

RunResult RunProgram(const std::vector<std::string>& args, const std::string& stdoutPath)
{
    const std::string outPath = stdoutPath.empty() ? TestFolder() + "program.out" : stdoutPath;
    const std::string errPath = TestFolder() + "program.err";
    std::vector<char*> argv{const_cast<char*>("polytrace")};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    RunResult r;
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, POLYTRACE_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return r;
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    if (stdoutPath.empty())
        r.out = ReadWholeFile(outPath);
    r.err = ReadWholeFile(errPath);
    return r;
}

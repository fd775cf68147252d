// The pipe-line file (start vertices of the segmented pipe) and the overlay files of a pipe.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CMagSegments.h"
#include "NumberText.h"
#include "PipeLineFile.h"
#include "PipeOverlay.h"

namespace fs = std::filesystem;

namespace {

// A folder of this test program's own under the build folder.
fs::path Folder()
{
    static const fs::path folder = [] {
        fs::path p = fs::path(SUITE_BINARY_DIR) / "test-files" /
                     ("sourcefit_pipe_files_" + std::to_string(getpid()));
        fs::remove_all(p);
        fs::create_directories(p);
        return p;
    }();
    return folder;
}

std::string WriteFile(const std::string& name, const std::string& text)
{
    const fs::path p = Folder() / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
}

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a call wrote on its message stream.
template <class Call>
std::string Messages(Call call)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    call(f);
    std::fclose(f);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

std::vector<double> Vertices(CMagSegments& s)
{
    std::vector<double> v(3 * (s.GetSegmentCount() + 1));
    s.GetVertices(v.data(), static_cast<int>(v.size()));
    return v;
}

struct ReadResult {
    bool ok;
    std::string messages;
};

ReadResult Read(CMagSegments& s, const std::string& text, double depth = 2.0, int N = 30)
{
    const std::string file = WriteFile("pipe.txt", text);
    ReadResult r{};
    r.messages = Messages([&](FILE* m) { r.ok = ReadPipeLine(&s, file.c_str(), depth, N, m); });
    return r;
}

}  // namespace

// ---- pipe-line file ----

TEST(ReadPipeLine, LaysOutEvenVerticesAtTheDepth)
{
    CMagSegments s(0);
    const ReadResult r = Read(s, "0 0 9 300 0\n", 2.5);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.messages, "seg_len = 10\n");
    const std::vector<double> v = Vertices(s);
    for (int k = 0; k <= 30; ++k) {
        EXPECT_NEAR(v[3 * k], 10.0 * k, 1e-12) << k;
        EXPECT_EQ(v[3 * k + 1], 0.0) << k;
        EXPECT_EQ(v[3 * k + 2], 2.5) << k;
    }
    EXPECT_EQ(v[90], 300.0);
}

TEST(ReadPipeLine, AnyWhiteSpaceAndTrailingTextReadTheSame)
{
    // A diagonal line; the third number is ignored, whatever it is.
    const std::string texts[] = {
        "100 200 7 130 240\n",
        "100\n200\n\n-1e30\t130\r\n  240",
        "100 200 0 130 240 and more text\n",
        "100 200 0 1.3d2 240\n",
        "100 200-0 130 240\n",                    // a word of two numbers, as "%lf" reads them
        "100 200 0 130 240\n" + std::string(10000, 'x') + "\n",  // never read
        "100 200 0 130 240" + std::string(1, '\0') + "junk",
    };
    for (const std::string& t : texts) {
        CMagSegments s(0, 5);
        const ReadResult r = Read(s, t, 1.0, 5);
        ASSERT_TRUE(r.ok) << t;
        EXPECT_EQ(r.messages, "seg_len = 10\n") << t;
        const std::vector<double> v = Vertices(s);
        for (int k = 0; k <= 5; ++k) {
            EXPECT_NEAR(v[3 * k], 100.0 + 6.0 * k, 1e-12) << t;
            EXPECT_NEAR(v[3 * k + 1], 200.0 + 8.0 * k, 1e-12) << t;
            EXPECT_EQ(v[3 * k + 2], 1.0);
        }
    }
}

TEST(ReadPipeLine, ErrorStops)
{
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"0 0 9\n", "Can not read all pipe line parameters. Stop.\n"},
        {"0 0 9 300\n", "Can not read all pipe line parameters. Stop.\n"},
        {"", "Can not read all pipe line parameters. Stop.\n"},
        {"0 0 x 300 0\n", "Can not read all pipe line parameters. Stop.\n"},
        {"5 5 1 5 5\n", "Pipe line end points coincide. Stop.\n"},
        {"0 0 1 nan 0\n", "Pipe line end points are not finite numbers. Stop.\n"},
        {"0 inf 1 3 0\n", "Pipe line end points are not finite numbers. Stop.\n"},
        // Distances that overflow or are far below a millimetre.
        {"-1e308 0 1 1e308 0\n", "Pipe line end points are too far apart. Stop.\n"},
        {"0 -1e200 1 0 1e200\n", "Pipe line end points are too far apart. Stop.\n"},
        {"1e-160 0 1 2e-160 0\n", "Pipe line end points coincide. Stop.\n"},
        {"10 20 1 10.0003 20.0004\n", "Pipe line end points coincide. Stop.\n"},  // 0.5 mm
        // The text ends at its first NUL byte; a word too long for any number is none.
        {"0 0 1 300" + std::string(1, '\0') + "\n0\n", "Can not read all pipe line parameters. Stop.\n"},
        {"0 0 1 300 0." + std::string(5000, '0') + "1\n", "Can not read all pipe line parameters. Stop.\n"},
    };
    for (const Case& c : cases) {
        CMagSegments s(0);
        const ReadResult r = Read(s, c.text);
        EXPECT_FALSE(r.ok) << c.text.substr(0, 40);
        EXPECT_EQ(r.messages, c.message) << c.text.substr(0, 40);
        for (double x : Vertices(s)) EXPECT_EQ(x, 0.0);  // nothing placed
    }
    CMagSegments s(0);
    bool ok = true;
    const std::string missing = (Folder() / "no-such-file.txt").string();
    EXPECT_EQ(Messages([&](FILE* m) { ok = ReadPipeLine(&s, missing.c_str(), 2.0, 30, m); }),
              "Can not open pipe line parameters. Stop.\n");
    EXPECT_FALSE(ok);
}

// ---- overlay files ----

namespace {

CMagSegments* StraightPipe()
{
    auto* s = new CMagSegments(0);
    std::vector<double> v;
    for (int k = 0; k <= 30; ++k) {
        v.push_back(10.0 * k);
        v.push_back(0.0);
        v.push_back(2.0);
    }
    s->SetNonlinearParams(v.data(), static_cast<int>(v.size()), ParamValue);
    return s;
}

}  // namespace

TEST(WritePipeOverlay, LineAndPointFilesOfAnUnmovedPipe)
{
    std::unique_ptr<CMagSegments> s(StraightPipe());
    const std::string root = (Folder() / "out").string();
    bool ok = false;
    const std::string messages =
        Messages([&](FILE* m) { ok = WritePipeOverlay(root.c_str(), s.get(), "T1", m); });
    EXPECT_TRUE(ok);
    std::string expectedMessages = "rt=1\n", line = "> UTM BLUE 0.5\n", pt = "POINTS 12\n";
    for (int k = 0; k <= 30; ++k) {
        expectedMessages += FormatText("%lf %lf %lf\n", 10.0 * k, 0.0, 2.0);
        line += FormatText("%lf %lf\n", 10.0 * k, 0.0);
        pt += FormatText("UTM %lf %lf 2 BLACK 2.0m T1\n", 10.0 * k, 0.0);
    }
    EXPECT_EQ(messages, expectedMessages);
    EXPECT_EQ(ReadFile(root + ".line"), line);
    EXPECT_EQ(ReadFile(root + ".pt"), pt);
    // Spot checks of the text itself: LF line ends, six decimals.
    EXPECT_NE(line.find("\n0.000000 0.000000\n"), std::string::npos);
    EXPECT_NE(line.find("\n300.000000 0.000000\n"), std::string::npos);
    EXPECT_NE(pt.find("\nUTM 10.000000 0.000000 2 BLACK 2.0m T1\n"), std::string::npos);
    EXPECT_EQ(line.find('\r'), std::string::npos);
}

TEST(WritePipeOverlay, EmptyNameDepthLabelsAndOverwrite)
{
    std::unique_ptr<CMagSegments> s(new CMagSegments(1, 1));
    const double v[6] = {512345.125, 6123456.5, 1.25, 512350.0, 6123460.0, 3.96};
    s->SetNonlinearParams(v, 6, ParamValue);
    const std::string root = (Folder() / "fitted").string();
    WriteFile("fitted.pt", std::string(5000, 'x'));  // an old file is replaced
    Messages([&](FILE* m) { WritePipeOverlay(root.c_str(), s.get(), "", m); });
    EXPECT_EQ(ReadFile(root + ".pt"),
              "POINTS 12\n"
              "UTM 512345.125000 6123456.500000 2 BLACK 1.2m \n"
              "UTM 512350.000000 6123460.000000 2 BLACK 4.0m \n");
    EXPECT_EQ(ReadFile(root + ".line"),
              "> UTM BLUE 0.5\n"
              "512345.125000 6123456.500000\n"
              "512350.000000 6123460.000000\n");
}

TEST(WritePipeOverlay, FilesThatCannotBeCreatedAreNamedAndTheRunGoesOn)
{
    std::unique_ptr<CMagSegments> s(StraightPipe());
    const std::string root = (Folder() / "missing-folder" / "pipe").string();
    bool ok = true;
    const std::string messages =
        Messages([&](FILE* m) { ok = WritePipeOverlay(root.c_str(), s.get(), "T1", m); });
    EXPECT_FALSE(ok);
    EXPECT_NE(messages.find("rt=1\n"), std::string::npos);
    EXPECT_NE(messages.find("Can not create overlay file " + root + ".line.\n"), std::string::npos);
    EXPECT_NE(messages.find("Can not create overlay file " + root + ".pt.\n"), std::string::npos);
}

// Runs whose results cannot be written, and rows and inputs larger than the memory: a message
// and a status, never a silent loss or an abort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArraySurvey.h"
#include "ChildProgram.h"

namespace {

// Moment east, north, down in cgs.
const ArraySource kDipole{false, 0.5, 1.0, 9.0, {300.0, -200.0, 800.0}};

std::string ArrayfitPath() { return std::string(SUITE_BINARY_DIR) + "/arrayfit/arrayfit"; }

std::string TestFile(const std::string& name, const std::string& text)
{
    const std::string path = std::string(SUITE_BINARY_DIR) + "/arrayfit/limits-" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return path;
}

}  // namespace

// The "#P" line and the table lost to a full disk or a closed standard output: said on standard
// error, status 1.
TEST(ArrayFitLimits, ResultsThatCannotBeWrittenFailTheRun)
{
    ArraySurveyPlan plan;
    plan.records = 15;
    const std::string table = TestFile("survey.txt", MakeArraySurvey(plan, kDipole));
    struct Case {
        const char* output;
        const char* reason;
    };
    const Case cases[] = {{"/dev/full", "No space left on device"}, {kClosedOutput, "Bad file descriptor"}};
    for (const Case& c : cases) {
        ChildSetup setup;
        setup.inputPath = table;
        setup.outputPath = c.output;
        const ChildResult r = RunChildProgram(ArrayfitPath(), {"-Ch", "3"}, setup);
        EXPECT_TRUE(r.exited) << c.output;
        EXPECT_EQ(r.exitStatus, 1) << c.output;
        EXPECT_NE(r.err.find("Message "), std::string::npos) << c.output;  // the fit ran
        const std::string last = std::string("Can not write the results to standard output (") +
                                 c.reason + "). Stop.\n";
        ASSERT_GE(r.err.size(), last.size());
        EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last) << c.output;
    }
    // An error stop that writes nothing keeps its status 0.
    ChildSetup setup;
    setup.inputPath = TestFile("empty.txt", "X Y Z\n");
    setup.outputPath = "/dev/full";
    EXPECT_EQ(RunChildProgram(ArrayfitPath(), {"-Ch", "3"}, setup).exitStatus, 0);
}

#ifdef SUITE_SANITIZE_BUILD
#define LIMITED(name) DISABLED_##name
#else
#define LIMITED(name) name
#endif

// A record line of millions of short words costs about its own text under a 64 MB limit (the
// sanitizers reserve more address space than that, so this runs in the plain build only); a line
// larger than the memory stops with a message instead of an abort.
TEST(ArrayFitLimits, LIMITED(LongRowsStayWithinTheMemory))
{
    std::string wide = "X Y Z ALT T LINE\n1 2 3 4 x L1";
    for (int k = 0; k < 4000000; ++k) wide += " 1";
    wide += "\n";
    ChildSetup setup;
    setup.inputPath = TestFile("wide.txt", wide);
    wide.clear();
    wide.shrink_to_fit();
    setup.addressSpaceMegabytes = 64;
    const ChildResult r = RunChildProgram(ArrayfitPath(), {"-Ch", "1"}, setup);
    EXPECT_TRUE(r.exited) << r.signal;
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_NE(r.err.find("Line 2: T of channel 1 is not a finite number (\"x\"): row skipped\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("NO DATA POINTS LOADED!"), std::string::npos);
    std::remove(setup.inputPath.c_str());

    setup.inputPath = TestFile("huge.txt", "X\n" + std::string(80u << 20, '7') + "\n");
    const ChildResult big = RunChildProgram(ArrayfitPath(), {"-Ch", "1"}, setup);
    std::remove(setup.inputPath.c_str());
    EXPECT_TRUE(big.exited) << big.signal;
    EXPECT_EQ(big.exitStatus, 0);
    EXPECT_EQ(big.err, "Not enough memory for this run. Stop.\n");
}

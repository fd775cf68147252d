// Runs that must stop with a message instead of losing data or aborting: outputs that would
// replace an input, a linear step too large for the memory, rows and pipe-line files that could
// grow without bound.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ChildProgram.h"
#include "NumberText.h"
#include "ProgramRun.h"
#include "TestFiles.h"

namespace {

// A few rows of two lines over nothing in particular; enough for a run to reach its outputs.
std::string SmallTable()
{
    std::string text = "X Y Z FID T STATUS LINE\n";
    for (int line = 0; line < 2; ++line)
        for (int i = 0; i < 10; ++i)
            AppendText(text, "%d %d -1 0 %.3f 0 L%d\n", i, 3 * line, 1.0 + 0.1 * i * (line + 1), line);
    return text;
}

ChildResult RunOn(const std::vector<std::string>& args, const std::string& input,
                long megabytes = 0)
{
    ChildSetup setup;
    setup.inputPath = input;
    setup.addressSpaceMegabytes = megabytes;
    return RunChildProgram(SourcefitPath(), args, setup);
}

}  // namespace

// An output file that is one of the run's inputs (by device and inode: also through a hard link
// or standard input) stops the run before anything is read or written.
TEST(SourceFitLimits, OutputThatIsAnInputStopsTheRunFirst)
{
    const std::string table = WriteTestFile("survey.txt", SmallTable());
    const std::string dipoles = WriteTestFile("dipoles.txt", "3 1 2\n");
    const std::string pipe = WriteTestFile("p.line", "0 0 1 9 0\n");
    const std::string linked = TestFolder() + "linked.txt";
    ASSERT_EQ(link(dipoles.c_str(), linked.c_str()), 0);
    const std::string root = TestFolder() + "p";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"-Dipoles", dipoles, "-SyntGrid", dipoles},
         "Output file " + dipoles + " (-SyntGrid) is the dipole list file read with -Dipoles. Stop.\n"},
        {{"-Dipoles", dipoles, "-SyntGrid", linked},
         "Output file " + linked + " (-SyntGrid) is the dipole list file read with -Dipoles. Stop.\n"},
        {{"-Pipe", pipe, "-Pipeout", root},
         "Output file " + root + ".line (-Pipeout) is the pipe line file read with -Pipe. Stop.\n"},
        {{"-SyntGrid", table},
         "Output file " + table + " (-SyntGrid) is the survey table read on standard input. Stop.\n"},
    };
    const std::string before[] = {ReadWholeFile(table), ReadWholeFile(dipoles), ReadWholeFile(pipe)};
    for (const Case& c : cases) {
        const ChildResult r = RunOn(c.args, table);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(ReadWholeFile(table), before[0]);
    EXPECT_EQ(ReadWholeFile(dipoles), before[1]);
    EXPECT_EQ(ReadWholeFile(pipe), before[2]);
    // Different files, and files the run does not read, are written as usual.
    const std::string grid = TestFolder() + "grid.grd";
    const ChildResult apart = RunOn({"-Dipoles", dipoles, "-SyntGrid", grid, "-LinearOnly"}, table);
    EXPECT_EQ(apart.exitStatus, 0);
    EXPECT_EQ(ReadWholeFile(grid).compare(0, 5, "DSAA\n"), 0) << apart.err;
    const std::string unread = WriteTestFile("d.line", "3 1 2\n");  // -Pipe reads no dipole list
    const ChildResult r = RunOn({"-Pipe", pipe, "-Dipoles", unread, "-Pipeout", TestFolder() + "d",
                               "-LinearOnly"},
                              table);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(ReadWholeFile(unread).compare(0, 14, "> UTM BLUE 0.5"), 0) << r.err;
}

// With standard output closed the results are lost, so status 1; the grid, which may get the
// closed descriptor's number, is written whole and holds none of the tables.
TEST(SourceFitLimits, ClosedStandardOutputFailsTheRunAndLeavesTheGridWhole)
{
    const std::string table = WriteTestFile("survey.txt", SmallTable());
    const std::string grid = TestFolder() + "closed.grd";
    ChildSetup setup;
    setup.inputPath = table;
    setup.outputPath = kClosedOutput;
    const ChildResult r = RunChildProgram(SourcefitPath(), {"-SyntGrid", grid, "-LinearOnly"}, setup);
    EXPECT_EQ(r.exitStatus, 1);
    const std::string last = "Can not write the results to standard output (Bad file descriptor). Stop.\n";
    ASSERT_GE(r.err.size(), last.size());
    EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last);
    const std::string written = ReadWholeFile(grid);
    EXPECT_EQ(written.compare(0, 16, "DSAA\n1098 541\n16"), 0) << written.substr(0, 200);
    EXPECT_EQ(written.find("Line"), std::string::npos);
}

// 10^5 dipoles make 3 x 10^5 free moments: the linear step's matrix alone would need 720 GB. The
// run stops naming the size instead of giving every dipole a zero moment.
TEST(SourceFitLimits, LinearStepLargerThanTheMemoryStops)
{
    const int dipoles = 100000;
    std::string list;
    for (int k = 0; k < dipoles; ++k) AppendText(list, "%d %d 3\n", k % 300, k / 300);
    const std::string file = WriteTestFile("many.txt", list);
    const std::string table = WriteTestFile("survey.txt", SmallTable());
    const ChildResult r = RunOn({"-Dipoles", file}, table);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out.find("#POS"), std::string::npos);
    const std::string tail = " MB of memory (300000 free parameters at 20 points), more than there is. Stop.\n";
    const std::size_t at = r.err.find("The linear step needs ");
    ASSERT_NE(at, std::string::npos) << r.err.substr(0, 500);
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
    // At least the parameters x parameters matrix of doubles.
    EXPECT_GE(TextToDouble(r.err.c_str() + at + 22), 3e5 * 3e5 * 8 / 1e6);
}

// Runs under a lowered address-space limit: the sanitizers reserve far more address space than
// any such limit, so these run in the plain build only.
#ifdef SUITE_SANITIZE_BUILD
#define LIMITED(name) DISABLED_##name
#else
#define LIMITED(name) name
#endif

// 6000 dipoles (18000 moments, a 2.6 GB matrix) under a 1 GB limit.
TEST(SourceFitLimits, LIMITED(LinearStepLargerThanTheLimitStops))
{
    std::string list;
    for (int k = 0; k < 6000; ++k) AppendText(list, "%d %d 3\n", k % 100, k / 100);
    const std::string file = WriteTestFile("six-thousand.txt", list);
    const std::string table = WriteTestFile("survey.txt", SmallTable());
    const ChildResult r = RunOn({"-Dipoles", file}, table, 1024);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out.find("#POS"), std::string::npos);
    EXPECT_NE(r.err.find(" MB of memory (18000 free parameters at 20 points), more than there "
                         "is. Stop.\n"),
              std::string::npos)
        << r.err.substr(0, 500);
}

// A row of millions of short words costs about its own text; a row larger than the memory, or a
// pipe-line file without end, stops with a message instead of an abort.
TEST(SourceFitLimits, LIMITED(LongRowsAndEndlessFilesStayWithinTheMemory))
{
    std::string wide = "X Y Z FID T STATUS LINE\n1 2 3 4 x";
    for (int k = 0; k < 4000000; ++k) wide += " 1";
    wide += "\n";
    const std::string wideTable = WriteTestFile("wide.txt", wide);
    wide.clear();
    wide.shrink_to_fit();
    const ChildResult r = RunOn({"-Bg", "0"}, wideTable, 64);
    EXPECT_TRUE(r.exited) << r.signal;
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_NE(r.err.find("Line 2 column 5 (value): \"x\" is not a finite number: row skipped\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("No data rows in the survey table. Stop.\n"), std::string::npos);

    const std::string table = WriteTestFile("survey.txt", SmallTable());
    const ChildResult zero = RunOn({"-Pipe", "/dev/zero"}, table, 64);
    EXPECT_TRUE(zero.exited) << zero.signal;
    EXPECT_EQ(zero.exitStatus, 0);
    EXPECT_EQ(zero.err, "Can not read all pipe line parameters. Stop.\n");

    const std::string huge = WriteTestFile("huge.txt", "X\n" + std::string(80u << 20, '7') + "\n");
    const ChildResult big = RunOn({"-Bg", "0"}, huge, 64);
    std::remove(huge.c_str());
    EXPECT_TRUE(big.exited) << big.signal;
    EXPECT_EQ(big.exitStatus, 0);
    EXPECT_EQ(big.err, "Not enough memory for this run. Stop.\n");
}

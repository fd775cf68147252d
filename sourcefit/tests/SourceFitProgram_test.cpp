// The built sourcefit program: reading stops, messages, line ends and the interrupt key.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>

#include "ProgramRun.h"

namespace {

const char kHeader[] = "X Y Z ALT T FID LINE\n";
const char kNoData[] = "No data rows in the survey table. Stop.\n";

// The short-row message of the plain layout.
std::string ShortRow(int line, int tokens)
{
    return "Line " + std::to_string(line) + " has " + std::to_string(tokens) +
           " of the 7 columns needed (X Y Z in 1-3, the value in 5, the line name in 7): row "
           "skipped\n";
}

std::string ToCrLf(const std::string& lf)
{
    std::string out;
    for (char c : lf) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

TEST(SourceFitProgram, TableWithoutDataRowStopsWithStatusZero)
{
    for (const std::string& input : {std::string(), std::string(kHeader),
                                    std::string(kHeader) + "# remark\n\n   \n"}) {
        ProgramResult r = RunSourcefit({"-Z", "3"}, input);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.err, kNoData);
        EXPECT_EQ(r.out, "");
    }
}

TEST(SourceFitProgram, OnlyShortRowsAreReportedThenStop)
{
    ProgramResult r = RunSourcefit({"-S"}, std::string(kHeader) + "1 2 3\n4 5 6 7 8 9\n");
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, ShortRow(2, 3) + ShortRow(3, 6) + kNoData);
}

TEST(SourceFitProgram, ReadsTableAndEndsWithStatusZero)
{
    const std::string table = std::string(kHeader) +
                              "1 0 2 0 50 0 A\n"
                              "2 0 2 0 51 0 A\n"
                              "9\n"
                              "3 5 2 0 52 0 B\n";
    ProgramResult lf = RunSourcefit({"-Bg", "1"}, table);
    ASSERT_TRUE(lf.exited);
    EXPECT_EQ(lf.exitStatus, 0);
    // The reading's message comes first; the fit's texts follow it.
    EXPECT_EQ(lf.err.rfind(ShortRow(4, 1) + "pos ", 0), 0u)
        << lf.err;
    ProgramResult crlf = RunSourcefit({"-Bg", "1"}, ToCrLf(table));
    EXPECT_EQ(crlf.exitStatus, 0);
    EXPECT_EQ(crlf.err, lf.err);
    EXPECT_EQ(crlf.out, lf.out);
}

TEST(SourceFitProgram, ValueOptionsAtTheEndAreIgnored)
{
    const std::string table = std::string(kHeader) + "1 0 2 0 50 0 A\n";
    // An ignored option leaves the run exactly as it is without it.
    const ProgramResult plain = RunSourcefit({"-S"}, table);
    for (const char* last : {"-I", "-Z", "-Tg", "-Finite", "-Fix", "-Pipe", "-Dipoles", "-M"}) {
        ProgramResult r = RunSourcefit({"-S", last}, table);
        ASSERT_TRUE(r.exited) << last;
        EXPECT_EQ(r.exitStatus, 0) << last;
        EXPECT_EQ(r.err, plain.err) << last;
        EXPECT_EQ(r.out, plain.out) << last;
    }
    ProgramResult g = RunSourcefit({"-G", "1", "0"}, table);
    ASSERT_TRUE(g.exited);
    EXPECT_EQ(g.exitStatus, 0);
}

// The first Ctrl-C writes "signal" and the table is still read to its end.
TEST(SourceFitProgram, FirstInterruptDoesNotCutReadingShort)
{
    RunningProgram program("sourcefit", {"-Z", "3"});
    ASSERT_TRUE(program.Started());
    const std::string first = ShortRow(2, 2);
    const std::string second = ShortRow(3, 1);
    // A short row shows that the program is reading, with its handler in place.
    program.Write(std::string(kHeader) + "1 2\n");
    ASSERT_TRUE(program.WaitForError(first)) << program.ErrorSoFar();
    // Give it time to block in its next read, so that the key really interrupts the read.
    usleep(100000);
    program.Signal(SIGINT);
    ASSERT_TRUE(program.WaitForError(first + "signal\n")) << program.ErrorSoFar();
    program.Write("3\n");
    ASSERT_TRUE(program.WaitForError(second)) << program.ErrorSoFar();
    program.Write("1 0 2 0 50 0 A\n2 0 2 0 51 0 A\n");
    ProgramResult r = program.Finish();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, 0);
    // The data rows after the key were read too: no "no data" stop, the fit follows.
    EXPECT_EQ(r.err.rfind(first + "signal\n" + second + "pos ", 0), 0u) << r.err;
}

TEST(SourceFitProgram, SecondInterruptEndsProcess)
{
    RunningProgram program("sourcefit", {"-Z", "3"});
    ASSERT_TRUE(program.Started());
    const std::string first = ShortRow(2, 2);
    program.Write(std::string(kHeader) + "1 2\n");
    ASSERT_TRUE(program.WaitForError(first)) << program.ErrorSoFar();
    program.Signal(SIGINT);
    ASSERT_TRUE(program.WaitForError("signal\n")) << program.ErrorSoFar();
    program.Signal(SIGINT);
    ProgramResult r = program.Finish();
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.signal, SIGINT);
    EXPECT_EQ(r.err, first + "signal\n");
}

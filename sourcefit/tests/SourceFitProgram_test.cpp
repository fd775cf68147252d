// The built sourcefit program: reading stops, messages, line ends and the interrupt key.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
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
    EXPECT_EQ(r.err, ShortRow(2, 3) + ShortRow(3, 6) +
                         "Rows skipped: 2 of 2 data rows (each named above)\n" + kNoData);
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
    // ... and the count of skipped rows ends the run, after the reports.
    EXPECT_EQ(lf.err.substr(lf.err.rfind('\n', lf.err.size() - 2) + 1),
              "Rows skipped: 1 of 4 data rows (each named above)\n")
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

// "--help" and "-h" where an option stands: the usage text on standard output, status 0, and no
// table read or fitted.
TEST(SourceFitProgram, HelpWritesTheUsageOnStandardOutput)
{
    const std::string usage = RunSourcefit({}, "").err;
    ASSERT_EQ(usage.rfind("\nUsage: sourcefit ", 0), 0u) << usage;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"-Bg", "1", "--help"}, {"-X", "-h", "-Z", "nan"}}) {
        ProgramResult r = RunSourcefit(args, std::string(kHeader) + "1 0 2 0 50 0 A\n");
        ASSERT_TRUE(r.exited) << args.back();
        EXPECT_EQ(r.exitStatus, 0) << args.back();
        EXPECT_EQ(r.out, usage) << args.back();
        EXPECT_EQ(r.err, "") << args.back();
    }
    // As a value it is the value: a target named -h.
    ProgramResult r = RunSourcefit({"-Tg", "-h", "-LinearOnly"}, std::string(kHeader) + "1 0 2 0 50 0 A\n");
    EXPECT_NE(r.out.find("#POS -h "), std::string::npos) << r.out;
}

// A table typed at a terminal: the program says where it reads from and how to end the table,
// then reads what is typed up to Ctrl-D. The terminal is a pseudo-terminal of the test, which
// the program does not take as its controlling terminal.
TEST(SourceFitProgram, ATableFromTheTerminalIsAnnounced)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        GTEST_SKIP() << "no pseudo-terminals on this machine";
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slaveName = ptsname(master);
    int errPipe[2];
    ASSERT_EQ(pipe(errPipe), 0);
    const std::string path = SourcefitPath();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setsid();
        int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
        int null = open("/dev/null", O_WRONLY);
        if (slave < 0 || null < 0)
            std::_Exit(126);
        dup2(slave, 0);
        dup2(null, 1);
        dup2(errPipe[1], 2);
        alarm(30);
        execl(path.c_str(), "sourcefit", "-Z", "3", static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    close(errPipe[1]);
    std::string err;
    auto readErr = [&](const std::string& until) {
        while (err.find(until) == std::string::npos) {
            struct pollfd p = {errPipe[0], POLLIN, 0};
            if (poll(&p, 1, 20000) <= 0)
                return;
            char buf[512];
            ssize_t n = read(errPipe[0], buf, sizeof buf);
            if (n <= 0)
                return;
            err.append(buf, static_cast<std::size_t>(n));
        }
    };
    const std::string notice =
        "Reading the survey table from the terminal: type or paste it, then end it with Ctrl-D\n";
    readErr(notice);
    EXPECT_EQ(err, notice);
    const std::string typed = std::string(kHeader) + "1 2\n\x04";
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    readErr(kNoData);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(errPipe[0]);
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(err, notice + ShortRow(2, 2) + "Rows skipped: 1 of 1 data rows (each named above)\n" + kNoData);
}

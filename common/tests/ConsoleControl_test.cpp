// The console layer: stop flag, one-shot Ctrl-C handler with restarted reads, iteration report,
// and the key-press wait. Everything that changes signal state or the stop flag runs in a child
// process, so the tests do not depend on each other or on their order.
#include "ConsoleControl.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads from fd until text has arrived or timeoutMs passed; returns everything read.
std::string ReadUntil(int fd, const std::string& text, int timeoutMs)
{
    std::string got;
    while (got.find(text) == std::string::npos) {
        struct pollfd p = {fd, POLLIN, 0};
        int ready = poll(&p, 1, timeoutMs);
        if (ready <= 0)
            break;
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

void WriteAll(int fd, const std::string& text)
{
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

}  // namespace

TEST(ConsoleControlDeathTest, InterruptSetsFlagAndWritesSignal)
{
    // The flag is process-wide and never cleared, so look at it in a child only.
    EXPECT_EXIT(
        {
            if (GetStopFlag() != 0)
                std::_Exit(2);
            OnInterrupt(SIGINT);
            OnInterrupt(SIGINT);  // a repeated call changes nothing but the text
            std::_Exit(GetStopFlag() == 1 && g_StopFlag == 1 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "^signal\nsignal\n$");
}

TEST(ConsoleControlDeathTest, ReportIterationWritesLineAndReturnsFlag)
{
    EXPECT_EXIT(
        {
            int before = ReportIteration(nullptr, 1, 0.5);
            OnInterrupt(SIGINT);
            int after = ReportIteration(nullptr, 12, 1234.5678906);
            std::_Exit(before == 0 && after == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "^iter=1 discrepancy=0\\.500000\nsignal\niter=12 discrepancy=1234\\.567891\n$");
}

TEST(ConsoleControlDeathTest, ReportIterationKeepsLargeAndNegativeValues)
{
    EXPECT_EXIT(
        {
            ReportIteration(nullptr, 0, 1.0e7);
            ReportIteration(nullptr, -3, -2.25);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^iter=0 discrepancy=10000000\\.000000\niter=-3 discrepancy=-2\\.250000\n$");
}

TEST(ConsoleControl, HandlerIsOneShotAndRestartsReads)
{
    struct sigaction saved;
    ASSERT_EQ(sigaction(SIGINT, nullptr, &saved), 0);
    ASSERT_EQ(InstallInterruptHandler(), 1);
    struct sigaction now;
    ASSERT_EQ(sigaction(SIGINT, nullptr, &now), 0);
    sigaction(SIGINT, &saved, nullptr);
    EXPECT_EQ(now.sa_handler, &OnInterrupt);
    EXPECT_NE(now.sa_flags & SA_RESETHAND, 0);
    EXPECT_NE(now.sa_flags & SA_RESTART, 0);
}

// A child blocked in fgets on a pipe gets SIGINT: it writes "signal", its read goes on and
// returns the line written afterwards; a second SIGINT then ends it.
TEST(ConsoleControl, FirstInterruptKeepsReadingSecondEndsProcess)
{
    int toChild[2];
    int fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 2);
        close(toChild[1]);
        close(fromChild[0]);
        InstallInterruptHandler();
        static const char ready[] = "ready\n";
        if (write(2, ready, sizeof ready - 1) < 0)
            std::_Exit(4);
        char line[64];
        while (std::fgets(line, sizeof line, stdin) != nullptr) {
            if (write(2, line, std::strlen(line)) < 0)
                std::_Exit(4);
        }
        std::_Exit(std::ferror(stdin) ? 5 : 0);
    }
    close(toChild[0]);
    close(fromChild[1]);
    EXPECT_NE(ReadUntil(fromChild[0], "ready\n", 10000).find("ready\n"), std::string::npos);
    // Give the child time to block in its read, so the signal really interrupts it.
    usleep(100000);
    ASSERT_EQ(kill(pid, SIGINT), 0);
    EXPECT_EQ(ReadUntil(fromChild[0], "signal\n", 10000), "signal\n");
    WriteAll(toChild[1], "after the key\n");
    EXPECT_EQ(ReadUntil(fromChild[0], "after the key\n", 10000), "after the key\n");
    ASSERT_EQ(kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGINT);
    }
    close(toChild[1]);
    close(fromChild[0]);
}

// Without a controlling terminal the wait returns at once; standard input is left alone.
TEST(ConsoleControl, KeyPressWithoutTerminalReturnsAtOnce)
{
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(20);  // a hang fails the test instead of blocking it
        setsid();   // a new session has no controlling terminal
        dup2(input[0], 0);
        close(input[1]);
        int got = WaitForKeyPress();
        int missing = WaitForKeyPress("/nonexistent/terminal");
        int none = WaitForKeyPress(nullptr);
        int regular = WaitForKeyPress("/dev/null");  // not a terminal
        // Standard input must be untouched: its byte is still there.
        char c = 0;
        ssize_t n = read(0, &c, 1);
        std::_Exit(got == 0 && missing == 0 && none == 0 && regular == 0 && n == 1 && c == 'k' ? 0 : 1);
    }
    close(input[0]);
    WriteAll(input[1], "k");
    close(input[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// On a terminal the wait takes exactly one key, without echo, and restores the settings.
TEST(ConsoleControl, KeyPressReadsOneKeyFromTerminal)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        GTEST_SKIP() << "no pseudo-terminals on this machine";
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string slaveName = ptsname(master);
    int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    struct termios before;
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_NE(before.c_lflag & ICANON, 0u);
    ASSERT_NE(before.c_lflag & ECHO, 0u);

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(20);
        std::_Exit(WaitForKeyPress(slaveName.c_str()) == 1 ? 0 : 1);
    }
    // Type only once the wait has switched the terminal, as a person would.
    struct termios waiting = before;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(tcgetattr(slave, &waiting), 0);
        if ((waiting.c_lflag & ICANON) == 0)
            break;
        usleep(10000);
    }
    EXPECT_EQ(waiting.c_lflag & (ICANON | ECHO | ISIG), 0u);
    WriteAll(master, "xy");
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    struct termios after;
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    struct pollfd p = {master, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 100), 0) << "the key was echoed";
    // Only one byte was taken: 'y' is still waiting.
    struct termios raw = after;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 5;
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
    char rest[4] = {};
    EXPECT_EQ(read(slave, rest, sizeof rest), 1);
    EXPECT_EQ(rest[0], 'y');
    close(slave);
    close(master);
}

namespace {

// What f(stream) writes to a stream.
template <class F>
std::string Written(F f)
{
    char* buf = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&buf, &size);
    f(stream);
    fclose(stream);
    std::string text(buf, size);
    free(buf);
    return text;
}

}  // namespace

TEST(ConsoleControl, HelpIsAskedByItsTwoSpellingsOnly)
{
    EXPECT_TRUE(IsHelpRequest("-h"));
    EXPECT_TRUE(IsHelpRequest("--help"));
    for (const char* other : {"-help", "-H", "--h", "help", "-h ", "", "--helpme"})
        EXPECT_FALSE(IsHelpRequest(other)) << other;
    EXPECT_FALSE(IsHelpRequest(nullptr));
}

// A table typed at the terminal is announced; a pipe or a file is not.
TEST(ConsoleControl, OnlyATerminalAsInputIsAnnounced)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        GTEST_SKIP() << "no pseudo-terminals on this machine";
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    bool said = false;
    EXPECT_EQ(Written([&](FILE* f) { said = NoteTableFromTerminal(slave, f, "the survey table"); }),
              "Reading the survey table from the terminal: type or paste it, then end it with Ctrl-D\n");
    EXPECT_TRUE(said);
    close(slave);
    close(master);

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    EXPECT_EQ(Written([&](FILE* f) { said = NoteTableFromTerminal(pipeEnds[0], f, "the survey table"); }), "");
    EXPECT_FALSE(said);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

TEST(ConsoleControl, SkippedRowsAreCountedOnceWhenThereAreAny)
{
    EXPECT_EQ(Written([](FILE* f) { ReportSkippedRows(f, 0, 12); }), "");
    EXPECT_EQ(Written([](FILE* f) { ReportSkippedRows(f, 486, 490); }),
              "Rows skipped: 486 of 490 data rows (each named above)\n");
}

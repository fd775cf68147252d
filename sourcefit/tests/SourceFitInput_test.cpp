// The built sourcefit program on bad input: rows whose numbers are no numbers, option values
// that are no numbers, unknown options, sources not built yet, and a standard output that cannot
// be written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "NumberText.h"
#include "ProgramRun.h"
#include "SurveyModel.h"

namespace {

const TestDipole kSource = {{1.3, -2.1, 4.0}, {3000.0, -2000.0, 8000.0}};

std::vector<SurveyPoint> SmallSurvey()
{
    SurveyLayout layout;
    layout.northings = {-6.0, -2.0, 2.0, 6.0};
    layout.halfLength = 15.0;
    layout.step = 1.0;
    layout.level = 30.0;
    return MakeSurvey(kSource, EarthField(), Measured::TotalField, layout);
}

// The text lines of err that are not the reading's skipped-row messages or their count.
std::string WithoutSkippedRows(const std::string& err)
{
    std::string kept;
    for (const std::string& line : TextLines(err))
        if (line.find("row skipped") == std::string::npos && line.rfind("Rows skipped: ", 0) != 0)
            kept += line + "\n";
    return kept;
}

}  // namespace

// Bad rows inserted into a table (in the middle of a line, at a line's end, between lines): each
// is named once, and the fit is the fit of the table without them.
TEST(SourceFitInput, BadRowsAreSkippedAndTheRestFitsAsWithoutThem)
{
    const std::string clean = SurveyTableText(SmallSurvey());
    const std::vector<std::string> rows = TextLines(clean);
    const std::vector<std::string> args = {"-Bg", "0", "-Z", "3"};
    const ProgramResult expected = RunSourcefit(args, clean);
    ASSERT_EQ(expected.exitStatus, 0);
    ASSERT_EQ(ParsePosLines(expected.out).size(), 1u);

    const struct {
        std::size_t before;  // inserted before this row of the clean table (0 is its header)
        const char* row;
        const char* message;
    } cases[] = {
        {5, "nan 0 0 0 40 0 L1", "column 1 (X): \"nan\""},
        {20, "1 inf 0 0 40 0 L1", "column 2 (Y): \"inf\""},
        {31, "1 2 1e400 0 40 0 L1", "column 3 (Z): \"1e400\""},   // before L1's last row
        {32, "1 2 0 0 abc 0 L2", "column 5 (value): \"abc\""},    // between L1 and L2
        {40, "1 2 0 0 12,5 0 L9", "column 5 (value): \"12,5\""},  // another name inside L2
        {50, "11.0abc 2 0 0 1 0 L2", "column 1 (X): \"11.0abc\""},
        {70, "1 2 0 0 * 0 L3", "column 5 (value): \"*\""},
        {125, "-1 -inf 0 0 -nan 0 L4", "column 2 (Y): \"-inf\""},  // behind the last row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        std::string table;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i == c.before) table += std::string(c.row) + "\n";
            table += rows[i] + "\n";
        }
        if (c.before >= rows.size()) table += std::string(c.row) + "\n";
        const ProgramResult r = RunSourcefit(args, table);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitStatus, 0);
        const std::string message = "Line " + std::to_string(c.before + 1) + " " + c.message +
                                    " is not a finite number: row skipped\n";
        EXPECT_EQ(r.err.rfind(message, 0), 0u) << r.err.substr(0, 200);
        // The run ends with the count, among every data row of the table.
        EXPECT_EQ(TextLines(r.err).back(),
                  "Rows skipped: 1 of " + std::to_string(rows.size()) + " data rows (each named above)");
        EXPECT_EQ(r.out, expected.out);
        EXPECT_EQ(WithoutSkippedRows(r.err), WithoutSkippedRows(expected.err));
    }
}

// Option values that are no numbers, and separations that make the model 0, stop the run before
// the table is read: the program does not wait for its input.
TEST(SourceFitInput, BadOptionValuesStopBeforeTheTableIsRead)
{
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-Z", "nan"}, "Option -Z needs a finite number, not \"nan\". Stop.\n"},
        {{"-I", "inf"}, "Option -I needs a finite number, not \"inf\". Stop.\n"},
        {{"-M", "1e400"}, "Option -M needs a finite number, not \"1e400\". Stop.\n"},
        {{"-Fix", "0_nan"}, "Option -Fix needs number or number_value (a whole parameter "
                            "number, a finite value), not \"0_nan\". Stop.\n"},
        {{"-Az", "abc"}, "Option -Az needs a finite number, not \"abc\". Stop.\n"},
        {{"-Bg", "one"}, "Option -Bg needs a whole number, not \"one\". Stop.\n"},
        {{"-Finite", "0"}, "Option -Finite needs a separation above 0, not \"0\". Stop.\n"},
        {{"-AbsFiniteGrad", "-0.5"},
         "Option -AbsFiniteGrad needs a separation above 0, not \"-0.5\". Stop.\n"},
        {{"-Pipe", "line.txt", "-Finite", "1"},
         "Pipe-line models (-Pipe) can not be fitted to finite gradients (-Finite, -AbsFiniteGrad). "
         "Stop.\n"},
        {{"-Unknown", "-Z", "x"}, "Unknown option -Unknown ignored\n"
                                  "Option -Z needs a finite number, not \"x\". Stop.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        RunningProgram program("sourcefit", c.args);
        ASSERT_TRUE(program.Started());
        // Standard input stays open: a program that read it would wait here.
        EXPECT_TRUE(program.WaitForError(" Stop.\n", 5000)) << program.ErrorSoFar();
        program.Write(SurveyTableText(SmallSurvey()));
        const ProgramResult r = program.Finish();
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
}

// An unknown option is named once and otherwise changes nothing.
TEST(SourceFitInput, UnknownOptionIsNamedAndIgnored)
{
    const std::string table = SurveyTableText(SmallSurvey());
    const ProgramResult plain = RunSourcefit({"-Bg", "0"}, table);
    const ProgramResult r = RunSourcefit({"-bg", "1", "-Bg", "0", "-bg", "2"}, table);
    ASSERT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "Unknown option -bg ignored\n" + plain.err);
    EXPECT_EQ(r.out, plain.out);
}

// Results that cannot be written are lost: a message and status 1. Error stops that write
// nothing to standard output keep status 0.
TEST(SourceFitInput, FailedWriteOfStandardOutput)
{
    const std::string dir = std::string(SUITE_BINARY_DIR) + "/sourcefit";
    const std::string input = dir + "/write-failure-input.txt";
    const std::string err = dir + "/write-failure-err.txt";
    FILE* f = std::fopen(input.c_str(), "w");
    ASSERT_NE(f, nullptr);
    const std::string table = SurveyTableText(SmallSurvey());
    std::fwrite(table.data(), 1, table.size(), f);
    std::fclose(f);
    auto run = [&](const std::string& args) {
        const std::string command = "'" + SourcefitPath() + "' " + args + " < '" + input +
                                    "' > /dev/full 2> '" + err + "'";
        const int status = std::system(command.c_str());
        std::string text;
        if (FILE* e = std::fopen(err.c_str(), "r")) {
            for (std::string line; ReadLine(e, line);) text += line + "\n";
            std::fclose(e);
        }
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, text);
    };
    const auto failed = run("-Bg 0");
    EXPECT_EQ(failed.first, 1);
    const std::string last = TextLines(failed.second).back();
    EXPECT_EQ(last, "Can not write the results to standard output (No space left on device). "
                    "Stop.")
        << failed.second;
    EXPECT_NE(failed.second.find("Linear fit "), std::string::npos);  // the fit itself ran
    const auto stopped = run("-Z nan");
    EXPECT_EQ(stopped.first, 0);
    EXPECT_EQ(stopped.second, "Option -Z needs a finite number, not \"nan\". Stop.\n");
    std::remove(input.c_str());
    std::remove(err.c_str());
}

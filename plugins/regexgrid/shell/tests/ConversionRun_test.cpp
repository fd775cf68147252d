#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "BuiltinFunctions.h"
#include "CInterpolPlugin.h"
#include "Formulas.h"
#include "ShellTestSupport.h"

namespace {

namespace fs = std::filesystem;

const char* const kTask =
    "#TASKFILE Simple\n"
    "format %.2lf\n"
    "end\n"
    "start\n"
    "filepattern ^data\n"
    "regexp\n"
    "t=(?<hh>\\d+):(?<sec>\\d+)\\s+v=(?<v>[\\d.]+)\n"
    "regexpend\n"
    "var v none\n"
    "end\n";

std::string Folder(const std::string& name) {
  fs::path folder = fs::path(TestFolder()) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder.string() + "/";
}

struct EarlyCase {
  const char* what;
  std::function<void(CInterpolPlugin&, const std::string& folder)> setUp;
  std::string message;  // empty: the folder-dependent text checked below
};

TEST(RunConversion, EarlyFailuresStopAtTheFirstAndLeaveNoOutput) {
  const EarlyCase cases[] = {
      {"nothing", [](CInterpolPlugin&, const std::string&) {}, "No defined name for output file"},
      {"no inputs", [](CInterpolPlugin& p, const std::string& f) { p.outputFile = f + "out.dat"; },
       "No input file name(s)"},
      {"no task file",
       [](CInterpolPlugin& p, const std::string& f) {
         p.outputFile = f + "out.dat";
         p.inputFiles = {WriteTempFile("data_plain.txt", "t=1:0 v=1\n"), f + "missing.txt"};
       },
       "Cannot locate task file"},
      {"duplicate",
       [](CInterpolPlugin& p, const std::string& f) {
         p.outputFile = f + "out.dat";
         p.inputFiles = {WriteTempFile("dup.task", std::string(kTask) + "start\nvar v none\nend\n")};
       },
       "Duplicated vars: v "},
      {"output folder missing",
       [](CInterpolPlugin& p, const std::string& f) {
         p.outputFile = f + "no/such/folder/out.dat";
         p.inputFiles = {WriteTempFile("ok.task", kTask)};
       },
       "Cannot open output file. Please check path and name"},
  };
  for (const auto& c : cases) {
    std::string folder = Folder("early");
    CInterpolPlugin plugin;
    c.setUp(plugin, folder);
    EXPECT_EQ(plugin.RunConversion(), 0) << c.what;
    EXPECT_EQ(plugin.message, c.message) << c.what;
    EXPECT_FALSE(fs::exists(folder + "out.dat")) << c.what;
  }
  CInterpolPlugin plugin;
  plugin.outputFile = Folder("early2") + "out.dat";
  plugin.inputFiles = {"x"};
  plugin.taskFilePath = "/no/such.task";
  EXPECT_EQ(plugin.RunConversion(), 0);
  EXPECT_EQ(plugin.message, "Can not open task file /no/such.task");
}

TEST(LocateTaskFile, TakesTheFirstTaskFileOutOfTheInputs) {
  std::string a = WriteTempFile("data_a.txt", "t=1:0 v=1\n");
  std::string task = WriteTempFile("second.task", kTask);
  std::string c = WriteTempFile("data_c.txt", "#TASKFILE later\n");
  std::vector<std::string> inputs{"/missing/file", a, task, c};
  std::string path = "stale";
  EXPECT_EQ(LocateTaskFile(inputs, path), 0);
  EXPECT_EQ(path, task);
  EXPECT_EQ(inputs, (std::vector<std::string>{"/missing/file", a, c}));
  std::vector<std::string> none{a};
  EXPECT_EQ(LocateTaskFile(none, path), -1);
  std::vector<std::string> empty;
  EXPECT_EQ(LocateTaskFile(empty, path), -1);
}

TEST(CheckTaskFileVars, ListsEachRepeatedDefinition) {
  std::string message;
  std::string task = WriteTempFile("check.task",
                                   "var a none\nvar a none\naggvar a none f time x\n"
                                   "var b other\nvar b other\nvar c\nvar c\n"
                                   "formula channel d = 1\nformula channel d = 2\n"
                                   "formulas\nchannel e=1\nchannel e = 2\nendformulas\nchannel e=3\n"
                                   "# var f none\n#var f none\n");
  EXPECT_EQ(CheckTaskFileVars(task, message), -1);
  EXPECT_EQ(message, "Duplicated vars: a a e ");
  std::string clean = WriteTempFile("clean.task", kTask);
  EXPECT_EQ(CheckTaskFileVars(clean, message), 0);
  EXPECT_EQ(message, "");
}

TEST(RunConversion, TaskFileFoundAmongTheInputsStaysChosen) {
  std::string folder = Folder("located");
  std::string a = WriteTempFile("data_1.txt", "t=1:0 v=1\nt=1:1 v=2\n");
  std::string task = WriteTempFile("located.task", kTask);
  std::string c = WriteTempFile("data_3.txt", "t=1:5 v=3\n");
  CInterpolPlugin plugin;
  plugin.inputFiles = {a, task, c};
  plugin.outputFile = folder + "out.dat";
  EXPECT_EQ(plugin.RunConversion(), 0);
  EXPECT_EQ(plugin.message, "RECORDS SAVED: 3\n");
  EXPECT_EQ(plugin.taskFilePath, task);
  EXPECT_EQ(plugin.inputFiles, (std::vector<std::string>{a, c}));
  std::string table = ReadWholeFile(folder + "out.dat");
  EXPECT_EQ(table,
            "v\tdate time\n"
            "1.00\t 02/29/80 01:00:00.000\n"
            "2.00\t 02/29/80 01:00:01.000\n"
            "3.00\t 02/29/80 01:00:05.000\n");
  // A second run uses the task file found by the first.
  EXPECT_EQ(plugin.RunConversion(), 0);
  EXPECT_EQ(plugin.message, "RECORDS SAVED: 3\n");
}

TEST(RunConversion, NothingConvertedStillWritesTheHeaderAndTheStatistics) {
  std::string folder = Folder("nothing");
  CInterpolPlugin plugin;
  plugin.inputFiles = {WriteTempFile("data_nothing.txt", "no reading here\n")};
  plugin.taskFilePath = WriteTempFile("nothing.task", kTask);
  plugin.outputFile = folder + "out.dat";
  EXPECT_EQ(plugin.RunConversion(), 0);
  EXPECT_EQ(plugin.message.rfind("RECORDS SAVED: 0\n\nVariable", 0), 0u) << plugin.message;
  EXPECT_EQ(ReadWholeFile(folder + "out.dat"), "date time\n");
}

TEST(RunConversion, ATaskFileEndingInsideABlockNamesItAndLeavesNoHeaderAlone) {
  struct Case {
    const char* task;
    const char* reason;
  };
  const Case cases[] = {
      {"#TASKFILE F\nformulas\nchannel a = 1\n",
       "Task file ends inside the \"formulas\" block: no \"endformulas\" line count 1\n"},
      {"#TASKFILE F\nmapfilters\nRemoveDataVars v\n",
       "Task file ends inside the \"mapfilters\" block: no \"endmapfilters\" line count 1\n"},
      {"#TASKFILE F\nstartppstable\nppsvar p\ntimevar t\nend\n",
       "Task file ends inside the PPS table: no \"endppstable\" line count 1\n"},
      {"#TASKFILE F\nformat %.2lf\n", "Task file ends inside its header: no \"end\" line count 1\n"},
      {"#TASKFILE F\nend", "Task file has no body after the \"end\" line of its header count 1\n"},
  };
  for (const Case& c : cases) {
    std::string folder = Folder("failing");
    CInterpolPlugin plugin;
    plugin.inputFiles = {WriteTempFile("data_f.txt", "t=1:0 v=1\n")};
    plugin.taskFilePath = WriteTempFile("failing.task", c.task);
    plugin.outputFile = folder + "out.dat";
    EXPECT_EQ(plugin.RunConversion(), -1) << c.task;
    EXPECT_EQ(plugin.message.rfind(std::string("RECORDS SAVED: 0\n") + c.reason + "\n", 0), 0u)
        << plugin.message;
    EXPECT_FALSE(fs::exists(folder + "out.dat")) << c.task;
  }
  // A device as the output is written to, never removed.
  CInterpolPlugin plugin;
  plugin.inputFiles = {WriteTempFile("data_f.txt", "t=1:0 v=1\n")};
  plugin.taskFilePath = WriteTempFile("failing.task", cases[0].task);
  plugin.outputFile = "/dev/null";
  EXPECT_EQ(plugin.RunConversion(), -1);
  EXPECT_TRUE(fs::exists("/dev/null"));
}

TEST(RunConversion, AFolderAsTaskFileFailsTheInterpreter) {
  std::string folder = Folder("folder_task");
  fs::create_directories(folder + "task.task");
  CInterpolPlugin plugin;
  plugin.inputFiles = {WriteTempFile("data_h.txt", "t=1:0 v=1\n")};
  plugin.taskFilePath = folder + "task.task";
  plugin.outputFile = folder + "out.dat";
  EXPECT_EQ(plugin.RunConversion(), -1);
  EXPECT_EQ(plugin.message.rfind("RECORDS SAVED: 0\n", 0), 0u);
}

TEST(RunConversion, RepeatedFormulaFailuresGiveOneCountedLine) {
  std::string folder = Folder("formula");
  std::string task = std::string(kTask);
  task.replace(task.find("format"), 0, "formula channel bad = nil + 1\n");
  CInterpolPlugin plugin;
  plugin.inputFiles = {WriteTempFile("data_g.txt", "t=1:0 v=1\nt=1:1 v=2\n")};
  plugin.taskFilePath = WriteTempFile("formula.task", task);
  plugin.outputFile = folder + "out.dat";
  EXPECT_EQ(plugin.RunConversion(), 0);
  EXPECT_EQ(plugin.message, "RECORDS SAVED: 2\n" + FormulaFailureMessage("bad") + " count 2\n");
}

TEST(RunConversion, ReportCountsAppendsTheStatisticsAndTheStoreMessage) {
  std::string folder = Folder("report");
  std::string task = std::string(kTask);
  task.replace(task.find("format"), 0, "reportcounts\n");
  CInterpolPlugin plugin;
  plugin.inputFiles = {WriteTempFile("data_r.txt", "t=1:0 v=1\n")};
  plugin.taskFilePath = WriteTempFile("report.task", task);
  plugin.outputFile = folder + "out.xyz";
  EXPECT_EQ(plugin.RunConversion(), 0);
  EXPECT_EQ(plugin.message.rfind("RECORDS SAVED: 1\n\nVariable", 0), 0u) << plugin.message;
  EXPECT_EQ(ReadWholeFile(folder + "out.xyz").rfind("/\tv\tdate time\n", 0), 0u);
}

// Function blocks run only after a "startcallbacks" line; their errors reach the summary.
int g_blockCalls = 0;

int FailingBlock(std::map<std::string, std::string>, std::vector<std::vector<double>*>*,
                 std::vector<std::vector<double>*>*, std::vector<double>*, std::string* message) {
  ++g_blockCalls;
  *message = "no luck";
  return -1;
}

int PassingBlock(std::map<std::string, std::string>, std::vector<std::vector<double>*>*,
                 std::vector<std::vector<double>*>*, std::vector<double>*, std::string*) {
  ++g_blockCalls;
  return 0;
}

TEST(RunConversion, CallbacksBlockRunsAfterThePostProcessing) {
  std::string folder = Folder("callbacks");
  CInterpolPlugin plugin;
  plugin.callbacks["int_TestBlock"] = FailingBlock;
  plugin.callbacks["int_TestPass"] = PassingBlock;
  plugin.inputFiles = {WriteTempFile("data_cb.txt", "t=1:0 v=1\n")};
  plugin.taskFilePath = WriteTempFile(
      "callbacks.task", std::string(kTask) + "int_TestBlock\nendfunction\nstartcallbacks\n"
                                             "int_TestBlock\n invar v\nendfunction\n"
                                             "int_TestPass\n invar v\nendfunction\nendcallbacks\n");
  plugin.outputFile = folder + "out.dat";
  g_blockCalls = 0;
  EXPECT_EQ(plugin.RunConversion(), 0);
  EXPECT_EQ(g_blockCalls, 2);
  // A failure stays in the summary when a later block succeeds.
  EXPECT_EQ(plugin.message, "RECORDS SAVED: 1\nFunction \"int_TestBlock\" Reported error:\nno luck\n");
}

}  // namespace

namespace {

TEST(RunConversion, TimeAlignedFileSpreadsItsStamps) {
  std::string folder = Folder("aligned");
  std::string task = std::string(kTask);
  task.replace(task.find("var v none\n"), 0, "aligntime 1\n");
  // Four readings per whole-second stamp.
  std::string data;
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < 4; ++k) data += "t=1:" + std::to_string(s) + " v=" + std::to_string(4 * s + k) + "\n";
  CInterpolPlugin plugin;
  plugin.inputFiles = {WriteTempFile("data_aligned.txt", data)};
  plugin.taskFilePath = WriteTempFile("aligned.task", task);
  plugin.outputFile = folder + "out.dat";
  EXPECT_EQ(plugin.RunConversion(), 0);
  EXPECT_EQ(plugin.message, "RECORDS SAVED: 16\n");
  std::string table = ReadWholeFile(folder + "out.dat");
  // The last reading of each second keeps its stamp; the others are a quarter second apart.
  EXPECT_NE(table.find("0.00\t 02/29/80 00:59:59.250\n"), std::string::npos) << table;
  EXPECT_NE(table.find("3.00\t 02/29/80 01:00:00.000\n"), std::string::npos);
  EXPECT_NE(table.find("4.00\t 02/29/80 01:00:00.250\n"), std::string::npos);
  EXPECT_NE(table.find("15.00\t 02/29/80 01:00:03.000\n"), std::string::npos);
}

}  // namespace

namespace {

// One survey line L1: x on every line of the file, y from the third on.
const char* const kLineTask =
    "#TASKFILE Lines\n"
    "format %.1lf\n"
    "line linename\n"
    "end\n"
    "start\n"
    "filepattern ^(?<linename>L\\d+)_\n"
    "regexp\n"
    "t=(?<hh>\\d+):(?<sec>\\d+)\\s+x=(?<x>\\d+)(?:\\s+y=(?<y>\\d+))?\n"
    "regexpend\n"
    "var x none\n"
    "var y none\n"
    "end\n";

TEST(RunConversion, LineTrimFollowsTheInterpolationAndContinuousSettings) {
  struct Case {
    const char* header;
    const char* table;
  };
  const Case cases[] = {
      // The full trim drops the rows before y is first measured on the line.
      {"",
       "linename\tx\ty\tdate time\n"
       "L1\t3.0\t30.0\t 02/29/80 00:00:03.000\n"
       "L1\t4.0\t40.0\t 02/29/80 00:00:04.000\n"},
      // "continuous ALL" trims only the rows outside the line.
      {"continuous ALL\n",
       "linename\tx\ty\tdate time\n"
       "L1\t1.0\t*\t 02/29/80 00:00:01.000\n"
       "L1\t2.0\t*\t 02/29/80 00:00:02.000\n"
       "L1\t3.0\t30.0\t 02/29/80 00:00:03.000\n"
       "L1\t4.0\t40.0\t 02/29/80 00:00:04.000\n"},
      // Without interpolation nothing is filled in and nothing trimmed.
      {"interpolate false\n",
       "linename\tx\ty\tdate time\n"
       "L1\t1.0\t*\t 02/29/80 00:00:01.000\n"
       "*\t2.0\t*\t 02/29/80 00:00:02.000\n"
       "*\t3.0\t30.0\t 02/29/80 00:00:03.000\n"
       "L1\t4.0\t40.0\t 02/29/80 00:00:04.000\n"},
  };
  std::string data = WriteTempFile("L1_a.txt", "t=0:1 x=1\nt=0:2 x=2\nt=0:3 x=3 y=30\nt=0:4 x=4 y=40\n");
  for (const auto& c : cases) {
    std::string folder = Folder("trim");
    CInterpolPlugin plugin;
    plugin.inputFiles = {data};
    std::string task = kLineTask;
    task.replace(task.find("end\n"), 0, c.header);
    plugin.taskFilePath = WriteTempFile("trim.task", task);
    plugin.outputFile = folder + "out.dat";
    EXPECT_EQ(plugin.RunConversion(), 0) << c.header;
    EXPECT_EQ(ReadWholeFile(folder + "out.dat"), c.table) << c.header;
  }
}

// The inputs a function block was handed.
std::vector<double> g_blockInputs;

int NoteInputs(std::map<std::string, std::string>, std::vector<std::vector<double>*>* inputs,
               std::vector<std::vector<double>*>*, std::vector<double>*, std::string*) {
  g_blockInputs = *(*inputs)[0];
  return 0;
}

TEST(RunConversion, FormulasRunBeforeTheFunctionBlocksUnlessEvaluatedOnDump) {
  for (bool onDump : {false, true}) {
    std::string folder = Folder("ondump");
    std::string task = std::string(kTask);
    task.replace(task.find("format"), 0,
                 std::string(onDump ? "evaluateondump\n" : "") + "formula channel twice = v * 2\n");
    task += "startcallbacks\nint_TestColumns\ninvar twice\nendfunction\nendcallbacks\n";
    CInterpolPlugin plugin;
    plugin.callbacks["int_TestColumns"] = NoteInputs;
    plugin.inputFiles = {WriteTempFile("data_od.txt", "t=1:0 v=1\nt=1:1 v=2\n")};
    plugin.taskFilePath = WriteTempFile("ondump.task", task);
    plugin.outputFile = folder + "out.dat";
    g_blockInputs = {-1.0};
    EXPECT_EQ(plugin.RunConversion(), 0);
    // On dump the formula's column does not exist yet when the block runs.
    EXPECT_EQ(g_blockInputs, onDump ? std::vector<double>{-1.0} : (std::vector<double>{2.0, 4.0}));
    EXPECT_EQ(plugin.message.find("missing some input variables") != std::string::npos, onDump)
        << plugin.message;
    // Either way the table has the formula's column: a stored variable in name order, or an
    // on-dump formula after the variables.
    const char* start = onDump ? "v\ttwice\tdate time\n1.00\t2.00\t" : "twice\tv\tdate time\n2.00\t1.00\t";
    EXPECT_EQ(ReadWholeFile(folder + "out.dat").rfind(start, 0), 0u) << ReadWholeFile(folder + "out.dat");
  }
}

TEST(RunConversion, AFileReadByTwoDescriptionsAddsUpItsCount) {
  std::string folder = Folder("twice");
  std::string task = std::string(kTask) +
                     "start\nregexp\nv=(?<w>[\\d.]+)\nregexpend\nvar w none\nend\n"
                     "start\nfilepattern ^none\nregexp\nv=(?<u>[\\d.]+)\nregexpend\nvar u none\nend\n";
  CInterpolPlugin plugin;
  plugin.inputFiles = {WriteTempFile("data_tw.txt", "t=1:0 v=1\nt=1:1 v=2\n"), folder + "other.txt"};
  plugin.taskFilePath = WriteTempFile("twice.task", task);
  plugin.outputFile = folder + "out.dat";
  testing::internal::CaptureStderr();
  EXPECT_EQ(plugin.RunConversion(), 0);
  std::string err = testing::internal::GetCapturedStderr();
  // Two values from each of the first two descriptions; the missing file adds none.
  EXPECT_NE(err.find("File: data_tw.txt added variables 4\n"), std::string::npos) << err;
  EXPECT_NE(err.find("File: other.txt added variables 0\n"), std::string::npos) << err;
}

}  // namespace

namespace {

TEST(RunConversion, AnInputThatCannotBeOpenedIsCountedInTheSummary) {
  std::string folder = Folder("unopenable");
  CInterpolPlugin plugin;
  std::string good = WriteTempFile("data_ok.txt", "t=1:0 v=1\n");
  std::string missing = folder + "data_missing.txt";  // matches the pattern, does not exist
  plugin.inputFiles = {good, missing};
  plugin.taskFilePath = WriteTempFile("unopenable.task", kTask);
  plugin.outputFile = folder + "out.dat";
  EXPECT_EQ(plugin.RunConversion(), 0);
  EXPECT_EQ(plugin.message,
            "RECORDS SAVED: 1\nError Cannot open file data_missing.txt count 1\n");
}

}  // namespace

namespace {

TEST(RunConversion, AnOutputThatIsAFileOfTheRunIsRefusedBeforeAnythingIsWritten) {
  const std::string folder = Folder("clash");
  const std::string input = WriteTempFile("data_clash.txt", "t=1:0 v=1\n");
  const std::string task = WriteTempFile("clash.task", kTask);
  fs::create_symlink(input, folder + "link.dat");
  fs::create_hard_link(input, folder + "hard.dat");
  struct Case {
    std::string output;
    std::string message;
  };
  const Case cases[] = {
      {input, "Output file is one of the input files: " + input},
      {folder + "link.dat", "Output file is one of the input files: " + input},
      {folder + "hard.dat", "Output file is one of the input files: " + input},
      {fs::path(input).parent_path().string() + "/./data_clash.txt", "Output file is one of the input files: " + input},
      {task, "Output file is the task file: " + task},
  };
  for (const Case& c : cases) {
    CInterpolPlugin plugin;
    plugin.inputFiles = {input};
    plugin.taskFilePath = task;
    plugin.outputFile = c.output;
    EXPECT_EQ(plugin.RunConversion(), 0) << c.output;
    EXPECT_EQ(plugin.message, c.message) << c.output;
    EXPECT_EQ(ReadWholeFile(input), "t=1:0 v=1\n") << c.output;
    EXPECT_EQ(ReadWholeFile(task), kTask) << c.output;
  }
  // A task file found among the inputs counts as well.
  CInterpolPlugin plugin;
  plugin.inputFiles = {input, task};
  plugin.outputFile = task;
  EXPECT_EQ(plugin.RunConversion(), 0);
  EXPECT_EQ(plugin.message, "Output file is the task file: " + task);
  EXPECT_EQ(ReadWholeFile(task), kTask);
}

TEST(RunConversion, InputsThatGiveNothingAreNamedInTheSummary) {
  const std::string folder = Folder("nothing_given");
  fs::create_directories(folder + "data_folder");
  CInterpolPlugin plugin;
  plugin.inputFiles = {WriteTempFile("data_good.txt", "t=1:0 v=1\n"), folder + "data_folder",
                       WriteTempFile("gps_misspelt.txt", "t=1:0 v=1\n"), "C:\\survey\\dta_L1.txt"};
  plugin.taskFilePath = WriteTempFile("given.task", kTask);
  plugin.outputFile = folder + "out.dat";
  EXPECT_EQ(plugin.RunConversion(), 0);
  EXPECT_EQ(plugin.message,
            "RECORDS SAVED: 1\n"
            "Error Cannot read file data_folder count 1\n"
            "Error No file description matches file dta_L1.txt count 1\n"
            "Error No file description matches file gps_misspelt.txt count 1\n");
  EXPECT_EQ(ReadWholeFile(folder + "out.dat"), "v\tdate time\n1.00\t 02/29/80 01:00:00.000\n");
}

TEST(RunConversion, ARegexThatDoesNotCompileIsReportedWithItsReasonAndDescription) {
  const std::string folder = Folder("broken_regex");
  const std::string task = std::string(kTask) +
                           "start\nfilepattern ^data\nregexp\nv=(?<w>[\\d.]+\nregexpend\nvar w none\nend\n"
                           "start\nfilepattern ^data(\nregexp\nv=(?<u>\\d)\nregexpend\nvar u none\nend\n";
  CInterpolPlugin plugin;
  plugin.inputFiles = {WriteTempFile("data_b.txt", "t=1:0 v=1\n")};
  plugin.taskFilePath = WriteTempFile("broken.task", task);
  plugin.outputFile = folder + "out.dat";
  EXPECT_EQ(plugin.RunConversion(), 0);
  // Without its file pattern the third description reads every file (at time 0: no time groups).
  EXPECT_EQ(plugin.message,
            "RECORDS SAVED: 2\n"
            "Error No name counts found! count 1\n"
            "Error parsing data regexp: v=(?<w>[\\d.]+ (missing closing parenthesis at offset 13) in description 2 "
            "count 1\n"
            "Error parsing file name regexp:  ^data( (missing closing parenthesis at offset 7) in description 3 "
            "count 1\n");
}

TEST(RunConversion, RowsSharingATimeKeepOneRowEachWithTheirOwnFormulaResult) {
  const std::string folder = Folder("shared_time");
  std::string task = std::string(kTask);
  task.replace(task.find("format"), 0, "formula channel r = v * 10\n");
  std::string data;
  for (int i = 0; i < 6; ++i) data += "t=1:" + std::to_string(i / 3) + " v=" + std::to_string(i + 1) + "\n";
  CInterpolPlugin plugin;
  plugin.inputFiles = {WriteTempFile("data_st.txt", data)};
  plugin.taskFilePath = WriteTempFile("shared.task", task);
  plugin.outputFile = folder + "out.dat";
  EXPECT_EQ(plugin.RunConversion(), 0);
  EXPECT_EQ(plugin.message, "RECORDS SAVED: 6\n");
  EXPECT_EQ(ReadWholeFile(folder + "out.dat"),
            "r\tv\tdate time\n"
            "10.00\t1.00\t 02/29/80 01:00:00.000\n"
            "20.00\t2.00\t 02/29/80 01:00:00.000\n"
            "30.00\t3.00\t 02/29/80 01:00:00.000\n"
            "40.00\t4.00\t 02/29/80 01:00:01.000\n"
            "50.00\t5.00\t 02/29/80 01:00:01.000\n"
            "60.00\t6.00\t 02/29/80 01:00:01.000\n");
}

TEST(RunConversion, AValueWithANaNTimeIsNotCountedAsAdded) {
  const std::string folder = Folder("nan_time");
  std::string task = std::string(kTask);
  task.replace(task.find("(?<sec>\\d+)"), std::strlen("(?<sec>\\d+)"), "(?<sec>[\\w.]+)");
  CInterpolPlugin plugin;
  plugin.inputFiles = {WriteTempFile("data_nan.txt", "t=1:nan v=1\nt=1:2 v=2\n")};
  plugin.taskFilePath = WriteTempFile("nan.task", task);
  plugin.outputFile = folder + "out.dat";
  testing::internal::CaptureStderr();
  EXPECT_EQ(plugin.RunConversion(), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("File: data_nan.txt added variables 1\n"), std::string::npos) << err;
  EXPECT_EQ(plugin.message, "RECORDS SAVED: 1\n");
}

TEST(RunConversion, AHostileFormulaFailsAndTheTableIsWritten) {
  const std::string folder = Folder("hostile");
  std::string task = std::string(kTask);
  task.replace(task.find("format"), 0,
               "formula channel bad = xpcall(error, function() while true do end end)\n"
               "formula channel good = v + 1\n");
  CInterpolPlugin plugin;
  plugin.inputFiles = {WriteTempFile("data_h.txt", "t=1:0 v=1\nt=1:1 v=2\n")};
  plugin.taskFilePath = WriteTempFile("hostile.task", task);
  plugin.outputFile = folder + "out.dat";
  EXPECT_EQ(plugin.RunConversion(), 0);
  EXPECT_EQ(plugin.message, "RECORDS SAVED: 2\nCannot evaluate variable \"bad\" count 2\n");
  EXPECT_EQ(ReadWholeFile(folder + "out.dat"),
            "good\tv\tdate time\n2.00\t1.00\t 02/29/80 01:00:00.000\n3.00\t2.00\t 02/29/80 01:00:01.000\n");
}

}  // namespace

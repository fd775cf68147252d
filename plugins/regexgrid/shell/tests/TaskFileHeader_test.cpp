#include <functional>

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "SurveyTime.h"
#include "TaskFileInterpreter.h"

namespace {

struct HeaderResult {
  int status;
  CDataMapStorage store;
  InterpreterSettings settings;
};

std::unique_ptr<HeaderResult> ReadHeader(const std::string& text) {
  auto r = std::make_unique<HeaderResult>();
  FilePtr f = TextStream(text);
  r->status = ReadTaskHeader(f.get(), r->store, r->settings, nullptr, nullptr);
  return r;
}

struct HeaderCase {
  const char* lines;
  std::function<bool(const HeaderResult&)> holds;
};

TEST(TaskFileHeader, KeywordLinesToSettings) {
  const HeaderCase cases[] = {
      {"line linename\n", [](const HeaderResult& r) { return r.store.lineVariable == "linename"; }},
      {"format %.3lf\n", [](const HeaderResult& r) { return r.store.numberFormat == "%.3lf"; }},
      {"mainvar mag\n", [](const HeaderResult& r) { return r.store.mainVariable == "mag"; }},
      {"output true\nshow_interval True\n",
       [](const HeaderResult& r) { return r.store.outputMode == "true" && r.store.showInterval == "True"; }},
      {"basedate 06/15/14 12:00:00\n",
       [](const HeaderResult& r) { return r.store.baseDate == TextToSeconds("06/15/14", "12:00:00"); }},
      {"output_time_shift -2:30:00\n", [](const HeaderResult& r) { return r.store.outputTimeShift == -9000.0; }},
      {"nochecksum\n", [](const HeaderResult& r) { return r.settings.noChecksum == 1; }},
      {"interpolate false\ninterpolate true\n", [](const HeaderResult& r) { return r.settings.interpolate == 0; }},
      {"interpolate no\n", [](const HeaderResult& r) { return r.settings.interpolate == 1; }},
      {"timebias ALL 3.5\n", [](const HeaderResult& r) { return r.settings.defaultTimeBias == 3.5; }},
      {"timebias depth 10 # cable lag\n",
       [](const HeaderResult& r) { return r.settings.timeBiases.at("depth") == 10.0; }},
      {"timebias depth 10\ntimebias depth 2\n",
       [](const HeaderResult& r) { return r.settings.timeBiases.at("depth") == 2.0 && r.settings.timeBiases.size() == 1; }},
      {"timebias ALL 06/15/14 12:00:00\n",
       [](const HeaderResult& r) { return r.settings.defaultTimeBias == TextToSeconds("06/15/14", "12:00:00"); }},
      {"timebias ALL 06/15/14 12:00:00 16\n",
       [](const HeaderResult& r) { return r.settings.defaultTimeBias == TextToSeconds("06/15/14", "12:00:00") + 16; }},
      {"timebias mag\n", [](const HeaderResult& r) { return r.settings.timeBiases.at("mag") == 0.0; }},
      {"scaleandbias depth 0.01\n",
       [](const HeaderResult& r) {
         const auto& e = r.settings.scaleBiases.at("depth");
         return e.scale == 0.01 && e.bias == 0.0;
       }},
      {"scaleandbias depth 2 -3\nscaleandbias depth 4\n",
       [](const HeaderResult& r) {
         const auto& e = r.settings.scaleBiases.at("depth");
         return e.scale == 4.0 && e.bias == 0.0;
       }},
      {"appendtime 0.25\n", [](const HeaderResult& r) { return r.settings.appendTime == 0.25; }},
      {"evaluateondump\n", [](const HeaderResult& r) { return r.store.evaluateOnDump == 1; }},
      {"simplelinetrim\n", [](const HeaderResult& r) { return r.settings.simpleLineTrim == 1; }},
      {"continuous ALL\n",
       [](const HeaderResult& r) { return r.settings.simpleLineTrim == 1 && r.settings.continuousVariables.empty(); }},
      {"continuous depth\ncontinuous lat\n",
       [](const HeaderResult& r) {
         return r.settings.simpleLineTrim == 0 &&
                r.settings.continuousVariables == std::vector<std::string>{"depth", "lat"};
       }},
      {"reportcounts\n", [](const HeaderResult& r) { return r.settings.reportCounts == 1; }},
      {"roundoff 10\n", [](const HeaderResult& r) { return r.store.roundOff == 10.0; }},
      {"chunkduration 30.5\n", [](const HeaderResult& r) { return r.settings.chunkDuration == 30.5; }},
      {"chunkduration -5\n",
       [](const HeaderResult& r) {
         return r.settings.chunkDuration == 100.0 && r.settings.headerMessages.size() == 1;
       }},
      {"chunkduration none\n", [](const HeaderResult& r) { return r.settings.chunkDuration == 100.0; }},
      {"mapfilter AlignPPS gpstime pps\nmapfilters\n# note\n ReplaceTimes fixtime depth\nendmapfilters x\n",
       [](const HeaderResult& r) {
         return r.settings.mapFilters.calls ==
                std::vector<std::vector<std::string>>{{"AlignPPS", "gpstime", "pps"},
                                                      {"ReplaceTimes", "fixtime", "depth"}};
       }},
      // Unknown, misspelt and commented keywords change nothing.
      {"Line x\nlines y\n#line z\n# line w\n",
       [](const HeaderResult& r) { return r.store.lineVariable.empty(); }},
  };
  for (const auto& c : cases) {
    auto r = ReadHeader(std::string("#TASKFILE test\n") + c.lines + "end\nbody\n");
    EXPECT_EQ(r->status, 0) << c.lines;
    EXPECT_TRUE(c.holds(*r)) << c.lines;
  }
}

TEST(TaskFileHeader, ClearsTheStoreFirst) {
  auto r = std::make_unique<HeaderResult>();
  r->store.lineVariable = "old";
  r->store.roundOff = 5;
  FilePtr f = TextStream("end\n\n");
  EXPECT_EQ(ReadTaskHeader(f.get(), r->store, r->settings, nullptr, nullptr), 0);
  EXPECT_TRUE(r->store.lineVariable.empty());
  EXPECT_EQ(r->store.roundOff, 5);  // kept by Clear
}

TEST(TaskFileHeader, FormulasAgainstPrelude) {
  auto r = ReadHeader(
      "formula channel speed = dist / dt\n"
      "formula channel   half=speed/2\n"
      "formula k = 3\n"
      "formula # nothing\n"
      "formula channel broken\n"
      "formulas\n"
      "  function sq(x) return x*x end\n"
      "\n"
      "# comment\n"
      "  channel area = sq(speed)\n"
      "  y = 2\n"
      "endformulas\n"
      "end\nbody\n");
  ASSERT_EQ(r->status, 0);
  EXPECT_EQ(r->store.formulaNames, (std::vector<std::string>{"speed", "half", "area"}));
  EXPECT_EQ(r->store.formulaExpressions,
            (std::vector<std::string>{" dist / dt\n", "speed/2\n", " sq(speed)"}));
  EXPECT_EQ(r->store.formulaPrelude, " k = 3\n  function sq(x) return x*x end\n  y = 2\n");
}

TEST(TaskFileHeader, EarlyEndsFail) {
  const char* failing[] = {
      "line x\n",                                  // no "end"
      "line x\nend",                               // "end" without a line end
      "formulas\nchannel a = 1\n",                 // unclosed formulas block
      "mapfilters\nRemoveDataVars a\nend\nbody\n",  // unclosed map filter block
      "startppstable\nppsvar p\ntimevar t\nend\n",  // unclosed PPS table block
  };
  for (const char* text : failing) EXPECT_EQ(ReadHeader(text)->status, -1) << text;
  EXPECT_EQ(ReadHeader("line x\nend\n")->status, 0);  // an empty body is valid
  EXPECT_EQ(ReadHeader("line x\r\nend\r\n")->status, 0);
}

TEST(TaskFileHeader, PpsTableBlockReportsProgressAndTheHeaderReadsOn) {
  std::vector<std::string> calls;
  auto progress = [](void* data, int percent, const char* text) {
    static_cast<std::vector<std::string>*>(data)->push_back(std::to_string(percent) + " " + text);
  };
  CDataMapStorage store;
  InterpreterSettings settings;
  FilePtr f = TextStream("startppstable\nppsvar p\ntimevar t\nend\nstart\nend\nendppstable\nline L\nend\n\n");
  EXPECT_EQ(ReadTaskHeader(f.get(), store, settings, progress, &calls), 0);
  EXPECT_EQ(calls, std::vector<std::string>{"0 Creating PPS table..."});
  EXPECT_EQ(store.lineVariable, "L");
}

TEST(ParseTimeBias, ValueForms) {
  EXPECT_DOUBLE_EQ(ParseTimeBias("timebias ALL 3.5\n"), 3.5);
  EXPECT_DOUBLE_EQ(ParseTimeBias("timebias x -2#1 2\n"), -2.0);
  EXPECT_DOUBLE_EQ(ParseTimeBias("timebias x\n"), 0.0);
  EXPECT_DOUBLE_EQ(ParseTimeBias("timebias x 2014-06-15 01:00:00 0.5"),
                   SurveySeconds(2014, 6, 15, 1, 0, 0.5));
}

TEST(SplitFunctionLine, QuotedValuesKeepTheirBlanks) {
  struct Case {
    const char* line;
    const char* first;
    const char* second;
    const char* third;
  };
  const Case cases[] = {
      {"invar lon", "invar", "lon", ""},
      {"outvar x %.2lf extra", "outvar", "x", "%.2lf"},
      {"proj_to \"+proj=utm +zone=32 +datum=WGS84\" tail", "proj_to", "+proj=utm +zone=32 +datum=WGS84", "tail"},
      {"proj_to \"+proj=utm +zone=32", "proj_to", "+proj=utm", "+zone=32"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    std::string a = "stale", b = "stale", d = "stale";
    SplitFunctionLine(c.line, a, b, d);
    EXPECT_EQ(a, c.first) << c.line;
    EXPECT_EQ(b, c.second) << c.line;
    EXPECT_EQ(d, c.third) << c.line;
  }
}

struct BlockCall {
  std::string name;
  std::map<std::string, std::string> parameters;
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
};
std::vector<BlockCall> g_calls;

int DummyCallback(std::map<std::string, std::string>, std::vector<std::vector<double>*>*,
                  std::vector<std::vector<double>*>*, std::vector<double>*, std::string*) {
  return 0;
}

void RecordingRunner(InternalCallback, std::string& message, CDataMapStorage&, const std::string& name,
                     std::map<std::string, std::string> parameters, std::vector<std::string> inputs,
                     std::vector<std::string> outputs) {
  g_calls.push_back({name, parameters, inputs, outputs});
  message = "failed " + name;
}

TEST(ReadCallbacksBlock, RunsCompleteBlocksOfRegisteredNames) {
  g_calls.clear();
  FilePtr f = TextStream(
      "# callbacks\n"
      "int_Unknown\n"
      "int_Project\n"
      "  proj_from \"+proj=longlat +datum=WGS84\"\n"
      "  proj_from other\n"
      "  invar lon\n"
      "  invar lat\n"
      "  # comment\n"
      "  outvar x %.2lf\n"
      "  outvar x %.5lf\n"
      "  outvar y\n"
      "endfunction\n"
      "int_Project\n"
      "  invar a\n"
      "endcallbacks\n");
  CDataMapStorage store;
  std::string error;
  CallbackMap callbacks{{"int_Project", DummyCallback}};
  EXPECT_EQ(ReadCallbacksBlock(error, f.get(), store, callbacks, RecordingRunner), 0);
  ASSERT_EQ(g_calls.size(), 1u);  // the second block never reaches "endfunction"
  EXPECT_EQ(g_calls[0].name, "int_Project");
  EXPECT_EQ(g_calls[0].parameters.at("proj_from"), "+proj=longlat +datum=WGS84");
  EXPECT_EQ(g_calls[0].inputs, (std::vector<std::string>{"lon", "lat"}));
  EXPECT_EQ(g_calls[0].outputs, (std::vector<std::string>{"x", "x", "y"}));  // appended as listed
  EXPECT_EQ(store.outputFormats.at("x"), "%.2lf");
  EXPECT_EQ(error, "failed int_Project");
}

TEST(AppendStorageMessage, AddsALineEnd) {
  CDataMapStorage store;
  AppendStorageMessage(store, "one");
  AppendStorageMessage(store, "two");
  EXPECT_EQ(store.GetMessage(), "one\ntwo\n");
}

}  // namespace

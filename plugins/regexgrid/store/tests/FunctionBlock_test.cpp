/*
 * Tests RunFunctionBlock, which gathers the rows holding every input variable as a number or
 * angle, groups them into runs of equal line text when a line variable is set, and calls the
 * function once per run with input lists and row times. The outputs go back into the gathered rows
 * as number variables through AddFunctionOutput. SumAndTime records every call into g_calls and
 * fails or shortens its outputs as g_behaviour says. MakeStore builds stores from word lists, and
 * Rows prints the chosen variables. RunBlock resets both globals before each block, so tests call
 * the block through it.
 */
#include "FunctionBlock.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "NumberText.h"

namespace {

// What one call of the function was handed.
struct Call {
  // Copies of the input lists as they were when the function was called.
  std::vector<std::vector<double>> inputs;
  std::vector<double> times;
  std::map<std::string, std::string> parameters;
};

struct Behaviour {
  // Compared with the 0-based index of the call, so -1 never matches and no call fails.
  int failOnCall = -1;           // 0-based call that returns -1
  // The default ~0u is above any row count here, so by default every row gets a value.
  std::size_t outputLimit = ~0u;  // values written per output list at most
  std::size_t outputsFilled = ~0u;  // output lists filled (later ones left empty)
};

// SumAndTime takes no context of its own, so it records and reads these globals instead.
std::vector<Call> g_calls;
Behaviour g_behaviour;

// Output 0: the sum of the inputs of a row; output 1: ten times the row time.
int SumAndTime(std::map<std::string, std::string> parameters, std::vector<std::vector<double>*>* inputs,
               std::vector<std::vector<double>*>* outputs, std::vector<double>* times,
               std::string* message) {
  // The call is recorded before any failure, so a failing call still counts in g_calls.
  Call call;
  for (auto* list : *inputs) call.inputs.push_back(*list);
  call.times = *times;
  call.parameters = parameters;
  g_calls.push_back(call);
  // g_calls already holds this call, so size minus 1 is its index.
  if (static_cast<int>(g_calls.size()) - 1 == g_behaviour.failOnCall) {
    *message = "no solution for " + parameters["what"];
    // RunFunctionBlock wraps this message in its own error text, as the test of a failing second
    // call shows.
    return -1;
  }
  // The limits let a test hand back fewer output lists, or shorter ones, than there are rows.
  for (std::size_t k = 0; k < outputs->size() && k < g_behaviour.outputsFilled; ++k) {
    for (std::size_t i = 0; i < times->size() && i < g_behaviour.outputLimit; ++i) {
      double sum = 0.0;
      // Reads row i of each input list. With no inputs the sum stays 0.
      for (auto* list : *inputs) sum += (*list)[i];
      (*outputs)[k]->push_back(k == 0 ? sum : 10.0 * (*times)[i]);
    }
  }
  return 0;
}

// One row of a fixture: its time and its values as "name=value" words; a value in quotes is a
// text, one starting with '#' an integer, any other a number.
struct RowSpec {
  double time;
  std::vector<std::string> values;
};

// Fills rows, valueTypes and valueCounts directly, without Add. Each spec becomes a new row, and
// valueTypes keeps the first type seen for a name.
CDataMapStorage MakeStore(const std::vector<RowSpec>& specs, const std::string& lineVariable) {
  CDataMapStorage store;
  store.lineVariable = lineVariable;
  for (const RowSpec& spec : specs) {
    DataRow& row = store.rows.emplace(spec.time, DataRow())->second;
    for (const std::string& word : spec.values) {
      std::size_t eq = word.find('=');
      std::string name = word.substr(0, eq), text = word.substr(eq + 1);
      DataValue value;
      if (text[0] == '"') {
        value.type = kTextValue;
        // Drops the first and last characters, the quotes.
        value.text = text.substr(1, text.size() - 2);
      } else if (text[0] == '#') {
        value.type = kIntegerValue;
        value.integer = TextToInt(text.c_str() + 1);
      } else {
        // Keeps the default type of DataValue. Words such as "nan" and "-inf" give those values.
        value.number = TextToDouble(text.c_str());
      }
      row.emplace(name, value);
      store.valueTypes.emplace(name, value.type);
      ++store.valueCounts[name];
    }
  }
  return store;
}

// The named variables of every row, in time order, as "t:name=value,..." with %g numbers.
std::vector<std::string> Rows(const CDataMapStorage& store, const std::vector<std::string>& names) {
  // A name missing from a row is skipped, so a row with none of them prints as "t:".
  std::vector<std::string> out;
  for (const auto& entry : store.rows) {
    std::string text = FormatText("%g:", entry.first);
    for (const std::string& name : names) {
      auto v = entry.second.find(name);
      if (v == entry.second.end()) continue;
      text += FormatText("%s=%g,", name.c_str(), v->second.number);
    }
    out.push_back(text);
  }
  return out;
}

// The fixed parameter "what" ends up in SumAndTime's failure message.
std::string RunBlock(CDataMapStorage& store, std::vector<std::string> inputs,
                     std::vector<std::string> outputs = {"s", "tt"}, Behaviour behaviour = Behaviour()) {
  g_calls.clear();
  g_behaviour = behaviour;
  std::string message;
  // The message stays empty when the block succeeds.
  RunFunctionBlock(SumAndTime, message, store, "int_Sum", {{"what", "it"}}, inputs, outputs);
  return message;
}

TEST(RunFunctionBlock, WithoutALineVariableOneCallTakesEveryGatheredRow) {
  CDataMapStorage store = MakeStore({{1, {"x=1", "y=10"}},
                                     {2, {"x=2"}},  // no y: not gathered
                                     {3, {"x=3", "y=30"}},
                                     {4, {"x=\"4\"", "y=40"}},  // x as text
                                     {5, {"x=#5", "y=50"}},     // x as integer
                                     {6, {"x=6", "y=60", "L=\"A\""}}},
                                    "");
  // Zeroed so that addCount counts only the outputs: 3 gathered rows times 2 outputs gives 6.
  store.addCount = 0;
  EXPECT_EQ(RunBlock(store, {"x", "y"}), "");
  ASSERT_EQ(g_calls.size(), 1u);
  // Only rows 1, 3 and 6 are gathered. Row 2 lacks y, row 4 holds x as text and row 5 as an
  // integer.
  EXPECT_EQ(g_calls[0].inputs, (std::vector<std::vector<double>>{{1, 3, 6}, {10, 30, 60}}));
  EXPECT_EQ(g_calls[0].times, (std::vector<double>{1, 3, 6}));
  EXPECT_EQ(g_calls[0].parameters, (std::map<std::string, std::string>{{"what", "it"}}));
  // s is x + y and tt is ten times the time, so row 1 gets 1 + 10 = 11 and 10.
  EXPECT_EQ(Rows(store, {"s", "tt"}), (std::vector<std::string>{"1:s=11,tt=10,", "2:", "3:s=33,tt=30,", "4:",
                                                                 "5:", "6:s=66,tt=60,"}));
  // Outputs are ordinary number variables, counted like added values.
  EXPECT_EQ(store.valueCounts.at("s"), 3);
  EXPECT_EQ(store.valueTypes.at("tt"), kNumberValue);
  EXPECT_EQ(store.addCount, 6);
  EXPECT_EQ(store.rows.size(), 6u);  // no row created
}

TEST(RunFunctionBlock, AngleInputsAreGatheredAsNumbers) {
  CDataMapStorage store = MakeStore({{1, {"x=1"}}}, "");
  store.rows.begin()->second["x"].type = kAngle360Value;
  // Put in place directly, so no counts change.
  store.rows.emplace(2, DataRow())->second["x"] = DataValue();
  store.rows.find(2)->second["x"].type = kAngle180Value;
  store.rows.find(2)->second["x"].number = -5;
  EXPECT_EQ(RunBlock(store, {"x"}), "");
  ASSERT_EQ(g_calls.size(), 1u);
  // Both angle types are gathered by their number, and -5 passes unchanged.
  EXPECT_EQ(g_calls[0].inputs, (std::vector<std::vector<double>>{{1, -5}}));
}

struct SegmentCase {
  const char* what;
  std::vector<RowSpec> rows;
  std::vector<std::vector<double>> callTimes;  // the times of each call
  std::vector<std::string> result;
  std::string message;
};

TEST(RunFunctionBlock, OneCallPerSurveyLine) {
  const std::string missing = "Function \"int_Sum\" missing some input variables\n";
  // A run ends where the line text changes. Rows without a line text, or with an empty one, are
  // skipped without ending a run, so A covers times 1 and 4. A line whose rows lack a usable input
  // stops the block after the earlier calls.
  const SegmentCase cases[] = {
      {"A, A, B",
       {{1, {"L=\"A\"", "x=1"}}, {2, {"L=\"A\"", "x=2"}}, {3, {"L=\"B\"", "x=3"}}},
       {{1, 2}, {3}},
       {"1:s=1,", "2:s=2,", "3:s=3,"},
       ""},
      {"rows without a line text inside a line and after the last one",
       {{1, {"L=\"A\"", "x=1"}},
        {2, {"x=2"}},
        {3, {"L=\"\"", "x=3"}},
        {4, {"L=\"A\"", "x=4"}},
        {5, {"L=\"B\"", "x=5"}},
        {6, {"x=6"}}},
       {{1, 4}, {5}},
       {"1:s=1,", "2:", "3:", "4:s=4,", "5:s=5,", "6:"},
       ""},
      {"a line whose rows lack the input stops the block",
       {{1, {"L=\"A\"", "x=1"}}, {2, {"L=\"B\""}}, {3, {"L=\"B\"", "x=\"t\""}}, {4, {"L=\"C\"", "x=4"}}},
       {{1}},
       {"1:s=1,", "2:", "3:", "4:"},
       missing},
      {"a line variable without texts gives no segment",
       {{1, {"L=7", "x=1"}}, {2, {"L=8", "x=2"}}},
       {},
       {"1:", "2:"},
       ""},
      {"the same line name again later is a segment of its own",
       {{1, {"L=\"A\"", "x=1"}}, {2, {"L=\"B\"", "x=2"}}, {3, {"L=\"A\"", "x=3"}}},
       {{1}, {2}, {3}},
       {"1:s=1,", "2:s=2,", "3:s=3,"},
       ""},
      {"line names are compared byte by byte",
       {{1, {"L=\"A\"", "x=1"}}, {2, {"L=\"a\"", "x=2"}}, {3, {"L=\"A \"", "x=3"}}},
       {{1}, {2}, {3}},
       {"1:s=1,", "2:s=2,", "3:s=3,"},
       ""},
  };
  for (const SegmentCase& c : cases) {
    CDataMapStorage store = MakeStore(c.rows, "L");
    EXPECT_EQ(RunBlock(store, {"x"}, {"s"}), c.message) << c.what;
    std::vector<std::vector<double>> times;
    for (const Call& call : g_calls) times.push_back(call.times);
    EXPECT_EQ(times, c.callTimes) << c.what;
    EXPECT_EQ(Rows(store, {"s"}), c.result) << c.what;
  }
}

// An empty store makes no call and no message, with or without a line variable.
TEST(RunFunctionBlock, AnEmptyStoreRunsNothing) {
  CDataMapStorage store;
  EXPECT_EQ(RunBlock(store, {"x"}), "");
  EXPECT_TRUE(g_calls.empty());
  store.lineVariable = "L";
  EXPECT_EQ(RunBlock(store, {"x"}), "");
  EXPECT_TRUE(g_calls.empty());
}

TEST(RunFunctionBlock, WithoutAnyGatheredRowTheBlockReportsMissingInputs) {
  CDataMapStorage store = MakeStore({{1, {"x=1"}}}, "");
  // No row holds "nowhere", so nothing is gathered and the function is never called.
  EXPECT_EQ(RunBlock(store, {"x", "nowhere"}), "Function \"int_Sum\" missing some input variables\n");
  EXPECT_TRUE(g_calls.empty());
}

TEST(RunFunctionBlock, AFunctionErrorStopsTheBlockAndEarlierLinesKeepTheirOutputs) {
  CDataMapStorage store =
      MakeStore({{1, {"L=\"A\"", "x=1"}}, {2, {"L=\"B\"", "x=2"}}, {3, {"L=\"C\"", "x=3"}}}, "L");
  Behaviour failSecond;
  failSecond.failOnCall = 1;
  // The second call, for line B, fails. Line A keeps its output, and line C is never called.
  EXPECT_EQ(RunBlock(store, {"x"}, {"s"}, failSecond), "Function \"int_Sum\" Reported error:\nno solution for it");
  EXPECT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(Rows(store, {"s"}), (std::vector<std::string>{"1:s=1,", "2:", "3:"}));
}

TEST(RunFunctionBlock, AnExistingValueStaysAndIsCountedAgain) {
  CDataMapStorage store = MakeStore({{1, {"x=1", "s=-7"}}, {2, {"x=2"}}}, "");
  // The existing s=-7 is not overwritten, yet the output is still counted: 1 from MakeStore plus 2
  // makes 3.
  EXPECT_EQ(RunBlock(store, {"x"}, {"s"}), "");
  EXPECT_EQ(Rows(store, {"s"}), (std::vector<std::string>{"1:s=-7,", "2:s=2,"}));
  EXPECT_EQ(store.valueCounts.at("s"), 3);
}

TEST(RunFunctionBlock, OutputListsShorterThanTheRowsStoreWhatTheyHold) {
  CDataMapStorage store = MakeStore({{1, {"x=1"}}, {2, {"x=2"}}, {3, {"x=3"}}}, "");
  Behaviour shortLists;
  shortLists.outputLimit = 2;
  shortLists.outputsFilled = 1;  // "tt" stays empty
  // Only rows 1 and 2 get s. tt gets no value, so it never appears in the counts.
  EXPECT_EQ(RunBlock(store, {"x"}, {"s", "tt"}, shortLists), "");
  EXPECT_EQ(Rows(store, {"s", "tt"}), (std::vector<std::string>{"1:s=1,", "2:s=2,", "3:"}));
  EXPECT_EQ(store.valueCounts.count("tt"), 0u);
}

// NaN is no value: the row keeps its other variables, and the rows left without any output are
// counted in one line of the store's message over all lines of the block.
TEST(RunFunctionBlock, NaNOutputsAreNotStoredAndTheRowsWithoutOutputsAreCounted) {
  const std::vector<RowSpec> rows = {{1, {"L=\"A\"", "x=1"}},
                                     {2, {"L=\"A\"", "x=nan"}},
                                     {3, {"L=\"B\"", "x=3"}},
                                     {4, {"L=\"B\"", "x=-inf"}},  // a sum of -inf is a value
                                     {5, {"L=\"B\"", "x=nan"}}};
  // Two calls, for lines A and B. The NaN sums of rows 2 and 5 are not stored, while -inf is, so s
  // counts rows 1, 3 and 4.
  CDataMapStorage store = MakeStore(rows, "L");
  store.message = "before\n";
  EXPECT_EQ(RunBlock(store, {"x"}, {"s"}), "");
  EXPECT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(Rows(store, {"s", "x"}),
            (std::vector<std::string>{"1:s=1,x=1,", "2:x=nan,", "3:s=3,x=3,", "4:s=-inf,x=-inf,", "5:x=nan,"}));
  EXPECT_EQ(store.valueCounts.at("s"), 3);
  // One line for both calls is appended after the existing message.
  EXPECT_EQ(store.message,
            "before\nFunction \"int_Sum\": 2 records got no outputs (an input that is not a finite number)\n");
  // A row that got any output is not counted.
  CDataMapStorage kept = MakeStore(rows, "L");
  // With tt as a second output, row 2 gets tt=20, so no row is left without an output and the
  // message stays empty.
  EXPECT_EQ(RunBlock(kept, {"x"}, {"s", "tt"}), "");
  EXPECT_EQ(Rows(kept, {"s", "tt"})[1], "2:tt=20,");
  EXPECT_EQ(kept.message, "");
}

TEST(RunFunctionBlock, ABlockWithoutInputsTakesEveryRowOfItsLine) {
  // With no inputs, every row with line text A is gathered (times 1 and 3). Row 2 has no line
  // text, and the empty sum gives 0.
  CDataMapStorage store = MakeStore({{1, {"L=\"A\""}}, {2, {"x=2"}}, {3, {"L=\"A\"", "x=3"}}}, "L");
  EXPECT_EQ(RunBlock(store, {}, {"s"}), "");
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].times, (std::vector<double>{1, 3}));
  EXPECT_EQ(Rows(store, {"s"}), (std::vector<std::string>{"1:s=0,", "2:", "3:s=0,"}));
}

TEST(AddFunctionOutput, StoresIntoTheRowAndCounts) {
  CDataMapStorage store = MakeStore({{1, {"x=1"}}}, "");
  store.addCount = 0;
  DataValue v;
  v.number = 2.5;
  DataRow& row = store.rows.begin()->second;
  EXPECT_EQ(store.AddFunctionOutput(row, "out", v), 0);
  v.number = 9;
  // The second value for the same name leaves 2.5 in place but is counted again, so addCount
  // reaches 2.
  EXPECT_EQ(store.AddFunctionOutput(row, "out", v), 0);
  EXPECT_EQ(row.at("out").number, 2.5);
  EXPECT_EQ(store.valueCounts.at("out"), 2);
  EXPECT_EQ(store.valueTypes.at("out"), kNumberValue);
  EXPECT_EQ(store.addCount, 2);
  // A name typed earlier keeps its type.
  store.valueTypes["x"] = kAngle360Value;
  // The output of a name typed earlier does not retype it to a number.
  EXPECT_EQ(store.AddFunctionOutput(row, "x", v), 0);
  EXPECT_EQ(store.valueTypes.at("x"), kAngle360Value);
}

}  // namespace

// The layback and projection functions as a callbacks block names them: found in the registry,
// run line by line over the store, the projection taking the layback columns of the block before.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "BuiltinFunctions.h"
#include "Layback.h"
#include "MapProjection.h"
#include "RegisteredFunction.h"
#include "ShellTestSupport.h"
#include "TaskFileInterpreter.h"

namespace {

TEST(CallbackRegistry, HoldsTheLaybackAndProjectionFunctions) {
  CallbackMap registry = CreateCallbackRegistry();
  EXPECT_EQ(FindRegisteredFunction(registry, "int_ComputeLayBack"), int_ComputeLayBack);
  EXPECT_EQ(FindRegisteredFunction(registry, "int_ProjectCoords"), int_ProjectCoords);
}

const double kMetre = 1.0 / 111320.0;  // of latitude, near enough for the directions below

// Line A runs north, line B a kilometre east of it runs south; 12 records each, 3 m apart.
void FillTwoLines(CDataMapStorage& store) {
  store.lineVariable = "linename";
  double t = 100.0;
  for (const char* line : {"A", "B"}) {
    const bool north = line[0] == 'A';
    for (int i = 0; i < 12; ++i, t += 1.0) {
      double lat = 54.3 + (north ? 3.0 : -3.0) * i * kMetre;
      double lon = north ? 10.1 : 10.1 + 1000.0 * kMetre / std::cos(54.3 * M_PI / 180.0);
      store.Add("linename", t, MakeTextValue(line));
      AddNumberValue(kNumberValue, &store, "lon", t, lon);
      AddNumberValue(kNumberValue, &store, "lat", t, lat);
      AddNumberValue(kNumberValue, &store, "cable", t, 20.0);
    }
  }
}

const char* const kBlocks =
    "int_ComputeLayBack\n"
    "  invar lon\n  invar lat\n  invar cable\n"
    "  outvar laylon\n  outvar laylat\n"
    "endfunction\n"
    "int_ProjectCoords\n"
    "  proj_from \"+proj=longlat +datum=WGS84\"\n"
    "  proj_to \"%s\"\n"
    "  invar laylon\n  invar laylat\n"
    "  outvar east\n  outvar north\n"
    "endfunction\n"
    "endcallbacks\n";

std::string Blocks(const std::string& target) {
  std::string text = kBlocks;
  text.replace(text.find("%s"), 2, target);
  return text;
}

TEST(TowingCallbacks, EachLineIsTowedAfreshAndItsLaybackProjected) {
  CDataMapStorage store;
  FillTwoLines(store);
  FilePtr f = TextStream(Blocks("+proj=utm +zone=32 +datum=WGS84"));
  std::string error;
  EXPECT_EQ(ReadCallbacksBlock(error, f.get(), store, CreateCallbackRegistry(), RunFunctionBlock), 0);
  EXPECT_EQ(error, "");
  ASSERT_EQ(store.rows.size(), 24u);
  int row = 0;
  for (const auto& entry : store.rows) {
    const DataRow& r = entry.second;
    ASSERT_EQ(r.count("laylat"), 1u);
    ASSERT_EQ(r.count("north"), 1u);
    const bool lineA = r.at("linename").text == "A";
    // Behind the vessel: south of it on line A, north of it on line B, 20 m along the line.
    const double behind = (r.at("lat").number - r.at("laylat").number) / kMetre;
    EXPECT_NEAR(behind, lineA ? 20.0 : -20.0, 0.2) << row;
    EXPECT_NEAR(r.at("laylon").number, r.at("lon").number, 1e-9) << row;
    EXPECT_GT(r.at("east").number, 500000.0);
    EXPECT_GT(r.at("north").number, 6000000.0);
    ++row;
  }
}

TEST(TowingCallbacks, ARefusedDefinitionStopsTheBlockWithItsMessage) {
  CDataMapStorage store;
  FillTwoLines(store);
  FilePtr f = TextStream(Blocks("+proj=nonesuch"));
  std::string error;
  EXPECT_EQ(ReadCallbacksBlock(error, f.get(), store, CreateCallbackRegistry(), RunFunctionBlock), 0);
  EXPECT_EQ(error, "Function \"int_ProjectCoords\" Reported error:\n"
                   "Cannot init \"proj_to\" projection. Please check correctness");
  for (const auto& entry : store.rows) {
    EXPECT_EQ(entry.second.count("laylat"), 1u);
    EXPECT_EQ(entry.second.count("east"), 0u);
  }
}

}  // namespace

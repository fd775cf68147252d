#include "MapProjection.h"

#include <cmath>
#include <memory>

namespace {

constexpr double kDegree = 0.017453292519943295;  // pi/180 in full precision

struct ContextFree {
  void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
};
struct ObjectFree {
  void operator()(PJ* p) const { proj_destroy(p); }
};
using Context = std::unique_ptr<PJ_CONTEXT, ContextFree>;
using Object = std::unique_ptr<PJ, ObjectFree>;

// PROJ's own diagnostics would go to standard error; the reasons that matter reach the message.
void Quiet(void*, int, const char*) {}

// A context for one call: classic "+init=file:name" rules, no network.
Context MakeContext() {
  Context context(proj_context_create());
  if (!context) return context;
  proj_log_func(context.get(), nullptr, Quiet);
  proj_context_use_proj4_init_rules(context.get(), 1);
  proj_context_set_enable_network(context.get(), 0);
  return context;
}

// The coordinate system of a definition. A bare PROJ.4 string makes a conversion, not a system:
// it is retried as a system with "+type=crs".
Object MakeSystem(PJ_CONTEXT* context, const std::string& definition) {
  Object object(proj_create(context, definition.c_str()));
  if (object && proj_is_crs(object.get())) return object;
  object.reset(proj_create(context, (definition + " +type=crs").c_str()));
  if (object && !proj_is_crs(object.get())) object.reset();
  return object;
}

}  // namespace

int project_data(std::string& message, PJ_CONTEXT* context, PJ* source, PJ* target,
                 const std::vector<double>& x, const std::vector<double>& y, std::vector<double>& xOut,
                 std::vector<double>& yOut) {
  if (y.size() != x.size()) {
    message = "project_data: differnet Lat/Lon lengh";
    return -1;
  }
  const std::size_t n = x.size();
  xOut.assign(n, 0.0);
  yOut.assign(n, 0.0);

  Object transformation(proj_create_crs_to_crs_from_pj(context, source, target, nullptr, nullptr));
  if (transformation) {
    // Longitude (easting) first, whatever order the systems define.
    Object normalised(proj_normalize_for_visualization(context, transformation.get()));
    if (normalised) transformation = std::move(normalised);
  }
  if (!transformation) {
    // No way between the two systems: every point fails, as each would have one by one.
    xOut.assign(n, HUGE_VAL);
    yOut.assign(n, HUGE_VAL);
    return 0;
  }
  // The classic interface took radians for a geographic source and gave radians for a geographic
  // target; this one takes and gives degrees there.
  const bool degreesIn = proj_degree_input(transformation.get(), PJ_FWD) != 0;
  const bool degreesOut = proj_degree_output(transformation.get(), PJ_FWD) != 0;
  for (std::size_t i = 0; i < n; ++i) {
    double a = x[i] * kDegree;
    double b = y[i] * kDegree;
    if (degreesIn) {
      a /= kDegree;
      b /= kDegree;
    }
    PJ_COORD c = proj_trans(transformation.get(), PJ_FWD, proj_coord(a, b, 0.0, HUGE_VAL));
    a = c.xy.x;
    b = c.xy.y;
    if (degreesOut) {
      a *= kDegree;
      b *= kDegree;
    }
    xOut[i] = a;
    yOut[i] = b;
  }
  return 0;
}

int int_ProjectCoords(std::map<std::string, std::string> parameters,
                      std::vector<std::vector<double>*>* inputs,
                      std::vector<std::vector<double>*>* outputs, std::vector<double>* /*times*/,
                      std::string* message) {
  Context context = MakeContext();
  auto from = parameters.find("proj_from");
  if (from == parameters.end()) {
    *message = "Cannot find \"proj_from\" parameter";
    return -1;
  }
  Object source = context ? MakeSystem(context.get(), from->second) : nullptr;
  if (!source) {
    *message = "Cannot init \"proj_from\" projection. Please check correctness";
    return -1;
  }
  auto to = parameters.find("proj_to");
  if (to == parameters.end()) {
    *message = "Cannot find \"proj_to\" parameter";
    return -1;
  }
  Object target = MakeSystem(context.get(), to->second);
  if (!target) {
    *message = "Cannot init \"proj_to\" projection. Please check correctness";
    return -1;
  }
  if (inputs->size() < 2) {
    *message = "Not enough invar speciafied";
    return -1;
  }
  if (outputs->size() < 2) {
    *message = "Not enough outvar speciafied";
    return -1;
  }
  if (project_data(*message, context.get(), source.get(), target.get(), *(*inputs)[0], *(*inputs)[1],
                   *(*outputs)[0], *(*outputs)[1]) != 0) {
    *message = "Error calling \"project_data()\"";
    return -1;
  }
  return 0;
}

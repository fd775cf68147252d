// The peer of arrayfit's whole-process benchmark: the same multichannel survey table, the same
// model (one point dipole and a polynomial background: level and x and y slopes, and a z slope
// unless all sensors are at one depth) and the same start (the channels' mean position at the
// middle record, at 2 m below the sea bottom under the array; moment and background from a
// linear least-squares step there), fitted by a general-purpose Levenberg-Marquardt solver with
// an analytic Jacobian, dense QR and one thread.
//
// Usage: array_peer -Ch CHANNELS [-block POINTS] < survey.txt
// (per channel X Y Z ALT T, then LINE [DATE TIME]; one header row). -block as for dipole_peer.
// Prints "#P X Y Z Jt" and the RMS misfit.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "peer_model.h"

namespace {

double Median(std::vector<double> v)
{
    const std::size_t n = v.size();
    std::nth_element(v.begin(), v.begin() + n / 2, v.end());
    const double upper = v[n / 2];
    if (n % 2) return upper;
    return 0.5 * (upper + *std::max_element(v.begin(), v.begin() + n / 2));
}

// The points of all records, record after record; the start position as described above.
bool ReadArray(FILE* in, int channels, peer::Points* s, double start[3])
{
    std::vector<double> alt;
    std::string row;
    char piece[4096];
    bool header = true;
    while (std::fgets(piece, sizeof piece, in)) {
        row += piece;
        if (row.empty() || row.back() != '\n') continue;
        if (header) {
            header = false;
            row.clear();
            continue;
        }
        char* p = &row[0];
        const char first = *p;
        if (!(first >= '0' && first <= '9') && first != '-' && first != '+') {
            row.clear();
            continue;
        }
        for (int c = 0; c < channels; ++c) {
            double v[5];
            for (int k = 0; k < 5; ++k) {
                char* end = nullptr;
                v[k] = std::strtod(p, &end);
                if (end == p) return false;
                p = end;
            }
            s->x.push_back(v[0]);
            s->y.push_back(v[1]);
            s->z.push_back(v[2]);
            alt.push_back(v[3]);
            s->value.push_back(v[4]);
        }
        row.clear();
    }
    const std::size_t n = s->size();
    if (n == 0) return false;
    double lo[3] = {s->x[0], s->y[0], s->z[0]}, hi[3] = {lo[0], lo[1], lo[2]};
    bool oneDepth = true;
    for (std::size_t i = 0; i < n; ++i) {
        const double p[3] = {s->x[i], s->y[i], s->z[i]};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
        oneDepth = oneDepth && s->z[i] == s->z[0];
    }
    s->cx = 0.5 * (lo[0] + hi[0]);
    s->cy = 0.5 * (lo[1] + hi[1]);
    s->cz = 0.5 * (lo[2] + hi[2]);
    s->terms = oneDepth ? 3 : 4;
    const std::size_t middle = (n / channels) / 2;
    start[0] = start[1] = 0.0;
    for (int c = 0; c < channels; ++c) {
        start[0] += s->x[middle * channels + c] / channels;
        start[1] += s->y[middle * channels + c] / channels;
    }
    start[2] = Median(s->z) + Median(alt) + 2.0;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int channels = 0;
    std::vector<char*> rest = {argv[0]};
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "-Ch") == 0 && a + 1 < argc)
            channels = std::atoi(argv[++a]);
        else
            rest.push_back(argv[a]);
    }
    std::size_t block = 0;
    if (channels < 1 || !peer::BlockOption(static_cast<int>(rest.size()), rest.data(), &block)) {
        std::fprintf(stderr, "usage: array_peer -Ch CHANNELS [-block POINTS] < survey.txt\n");
        return 2;
    }
    peer::Points s;
    double pos[3];
    if (!ReadArray(stdin, channels, &s, pos)) {
        std::fprintf(stderr, "array_peer: no survey records\n");
        return 1;
    }
    double f[3];
    peer::FieldUnit(65.6, -12.27, f);
    double moment[3] = {0.0, 0.0, 0.0};
    double background[4] = {0.0, 0.0, 0.0, 0.0};
    peer::LinearStart(f, s, pos, moment, background);

    ceres::Problem problem;
    peer::AddBlocks(&problem, f, s, block > 0 ? block : 1, pos, moment, background);
    ceres::Solver::Summary summary;
    ceres::Solve(peer::SolverOptions(), &problem, &summary);

    const std::size_t n = s.size(), params = 6 + s.terms;
    const double jt = 10.0 * std::sqrt(moment[0] * moment[0] + moment[1] * moment[1] +
                                       moment[2] * moment[2]);
    const double rms = std::sqrt(2.0 * summary.final_cost / (n > params ? n - params : n));
    std::printf("#P %.2f %.2f %.2f %.2f\n", pos[0], pos[1], pos[2], jt);
    std::printf("RMS %.4f iterations %d\n", rms, static_cast<int>(summary.iterations.size()));
    return summary.IsSolutionUsable() ? 0 : 1;
}

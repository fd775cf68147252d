#include "SurveyModel.h"

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

#include "NumberText.h"

namespace {

const double kRad = 3.14159265358979323846 / 180.0;

void FieldUnit(const EarthField& e, double t[3])
{
    const double i = e.inclination * kRad, d = e.declination * kRad;
    t[0] = std::cos(i) * std::sin(d);
    t[1] = std::cos(i) * std::cos(d);
    t[2] = std::sin(i);
}

}  // namespace

TestDipole DipoleAlong(double x, double y, double z, double J, double inclination,
                       double declination)
{
    EarthField direction;
    direction.inclination = inclination;
    direction.declination = declination;
    double t[3];
    FieldUnit(direction, t);
    return {{x, y, z}, {J * t[0], J * t[1], J * t[2]}};
}

double TotalField(const TestDipole& d, const EarthField& e, const double p[3])
{
    double r[3], m[3], t[3];
    for (int k = 0; k < 3; ++k) {
        r[k] = p[k] - d.position[k];
        m[k] = 0.1 * d.moment[k];
    }
    FieldUnit(e, t);
    const double len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    double u[3], mu = 0.0;
    for (int k = 0; k < 3; ++k) {
        u[k] = r[k] / len;
        mu += m[k] * u[k];
    }
    double value = 0.0;
    for (int k = 0; k < 3; ++k)
        value += t[k] * (3.0 * mu * u[k] - m[k]) / (len * len * len);
    return value;
}

void FieldGradient(const TestDipole& d, const EarthField& e, const double p[3], double g[3])
{
    // Fourth-order central differences: at 1 mm the error is far below what the fits resolve.
    const double h = 1e-3;
    for (int k = 0; k < 3; ++k) {
        double q[3] = {p[0], p[1], p[2]};
        double f[4];
        const double offsets[4] = {-2.0, -1.0, 1.0, 2.0};
        for (int s = 0; s < 4; ++s) {
            q[k] = p[k] + offsets[s] * h;
            f[s] = TotalField(d, e, q);
        }
        g[k] = (f[0] - 8.0 * f[1] + 8.0 * f[2] - f[3]) / (12.0 * h);
    }
}

double MeasuredValue(Measured what, const TestDipole& d, const EarthField& e, const double p[3],
                     const double n[3], double h)
{
    static const double kDown[3] = {0.0, 0.0, 1.0};
    if (!n) n = kDown;
    switch (what) {
    case Measured::TotalField:
        return TotalField(d, e, p);
    case Measured::FiniteGradient: {
        const double q[3] = {p[0] + h * n[0], p[1] + h * n[1], p[2] + h * n[2]};
        return (TotalField(d, e, q) - TotalField(d, e, p)) / h;
    }
    case Measured::AbsoluteFiniteGradient: {
        double sum = 0.0;
        for (int k = 0; k < 3; ++k) {
            double plus[3] = {p[0], p[1], p[2]}, minus[3] = {p[0], p[1], p[2]};
            plus[k] += 0.5 * h;
            minus[k] -= 0.5 * h;
            const double diff = TotalField(d, e, plus) - TotalField(d, e, minus);
            sum += diff * diff;
        }
        return std::sqrt(sum) / h;
    }
    default:
        break;
    }
    double g[3];
    FieldGradient(d, e, p, g);
    if (what == Measured::VerticalGradient) return n[0] * g[0] + n[1] * g[1] + n[2] * g[2];
    return std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
}

std::vector<SurveyPoint> MakeSurvey(const TestDipole& d, const EarthField& e, Measured what,
                                    const SurveyLayout& layout)
{
    std::mt19937 rng(layout.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<SurveyPoint> points;
    const int count = static_cast<int>(std::lround(2.0 * layout.halfLength / layout.step)) + 1;
    for (std::size_t l = 0; l < layout.northings.size(); ++l) {
        const std::string name = FormatText("L%d", static_cast<int>(l) + 1);
        for (int k = 0; k < count; ++k) {
            const double p[3] = {-layout.halfLength + k * layout.step, layout.northings[l],
                                 layout.z};
            double v = MeasuredValue(what, d, e, p, nullptr, layout.separation) + layout.level + layout.ax * p[0] +
                       layout.ay * p[1];
            if (layout.noise > 0.0) v += layout.noise * gauss(rng);
            points.push_back({p[0], p[1], p[2], v, name});
        }
    }
    return points;
}

std::string SurveyTableText(const std::vector<SurveyPoint>& points, bool directions)
{
    std::string text = directions ? "X Y Z FID T DIR_X DIR_Y DIR_Z STATUS LINE\n"
                                  : "X Y Z FID T STATUS LINE\n";
    int fid = 0;
    for (const SurveyPoint& p : points) {
        AppendText(text, "%.10g %.10g %.10g %d %.12g ", p.x, p.y, p.z, fid++, p.value);
        if (directions)
            AppendText(text, "%.12g %.12g %.12g ", p.direction[0], p.direction[1],
                       p.direction[2]);
        AppendText(text, "0 %s\n", p.line.c_str());
    }
    return text;
}

std::vector<std::string> TextLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::vector<PosLine> ParsePosLines(const std::string& out)
{
    std::vector<PosLine> result;
    for (const std::string& line : TextLines(out)) {
        if (line.rfind("#POS ", 0) != 0) continue;
        std::vector<std::string> tokens;
        std::istringstream words(line.substr(5));
        std::string w;
        while (words >> w)
            tokens.push_back(w);
        PosLine pos;
        // The name field may be empty: the fifteen numbers are the last tokens.
        const std::size_t first = tokens.size() >= 15 ? tokens.size() - 15 : 0;
        for (std::size_t i = 0; i < first; ++i)
            pos.name += (i ? " " : "") + tokens[i];
        for (std::size_t i = first; i < tokens.size(); ++i) {
            double v = 0.0;
            if (!ReadNumber(tokens[i].c_str(), &v)) v = std::numeric_limits<double>::quiet_NaN();
            pos.fields.push_back(v);
        }
        pos.fields.resize(15, std::numeric_limits<double>::quiet_NaN());
        result.push_back(pos);
    }
    return result;
}

double NumberAfter(const std::string& text, const std::string& key)
{
    for (const std::string& line : TextLines(text)) {
        if (line.rfind(key, 0) != 0) continue;
        double v = 0.0;
        if (ReadNumber(line.c_str() + key.size(), &v)) return v;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

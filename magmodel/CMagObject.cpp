#include "CMagObject.h"

#include <algorithm>
#include <new>

#include "NumberText.h"

namespace {

const double kBig = 1e38;

// Initial value of each ParamKind array.
double InitialEntry(int kind)
{
    switch (kind) {
    case ParamUpperLimit: return kBig;
    case ParamLowerLimit: return -kBig;
    case ParamMaxSeen: return -kBig;
    case ParamMinSeen: return kBig;
    default: return 0.0;
    }
}

bool KindInRange(int kind) { return kind >= 0 && kind < CMagObject::kParamKindCount; }

std::string Clipped(const char* name, int room)
{
    if (name == nullptr) return std::string();
    std::string s(name);
    if (s.size() >= static_cast<std::size_t>(room)) s.resize(room - 1);
    return s;
}

int CountFree(const std::vector<int>& fixed)
{
    int n = 0;
    for (int f : fixed)
        if (f == 0) ++n;
    return n;
}

// Copies the free entries of one array into buf, at most size of them.
void CopyFreeOut(const std::vector<double>& values, const std::vector<int>& fixed, double* buf,
                 int size)
{
    if (buf == nullptr) return;
    int k = 0;
    for (std::size_t i = 0; i < values.size() && k < size; ++i)
        if (fixed[i] == 0) buf[k++] = values[i];
}

void CopyFreeIn(std::vector<double>& values, const std::vector<int>& fixed, const double* buf,
                int size)
{
    if (buf == nullptr) return;
    int k = 0;
    for (std::size_t i = 0; i < values.size() && k < size; ++i)
        if (fixed[i] == 0) values[i] = buf[k++];
}

void ResetTrackers(std::vector<double>& maxSeen, std::vector<double>& minSeen)
{
    std::fill(maxSeen.begin(), maxSeen.end(), -kBig);
    std::fill(minSeen.begin(), minSeen.end(), kBig);
}

void Track(const std::vector<double>& values, std::vector<double>& maxSeen,
           std::vector<double>& minSeen)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        maxSeen[i] = std::max(maxSeen[i], values[i]);
        minSeen[i] = std::min(minSeen[i], values[i]);
    }
}

void PrintTracked(FILE* f, const std::vector<double>& values, const std::vector<double>& maxSeen,
                  const std::vector<double>& minSeen)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        PrintText(f, "Param: %lg Min %lg Max %lg\n", values[i], minSeen[i], maxSeen[i]);
}

}  // namespace

CMagObject::CMagObject() : m_className("CMagObject"), m_objectName("NoNameObject") {}

CMagObject::CMagObject(int induced, int linearCount, int nonlinearCount, const char* className,
                       const char* objectName)
    : m_induced(induced),
      m_className(Clipped(className, kClassNameSize)),
      m_objectName(Clipped(objectName, kObjectNameSize))
{
    if (linearCount < 0 || nonlinearCount < 0) return;
    try {
        for (int kind = 0; kind < kParamKindCount; ++kind) {
            m_linear.arrays[kind].assign(linearCount, InitialEntry(kind));
            m_nonlinear.arrays[kind].assign(nonlinearCount, InitialEntry(kind));
        }
        m_linear.fixed.assign(linearCount, 0);
        m_nonlinear.fixed.assign(nonlinearCount, 0);
    } catch (const std::bad_alloc&) {
        // Left without parameters and not valid, so every parameter operation refuses.
        m_linear = ParamVector();
        m_nonlinear = ParamVector();
        return;
    }
    m_nL = linearCount;
    m_nN = nonlinearCount;
    m_hasArrays = true;
    m_freeLinear = linearCount;
    m_freeNonlinear = nonlinearCount;
    m_valid = 1;
}

CMagObject::~CMagObject() { CMagObject::FreeParameters(); }

void CMagObject::CountFreeParameters()
{
    m_freeLinear = CountFree(m_linear.fixed);
    m_freeNonlinear = CountFree(m_nonlinear.fixed);
}

double CMagObject::GetNonlinearEntry(int i, int kind) const
{
    if (!KindInRange(kind) || !m_hasArrays) return 0.0;
    const std::vector<double>& a = m_nonlinear.arrays[kind];
    if (i < 0 || static_cast<std::size_t>(i) >= a.size()) return 0.0;
    return a[i];
}

int CMagObject::AddReference() { return ++m_refCount; }

void CMagObject::ReleaseObject(CMagObject* obj)
{
    if (obj == nullptr) return;
    if (--obj->m_refCount <= 0) delete obj;
}

void CMagObject::SetGlobalOffsets(int nonlinearOffset, int linearOffset)
{
    m_nonlinearOffset = nonlinearOffset;
    m_linearOffset = linearOffset;
}

void CMagObject::FreeParameters()
{
    m_linear = ParamVector();
    m_nonlinear = ParamVector();
    m_hasArrays = false;
    m_nL = 0;
    m_nN = 0;
    m_refCount = 0;
}

int CMagObject::CopyFrom(const CMagObject* other)
{
    if (other == nullptr) return 0;
    if (other == this) return 1;
    // The holders of this object keep counting on it: its own count survives the copy.
    const int keptCount = m_refCount;
    FreeParameters();
    m_valid = other->m_valid;
    m_induced = other->m_induced;
    m_nL = other->m_nL;
    m_nN = other->m_nN;
    m_hasArrays = other->m_hasArrays;
    m_linear = other->m_linear;
    m_nonlinear = other->m_nonlinear;
    m_className = other->m_className;
    m_objectName = other->m_objectName;
    m_linearOffset = other->m_linearOffset;
    m_nonlinearOffset = other->m_nonlinearOffset;
    m_freeLinear = other->m_freeLinear;
    m_freeNonlinear = other->m_freeNonlinear;
    m_fieldModeFilter = other->m_fieldModeFilter;
    m_linearDerivKind = other->m_linearDerivKind;
    m_nonlinearDerivKind = other->m_nonlinearDerivKind;
    m_refCount = keptCount;
    return 1;
}

void CMagObject::SetInducedOnly(int flag) { m_induced = flag; }

int CMagObject::GetLinearCount() { return m_freeLinear; }
int CMagObject::GetNonlinearCount() { return m_freeNonlinear; }
int CMagObject::GetTotalLinearCount() { return m_nL; }
int CMagObject::GetTotalNonlinearCount() { return m_nN; }

int CMagObject::GetLinearParams(double* buf, int size, int kind)
{
    if (!KindInRange(kind) || !m_hasArrays) return 0;
    CopyFreeOut(m_linear.arrays[kind], m_linear.fixed, buf, size);
    return 1;
}

int CMagObject::GetNonlinearParams(double* buf, int size, int kind)
{
    if (!KindInRange(kind) || !m_hasArrays) return 0;
    CopyFreeOut(m_nonlinear.arrays[kind], m_nonlinear.fixed, buf, size);
    return 1;
}

int CMagObject::GetAllNonlinearValues(double* buf, int size)
{
    if (!m_hasArrays) return 0;
    const std::vector<double>& v = m_nonlinear.arrays[ParamValue];
    if (buf != nullptr && size > 0)
        std::copy_n(v.begin(), std::min<std::size_t>(v.size(), size), buf);
    return 1;
}

int CMagObject::SetLinearParams(const double* buf, int size, int kind)
{
    if (!KindInRange(kind) || !m_hasArrays) return 0;
    CopyFreeIn(m_linear.arrays[kind], m_linear.fixed, buf, size);
    return 1;
}

int CMagObject::SetNonlinearParams(const double* buf, int size, int kind)
{
    if (!KindInRange(kind) || !m_hasArrays) return 0;
    CopyFreeIn(m_nonlinear.arrays[kind], m_nonlinear.fixed, buf, size);
    return 1;
}

double CMagObject::ComputeField(int, const double*, double, double, double, double, double, double,
                                double, double, double, int)
{
    return 0.0;
}

int CMagObject::GetLinearDerivatives(int, const double*, double*, int, double*, double, double,
                                     double, double, double, double, double, double, double, int,
                                     int* count, int*)
{
    if (count != nullptr) *count = 0;
    return 0;
}

int CMagObject::GetNonlinearDerivatives(int, const double*, double*, int, double*, double, double,
                                        double, double, double, double, double, double, double, int,
                                        int* count, int*)
{
    if (count != nullptr) *count = 0;
    return 0;
}

void CMagObject::GetRowDerivatives(int mode, const double* context, double x, double y, double z,
                                   double cx, double cy, double cz, double fx, double fy,
                                   double fz, int index, DerivativeOutput* linear,
                                   DerivativeOutput* nonlinear)
{
    linear->count = 0;
    linear->offset = 0;
    linear->result = GetLinearDerivatives(mode, context, linear->out, linear->size, linear->grad3,
                                          x, y, z, cx, cy, cz, fx, fy, fz, index, &linear->count,
                                          &linear->offset);
    nonlinear->count = 0;
    nonlinear->offset = 0;
    nonlinear->result = GetNonlinearDerivatives(mode, context, nonlinear->out, nonlinear->size,
                                                nonlinear->grad3, x, y, z, cx, cy, cz, fx, fy, fz,
                                                index, &nonlinear->count, &nonlinear->offset);
}

bool CMagObject::AddBlockField(const PointBlock&, double*) { return false; }

bool CMagObject::BlockRowDerivatives(const PointBlock&, double*, int) { return false; }

void CMagObject::PlaceValues(const double* values, int count, int offset, double* row,
                             int columns)
{
    for (int i = 0; i < count; ++i)
        if (offset + i >= 0 && offset + i < columns) row[offset + i] = values[i];
}

int CMagObject::SetClassName(const char* name)
{
    if (name == nullptr) return 0;
    std::string s(name);
    if (s.size() >= static_cast<std::size_t>(kClassNameSize)) return 0;
    m_className = s;
    return 1;
}

int CMagObject::SetObjectName(const char* name)
{
    if (name == nullptr) return 0;
    std::string s(name);
    if (s.size() >= static_cast<std::size_t>(kObjectNameSize)) return 0;
    m_objectName = s;
    return 1;
}

int CMagObject::GetClassName(char* buf, int size)
{
    if (buf == nullptr || size < kClassNameSize) return 0;
    std::copy(m_className.begin(), m_className.end(), buf);
    buf[m_className.size()] = '\0';
    return 1;
}

int CMagObject::GetObjectName(char* buf, int size)
{
    if (buf == nullptr || size < kObjectNameSize) return 0;
    std::copy(m_objectName.begin(), m_objectName.end(), buf);
    buf[m_objectName.size()] = '\0';
    return 1;
}

void CMagObject::Print(FILE* f)
{
    PrintText(f, "%s Name: %s\n", m_className.c_str(), m_objectName.c_str());
}

void CMagObject::SetLinearDerivativeKind(int kind) { m_linearDerivKind = kind; }
void CMagObject::SetNonlinearDerivativeKind(int kind) { m_nonlinearDerivKind = kind; }

int CMagObject::SetLinearParam(int i, int fixed, double value)
{
    if (!m_valid || !m_hasArrays || i < 0 || i >= m_nL) return 0;
    m_linear.arrays[ParamValue][i] = value;
    m_linear.fixed[i] = fixed;
    return 1;
}

int CMagObject::SetNonlinearParam(int i, int fixed, double value)
{
    if (!m_valid || !m_hasArrays || i < 0 || i >= m_nN) return 0;
    m_nonlinear.arrays[ParamValue][i] = value;
    m_nonlinear.fixed[i] = fixed;
    return 1;
}

int CMagObject::SetLinearLimits(int i, double upper, double lower)
{
    if (!m_valid || !m_hasArrays || i < 0 || i >= m_nL) return 0;
    m_linear.arrays[ParamUpperLimit][i] = upper;
    m_linear.arrays[ParamLowerLimit][i] = lower;
    return 1;
}

int CMagObject::SetNonlinearLimits(int i, double upper, double lower)
{
    if (!m_valid || !m_hasArrays || i < 0 || i >= m_nN) return 0;
    m_nonlinear.arrays[ParamUpperLimit][i] = upper;
    m_nonlinear.arrays[ParamLowerLimit][i] = lower;
    return 1;
}

int CMagObject::IsLinearFixed(int i)
{
    if (!m_valid || !m_hasArrays || i < 0 || i >= m_nL) return -1;
    return m_linear.fixed[i];
}

int CMagObject::IsNonlinearFixed(int i)
{
    if (!m_valid || !m_hasArrays || i < 0 || i >= m_nN) return -1;
    return m_nonlinear.fixed[i];
}

int CMagObject::ContributesToModel() { return 0; }

void CMagObject::ResetMinMax()
{
    ResetTrackers(m_linear.arrays[ParamMaxSeen], m_linear.arrays[ParamMinSeen]);
    ResetTrackers(m_nonlinear.arrays[ParamMaxSeen], m_nonlinear.arrays[ParamMinSeen]);
}

void CMagObject::UpdateMinMax()
{
    Track(m_linear.arrays[ParamValue], m_linear.arrays[ParamMaxSeen], m_linear.arrays[ParamMinSeen]);
    Track(m_nonlinear.arrays[ParamValue], m_nonlinear.arrays[ParamMaxSeen],
          m_nonlinear.arrays[ParamMinSeen]);
}

void CMagObject::PrintMinMax(FILE* f)
{
    PrintText(f, "Non-linear min-max:\n");
    PrintTracked(f, m_nonlinear.arrays[ParamValue], m_nonlinear.arrays[ParamMaxSeen],
                 m_nonlinear.arrays[ParamMinSeen]);
    PrintText(f, "Linear min-max:\n");
    PrintTracked(f, m_linear.arrays[ParamValue], m_linear.arrays[ParamMaxSeen],
                 m_linear.arrays[ParamMinSeen]);
}

int CMagObject::GetRoleLinearParams(double* buf, int size, int kind, int roleCount) const
{
    if (kind < 0 || kind >= kParamKindCount || !m_hasArrays) return 0;
    int k = 0;
    for (int i = 0; i < roleCount && i < m_nL && k < size; ++i)
        if (!LinearFixed(i)) buf[k++] = m_linear.arrays[kind][i];
    return 1;
}

int CMagObject::SetRoleLinearParams(const double* buf, int size, int kind, int roleCount)
{
    if (kind < 0 || kind >= kParamKindCount || !m_hasArrays) return 0;
    int k = 0;
    for (int i = 0; i < roleCount && i < m_nL && k < size; ++i)
        if (!LinearFixed(i)) m_linear.arrays[kind][i] = buf[k++];
    return 1;
}

#include "NumberText.h"

#include <cctype>
#include <charconv>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// One parsed conversion of a format: "%[flags][width][.precision][length]conversion".
struct Conversion {
    bool leftAlign = false;
    bool zeroPad = false;
    std::string flags;      // the flags other than '-' and '0', passed on as they are
    int width = -1;         // -1: none
    int precision = -1;     // -1: none
    std::string length;     // "h", "hh", "l", "ll", "L", "z", "j", "t" or empty
    char conversion = 0;
};

// Parses the conversion starting just after '%'; returns the position after it, or nullptr when
// the text is no complete conversion. '*' widths and precisions are taken from the arguments.
const char* ParseConversion(const char* p, Conversion& c, va_list& args)
{
    for (;; ++p) {
        if (*p == '-') c.leftAlign = true;
        else if (*p == '0') c.zeroPad = true;
        else if (*p == '+' || *p == ' ' || *p == '#') c.flags += *p;
        else break;
    }
    if (*p == '*') {
        c.width = va_arg(args, int);
        if (c.width < 0) {
            c.leftAlign = true;
            c.width = c.width == INT_MIN ? INT_MAX : -c.width;
        }
        ++p;
    } else if (std::isdigit(static_cast<unsigned char>(*p))) {
        long w = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            if (w < 100000) w = w * 10 + (*p - '0');
            ++p;
        }
        c.width = static_cast<int>(w);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            c.precision = va_arg(args, int);
            if (c.precision < 0) c.precision = -1;
            ++p;
        } else {
            long prec = 0;
            while (std::isdigit(static_cast<unsigned char>(*p))) {
                if (prec < 100000) prec = prec * 10 + (*p - '0');
                ++p;
            }
            c.precision = static_cast<int>(prec);
        }
    }
    if (*p == 'h' || *p == 'l') {
        c.length += *p++;
        if (*p == c.length[0]) c.length += *p++;
    } else if (*p == 'L' || *p == 'z' || *p == 'j' || *p == 't') {
        c.length += *p++;
    } else if (*p == 'q') {  // BSD spelling of "ll"
        c.length = "ll";
        ++p;
    }
    if (*p == '\0') return nullptr;
    c.conversion = *p++;
    return p;
}

// The conversion without width (padding is applied afterwards), for snprintf.
std::string InnerSpec(const Conversion& c, bool keepWidth)
{
    std::string spec = "%";
    if (keepWidth && c.leftAlign) spec += '-';
    if (keepWidth && c.zeroPad) spec += '0';
    spec += c.flags;
    if (keepWidth && c.width >= 0) spec += std::to_string(c.width);
    if (c.precision >= 0) spec += "." + std::to_string(c.precision);
    spec += c.length;
    spec += c.conversion;
    return spec;
}

template <typename T>
void AppendFormatted(std::string& out, const std::string& spec, T value)
{
    char small[128];
    int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(&big[0], big.size(), spec.c_str(), value);
    out.append(big.data(), static_cast<size_t>(n));
}

// Widens the exponent of an %e or %g result to at least three digits ("e+06" -> "e+006").
void WidenExponent(std::string& text)
{
    size_t e = text.find_first_of("eE");
    if (e == std::string::npos || e + 1 >= text.size()) return;
    size_t digits = e + 1;
    if (text[digits] == '+' || text[digits] == '-') ++digits;
    size_t count = text.size() - digits;
    if (count < 3) text.insert(digits, 3 - count, '0');
}

// Pads a converted field to the requested width, as printf would.
void AppendPadded(std::string& out, const std::string& field, const Conversion& c, bool finite)
{
    size_t width = c.width > 0 ? static_cast<size_t>(c.width) : 0;
    if (field.size() >= width) {
        out += field;
    } else if (c.leftAlign) {
        out += field;
        out.append(width - field.size(), ' ');
    } else if (c.zeroPad && finite) {
        size_t sign = (!field.empty() && (field[0] == '+' || field[0] == '-' || field[0] == ' ')) ? 1 : 0;
        out.append(field, 0, sign);
        out.append(width - field.size(), '0');
        out.append(field, sign, std::string::npos);
    } else {
        out.append(width - field.size(), ' ');
        out += field;
    }
}

// The C locale, whatever the process's LC_NUMERIC says.
locale_t CLocale()
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// Switches the calling thread to the C locale for the life of the object, so that snprintf
// writes '.' as the decimal point whatever LC_NUMERIC says.
class CLocaleScope {
public:
    CLocaleScope() : previous_(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};

void FormatInto(std::string& out, const char* format, va_list argsIn)
{
    if (!format) return;
    CLocaleScope cLocale;
    va_list args;
    va_copy(args, argsIn);
    const char* p = format;
    while (*p) {
        const char* percent = std::strchr(p, '%');
        if (!percent) {
            out.append(p);
            break;
        }
        out.append(p, static_cast<size_t>(percent - p));
        Conversion c;
        const char* next = ParseConversion(percent + 1, c, args);
        if (!next) {  // a lone '%' at the end is written as it stands
            out.append(percent);
            break;
        }
        p = next;
        switch (c.conversion) {
        case '%':
            out += '%';
            break;
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': {
            std::string spec = InnerSpec(c, true);
            if (c.length == "ll") {
                AppendFormatted(out, spec, va_arg(args, long long));
            } else if (c.length == "l") {
                AppendFormatted(out, spec, va_arg(args, long));
            } else if (c.length == "z") {
                AppendFormatted(out, spec, va_arg(args, size_t));
            } else if (c.length == "j") {
                AppendFormatted(out, spec, va_arg(args, intmax_t));
            } else if (c.length == "t") {
                AppendFormatted(out, spec, va_arg(args, ptrdiff_t));
            } else {
                AppendFormatted(out, spec, va_arg(args, int));
            }
            break;
        }
        case 'c':
            AppendFormatted(out, InnerSpec(c, true), va_arg(args, int));
            break;
        case 's': {
            const char* s = va_arg(args, const char*);
            AppendFormatted(out, InnerSpec(c, true), s ? s : "(null)");
            break;
        }
        case 'p':
            AppendFormatted(out, InnerSpec(c, true), va_arg(args, void*));
            break;
        case 'f': case 'F': case 'a': case 'A':
            if (c.length == "L") AppendFormatted(out, InnerSpec(c, true), va_arg(args, long double));
            else AppendFormatted(out, InnerSpec(c, true), va_arg(args, double));
            break;
        case 'e': case 'E': case 'g': case 'G': {
            std::string field;
            bool finite;
            if (c.length == "L") {
                long double v = va_arg(args, long double);
                finite = std::isfinite(v);
                AppendFormatted(field, InnerSpec(c, false), v);
            } else {
                double v = va_arg(args, double);
                finite = std::isfinite(v);
                AppendFormatted(field, InnerSpec(c, false), v);
            }
            if (finite) WidenExponent(field);
            AppendPadded(out, field, c, finite);
            break;
        }
        case 'n':  // never written through: the count of a conversion is of no use here
            (void)va_arg(args, void*);
            break;
        default:  // unknown conversion: written as it stands
            out.append(percent, static_cast<size_t>(p - percent));
            break;
        }
    }
    va_end(args);
}

}  // namespace

void AppendZeroPadded(std::string& out, long value, int minDigits)
{
    if (value < 0 || minDigits < 1 || minDigits > 20) {
        const std::string format = "%" + std::to_string(minDigits) + "." + std::to_string(minDigits) + "ld";
        AppendText(out, format.c_str(), value);
        return;
    }
    char digits[24];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
    const int count = static_cast<int>(r.ptr - digits);
    if (count < minDigits) out.append(static_cast<size_t>(minDigits - count), '0');
    out.append(digits, static_cast<size_t>(count));
}

std::string FormatTextV(const char* format, va_list args)
{
    std::string out;
    FormatInto(out, format, args);
    return out;
}

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = FormatTextV(format, args);
    va_end(args);
    return out;
}

int AppendTextV(std::string& out, const char* format, va_list args)
{
    size_t before = out.size();
    FormatInto(out, format, args);
    return static_cast<int>(out.size() - before);
}

int AppendText(std::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = AppendTextV(out, format, args);
    va_end(args);
    return n;
}

namespace {

// The powers of ten that are exact doubles, and the first eleven as integers.
const double kExactPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
const std::uint64_t kWholePowers[11] = {1,         10,         100,        1000,
                                        10000,     100000,     1000000,    10000000,
                                        100000000, 1000000000, 10000000000};

// |value| * 10^power (power 0..22) rounded to the nearest integer, ties to even, as the exact
// product rounds: false outside |value| < 2^51 / 10^power. The product's exact error (Dekker's
// two-product, exact without fused operations) decides where the rounded product alone cannot:
// the product is a multiple of its unit in the last place, which is at most 1/4 here, so only a
// fraction of exactly one half needs the error's sign.
bool ScaledRound(double value, int power, std::uint64_t* rounded, double* product = nullptr)
{
    const double a = std::fabs(value), scale = kExactPowers[power];
    if (!(a < 2251799813685248.0 / scale)) return false;
    const double p = a * scale;
    if (product) *product = p;
    const double whole = std::floor(p);
    const double fraction = p - whole;
    std::uint64_t r = static_cast<std::uint64_t>(whole);
    if (fraction > 0.5) {
        ++r;
    } else if (fraction == 0.5) {
        const double split = 134217729.0;  // 2^27 + 1
        double t = split * a;
        const double aHigh = t - (t - a), aLow = a - aHigh;
        t = split * scale;
        const double sHigh = t - (t - scale), sLow = scale - sHigh;
        const double error = ((aHigh * sHigh - p) + aHigh * sLow + aLow * sHigh) + aLow * sLow;
        if (error > 0.0 || (error == 0.0 && (r & 1u))) ++r;
    }
    *rounded = r;
    return true;
}

// "00" to "99".
const char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the digits of v so that they end just before end, at least count of them (leading
// zeros); returns where they start.
char* WriteDigits(char* end, std::uint64_t v, int count)
{
    char* at = end;
    while (v >= 100) {
        const unsigned pair = static_cast<unsigned>(v % 100) * 2;
        v /= 100;
        at -= 2;
        at[0] = kDigitPairs[pair];
        at[1] = kDigitPairs[pair + 1];
    }
    if (v >= 10) {
        const unsigned pair = static_cast<unsigned>(v) * 2;
        at -= 2;
        at[0] = kDigitPairs[pair];
        at[1] = kDigitPairs[pair + 1];
    } else {
        *--at = static_cast<char>('0' + v);
    }
    while (end - at < count) *--at = '0';
    return at;
}

// Writes rounded / 10^decimals with its decimals ("12.345", no point for 0 decimals) so that it
// ends just before end; returns where it starts.
char* WriteScaled(char* end, std::uint64_t rounded, int decimals)
{
    if (decimals == 0) return WriteDigits(end, rounded, 1);
    char* at = WriteDigits(end, rounded % kWholePowers[decimals], decimals);
    *--at = '.';
    return WriteDigits(at, rounded / kWholePowers[decimals], 1);
}

}  // namespace

void AppendFixed(std::string& out, double value, int precision)
{
    // Values of ordinary size with up to nine decimals are rounded here exactly as printf
    // rounds (to nearest, ties to even, from the exact binary value) and their digits written
    // directly; the shortest conversions give the rest their digits, and a value they cannot
    // hold, or one that is not finite, takes the general path.
    std::uint64_t rounded = 0;
    if (precision >= 0 && precision <= 9 && ScaledRound(value, precision, &rounded)) {
        char digits[48];
        char* const end = digits + sizeof digits;
        char* at = WriteScaled(end, rounded, precision);
        if (std::signbit(value)) *--at = '-';
        out.append(at, end);
        return;
    }
    char text[128];
    if (std::isfinite(value) && precision >= 0 && precision <= 17) {
        const std::to_chars_result r =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
        if (r.ec == std::errc()) {
            out.append(text, r.ptr);
            return;
        }
    }
    AppendText(out, "%.*f", precision, value);
}

void AppendExponent(std::string& out, double value, int precision)
{
    // The same exact rounding where the value times a power of ten from 10^0 to 10^22 holds
    // the precision + 1 digits: the power is chosen from the rounded product, and a product
    // that rounds up to the next power of ten gives 1.000... of the next exponent, as printf.
    const double a = std::fabs(value);
    if (precision >= 0 && precision <= 9 && a >= 1e-15 && a < 1e15) {
        int exponent = static_cast<int>(std::floor(std::log10(a)));
        std::uint64_t rounded = 0;
        bool ok = false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int power = precision - exponent;
            double product = 0.0;
            if (power < 0 || power > 22 || !ScaledRound(a, power, &rounded, &product)) break;
            if (product < static_cast<double>(kWholePowers[precision])) {
                --exponent;
            } else if (product >= static_cast<double>(kWholePowers[precision + 1])) {
                ++exponent;
            } else {
                ok = true;
                break;
            }
        }
        if (ok) {
            if (rounded == kWholePowers[precision + 1]) {
                rounded = kWholePowers[precision];
                ++exponent;
            }
            char digits[48];
            char* const end = digits + sizeof digits;
            char* at = end;
            int e = exponent < 0 ? -exponent : exponent;
            for (int k = 0; k < 3 || e != 0; ++k) {
                *--at = static_cast<char>('0' + e % 10);
                e /= 10;
            }
            *--at = exponent < 0 ? '-' : '+';
            *--at = 'e';
            at = WriteScaled(at, rounded, precision);
            if (std::signbit(value)) *--at = '-';
            out.append(at, end);
            return;
        }
    }
    char text[64];
    if (std::isfinite(value) && precision >= 0 && precision <= 17) {
        const std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, value,
                                                     std::chars_format::scientific, precision);
        if (r.ec == std::errc()) {
            // "e+06" becomes "e+006": the digits after the sign are at least three.
            char* sign = r.ptr - 3;
            while (sign > text && *sign != '+' && *sign != '-') --sign;
            const std::size_t digits = static_cast<std::size_t>(r.ptr - sign - 1);
            out.append(text, sign + 1);
            if (digits < 3) out.append(3 - digits, '0');
            out.append(sign + 1, r.ptr);
            return;
        }
    }
    AppendText(out, "%.*e", precision, value);
}

int PrintTextV(FILE* f, const char* format, va_list args)
{
    if (!f) return -1;
    std::string text = FormatTextV(format, args);
    if (text.empty()) return 0;
    return WriteText(f, text.data(), text.size()) ? static_cast<int>(text.size()) : -1;
}

namespace {
int firstWriteError = 0;
}

bool WriteText(FILE* f, const char* text, size_t size)
{
    if (!f) return false;
    if (size == 0 || std::fwrite(text, 1, size, f) == size) return true;
    if (firstWriteError == 0) firstWriteError = errno != 0 ? errno : EIO;
    return false;
}

int FirstWriteError()
{
    return firstWriteError;
}

int PrintText(FILE* f, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = PrintTextV(f, format, args);
    va_end(args);
    return n;
}

namespace {

// Plain decimals ("-12.345", "48000", ".5", "7.") of at most 15 digits: the digits as an integer
// and the power of ten below them are both exact doubles, so one division rounds once, to the
// nearest double, the value strtod gives. False (nothing read) for anything else: more digits,
// an exponent, hex, inf, nan, or no digit at all.
bool ReadPlainDecimal(const char* text, double* value, const char** end)
{
    static const double kPowers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;  // C isspace
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    long long digits = 0;
    int count = 0, fraction = 0;
    // Digits past the 16th are only counted, so that the integer cannot overflow.
    for (; *p >= '0' && *p <= '9'; ++p, ++count)
        if (count < 16) digits = digits * 10 + (*p - '0');
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p, ++count, ++fraction)
            if (count < 16) digits = digits * 10 + (*p - '0');
    if (count == 0 || count > 15) return false;
    const char next = *p;
    if (next == 'e' || next == 'E' || next == 'd' || next == 'D' || next == 'x' || next == 'X')
        return false;
    const double magnitude = static_cast<double>(digits) / kPowers[fraction];
    *value = negative ? -magnitude : magnitude;
    *end = p;
    return true;
}

}  // namespace

bool ReadNumber(const char* text, double* value, const char** end)
{
    double result = 0.0;
    const char* stop = text;
    bool ok = false;
    if (text && ReadPlainDecimal(text, &result, &stop)) {
        ok = true;
    } else if (text) {
        char* e = nullptr;
        result = strtod_l(text, &e, CLocale());
        ok = e != text;
        stop = ok ? e : text;
        // A 'd' or 'D' exponent: strtod stopped at the letter; read the exponent ourselves.
        if (ok && (*stop == 'd' || *stop == 'D')) {
            const char* q = stop + 1;
            if (*q == '+' || *q == '-') ++q;
            if (std::isdigit(static_cast<unsigned char>(*q))) {
                std::string copy(text, static_cast<size_t>(stop - text));
                copy += 'e';
                const char* digitsEnd = q;
                while (std::isdigit(static_cast<unsigned char>(*digitsEnd))) ++digitsEnd;
                copy.append(stop + 1, static_cast<size_t>(digitsEnd - (stop + 1)));
                result = strtod_l(copy.c_str(), nullptr, CLocale());
                stop = digitsEnd;
            }
        }
    }
    if (value) *value = ok ? result : 0.0;
    if (end) *end = stop;
    return ok;
}

bool ReadFiniteNumber(const char* text, double* value)
{
    if (!text) {
        if (value) *value = 0.0;
        return false;
    }
    return ReadFiniteNumber(text, text + std::strlen(text), value);
}

bool ReadFiniteNumber(const char* text, const char* end, double* value)
{
    double v = 0.0;
    const char* stop = nullptr;
    // Leading white space may run past end into what follows: then the number is not all of
    // [text, end).
    bool whole = ReadNumber(text, &v, &stop) && std::isfinite(v) && stop <= end;
    if (whole) {
        while (stop < end && std::isspace(static_cast<unsigned char>(*stop))) ++stop;
        whole = stop == end;
    }
    if (value) *value = whole ? v : 0.0;
    return whole;
}

double TextToDouble(const char* text)
{
    double v = 0.0;
    ReadNumber(text, &v);
    return v;
}

int TextToInt(const char* text)
{
    if (!text) return 0;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        if (v <= static_cast<long long>(INT_MAX) + 1) v = v * 10 + (*p - '0');
        ++p;
    }
    if (negative) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

bool ReadLinePiece(FILE* f, std::string& piece, std::size_t maxChars, bool* lineEnded)
{
    piece.clear();
    if (lineEnded) *lineEnded = false;
    if (!f) return false;
    // The bytes stdio holds (glibc's read pointers of the FILE, as its getc uses them) are
    // searched for the line end where they lie, so that a line costs one search and one copy;
    // NUL bytes are data like any other. A file is read by one thread, so stdio's lock is left
    // alone.
    bool any = false;
    bool ended = false;
    for (;;) {
        const std::size_t count = piece.size();
        if (maxChars != 0 && count >= maxChars) break;
        char* const at = f->_IO_read_ptr;
        char* const stop = f->_IO_read_end;
        if (at >= stop) {
            const int ch = getc_unlocked(f);  // fills the buffer
            if (ch == EOF) break;
            any = true;
            if (ch == '\n') {
                ended = true;
                break;
            }
            piece.push_back(static_cast<char>(ch));
            continue;
        }
        std::size_t room = static_cast<std::size_t>(stop - at);
        if (maxChars != 0 && maxChars - count < room) room = maxChars - count;
        any = true;
        const char* const end = static_cast<const char*>(std::memchr(at, '\n', room));
        if (end != nullptr) {
            piece.append(at, static_cast<std::size_t>(end - at));
            f->_IO_read_ptr = const_cast<char*>(end) + 1;
            ended = true;
            break;
        }
        piece.append(at, room);
        f->_IO_read_ptr = at + room;
    }
    if (any && !ended) {
        // A full piece: a line end right behind it belongs to this piece, as with a buffer that
        // had room for it. At the end of the file the last line simply has no line end.
        int ch = getc_unlocked(f);
        if (ch == '\n' || ch == EOF) ended = true;
        else std::ungetc(ch, f);
    }
    if (!any) return false;
    if (ended && !piece.empty() && piece.back() == '\r') piece.pop_back();
    if (lineEnded) *lineEnded = ended;
    return true;
}

bool ReadLine(FILE* f, std::string& line)
{
    return ReadLinePiece(f, line, 0, nullptr);
}

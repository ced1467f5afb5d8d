#include "browse/PrintRect.h"

#include "platform/Errors.h"

#include <cmath>
#include <limits>

namespace kelmora {

// The printed size must come out exactly as single-precision arithmetic gives
// it (a computed 2057.1428 prints 2057 pixels, 5333.3335 prints 5333), so the
// steps are written out in float, one rounding per operation, rather than left
// to a library's scaling. The failures are detected before or after each
// operation: the floating-point unit's traps are never relied upon.
namespace {

float Checked(float value)
{
    if (std::isnan(value))
        throw EInvalidOp();
    if (std::isinf(value))
        throw EOverflow();
    return value;
}

float Divide(float a, float b)
{
    if (b == 0.0f) {
        if (a == 0.0f)
            throw EInvalidOp();
        throw EZeroDivide();
    }
    return Checked(a / b);
}

float Multiply(float a, float b)
{
    return Checked(a * b);
}

// The exact integer against the float, both held exactly in double.
bool Greater(int32_t exact, float value)
{
    return double(exact) > double(value);
}
bool Greater(float value, int32_t exact)
{
    return double(value) > double(exact);
}

int32_t Truncate(float value)
{
    const double t = std::trunc(double(value));
    if (t > double(std::numeric_limits<int32_t>::max()) || t < double(std::numeric_limits<int32_t>::min()))
        throw EOverflow();
    return int32_t(t);
}

} // namespace

QRect PrintRect(int32_t w, int32_t h, int32_t PW, int32_t PH)
{
    float W = float(w);
    float H = float(h);
    const float R = Divide(W, H);

    if (Greater(PW, W) && Greater(PH, H)) {
        if (W >= H) {
            W = float(PW);
            H = Divide(W, R);
        } else {
            H = float(PH);
            W = Multiply(H, R);
        }
    }
    if (Greater(W, PW)) {
        W = float(PW);
        H = Divide(W, R);
    }
    if (Greater(H, PH)) {
        H = float(PH);
        W = Multiply(H, R);
    }
    // QRect's right and bottom are inclusive: the rectangle from (0, 0) to
    // (right, bottom) exclusive has that width and height.
    return QRect(0, 0, Truncate(W), Truncate(H));
}

} // namespace kelmora

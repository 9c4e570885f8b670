// Vector and matrix arithmetic shared by the scene model and the renderer.
// Matrices are 4×4, column-major (OpenGL order); vectors are three doubles.
// Free of OpenGL and Qt.
#pragma once

namespace scene::math {

constexpr double kPi = 3.14159265358979323846;

// Scales v to unit length; a zero vector stays zero.
void normalize(double v[3]);
// out = a × b; out may be a or b.
void cross(const double a[3], const double b[3], double out[3]);
double dot(const double a[3], const double b[3]);
// Turns v about the unit axis k by the angle (right-handed, Rodrigues' formula).
void rotate(double v[3], const double k[3], double degrees);

void identity(double m[16]);
// out = a · b; out may be a or b.
void multiply(const double a[16], const double b[16], double out[16]);
// out = m⁻¹; false (out untouched) when m is singular or not finite.
bool invert(const double m[16], double out[16]);
// out = m · p for a homogeneous point p.
void transformPoint(const double m[16], const double p[4], double out[4]);

}  // namespace scene::math

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/math.h"

using namespace scene;

namespace {

// Column-major translate(t) · rotate about +Z by 90° · scale(2, 3, 4).
void sampleMatrix(double m[16])
{
    const double values[16] = {0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 4, 0, 5, -6, 7, 1};
    for (int i = 0; i < 16; ++i)
        m[i] = values[i];
}

}  // namespace

TEST(SceneMath, MultiplyIsColumnMajorAndMayWriteIntoAnOperand)
{
    double m[16], id[16], out[16];
    sampleMatrix(m);
    math::identity(id);
    math::multiply(m, id, out);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], m[i]) << i;

    // A point (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 2, 0), moved to (5, -4, 7).
    const double p[4] = {1, 0, 0, 1};
    double q[4];
    math::transformPoint(m, p, q);
    EXPECT_EQ(q[0], 5);
    EXPECT_EQ(q[1], -4);
    EXPECT_EQ(q[2], 7);
    EXPECT_EQ(q[3], 1);

    // m · m written over the left operand equals m · m into a separate array.
    double separate[16], inPlace[16];
    sampleMatrix(inPlace);
    math::multiply(m, m, separate);
    math::multiply(inPlace, m, inPlace);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(inPlace[i], separate[i]) << i;
    // The translation of m · m: m applied to m's own offset.
    const double offset[4] = {5, -6, 7, 1};
    math::transformPoint(m, offset, q);
    EXPECT_EQ(separate[12], q[0]);
    EXPECT_EQ(separate[13], q[1]);
    EXPECT_EQ(separate[14], q[2]);
}

TEST(SceneMath, InverseUndoesTheMatrixAndRefusesSingularOnes)
{
    double m[16], inv[16], product[16];
    sampleMatrix(m);
    ASSERT_TRUE(math::invert(m, inv));
    math::multiply(m, inv, product);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0 : 0.0, 1e-12) << i;

    const double nan = std::numeric_limits<double>::quiet_NaN();
    double flat[16];
    sampleMatrix(flat);
    flat[10] = 0;  // no depth: singular
    double withNan[16];
    sampleMatrix(withNan);
    withNan[0] = nan;
    for (const double* bad : {static_cast<const double*>(flat), static_cast<const double*>(withNan)}) {
        double untouched[16];
        for (int i = 0; i < 16; ++i)
            untouched[i] = 42;
        EXPECT_FALSE(math::invert(bad, untouched));
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(untouched[i], 42) << i;
    }
}

TEST(SceneMath, VectorsNormaliseCrossAndTurnRightHanded)
{
    double v[3] = {3, 0, 4};
    math::normalize(v);
    EXPECT_DOUBLE_EQ(v[0], 0.6);
    EXPECT_DOUBLE_EQ(v[2], 0.8);
    double zero[3] = {0, 0, 0};
    math::normalize(zero);
    EXPECT_EQ(zero[0], 0);
    EXPECT_EQ(zero[1], 0);
    EXPECT_EQ(zero[2], 0);

    // x × y = z, also when the result overwrites an operand.
    double a[3] = {1, 0, 0};
    const double b[3] = {0, 1, 0};
    math::cross(a, b, a);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[1], 0);
    EXPECT_EQ(a[2], 1);
    EXPECT_EQ(math::dot(v, b), 0);
    EXPECT_DOUBLE_EQ(math::dot(v, v), 1);

    // A quarter turn about +Z takes +X to +Y.
    double x[3] = {1, 0, 0};
    const double axisZ[3] = {0, 0, 1};
    math::rotate(x, axisZ, 90);
    EXPECT_NEAR(x[0], 0, 1e-15);
    EXPECT_NEAR(x[1], 1, 1e-15);
    EXPECT_NEAR(x[2], 0, 1e-15);
}

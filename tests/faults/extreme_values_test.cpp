// Every step of the render tick, in the panel's order, fed with received
// values at and near the ends of the 32-bit range and random jumps between
// them: no step may overflow (the sanitizer build checks), every scene must
// stay drawable (finite positions, scales and angles), and a change that
// reaches its threshold must be applied however far it jumps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "instruments/attitude/eadi.h"
#include "instruments/instrument_set.h"
#include "instruments/standard/airspeed.h"
#include "instruments/standard/altimeter.h"
#include "instruments/standard/clock.h"
#include "instruments/standard/vsi.h"
#include "iocp/panel_state.h"
#include "tests/support/instrument_assets.h"

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Every instrument of the panel, built and ticked by the set the window uses.
struct Panel : test_support::InstrumentTestAssets {
    InstrumentSet set{assets};
    int drawsAtOnce = 0;  // the altimeter's drum steps

    Panel()
    {
        for (Instrument* inst : all())
            inst->setDrawNow([this] { ++drawsAtOnce; });
    }

    // The panel's render tick with every instrument shown.
    void tick(const PanelState& s) { set.tick(s); }

    // The last-applied values the checks compare, from the instruments and
    // the shared steps that own them.
    struct Applied {
        std::int32_t airspeed, altitude, verticalSpeed, heading, bank, pitch, seconds, localizer, glideslope;
    };
    Applied applied() const
    {
        const auto& eadi = dynamic_cast<const EadiInstrument&>(*set.instrument(kEADI));
        return {dynamic_cast<const AirspeedInstrument&>(*set.instrument(kIAS)).lastApplied().airspeed,
                dynamic_cast<const AltimeterInstrument&>(*set.instrument(kALT)).lastApplied().altitude,
                dynamic_cast<const VsiInstrument&>(*set.instrument(kVSI)).lastApplied().verticalSpeed,
                set.headingCardStep().lastApplied().heading,
                eadi.lastApplied().bank,
                eadi.lastApplied().pitch,
                dynamic_cast<const ClockInstrument&>(*set.instrument(kCLK)).lastApplied().seconds,
                set.deviationStep().lastApplied().localizer,
                set.deviationStep().lastApplied().glideslope};
    }

    std::vector<Instrument*> all()
    {
        std::vector<Instrument*> instruments;
        for (int i = 0; i < kInstrumentCount; ++i)
            instruments.push_back(set.instrument(i));
        return instruments;
    }
};

bool finite(scene::Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The first object of the scene that could not be drawn, or "".
std::string undrawable(const scene::Scene& sc)
{
    std::string bad;
    sc.forEach([&](scene::Object& o) {
        if (!bad.empty())
            return;
        const bool ok = finite(o.position()) && finite(o.scale()) && finite(o.direction()) && finite(o.up()) &&
                        std::isfinite(o.rollAngle()) && std::isfinite(o.turnAngle()) && std::isfinite(o.pitchAngle()) &&
                        std::fabs(o.rollAngle()) <= 180.0f && std::fabs(o.turnAngle()) <= 180.0f;
        if (!ok)
            bad = o.name();
        if (o.kind() == scene::Kind::FlatText && static_cast<scene::FlatText&>(o).text().size() > 16)
            bad = o.name() + " (text " + static_cast<scene::FlatText&>(o).text() + ")";
    });
    return bad;
}

std::int64_t gap(std::int32_t a, std::int32_t b)
{
    const std::int64_t d = std::int64_t(a) - std::int64_t(b);
    return d < 0 ? -d : d;
}

}  // namespace

TEST(StepsAtTheEdges, ExtremeAndRandomValuesKeepEveryScene)
{
    Panel p;
    PanelState s;
    const std::int32_t edges[] = {kMin, kMin + 1, kMin + 49, -65536,  -36000,  -1,    0,         1,        99,
                                  100,  35999,    36000,     3276800, 6553600, 65536, kMax - 49, kMax - 1, kMax};
    std::uint32_t seed = 20240601;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    // Mostly edge values, sometimes any 32-bit pattern.
    auto pick = [&]() -> std::int32_t {
        const std::uint32_t r = next();
        if (r % 4 == 0)
            return static_cast<std::int32_t>(next());
        return edges[(r >> 8) % (sizeof edges / sizeof edges[0])];
    };
    std::int32_t* ints[] = {&s.FHours,
                            &s.FMinutes,
                            &s.FSeconds,
                            &s.FAirspeed,
                            &s.FAltitude,
                            &s.FVerticalSpeed,
                            &s.FMach,
                            &s.FOutsideTemp,
                            &s.FTotalTemp,
                            &s.FNeedle1Bearing,
                            &s.FNeedle2Bearing,
                            &s.FHeading,
                            &s.FToFrom,
                            &s.FDmeDistance,
                            &s.FHeadingBug,
                            &s.FCourse,
                            &s.FBank,
                            &s.FPitch,
                            &s.FRadioAltitude,
                            &s.FDecisionHeight,
                            &s.FFDBank,
                            &s.FFDPitch,
                            &s.FLocalizerDeviation,
                            &s.FGlideslopeDeviation};
    bool* flags[] = {&s.FNeedle1Active, &s.FNeedle2Active,  &s.FFDActive,
                     &s.FILSActive,     &s.FLocalizerValid, &s.FGlideslopeValid};

    for (int round = 0; round < 3000; ++round) {
        // Change some of the fields each round, as value lines do.
        for (std::int32_t* f : ints)
            if (next() % 3 == 0)
                *f = pick();
        for (bool* f : flags)
            if (next() % 5 == 0)
                *f = next() % 2;
        for (auto& b : s.FBitsVar44)
            b = next() % 2;
        for (auto& b : s.FBitsVar53)
            b = next() % 2;
        if (next() % 7 == 0) {
            std::string src;
            for (unsigned n = next() % 5; n > 0; --n)
                src += static_cast<char>(next() % 256);
            s.FNavSource = src;
        }

        const PanelState before = s;
        const Panel::Applied lastBefore = p.applied();
        p.tick(s);
        const Panel::Applied lastAfter = p.applied();

        // Applied exactly when the change reaches the threshold, measured
        // without 32-bit wrapping.
        struct Check {
            const char* name;
            std::int32_t received, lastBefore, lastAfter;
            std::int64_t threshold;
        } checks[] = {
            {"airspeed", before.FAirspeed, lastBefore.airspeed, lastAfter.airspeed, 50},
            {"altitude", before.FAltitude, lastBefore.altitude, lastAfter.altitude, 1},
            {"vertical speed", before.FVerticalSpeed, lastBefore.verticalSpeed, lastAfter.verticalSpeed, 100},
            {"heading", before.FHeading, lastBefore.heading, lastAfter.heading, 50},
            {"bank", before.FBank, lastBefore.bank, lastAfter.bank, 50},
            {"pitch", before.FPitch, lastBefore.pitch, lastAfter.pitch, 50},
            {"seconds", before.FSeconds, lastBefore.seconds, lastAfter.seconds, 1},
            {"localizer", before.FLocalizerDeviation, lastBefore.localizer, lastAfter.localizer, 1},
            {"glideslope", before.FGlideslopeDeviation, lastBefore.glideslope, lastAfter.glideslope, 1},
        };
        for (const Check& c : checks) {
            const bool due = gap(c.received, c.lastBefore) >= c.threshold;
            EXPECT_EQ(c.lastAfter, due ? c.received : c.lastBefore)
                << c.name << " in round " << round << ": received " << c.received << ", last " << c.lastBefore;
        }
        for (Instrument* inst : p.all()) {
            const std::string bad = undrawable(inst->scene());
            ASSERT_EQ(bad, "") << inst->scene().name() << " in round " << round;
        }
    }
    // The drums rolled in bounded steps: at most 10 per drum and change.
    EXPECT_GT(p.drawsAtOnce, 0);
    EXPECT_LE(p.drawsAtOnce, 3000 * 4 * 10);
}

// The demo server's value lines read by the panel's own decoder.
#include "iocp/decoder.h"
#include "tools/iocp-demo/encoding.h"
#include "tools/iocp-demo/protocol.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace demo;

// Walks one whole period of the flight in half-second steps and sends each sample through
// encodeFlight, formatValueLine and parseResponse. The same PanelState is kept for the whole walk,
// so each line is decoded on top of what the line before it left.
TEST(DemoWithPanelDecoder, EveryLineOfTheFlightDecodes)
{
    const Flight flight;
    PanelState state;
    const double period = flight.timeline().period;
    for (double t = 0; t < period; t += 0.5) {
        const FlightSample s = flight.at(t);
        Entries all;
        for (const auto& [number, value] : encodeFlight(s))
            all.emplace_back(number, value);
        std::string line = formatValueLine(all);
        ASSERT_TRUE(line.ends_with("\r\n"));
        // The assertion above has shown that two bytes are there to cut, so the size cannot wrap
        // below zero.
        line.resize(line.size() - 2);
        ASSERT_NO_THROW(parseResponse(state, line)) << "t=" << t;

        EXPECT_EQ(state.FAirspeed, std::lround(s.iasKt * 100)) << t;
        EXPECT_EQ(state.FAltitude, std::lround(s.altitudeFt)) << t;
        EXPECT_EQ(state.FNavSource, s.navSource) << t;
        EXPECT_EQ(state.FTotalTemp, std::lround(s.totalTempC)) << t;
        // Tenths of a mile, cut toward zero.
        EXPECT_LE(state.FDmeDistance, s.dmeNm * 10 + 0.05) << t;
        // With 12.34 miles the panel holds 123, which lies above 122.4 and under 123.45.
        EXPECT_GT(state.FDmeDistance, s.dmeNm * 10 - 1) << t;
        EXPECT_EQ(state.FDecisionHeight, 200);
        EXPECT_EQ(state.FFDActive, s.flightDirectorOn) << t;
        EXPECT_EQ(state.FILSActive, s.ilsActive) << t;
        EXPECT_EQ(state.FLocalizerValid, s.localizerValid) << t;
        EXPECT_EQ(state.FGlideslopeValid, s.glideslopeValid) << t;
        EXPECT_TRUE(state.FNeedle1Active);
        EXPECT_TRUE(state.FNeedle2Active);
        EXPECT_FALSE(state.FBitsVar44[0]) << t;
        EXPECT_EQ(state.FBitsVar53[0], s.needle2Parked) << t;
        // The flight's clock starts at 14:30:00 and the cast drops the half seconds: t = 61.5
        // gives 52200 + 61 = 52261.
        EXPECT_EQ(state.FHours * 3600 + state.FMinutes * 60 + state.FSeconds,
                  14 * 3600 + 30 * 60 + static_cast<int>(t));
    }
}

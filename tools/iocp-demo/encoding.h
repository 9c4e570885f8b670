// Turns the built-in flight's physical quantities into the panel's variables,
// in the units and scales the panel decodes. The variables are named as the
// panel names them (iocp/variables.h); the encoding itself is the server's own
// code, written from the protocol's side.
#pragma once

#include "iocp/variables.h"
#include "tools/iocp-demo/flight.h"
#include "tools/iocp-demo/values.h"

#include <cstdint>
#include <string_view>

namespace demo {

// Nearest 32-bit integer, saturating at the ends of the range (NaN gives 0).
std::int32_t roundToInt32(double x);

// Airspeed in hundredths of a knot.
std::int32_t encodeAirspeed(double knots);
// Vertical speed in 1/25600 m/s (256 × 100 per metre per second).
std::int32_t encodeVerticalSpeed(double feetPerMinute);
// An angle in hundredths of a degree, folded into 0 … 35999.
std::int32_t encodeAngle360(double degrees);
// Bank in hundredths of a degree as the panel reads it (positive with the left
// wing down), folded into 0 … 35999 as the simulator sends it.
std::int32_t encodeBank(double bankRightDeg);
// Pitch in hundredths of a degree as the panel reads it (positive nose down).
std::int32_t encodePitch(double pitchUpDeg);
// RMI bearing: 3276800 per half turn, 0 … 6553599. The panel shows the needle's
// tail at the sent bearing and its head opposite, so the head points at
// headDeg when the reciprocal is sent.
std::int32_t encodeNeedleBearing(double headDeg);
// Variable 348, such that the panel's v × 256 / 10000 (cut toward zero) gives
// the total air temperature rounded to whole degrees.
std::int32_t encodeTotalTemp(double celsius);
// Course or glideslope deviation: 2 dots (the outer dot) is 93.46 units,
// limited to ±127.
std::int32_t encodeDeviation(double dots);
// Up to four characters packed lowest byte first, as the panel's intToChars
// unpacks them.
std::int32_t packText(std::string_view text);

// All of the panel's variables for one moment of the flight.
Values encodeFlight(const FlightSample& sample);

// The built-in flight as a value source.
class FlightSource : public ValueSource {
public:
    void updates(std::int64_t fromMs, std::int64_t toMs, std::vector<Values>& out) const override;
    const Flight& flight() const { return flight_; }

private:
    Flight flight_;
};

}  // namespace demo

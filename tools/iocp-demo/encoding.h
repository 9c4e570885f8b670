// Turns the built-in flight's physical quantities into the panel's variables,
// in the units and scales the panel decodes.
#pragma once

#include "tools/iocp-demo/flight.h"
#include "tools/iocp-demo/values.h"

#include <cstdint>
#include <string_view>

namespace demo {

namespace var {
constexpr int Hours = 2;
constexpr int Minutes = 3;
constexpr int Seconds = 4;
constexpr int Needle1Bearing = 23;
constexpr int Needle2Bearing = 26;
constexpr int DmeDistance = 29;
constexpr int Unused37 = 37;
constexpr int ToFrom = 41;
constexpr int Course = 43;
constexpr int Needle1Status = 44;
constexpr int NavSource = 45;
constexpr int Needle1Active = 47;
constexpr int Unused52 = 52;
constexpr int Needle2Status = 53;
constexpr int Needle2Active = 56;
constexpr int Airspeed = 59;
constexpr int Mach = 62;
constexpr int VerticalSpeed = 63;
constexpr int Altitude = 72;
constexpr int Unused74 = 74;
constexpr int Pitch = 75;
constexpr int Bank = 77;
constexpr int Heading = 79;
constexpr int HeadingBug = 105;
constexpr int OutsideTemp = 339;
constexpr int Unused346 = 346;
constexpr int TotalTemp = 348;
constexpr int Unused602 = 602;
constexpr int DecisionHeight = 613;
constexpr int FlightDirector = 790;
constexpr int FDPitch = 791;
constexpr int FDBank = 792;
constexpr int LocalizerDeviation = 847;
constexpr int GlideslopeDeviation = 848;
constexpr int LocalizerValid = 849;
constexpr int GlideslopeValid = 850;
constexpr int ILSActive = 856;
constexpr int RadioAltitude = 1002;
}  // namespace var

// Every variable the panel registers, in the panel's registration order.
const std::vector<int>& panelVariables();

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
// Variable 348, such that the panel's Trunc(v × 256 / 10000) gives the total
// air temperature rounded to whole degrees.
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

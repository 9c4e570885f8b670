// The demo server's built-in flight: a short scripted flight from take-off to
// the end of the landing roll, computed once as a table and then read as a pure
// function of time. Quantities are physical (knots, feet, feet per minute,
// degrees); encoding.h turns them into the values the panel expects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

// Everything the panel shows at one moment of the flight.
struct FlightSample {
    double timeS = 0;      // time since the flight started (not folded into the loop)
    double loopTimeS = 0;  // time within the current loop of the flight

    int hours = 14;  // simulator clock
    int minutes = 30;
    int seconds = 0;

    double iasKt = 0;       // indicated airspeed
    double tasKt = 0;       // true airspeed (also the ground speed: no wind)
    double altitudeFt = 0;  // pressure altitude (standard atmosphere)
    double verticalSpeedFpm = 0;
    double headingDeg = 0;    // magnetic heading, 0 ≤ h < 360
    double bankRightDeg = 0;  // bank angle, positive with the right wing down
    double pitchUpDeg = 0;    // pitch angle, positive nose up
    double mach = 0;
    double outsideTempC = 0;  // static air temperature
    double totalTempC = 0;    // total (ram) air temperature
    double radioAltitudeFt = 0;

    // RMI: each needle's head points at its station's magnetic bearing.
    bool needle1Active = false;
    bool needle2Active = false;
    bool needle1Parked = false;  // the receiver's "no signal" flag: the needle parks
    bool needle2Parked = false;
    double needle1BearingDeg = 0;
    double needle2BearingDeg = 0;

    // Navigation source of the EHSI.
    std::string navSource;  // "VOR1" or "ILS1"
    int toFrom = 0;         // 0 none, 1 to, 2 from
    double dmeNm = 0;
    int headingBugDeg = 0;
    int courseDeg = 0;
    bool ilsActive = false;
    bool localizerValid = false;
    bool glideslopeValid = false;
    // Course deviation in dots: 2 dots is full scale (±10° from a VOR radial,
    // ±2.5° from a localizer); positive when the course lies to the right.
    double lateralDeviationDots = 0;
    // Glideslope deviation in dots: 2 dots is ±0.7°; positive when the glide
    // path lies below the aircraft.
    double glideslopeDeviationDots = 0;

    // Flight director: the bank and pitch the autopilot asks for.
    bool flightDirectorOn = false;
    double fdBankRightDeg = 0;
    double fdPitchUpDeg = 0;

    int decisionHeightFt = 200;
};

// Moments of the flight, in seconds from the start of a loop.
struct FlightTimeline {
    double takeOffRoll = 0;  // brakes released
    double liftOff = 0;
    double firstTurn = 0;  // heading bug to the south-bound leg
    double levelOff = 0;   // cruise altitude reached
    double descent = 0;    // descent and turn toward the localizer
    double ilsTuned = 0;   // source switched to "ILS1"
    double localizerCapture = 0;
    double glideslopeCapture = 0;
    double touchdown = 0;
    double stopped = 0;
    double period = 0;  // the loop starts again here
};

class Flight {
public:
    Flight();

    // The state of the flight at time t seconds since it started; the flight
    // repeats every timeline().period seconds, while the clock keeps running.
    FlightSample at(double t) const;

    const FlightTimeline& timeline() const { return timeline_; }

    static constexpr double kFieldElevationFt = 9000;
    static constexpr double kCruiseAltitudeFt = 12500;
    static constexpr double kClimbRateFpm = 2000;
    static constexpr double kRunwayHeadingDeg = 93;
    static constexpr double kFirstLegHeadingDeg = 183;
    static constexpr double kInterceptHeadingDeg = 150;
    static constexpr double kFinalCourseDeg = 123;
    static constexpr double kMaxBankDeg = 25;
    static constexpr double kGlidePathDeg = 3;

private:
    // One step of the simulation.
    struct State {
        double t = 0;
        double xNm = 0, yNm = 0;  // east, north of the departure point
        double altitudeFt = 0;
        double verticalSpeedFpm = 0;
        double iasKt = 0;
        double headingDeg = 0;  // unwrapped
        double bankRightDeg = 0;
        double pitchUpDeg = 0;
        double fdBankRightDeg = 0;
        double fdPitchUpDeg = 0;
        int headingBugDeg = 0;
        bool flightDirectorOn = false;
        bool airborne = false;
        bool onGroundAfterLanding = false;
    };

    // One run of the autopilot over the whole flight, step by step (flight.cpp).
    class Simulation;

    void simulate();
    void placeStations(double finalX, double finalY);
    State interpolate(double loopT) const;
    // The parts of a sample: the clock, the RMI's needles, the EHSI's
    // navigation source (a VOR before the ILS is tuned, then the ILS).
    static void setClock(FlightSample& o, double t);
    void setNeedles(FlightSample& o, const State& s, double loopT) const;
    void setVorSource(FlightSample& o, const State& s, double loopT) const;
    void setIlsSource(FlightSample& o, const State& s) const;

    static constexpr double kStepS = 0.05;
    std::vector<State> table_;
    FlightTimeline timeline_;
    // Ground stations, east/north in nautical miles.
    double vorX_ = 0, vorY_ = 0;              // the VOR with DME on the south-bound leg
    double ndbX_ = 0, ndbY_ = 0;              // locator beacon on the final approach
    double runwayX_ = 0, runwayY_ = 0;        // touchdown point, glideslope and DME antenna
    double localizerX_ = 0, localizerY_ = 0;  // localizer antenna beyond the runway end
};

// Standard atmosphere and airspeed helpers (exposed for the tests).
double isaTemperatureC(double altitudeFt);
double machFromCas(double casKt, double altitudeFt);
double speedOfSoundKt(double temperatureC);

}  // namespace demo

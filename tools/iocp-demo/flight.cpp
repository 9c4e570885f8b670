#include "tools/iocp-demo/flight.h"

#include <algorithm>
#include <cmath>

namespace demo {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr double kFeetPerNm = 6076.12;
constexpr double kFpmPerKnot = kFeetPerNm / 60.0;  // 101.27 ft/min per knot
constexpr double kGravity = 9.80665;
constexpr double kMpsPerKnot = 1852.0 / 3600.0;

double wrap360(double deg)
{
    double r = std::fmod(deg, 360.0);
    if (r < 0)
        r += 360.0;
    return r;
}

double wrap180(double deg)
{
    double r = wrap360(deg);
    return r > 180.0 ? r - 360.0 : r;
}

double approach(double value, double target, double maxStep)
{
    return value + std::clamp(target - value, -maxStep, maxStep);
}

double bearingDeg(double fromX, double fromY, double toX, double toY)
{
    return wrap360(std::atan2(toX - fromX, toY - fromY) / kDeg);
}

// Angle of attack for the indicated airspeed: higher when slow.
double angleOfAttackDeg(double iasKt)
{
    if (iasKt < 50)
        return 0;
    const double r = 250.0 / iasKt;
    return std::clamp(2.0 * r * r, 1.5, 8.0);
}

double trueAirspeedKt(double iasKt, double altitudeFt)
{
    return machFromCas(iasKt, altitudeFt) * speedOfSoundKt(isaTemperatureC(altitudeFt));
}

}  // namespace

double isaTemperatureC(double altitudeFt) { return 15.0 - 0.0019812 * std::min(altitudeFt, 36089.0); }

double speedOfSoundKt(double temperatureC) { return 38.967854 * std::sqrt(temperatureC + 273.15); }

double machFromCas(double casKt, double altitudeFt)
{
    if (casKt <= 0)
        return 0;
    constexpr double a0 = 661.4786;  // speed of sound at sea level, knots
    const double c = casKt / a0;
    const double impactOverP0 = std::pow(1.0 + 0.2 * c * c, 3.5) - 1.0;
    const double delta = std::pow(1.0 - 6.87559e-6 * altitudeFt, 5.25588);
    const double impactOverP = impactOverP0 / delta;
    return std::sqrt(5.0 * (std::pow(impactOverP + 1.0, 2.0 / 7.0) - 1.0));
}

// The flight is flown by a small autopilot over a flat world at the field's
// elevation: speed, altitude and heading targets change at the events below
// and the aircraft follows them with realistic lags; the landing runway is
// placed relative to where the aircraft is when the ILS is tuned, so the
// approach always works out.
//
// A simulation holds the autopilot's targets and modes while the table is
// made. Each step runs its parts in this order: the events, the approach
// guidance, the turbulence, the speed, the lateral and the vertical guidance,
// the pitch, the lift-off, the flight director and the ground track; later
// parts read what the earlier ones worked out for the step.
class Flight::Simulation {
public:
    explicit Simulation(Flight& flight) : flight_(flight), timeline_(flight.timeline_)
    {
        s.altitudeFt = kFieldElevationFt;
        s.headingDeg = kRunwayHeadingDeg;
        s.headingBugDeg = static_cast<int>(kRunwayHeadingDeg);
        timeline_ = FlightTimeline{};
        timeline_.takeOffRoll = 5.0;
    }

    // The step at time t (a multiple of kStepS): s holds the state after it.
    void step(double t)
    {
        s.t = t;
        now_ = Now{};
        events();
        approachGuidance();
        turbulence();
        speed();
        lateral();
        vertical();
        pitch();
        liftOff();
        flightDirector();
        groundTrack();
    }

    // Whether the flight ends with this step: 5 s after the aircraft stopped.
    bool stoppedLongEnough() const { return stopped_ && s.t >= timeline_.stopped + 5.0; }

    State s;
    // The final course's direction (east, north), once the ILS is tuned.
    double ux = 0, uy = 0;

private:
    // What a step works out for its later parts.
    struct Now {
        double tas = 0;
        double radioAltitude = 0;
        double crossTrackNm = 0;  // right of the final centre line is positive
        double glidePathAltitude = 0;
        double crossWindKt = 0;
        double verticalGustFpm = 0;
        double bankCommand = 0;
        double verticalCommand = 0;
        double tasFpm = 0;
        double alpha = 0;
    };

    void events();
    void tuneIls();
    void approachGuidance();
    void turbulence();
    void speed();
    void lateral();
    void vertical();
    void pitch();
    void liftOff();
    void flightDirector();
    void groundTrack();

    static constexpr double dt = kStepS;

    Flight& flight_;
    FlightTimeline& timeline_;
    Now now_;
    double iasTarget_ = 0;
    double altitudeTarget_ = kFieldElevationFt;
    double climbRate_ = 0;
    double descentRate_ = 0;
    bool rolling_ = false;
    bool ilsTuned_ = false;
    bool locCaptured_ = false;
    bool gsCaptured_ = false;
    bool stopped_ = false;
    double controlledVs_ = 0;  // the autopilot's vertical speed, before gusts
    double rx_ = 0, ry_ = 0;   // the final course's right normal
};

// The brakes, the first turn, the level-off, the descent and the ILS.
void Flight::Simulation::events()
{
    const double t = s.t;
    if (!rolling_ && t >= timeline_.takeOffRoll)
        rolling_ = true;
    if (!s.airborne)
        return;
    if (timeline_.firstTurn == 0 && s.altitudeFt >= kFieldElevationFt + 1200) {
        timeline_.firstTurn = t;
        s.headingBugDeg = static_cast<int>(kFirstLegHeadingDeg);
    }
    if (timeline_.levelOff == 0 && s.altitudeFt >= kCruiseAltitudeFt - 30)
        timeline_.levelOff = t;
    if (timeline_.levelOff > 0 && timeline_.descent == 0 && t >= timeline_.levelOff + 12) {
        timeline_.descent = t;
        s.headingBugDeg = static_cast<int>(kInterceptHeadingDeg);
        altitudeTarget_ = kFieldElevationFt + 2500;
        descentRate_ = 2500;
        iasTarget_ = 190;
    }
    if (timeline_.descent > 0 && !ilsTuned_ && t >= timeline_.descent + 15)
        tuneIls();
}

// Places the runway so that the aircraft is 2.2 NM left of the extended
// centre line and 12 NM before touchdown.
void Flight::Simulation::tuneIls()
{
    ilsTuned_ = true;
    timeline_.ilsTuned = s.t;
    ux = std::sin(kFinalCourseDeg * kDeg);
    uy = std::cos(kFinalCourseDeg * kDeg);
    rx_ = uy;
    ry_ = -ux;
    flight_.runwayX_ = s.xNm + 12.0 * ux + 2.2 * rx_;
    flight_.runwayY_ = s.yNm + 12.0 * uy + 2.2 * ry_;
    flight_.localizerX_ = flight_.runwayX_ + 1.6 * ux;
    flight_.localizerY_ = flight_.runwayY_ + 1.6 * uy;
}

// Speed and heights of the step; the localizer's and the glideslope's
// captures, and the approach speeds.
void Flight::Simulation::approachGuidance()
{
    const double t = s.t;
    now_.tas = trueAirspeedKt(s.iasKt, s.altitudeFt);
    now_.radioAltitude = std::max(0.0, s.altitudeFt - kFieldElevationFt);
    double distanceToRunwayNm = 0;
    if (ilsTuned_) {
        now_.crossTrackNm = (s.xNm - flight_.runwayX_) * rx_ + (s.yNm - flight_.runwayY_) * ry_;
        distanceToRunwayNm = std::hypot(s.xNm - flight_.runwayX_, s.yNm - flight_.runwayY_);
        if (!locCaptured_ && std::abs(now_.crossTrackNm) < 0.6) {
            locCaptured_ = true;
            timeline_.localizerCapture = t;
            s.headingBugDeg = static_cast<int>(kFinalCourseDeg);
        }
    }
    now_.glidePathAltitude = kFieldElevationFt + distanceToRunwayNm * kFeetPerNm * std::tan(kGlidePathDeg * kDeg);
    if (locCaptured_ && !gsCaptured_ && s.altitudeFt >= now_.glidePathAltitude - 1) {
        gsCaptured_ = true;
        timeline_.glideslopeCapture = t;
        iasTarget_ = 160;
    }
    if (gsCaptured_ && now_.radioAltitude < 1000)
        iasTarget_ = 140;  // final approach speed
}

// Light turbulence on the approach: gusts across the final course and up and
// down, faded in after the ILS is tuned and out near the ground.
void Flight::Simulation::turbulence()
{
    if (!ilsTuned_)
        return;
    const double t = s.t;
    const double fade =
        std::clamp((t - timeline_.ilsTuned) / 20.0, 0.0, 1.0) * std::clamp(now_.radioAltitude / 150.0, 0.0, 1.0);
    now_.crossWindKt = fade * (12.0 * std::sin(2 * kPi * t / 41.0) + 6.0 * std::sin(2 * kPi * t / 17.0 + 1.0));
    now_.verticalGustFpm = fade * (300.0 * std::sin(2 * kPi * t / 23.0) + 150.0 * std::sin(2 * kPi * t / 11.0 + 2.0));
}

// The take-off roll, the flight toward the speed target, the landing roll.
void Flight::Simulation::speed()
{
    if (!s.airborne && !s.onGroundAfterLanding) {
        if (rolling_)
            s.iasKt += 4.6 * dt;
    } else if (s.onGroundAfterLanding) {
        s.iasKt = std::max(0.0, s.iasKt - 5.0 * dt);
        if (!stopped_ && s.iasKt == 0) {
            stopped_ = true;
            timeline_.stopped = s.t;
        }
    } else {
        const double accel = s.iasKt < iasTarget_ ? 1.5 : 1.0;
        s.iasKt = approach(s.iasKt, iasTarget_, accel * dt);
    }
}

// Lateral: heading select, then localizer tracking.
void Flight::Simulation::lateral()
{
    if (!s.airborne) {
        s.bankRightDeg = approach(s.bankRightDeg, 0.0, 6.0 * dt);
        return;
    }
    double headingTarget = s.headingBugDeg;
    if (locCaptured_)
        headingTarget = kFinalCourseDeg - std::clamp(30.0 * now_.crossTrackNm, -30.0, 30.0);
    const double bankCommand = std::clamp(2.5 * wrap180(headingTarget - s.headingDeg), -kMaxBankDeg, kMaxBankDeg);
    now_.bankCommand = bankCommand;
    s.bankRightDeg =
        approach(s.bankRightDeg, bankCommand, std::min(6.0 * dt, std::abs(bankCommand - s.bankRightDeg) * dt / 0.7));
    const double vMps = std::max(now_.tas, 60.0) * kMpsPerKnot;
    s.headingDeg += std::tan(s.bankRightDeg * kDeg) * kGravity / vMps / kDeg * dt;
}

// Vertical: altitude select, then glide path and flare; the touchdown.
void Flight::Simulation::vertical()
{
    if (!s.airborne)
        return;
    const double radioAltitude = now_.radioAltitude;
    double verticalCommand = 0;
    double tau = 3.0;
    if (!gsCaptured_) {
        verticalCommand = std::clamp(8.0 * (altitudeTarget_ - s.altitudeFt), -descentRate_, climbRate_);
    } else {
        const double pathRate = now_.tas * kFpmPerKnot * std::tan(kGlidePathDeg * kDeg);
        verticalCommand = std::clamp(-pathRate + 6.0 * (now_.glidePathAltitude - s.altitudeFt), -2000.0, 300.0);
        if (radioAltitude < 45) {
            verticalCommand = std::max(verticalCommand, -(radioAltitude * 5.0 + 120.0));
            tau = 1.0;
        }
    }
    now_.verticalCommand = verticalCommand;
    controlledVs_ += (verticalCommand - controlledVs_) * dt / tau;
    s.verticalSpeedFpm = controlledVs_ + now_.verticalGustFpm;
    s.altitudeFt += s.verticalSpeedFpm / 60.0 * dt;
    if (s.altitudeFt <= kFieldElevationFt && s.t > timeline_.liftOff + 10) {
        s.altitudeFt = kFieldElevationFt;
        s.verticalSpeedFpm = 0;
        controlledVs_ = 0;
        s.airborne = false;
        s.onGroundAfterLanding = true;
        timeline_.touchdown = s.t;
    }
}

// Pitch follows the flight path plus the angle of attack; the rotation.
void Flight::Simulation::pitch()
{
    now_.tasFpm = std::max(now_.tas, 60.0) * kFpmPerKnot;
    now_.alpha = angleOfAttackDeg(s.iasKt);
    if (s.airborne) {
        const double target = std::atan2(s.verticalSpeedFpm, now_.tasFpm) / kDeg + now_.alpha;
        s.pitchUpDeg = approach(s.pitchUpDeg, target, std::min(4.0 * dt, std::abs(target - s.pitchUpDeg) * dt));
    } else if (!s.onGroundAfterLanding && s.iasKt >= 145) {
        s.pitchUpDeg = approach(s.pitchUpDeg, 8.5, 3.0 * dt);  // rotation
    } else {
        s.pitchUpDeg = approach(s.pitchUpDeg, 0.0, 2.0 * dt);
    }
}

void Flight::Simulation::liftOff()
{
    if (!s.airborne && !s.onGroundAfterLanding && s.iasKt >= 160 && s.pitchUpDeg >= 7) {
        s.airborne = true;
        timeline_.liftOff = s.t;
        altitudeTarget_ = kCruiseAltitudeFt;
        climbRate_ = kClimbRateFpm;
        iasTarget_ = 250;
    }
}

// Flight director: on from just before the roll to just after touchdown.
void Flight::Simulation::flightDirector()
{
    const double t = s.t;
    s.flightDirectorOn = t >= 2.0 && (timeline_.touchdown == 0 || t < timeline_.touchdown + 3);
    if (s.airborne) {
        s.fdBankRightDeg = now_.bankCommand;
        s.fdPitchUpDeg = std::atan2(now_.verticalCommand, now_.tasFpm) / kDeg + now_.alpha;
    } else {
        s.fdBankRightDeg = 0;
        s.fdPitchUpDeg = s.onGroundAfterLanding ? 0.0 : 8.5;  // take-off pitch
    }
}

void Flight::Simulation::groundTrack()
{
    s.xNm += now_.tas * std::sin(s.headingDeg * kDeg) * dt / 3600.0;
    s.yNm += now_.tas * std::cos(s.headingDeg * kDeg) * dt / 3600.0;
    s.xNm += now_.crossWindKt * rx_ * dt / 3600.0;
    s.yNm += now_.crossWindKt * ry_ * dt / 3600.0;
}

Flight::Flight() { simulate(); }

void Flight::simulate()
{
    Simulation sim(*this);
    table_.clear();
    table_.reserve(12000);
    for (int k = 0;; ++k) {
        sim.step(k * kStepS);
        table_.push_back(sim.s);
        // The second end cannot happen with the constants above; it keeps the loop finite.
        if (sim.stoppedLongEnough() || sim.s.t > 1200) {
            timeline_.period = sim.s.t;
            break;
        }
    }
    placeStations(sim.ux, sim.uy);
}

// The VOR lies 2.5 NM left of the south-bound leg, passed abeam 20 s before
// the descent; the locator beacon stands on the centre line 4.5 NM before
// touchdown (finalX, finalY: the final course's direction).
void Flight::placeStations(double finalX, double finalY)
{
    const State abeam = interpolate(timeline_.descent - 20.0);
    const double h = abeam.headingDeg * kDeg;
    vorX_ = abeam.xNm - 2.5 * std::cos(h);
    vorY_ = abeam.yNm + 2.5 * std::sin(h);
    ndbX_ = runwayX_ - 4.5 * finalX;
    ndbY_ = runwayY_ - 4.5 * finalY;
}

Flight::State Flight::interpolate(double loopT) const
{
    if (table_.empty())
        return State{};
    const double pos = std::clamp(loopT / kStepS, 0.0, static_cast<double>(table_.size() - 1));
    const std::size_t i = static_cast<std::size_t>(pos);
    if (i + 1 >= table_.size())
        return table_.back();
    const double f = pos - static_cast<double>(i);
    const State& a = table_[i];
    const State& b = table_[i + 1];
    auto lerp = [f](double x, double y) { return x + (y - x) * f; };
    State r = a;  // discrete fields from the earlier step
    r.t = loopT;
    r.xNm = lerp(a.xNm, b.xNm);
    r.yNm = lerp(a.yNm, b.yNm);
    r.altitudeFt = lerp(a.altitudeFt, b.altitudeFt);
    r.verticalSpeedFpm = lerp(a.verticalSpeedFpm, b.verticalSpeedFpm);
    r.iasKt = lerp(a.iasKt, b.iasKt);
    r.headingDeg = lerp(a.headingDeg, b.headingDeg);
    r.bankRightDeg = lerp(a.bankRightDeg, b.bankRightDeg);
    r.pitchUpDeg = lerp(a.pitchUpDeg, b.pitchUpDeg);
    r.fdBankRightDeg = lerp(a.fdBankRightDeg, b.fdBankRightDeg);
    r.fdPitchUpDeg = lerp(a.fdPitchUpDeg, b.fdPitchUpDeg);
    return r;
}

FlightSample Flight::at(double t) const
{
    if (!(t >= 0))  // also catches NaN
        t = 0;
    const double loopT = std::fmod(t, timeline_.period);
    const State s = interpolate(loopT);

    FlightSample o;
    o.timeS = t;
    o.loopTimeS = loopT;
    setClock(o, t);

    o.iasKt = s.iasKt;
    o.altitudeFt = s.altitudeFt;
    o.verticalSpeedFpm = s.verticalSpeedFpm;
    o.headingDeg = wrap360(s.headingDeg);
    o.bankRightDeg = s.bankRightDeg;
    o.pitchUpDeg = s.pitchUpDeg;
    o.mach = machFromCas(s.iasKt, s.altitudeFt);
    o.outsideTempC = isaTemperatureC(s.altitudeFt);
    o.tasKt = o.mach * speedOfSoundKt(o.outsideTempC);
    o.totalTempC = (o.outsideTempC + 273.15) * (1.0 + 0.2 * o.mach * o.mach) - 273.15;
    o.radioAltitudeFt = std::max(0.0, s.altitudeFt - kFieldElevationFt);

    setNeedles(o, s, loopT);

    o.headingBugDeg = s.headingBugDeg;
    o.flightDirectorOn = s.flightDirectorOn;
    o.fdBankRightDeg = s.fdBankRightDeg;
    o.fdPitchUpDeg = s.fdPitchUpDeg;
    o.decisionHeightFt = 200;

    if (timeline_.ilsTuned > 0 && loopT >= timeline_.ilsTuned)
        setIlsSource(o, s);
    else
        setVorSource(o, s, loopT);
    return o;
}

// The simulator's clock starts at 14:30:00 and runs on across the loops.
void Flight::setClock(FlightSample& o, double t)
{
    const long long clock = (14LL * 3600 + 30 * 60 + static_cast<long long>(std::floor(t))) % 86400;
    o.hours = static_cast<int>(clock / 3600);
    o.minutes = static_cast<int>(clock / 60 % 60);
    o.seconds = static_cast<int>(clock % 60);
}

// RMI: needle 1 on the VOR, needle 2 on the locator beacon, whose receiver
// needs a few seconds to lock on after the start.
void Flight::setNeedles(FlightSample& o, const State& s, double loopT) const
{
    o.needle1Active = true;
    o.needle2Active = true;
    o.needle1Parked = false;
    o.needle2Parked = loopT < 12.0;
    o.needle1BearingDeg = bearingDeg(s.xNm, s.yNm, vorX_, vorY_);
    o.needle2BearingDeg = bearingDeg(s.xNm, s.yNm, ndbX_, ndbY_);
}

// Before the ILS is tuned: the VOR on the runway heading, then on the
// south-bound leg, with its DME; needs the needles' bearings.
void Flight::setVorSource(FlightSample& o, const State& s, double loopT) const
{
    o.navSource = "VOR1";
    o.courseDeg =
        loopT < timeline_.firstTurn ? static_cast<int>(kRunwayHeadingDeg) : static_cast<int>(kFirstLegHeadingDeg);
    o.dmeNm = std::hypot(vorX_ - s.xNm, vorY_ - s.yNm);
    const double toStation = wrap180(o.needle1BearingDeg - o.courseDeg);
    double deviationDeg;
    if (std::abs(toStation) <= 90.0) {
        o.toFrom = 1;
        deviationDeg = toStation;
    } else {
        o.toFrom = 2;
        deviationDeg = -wrap180(o.needle1BearingDeg - 180.0 - o.courseDeg);
    }
    o.lateralDeviationDots = deviationDeg / 5.0;
    o.localizerValid = true;
}

// Once the ILS is tuned: the localizer and the glideslope, as their antennas
// see the aircraft, and the DME at the runway.
void Flight::setIlsSource(FlightSample& o, const State& s) const
{
    o.navSource = "ILS1";
    o.courseDeg = static_cast<int>(kFinalCourseDeg);
    o.toFrom = 1;
    o.ilsActive = true;
    const double ux = std::sin(kFinalCourseDeg * kDeg);
    const double uy = std::cos(kFinalCourseDeg * kDeg);
    const double crossTrack = (s.xNm - runwayX_) * uy - (s.yNm - runwayY_) * ux;
    const double alongToAntenna = (localizerX_ - s.xNm) * ux + (localizerY_ - s.yNm) * uy;
    const double locAngle = std::atan2(-crossTrack, alongToAntenna) / kDeg;
    const double alongToRunway = (runwayX_ - s.xNm) * ux + (runwayY_ - s.yNm) * uy;
    const double distance = std::hypot(runwayX_ - s.xNm, runwayY_ - s.yNm);
    o.dmeNm = distance;
    o.localizerValid = std::abs(locAngle) <= 35.0 && distance <= 25.0;
    o.lateralDeviationDots = locAngle / 1.25;
    o.glideslopeValid = std::abs(locAngle) <= 8.0 && distance <= 10.0 && alongToRunway > -0.5;
    const double heightFt = s.altitudeFt - kFieldElevationFt;
    const double elevation = std::atan2(heightFt, std::max(distance, 0.05) * kFeetPerNm) / kDeg;
    o.glideslopeDeviationDots = (elevation - kGlidePathDeg) / 0.35;
}

}  // namespace demo

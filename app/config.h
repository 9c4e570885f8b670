// The panel's configuration, read once at start from the INI file beside the
// executable. Free of Qt so it can be checked without a display.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/ini.h"
#include "app/lighting.h"
#include "common/x_limits.h"
#include "instruments/instrument_table.h"

struct InstrumentConfig {
    const char* code = "";  // section name, the row's code
    double zoom = 1.0;
    float focalLength = 50.0f;   // 50 × ZOOM
    bool shown = true;           // ENABLED = 1; also the main viewer's enabled state
    bool hasCopy = true;         // whether its row has a second viewer
    bool copyShown = false;      // shown and DUAL = 1
    ViewRect main;               // WIDTH, HEIGHT, LEFT, TOP
    ViewRect copy;               // meaningful only when copyShown
    bool hasShadowsKey = false;  // whether its row has a SHADOWS key
    bool removeShadows = false;  // SHADOWS = 0
};

// The panel's settings; a default-made PanelConfig holds every key's default
// (the instruments' rows give theirs), the one place they are written.
struct PanelConfig {
    int renderInterval = 50;  // RENDER TIME, ms; not above 0: the render timer never fires
    std::string host = "127.0.0.1";
    std::int32_t port = 8090;
    bool connectAtStart = false;       // CONNECT = 1: connect when the window is first shown, as "Conectar" does
    ViewRect window{0, 0, 1634, 899};  // MAIN POSX, POSY, WIDTH, HEIGHT
    std::array<InstrumentConfig, kInstrumentCount> instruments{};
    LightingConfig lighting;  // [MAIN] BRIGHTNESS and DIMMER
    // One line each for standard error: a key whose value did not parse, and
    // the default used instead (the lighting's keys say theirs in lighting).
    std::vector<std::string> messages;
};

// The default place and size of a main viewer, from its row.
ViewRect defaultViewerRect(int instrument);

// Where a shown second viewer goes: the main viewer's size and top, shifted
// right by half the window's width (rounded toward zero), saturated at the
// limits of int.
ViewRect copyViewerRect(const ViewRect& main, int windowWidth);

// The start-up messages that say what the configuration set: first a line
// for each value that did not parse (config.messages), then the server's
// address and the render interval; the instruments shown and their copies.
std::vector<std::string> describePanelConfig(const PanelConfig& config);

// The camera's focal length for a ZOOM: 50 × ZOOM as a float. A ZOOM whose
// focal length does not fit a float gives 0, which the camera, like any focal
// length not above 0, takes as 1.
float focalLengthFor(double zoom);

// Applies every key in the order the window creation reads them; a missing
// key, or one that does not parse, keeps PanelConfig's default, the latter
// with a line in messages (IniFile's readers with messages: every key alike).
PanelConfig readPanelConfig(const IniFile& ini, char decimalSeparator);

// The largest viewer the display can draw (the OpenGL driver's maximum viewport
// and renderbuffer size, and X's), and the largest window (X's).
struct DrawLimits {
    int viewerWidth = kXMaxSize, viewerHeight = kXMaxSize;
    int windowWidth = kXMaxSize, windowHeight = kXMaxSize;
};

// Brings the window and every viewer within the limits: sizes into 0 … limit,
// places into X's range; the second viewers are placed again beside their main
// viewers. Returns one line saying what was limited, empty when nothing was.
std::string limitPanelConfig(PanelConfig& config, const DrawLimits& limits);

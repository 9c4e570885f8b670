#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/ini.h"
#include "app/lighting.h"

TEST(IniConversions, Integers)
{
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    } cases[] = {
        {"0", true, 0},
        {"-12", true, -12},
        {"+7", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"0x10", true, 16},
        {"0XfF", true, 255},
        {"0xFFFFFFFF", true, -1},
        {"0x100000000", false, 0},
        {"0x", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"yes", false, 0},
        {"1.0", false, 0},
        {"12abc", false, 0},
    };
    for (const auto& c : cases) {
        std::int32_t v = 12345;
        EXPECT_EQ(parseIniInteger(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(IniConversions, RealsFollowTheDecimalSeparator)
{
    double v = 0;
    EXPECT_TRUE(parseIniFloat("0.5", '.', v));
    EXPECT_DOUBLE_EQ(v, 0.5);
    EXPECT_FALSE(parseIniFloat("0,5", '.', v));
    EXPECT_TRUE(parseIniFloat("0,5", ',', v));
    EXPECT_DOUBLE_EQ(v, 0.5);
    EXPECT_FALSE(parseIniFloat("0.5", ',', v));
    EXPECT_TRUE(parseIniFloat("-2", '.', v));
    EXPECT_DOUBLE_EQ(v, -2);
    EXPECT_TRUE(parseIniFloat("1e1", '.', v));
    EXPECT_DOUBLE_EQ(v, 10);
    EXPECT_FALSE(parseIniFloat("1e999", '.', v));
    EXPECT_FALSE(parseIniFloat(".", '.', v));
    EXPECT_FALSE(parseIniFloat("", '.', v));
}

TEST(IniFile, CaseInsensitiveNamesAndFirstKeyWins)
{
    IniFile ini =
        IniFile::parse("; comment\r\n[render]\r\n Time = 20 \r\n[IOCPSERVER]\nhost=10.0.0.5\nPORT=9000\nport=1\n");
    EXPECT_EQ(ini.readInteger("RENDER", "TIME", 50), 20);
    EXPECT_EQ(ini.readString("iocpserver", "HOST", "x"), "10.0.0.5");
    EXPECT_EQ(ini.readInteger("IOCPSERVER", "Port", 8090), 9000);
    EXPECT_EQ(ini.readInteger("MAIN", "WIDTH", 1634), 1634);
}

// Sets the C library's locale for the life of the object, then puts the old
// one back (the panel runs in the user's locale: QApplication sets it).
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name)
    {
        if (const char* old = std::setlocale(LC_ALL, nullptr))
            old_ = old;
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, old_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::string old_ = "C";
    bool ok_ = false;
};

TEST(IniFile, NamesMatchWithoutRegardToCaseInATurkishLocale)
{
    ScopedLocale turkish("tr_TR.UTF-8");
    if (!turkish.ok())
        GTEST_SKIP() << "locale tr_TR.UTF-8 is not available (localedef -i tr_TR -f UTF-8 tr_TR.UTF-8)";
    // What makes this locale a test: its C library does not fold the capital I
    // to a plain i.
    std::printf("tr_TR.UTF-8: tolower('I') = 0x%02x\n", std::tolower('I'));

    // Names holding an i or an I, written in every case in the file and asked
    // for in another.
    const IniFile ini = IniFile::parse("[iocpserver]\nport=9000\nHost=10.1.2.3\n"
                                       "[main]\nwidth=800\nheight=600\nposx=5\nposy=6\n"
                                       "[Ias]\nenabled=0\n"
                                       "[CLK]\nshadows=0\nzoom=2\n"
                                       "[rmi]\nleft=11\n"
                                       "[eadi]\ndual=1\n"
                                       "[RENDER]\ntime=20\n");
    const PanelConfig c = readPanelConfig(ini, '.');
    EXPECT_EQ(c.port, 9000);
    EXPECT_EQ(c.host, "10.1.2.3");
    EXPECT_EQ(c.window, (ViewRect{5, 6, 800, 600}));
    EXPECT_EQ(c.renderInterval, 20);
    EXPECT_FALSE(c.instruments[kIAS].shown);
    EXPECT_TRUE(c.instruments[kCLK].removeShadows);
    EXPECT_FLOAT_EQ(c.instruments[kCLK].focalLength, 100);
    EXPECT_EQ(c.instruments[kRMI].main.left, 11);
    EXPECT_TRUE(c.instruments[kEADI].copyShown);
    // Upper-case names in the file, asked for in lower case.
    const IniFile upper = IniFile::parse("[IOCPSERVER]\nPORT=7000\n[MAIN]\nWIDTH=900\n");
    EXPECT_EQ(upper.readInteger("iocpserver", "port", 1), 7000);
    EXPECT_EQ(upper.readInteger("main", "width", 1), 900);
    // Only ASCII letters fold: other bytes must match exactly.
    const IniFile other = IniFile::parse("[\xC4\xB0S]\nK\xC4\xB1=1\n");
    EXPECT_EQ(other.readInteger("\xC4\xB0S", "K\xC4\xB1", 0), 1);
    EXPECT_EQ(other.readInteger("\xC4\xB0s", "k\xC4\xB1", 0), 1);
    EXPECT_EQ(other.readInteger("is", "k\xC4\xB1", 0), 0);
    EXPECT_EQ(other.readInteger("\xC4\xB0S", "ki", 0), 0);
}

TEST(IniFile, ExecutableNaming)
{
    EXPECT_EQ(iniPathForExecutable("/opt/p/panel"), "/opt/p/panel.ini");
    EXPECT_EQ(iniPathForExecutable("/opt/p/panel.exe"), "/opt/p/panel.ini");
    EXPECT_EQ(iniPathForExecutable("/x/a.exe.b.exe"), "/x/a.ini");
    EXPECT_EQ(iniPathForExecutable("/x.d/panel"), "/x.d/panel.ini");
}

TEST(PanelConfig, MissingFileGivesTheDefaults)
{
    PanelConfig c = readPanelConfig(IniFile::load("/nonexistent/panel.ini"), '.');
    EXPECT_EQ(c.renderInterval, 50);
    EXPECT_EQ(c.host, "127.0.0.1");
    EXPECT_EQ(c.port, 8090);
    EXPECT_EQ(c.window, (ViewRect{0, 0, 1634, 899}));
    const ViewRect expected[] = {{272, 64, 300, 300},  {0, 240, 260, 260},  {1160, 64, 360, 360}, {1160, 456, 360, 360},
                                 {272, 456, 300, 300}, {576, -8, 580, 460}, {576, 456, 580, 441}, {1160, 824, 361, 73}};
    for (int i = 0; i < int(std::size(expected)); ++i) {
        const InstrumentConfig& ic = c.instruments[i];
        EXPECT_TRUE(ic.shown) << ic.code;
        EXPECT_FALSE(ic.copyShown) << ic.code;
        EXPECT_FALSE(ic.removeShadows) << ic.code;
        EXPECT_FLOAT_EQ(ic.focalLength, 50) << ic.code;
        EXPECT_EQ(ic.main, expected[i]) << ic.code;
    }
}

TEST(PanelConfig, InstrumentKeys)
{
    PanelConfig c = readPanelConfig(IniFile::parse("[MAIN]\nWIDTH=3200\n"
                                                   "[IAS]\nDUAL=1\nLEFT=272\nSHADOWS=0\nZOOM=0.5\n"
                                                   "[CLK]\nENABLED=yes\nDUAL=1\nZOOM=0,5\n"
                                                   "[ALT]\nENABLED=2\nDUAL=1\nSHADOWS=0\n"
                                                   "[VSI]\nENABLED=0\nDUAL=1\n"
                                                   "[RMI]\nSHADOWS=2\n"
                                                   "[EADI]\nZOOM=0\n"
                                                   "[TAS]\nDUAL=1\nSHADOWS=0\n"),
                                    '.');
    const InstrumentConfig& ias = c.instruments[kIAS];
    EXPECT_TRUE(ias.copyShown);
    EXPECT_EQ(ias.copy, (ViewRect{1872, 64, 300, 300}));
    EXPECT_TRUE(ias.removeShadows);
    EXPECT_FLOAT_EQ(ias.focalLength, 25);
    // A word for ENABLED is the default 1; a comma where the separator is a point
    // does not parse, so zoom 1 applies.
    EXPECT_TRUE(c.instruments[kCLK].shown);
    EXPECT_TRUE(c.instruments[kCLK].copyShown);
    EXPECT_FLOAT_EQ(c.instruments[kCLK].focalLength, 50);
    // 2 hides; a hidden instrument shows no copy and its shadows stay.
    EXPECT_FALSE(c.instruments[kALT].shown);
    EXPECT_FALSE(c.instruments[kALT].copyShown);
    EXPECT_TRUE(c.instruments[kALT].removeShadows);  // removal happens whether shown or not
    EXPECT_FALSE(c.instruments[kVSI].copyShown);
    EXPECT_FALSE(c.instruments[kRMI].removeShadows);
    EXPECT_FLOAT_EQ(c.instruments[kEADI].focalLength, 0);  // the renderer takes it as 1
    EXPECT_FALSE(c.instruments[kTAS].copyShown);
    EXPECT_FALSE(c.instruments[kTAS].removeShadows);
}

TEST(PanelConfig, OddWindowWidthShiftsTheCopyByHalfRoundedDown)
{
    PanelConfig c = readPanelConfig(IniFile::parse("[MAIN]\nWIDTH=1635\n[VSI]\nDUAL=1\n"), '.');
    EXPECT_EQ(c.instruments[kVSI].copy.left, 1160 + 817);
    PanelConfig n = readPanelConfig(IniFile::parse("[MAIN]\nWIDTH=-3\n[VSI]\nDUAL=1\n"), '.');
    EXPECT_EQ(n.instruments[kVSI].copy.left, 1160 - 1);
    PanelConfig big =
        readPanelConfig(IniFile::parse("[MAIN]\nWIDTH=2147483647\n[VSI]\nDUAL=1\nLEFT=2147483647\n"), '.');
    EXPECT_EQ(big.instruments[kVSI].copy.left, 2147483647);
}

// The start-up lines that say what the configuration set (for the eight
// instruments: any later row of the table is hidden here).
TEST(PanelConfig, StartUpDescription)
{
    std::string laterRowsHidden;
    for (int i = kTAS + 1; i < kInstrumentCount; ++i)
        laterRowsHidden += std::string("[") + instrumentRow(i).code + "]\nENABLED=0\n";
    struct Case {
        const char* ini;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"",
         {"IOCP server 127.0.0.1:8090, render interval 50 ms",
          "instruments shown: IAS CLK ALT VSI RMI EADI EHSI TAS; second copies: none"}},
        {"[IOCPSERVER]\nHOST=sim.local\nPORT=8091\n[RENDER]\nTIME=20\n[IAS]\nDUAL=1\n[CLK]\nENABLED=0\nDUAL=1\n"
         "[TAS]\nDUAL=1\n[EHSI]\nDUAL=1\n",
         {"IOCP server sim.local:8091, render interval 20 ms",
          "instruments shown: IAS ALT VSI RMI EADI EHSI TAS; second copies: IAS EHSI"}},
        {"[RENDER]\nTIME=0\n[IAS]\nENABLED=0\n[CLK]\nENABLED=0\n[ALT]\nENABLED=0\n[VSI]\nENABLED=0\n[RMI]\nENABLED=0\n"
         "[EADI]\nENABLED=0\n[EHSI]\nENABLED=0\n[TAS]\nENABLED=0\n",
         {"IOCP server 127.0.0.1:8090, render interval 0 ms: the instruments never move",
          "instruments shown: none; second copies: none"}},
        {"[IOCPSERVER]\nCONNECT=1\n",
         {"IOCP server 127.0.0.1:8090, render interval 50 ms; connecting at start (CONNECT=1)",
          "instruments shown: IAS CLK ALT VSI RMI EADI EHSI TAS; second copies: none"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describePanelConfig(readPanelConfig(IniFile::parse(c.ini + laterRowsHidden), '.')), c.lines) << c.ini;
}

// [IOCPSERVER] CONNECT: only 1 connects at start, as ENABLED only 1 shows.
TEST(PanelConfig, ConnectAtStartOnlyWithOne)
{
    struct Case {
        const char* ini;
        bool connect;
    } cases[] = {
        {"", false},
        {"[IOCPSERVER]\nCONNECT=1\n", true},
        {"[iocpserver]\r\n connect = 1 \r\n", true},
        {"[IOCPSERVER]\nCONNECT=0\n", false},
        {"[IOCPSERVER]\nCONNECT=2\n", false},
        {"[IOCPSERVER]\nCONNECT=yes\n", false},
        {"[IOCPSERVER]\nCONNECT=\n", false},
        {"[MAIN]\nCONNECT=1\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readPanelConfig(IniFile::parse(c.ini), '.').connectAtStart, c.connect) << c.ini;
}

namespace {

// Every setting of two configurations but their messages.
void expectSameSettings(const PanelConfig& a, const PanelConfig& b)
{
    EXPECT_EQ(a.renderInterval, b.renderInterval);
    EXPECT_EQ(a.host, b.host);
    EXPECT_EQ(a.port, b.port);
    EXPECT_EQ(a.connectAtStart, b.connectAtStart);
    EXPECT_EQ(a.window, b.window);
    for (int i = 0; i < kInstrumentCount; ++i) {
        SCOPED_TRACE(a.instruments[i].code);
        EXPECT_EQ(a.instruments[i].zoom, b.instruments[i].zoom);
        EXPECT_EQ(a.instruments[i].shown, b.instruments[i].shown);
        EXPECT_EQ(a.instruments[i].copyShown, b.instruments[i].copyShown);
        EXPECT_EQ(a.instruments[i].main, b.instruments[i].main);
        EXPECT_EQ(a.instruments[i].removeShadows, b.instruments[i].removeShadows);
    }
    EXPECT_EQ(a.lighting.brightness, b.lighting.brightness);
    EXPECT_EQ(a.lighting.dimmerVariable, b.lighting.dimmerVariable);
}

// What the configuration says at start, its own lines and the lighting's.
std::vector<std::string> messagesOf(const PanelConfig& c)
{
    std::vector<std::string> all = c.messages;
    all.insert(all.end(), c.lighting.messages.begin(), c.lighting.messages.end());
    return all;
}

}  // namespace

// Every key of the file says, in one line, when its value does not parse and
// which default it takes instead, the same way for every key; the setting is
// then the default's. An empty value is as if the key were missing. The
// instruments' keys are checked on every row of the table; DUAL and SHADOWS
// only where the row has them, and on no other row.
TEST(PanelConfig, EveryKeySaysWhenItsValueDoesNotParse)
{
    struct Case {
        std::string section, key, value;
        char separator;
        std::string message;  // empty: none
    };
    std::vector<Case> cases = {
        {"RENDER", "TIME", "fast", '.', "[RENDER] TIME=fast is not an integer: 50 used"},
        {"RENDER", "TIME", "2147483648", '.', "[RENDER] TIME=2147483648 is not an integer: 50 used"},
        {"RENDER", "TIME", "1.5", '.', "[RENDER] TIME=1.5 is not an integer: 50 used"},
        {"IOCPSERVER", "PORT", "http", '.', "[IOCPSERVER] PORT=http is not an integer: 8090 used"},
        {"IOCPSERVER", "PORT", "80 80", '.', "[IOCPSERVER] PORT=80 80 is not an integer: 8090 used"},
        {"IOCPSERVER", "CONNECT", "yes", '.', "[IOCPSERVER] CONNECT=yes is not an integer: 0 used"},
        {"IOCPSERVER", "CONNECT", "true", '.', "[IOCPSERVER] CONNECT=true is not an integer: 0 used"},
        {"MAIN", "WIDTH", "wide", '.', "[MAIN] WIDTH=wide is not an integer: 1634 used"},
        {"MAIN", "HEIGHT", "0x", '.', "[MAIN] HEIGHT=0x is not an integer: 899 used"},
        {"MAIN", "POSX", "-", '.', "[MAIN] POSX=- is not an integer: 0 used"},
        {"MAIN", "POSY", "1e3", '.', "[MAIN] POSY=1e3 is not an integer: 0 used"},
        {"MAIN", "BRIGHTNESS", "dim", '.', "[MAIN] BRIGHTNESS=dim is not an integer: 100 used"},
        {"MAIN", "DIMMER", "knob", '.', "[MAIN] DIMMER=knob is not a variable number: the panel has no dimmer"},
        // As the message shows a value: printable ASCII, at most 40 bytes.
        {"IOCPSERVER", "PORT", "\x01\x7f\xc3\xa9", '.', "[IOCPSERVER] PORT=???? is not an integer: 8090 used"},
        {"MAIN", "WIDTH", std::string(5000, 'w'), '.',
         "[MAIN] WIDTH=" + std::string(40, 'w') + "... is not an integer: 1634 used"},
        // Values that parse, or none: nothing said.
        {"IOCPSERVER", "HOST", "any text at all", '.', ""},
        {"IOCPSERVER", "CONNECT", "2", '.', ""},
        {"RENDER", "TIME", "0x10", '.', ""},
        {"MAIN", "POSX", " -12 ", '.', ""},
    };
    for (int i = 0; i < kInstrumentCount; ++i) {
        const InstrumentRow& row = instrumentRow(i);
        const std::string code = row.code;
        const auto& r = row.rect;
        const std::vector<Case> keys = {
            {code, "ZOOM", "big", '.', "[" + code + "] ZOOM=big is not a number (decimal separator '.'): 1 used"},
            {code, "ZOOM", "1.5", ',', "[" + code + "] ZOOM=1.5 is not a number (decimal separator ','): 1 used"},
            {code, "ZOOM", "1,5", ',', ""},
            {code, "ENABLED", "yes", '.', "[" + code + "] ENABLED=yes is not an integer: 1 used"},
            {code, "WIDTH", "x", '.', "[" + code + "] WIDTH=x is not an integer: " + std::to_string(r.width) + " used"},
            {code, "HEIGHT", "y", '.',
             "[" + code + "] HEIGHT=y is not an integer: " + std::to_string(r.height) + " used"},
            {code, "LEFT", "12px", '.',
             "[" + code + "] LEFT=12px is not an integer: " + std::to_string(r.left) + " used"},
            {code, "TOP", "top", '.', "[" + code + "] TOP=top is not an integer: " + std::to_string(r.top) + " used"},
            {code, "DUAL", "yes", '.', row.hasCopy() ? "[" + code + "] DUAL=yes is not an integer: 0 used" : ""},
            {code, "SHADOWS", "no", '.',
             row.hasShadowsKey ? "[" + code + "] SHADOWS=no is not an integer: 1 used" : ""},
        };
        cases.insert(cases.end(), keys.begin(), keys.end());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.section + "] " + c.key + "=" + c.value.substr(0, 50));
        const PanelConfig defaults = readPanelConfig(IniFile::parse(""), c.separator);
        const PanelConfig read =
            readPanelConfig(IniFile::parse("[" + c.section + "]\n" + c.key + "=" + c.value + "\n"), c.separator);
        const std::vector<std::string> messages = messagesOf(read);
        if (c.message.empty()) {
            EXPECT_TRUE(messages.empty()) << messages.front();
            continue;
        }
        expectSameSettings(read, defaults);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages.front(), c.message);
        // The same key with an empty value: its default, without a word.
        const PanelConfig empty = readPanelConfig(IniFile::parse("[" + c.section + "]\n" + c.key + "=\n"), c.separator);
        expectSameSettings(empty, defaults);
        EXPECT_TRUE(messagesOf(empty).empty());
    }

    // Each value that does not parse says so once, in the order the panel
    // reads the keys, before the lines that say what was set; those stay as
    // they were.
    std::string laterRowsHidden;
    for (int i = kTAS + 1; i < kInstrumentCount; ++i)
        laterRowsHidden += std::string("[") + instrumentRow(i).code + "]\nENABLED=0\n";
    const PanelConfig several = readPanelConfig(
        IniFile::parse("[IOCPSERVER]\nCONNECT=yes\nPORT=x\n[RENDER]\nTIME=t\n[ALT]\nZOOM=z\n" + laterRowsHidden), '.');
    const std::vector<std::string> expected = {
        "[RENDER] TIME=t is not an integer: 50 used",
        "[IOCPSERVER] PORT=x is not an integer: 8090 used",
        "[IOCPSERVER] CONNECT=yes is not an integer: 0 used",
        "[ALT] ZOOM=z is not a number (decimal separator '.'): 1 used",
        "IOCP server 127.0.0.1:8090, render interval 50 ms",
        "instruments shown: IAS CLK ALT VSI RMI EADI EHSI TAS; second copies: none"};
    const std::vector<std::string> described = describePanelConfig(several);
    EXPECT_EQ(described, expected);
}

// The focal length is 50 × ZOOM as a float; a ZOOM whose focal length does not
// fit a float (about 6.8e36 and beyond, either sign) is taken like a focal
// length not above 0, which the camera takes as 1.
TEST(PanelConfig, ZoomBeyondAFloatGivesAFocalLengthNotAbove0)
{
    struct Case {
        const char* zoom;
        float focal;
    } cases[] = {
        {"1", 50},    {"6.8e36", 3.4e38f}, {"-6.8e36", -3.4e38f}, {"6.9e36", 0}, {"-6.9e36", 0},
        {"1e300", 0}, {"-1.7e308", 0},     {"1e-300", 0},         {"-2", -100},
    };
    for (const Case& c : cases) {
        const PanelConfig cfg = readPanelConfig(IniFile::parse(std::string("[ALT]\nZOOM=") + c.zoom + "\n"), '.');
        const float f = cfg.instruments[kALT].focalLength;
        EXPECT_TRUE(std::isfinite(f)) << c.zoom;
        EXPECT_FLOAT_EQ(f, c.focal) << c.zoom;
    }
}

// Sizes beyond what the display can draw are cut to the limits, negative sizes
// to 0 and places to X's 16-bit range; the second viewers follow their main
// viewers; one line names what was limited and nothing else.
TEST(PanelConfig, LimitsKeepTheWindowAndViewersDrawable)
{
    DrawLimits limits;
    limits.viewerWidth = 16384;
    limits.viewerHeight = 8192;
    PanelConfig c = readPanelConfig(IniFile::parse("[MAIN]\nWIDTH=40000\nHEIGHT=-1\nPOSX=-40000\nPOSY=5\n"
                                                   "[IAS]\nWIDTH=32767\nHEIGHT=32767\nDUAL=1\n"
                                                   "[CLK]\nLEFT=2147483647\nTOP=-2147483648\n"
                                                   "[ALT]\nWIDTH=16384\nHEIGHT=8192\n"
                                                   "[VSI]\nLEFT=32000\nDUAL=1\n"
                                                   "[TAS]\nWIDTH=-7\n"),
                                    '.');
    const std::string report = limitPanelConfig(c, limits);
    EXPECT_EQ(c.window, (ViewRect{-32768, 5, 32767, 0}));
    struct Want {
        int instrument;
        ViewRect main;
    } wants[] = {
        {kIAS, {272, 64, 16384, 8192}},  {kCLK, {32767, -32768, 260, 260}},
        {kALT, {1160, 64, 16384, 8192}},  // exactly at the limits: kept
        {kVSI, {32000, 456, 360, 360}},  {kRMI, defaultViewerRect(kRMI)},
        {kTAS, {1160, 824, 0, 73}},
    };
    for (const Want& w : wants)
        EXPECT_EQ(c.instruments[w.instrument].main, w.main) << w.instrument;
    // Copies beside their (limited) main viewers, half the limited window width
    // to the right, within X's places.
    EXPECT_EQ(c.instruments[kIAS].copy, (ViewRect{272 + 16383, 64, 16384, 8192}));
    EXPECT_EQ(c.instruments[kVSI].copy, (ViewRect{32767, 456, 360, 360}));
    EXPECT_EQ(report.find('\n'), std::string::npos);
    for (const char* what : {"MAIN 40000x-1-40000+5 -> 32767x0-32768+5", "IAS 32767x32767+272+64 -> 16384x8192+272+64",
                             "CLK ", "VSI2 ", "TAS "})
        EXPECT_NE(report.find(what), std::string::npos) << what << " in " << report;
    for (const char* notThere : {"ALT", "RMI", "EADI", "EHSI", "IAS2"})
        EXPECT_EQ(report.find(notThere), std::string::npos) << notThere << " in " << report;

    // The defaults fit any display: nothing limited, nothing said.
    PanelConfig defaults = readPanelConfig(IniFile::parse(""), '.');
    const PanelConfig before = defaults;
    EXPECT_EQ(limitPanelConfig(defaults, limits), "");
    EXPECT_EQ(defaults.window, before.window);
    for (int i = 0; i < kInstrumentCount; ++i)
        EXPECT_EQ(defaults.instruments[i].main, before.instruments[i].main) << i;
}

// [MAIN] BRIGHTNESS: the level in percent, 5 … 100; outside that range the
// nearer limit and one message; a value that does not parse the default, with
// the line every key gives.
TEST(Lighting, BrightnessKey)
{
    struct Case {
        const char* ini;
        int level;
        const char* message;  // nullptr: none
    } cases[] = {
        {"", 100, nullptr},
        {"[MAIN]\nBRIGHTNESS=5\n", 5, nullptr},
        {"[MAIN]\nBRIGHTNESS=100\n", 100, nullptr},
        {"[MAIN]\nBRIGHTNESS=0\n", 5, "[MAIN] BRIGHTNESS=0 is outside 5 to 100: 5 % used"},
        {"[MAIN]\nBRIGHTNESS=150\n", 100, "[MAIN] BRIGHTNESS=150 is outside 5 to 100: 100 % used"},
        {"[MAIN]\nBRIGHTNESS=abc\n", 100, "[MAIN] BRIGHTNESS=abc is not an integer: 100 used"},
        {"[MAIN]\nBRIGHTNESS= 40 \n", 40, nullptr},
        {"[MAIN]\nBRIGHTNESS=-2147483648\n", 5, "[MAIN] BRIGHTNESS=-2147483648 is outside 5 to 100: 5 % used"},
        {"[MAIN]\nBRIGHTNESS=4\n", 5, "[MAIN] BRIGHTNESS=4 is outside 5 to 100: 5 % used"},
        {"[MAIN]\nBRIGHTNESS=101\n", 100, "[MAIN] BRIGHTNESS=101 is outside 5 to 100: 100 % used"},
        {"[MAIN]\nBRIGHTNESS=0x32\n", 50, nullptr},
        {"[MAIN]\nBRIGHTNESS=50 %\n", 100, "[MAIN] BRIGHTNESS=50 % is not an integer: 100 used"},
        {"[main]\nbrightness=42\n", 42, nullptr},
        {"[MAIN]\nBRIGHTNESS=\n", 100, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        const PanelConfig config = readPanelConfig(IniFile::parse(c.ini), '.');
        EXPECT_EQ(config.lighting.brightness, c.level);
        EXPECT_EQ(config.lighting.dimmerVariable, kNoDimmerVariable);
        ASSERT_EQ(config.lighting.messages.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(config.lighting.messages.front(), c.message);
        }
        EXPECT_TRUE(config.messages.empty());  // said once, by the lighting
    }
}

// [MAIN] DIMMER: a variable number the registration and value lines carry
// (0 … 2147483647) is the dimmer's; anything else is refused with one message,
// and the panel runs without a dimmer.
TEST(Lighting, DimmerKey)
{
    struct Case {
        const char* value;  // nullptr: no key
        std::int32_t variable;
        const char* message;  // a part of the one message, nullptr: none
    } cases[] = {
        {nullptr, kNoDimmerVariable, nullptr},
        {"", kNoDimmerVariable, nullptr},
        {"900", 900, nullptr},
        {"0", 0, nullptr},
        {"59", 59, nullptr},
        {"0x384", 900, nullptr},
        {"2147483647", 2147483647, nullptr},
        {"2147483648", kNoDimmerVariable, "refused"},
        {"99999999999999999999", kNoDimmerVariable, "refused"},
        {"-1", kNoDimmerVariable, "refused"},
        {"-2147483648", kNoDimmerVariable, "refused"},
        {"0x100000000", kNoDimmerVariable, "refused"},
        {"abc", kNoDimmerVariable, "not a variable number"},
        {"9 0", kNoDimmerVariable, "not a variable number"},
        {"\x01\x7f", kNoDimmerVariable, "DIMMER=?? is not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(no key)");
        const std::string ini = c.value ? std::string("[MAIN]\nDIMMER=") + c.value + "\n" : "";
        const PanelConfig config = readPanelConfig(IniFile::parse(ini), '.');
        EXPECT_EQ(config.lighting.dimmerVariable, c.variable);
        EXPECT_EQ(config.lighting.brightness, 100);
        ASSERT_EQ(config.lighting.messages.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_NE(config.lighting.messages.front().find(c.message), std::string::npos)
                << config.lighting.messages.front();
            EXPECT_NE(config.lighting.messages.front().find("no dimmer"), std::string::npos);
        }
    }
    // A long value is shown cut short.
    const PanelConfig config = readPanelConfig(IniFile::parse("[MAIN]\nDIMMER=" + std::string(5000, 'x') + "\n"), '.');
    ASSERT_EQ(config.lighting.messages.size(), 1u);
    EXPECT_LT(config.lighting.messages.front().size(), 200u);
}

// The dimmer's variable joins the registration line once, at its end: a
// variable the line holds already is not asked for twice; without a dimmer
// the line stays byte for byte.
TEST(Lighting, RegistrationLineWithTheDimmer)
{
    std::array<bool, kInstrumentCount> all;
    all.fill(true);
    std::array<bool, kInstrumentCount> noIas = all;
    noIas[kIAS] = false;
    const std::string full = registrationLineFor(all);
    const std::string withoutIas = registrationLineFor(noIas);
    struct Case {
        std::string line;
        std::int32_t variable;
        std::string expected;
    } cases[] = {
        {full, kNoDimmerVariable, full},
        {full, 900, full + "900:"},
        {full, 59, full},          // the airspeed's: registered already
        {full, 62, full},          // the last one of the line
        {full, 5, full + "5:"},    // "59:" and ":505:" hold no ":5:"
        {full, 60, full + "60:"},  // nor ":602:" a ":60:"
        {withoutIas, 59, withoutIas + "59:"},
        {"Arn.Inicio:", 0, "Arn.Inicio:0:"},
        {full, 2147483647, full + "2147483647:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        EXPECT_EQ(registrationLineWithDimmer(c.line, c.variable), c.expected);
    }
}

TEST(Lighting, KeyStepsAndDimmerValues)
{
    struct Step {
        int level, direction, expected;
    } steps[] = {
        {100, 1, 100}, {100, -1, 95}, {95, 1, 100}, {50, -1, 45}, {10, -1, 5}, {5, -1, 5},   {5, 1, 10},
        {42, 1, 45},   {42, -1, 40},  {45, 1, 50},  {45, -1, 40}, {7, -1, 5},  {99, 1, 100}, {1, 1, 10},
    };
    for (const Step& s : steps)
        EXPECT_EQ(steppedBrightness(s.level, s.direction), s.expected) << s.level << " " << s.direction;
    // From 100 down to 5 in 19 presses, every level a step, and up again in 19.
    for (const int direction : {-1, 1}) {
        SCOPED_TRACE(direction);
        int level = direction < 0 ? 100 : 5, presses = 0;
        const int end = direction < 0 ? 5 : 100;
        while (level != end && presses < 100) {
            const int next = steppedBrightness(level, direction);
            EXPECT_EQ(next, level + direction * kBrightnessStep) << "from " << level;
            level = next, ++presses;
        }
        EXPECT_EQ(presses, 19);
    }

    struct Value {
        std::int32_t value;
        int level;
    } values[] = {{30, 30},   {100, 100}, {5, 5},           {4, 5},         {0, 5},  {-7, 5},
                  {101, 100}, {150, 100}, {INT32_MAX, 100}, {INT32_MIN, 5}, {42, 42}};
    for (const Value& v : values)
        EXPECT_EQ(brightnessFromDimmer(v.value), v.level) << v.value;
}

namespace {

// A knob alternating between a and b every periodMs from fromMs to toMs, as
// DimmerKnobFollowsTurnsAndLeavesAFlickerAlone writes its events.
std::string flicker(int a, int b, int periodMs, int fromMs, int toMs)
{
    std::string events;
    for (int t = fromMs, i = 0; t <= toMs; t += periodMs, ++i)
        events += std::to_string(t) + "=" + std::to_string(i % 2 ? b : a) + " ";
    return events;
}

}  // namespace

// The dimmer knob at render ticks every 50 ms: a turn of 3 % or more shows at
// the next tick, a change of a count or two once it has held for the settle
// time, a flicker never; a key press passes over a change still settling.
// Events: "MS=VALUE" a value arrives, "MS=kLEVEL" a key press sets the level,
// each seen by the first tick at or after MS. Each case lists every change of
// the level shown as "TICK=LEVEL".
TEST(Lighting, DimmerKnobFollowsTurnsAndLeavesAFlickerAlone)
{
    static_assert(kDimmerJump == 3 && kDimmerSettleMs == 1000, "the cases below are written for these");
    struct Case {
        const char* what;
        int start;  // the level shown before the first tick
        std::string events;
        int endMs;
        std::string changes;
    } cases[] = {
        {"50 and 51 ten times a second for a minute: shown once", 100, flicker(50, 51, 100, 0, 60000), 60000, "0=50"},
        {"51 and 50 ten times a second", 100, flicker(51, 50, 100, 0, 60000), 60000, "0=51"},
        {"50 and 51 twice a second", 100, flicker(50, 51, 500, 0, 60000), 60000, "0=50"},
        {"51 and 49 around 50", 100, "0=50 " + flicker(51, 49, 100, 100, 20000), 20000, "0=50"},
        {"51, 50 and 49 after a turn that stopped at 51", 100, "0=51 100=50 " + flicker(49, 51, 100, 200, 20000), 20000,
         "0=51"},
        {"a count held: shown after the settle time", 100, "0=50 2000=51", 5000, "0=50 3000=51"},
        {"two counts held", 100, "0=50 2000=48", 5000, "0=50 3000=48"},
        {"a count held for less than the settle time, then back", 100, "0=50 2000=51 2950=50", 5000, "0=50"},
        {"back and forth within one tick: the hold starts again", 100, "0=50 2000=51 2410=50 2420=51", 5000,
         "0=50 3450=51"},
        {"50 to 20: the next tick", 100, "0=50 1010=20", 3000, "0=50 1050=20"},
        {"three counts: the next tick", 100, "0=50 1000=53", 3000, "0=50 1000=53"},
        {"50 to 20 amid a flicker", 100, flicker(50, 51, 100, 0, 2000) + flicker(20, 21, 100, 2030, 9000), 9000,
         "0=50 2050=20"},
        {"a slow turn, a count every 300 ms: every third count at once, the last one held", 100,
         "0=50 300=51 600=52 900=53 1200=54 1500=55 1800=56 2100=57 2400=58 2700=59 3000=60", 6000,
         "0=50 900=53 1800=56 2700=59 4000=60"},
        {"a slower turn, a count every 2 s: each count once held", 100, "0=50 2000=51 4000=52", 6000,
         "0=50 3000=51 5000=52"},
        {"the knob where the file put the level: nothing to do", 50, "0=50", 3000, ""},
        {"a count from the file's level", 50, "0=51", 3000, "1000=51"},
        {"below 5 gives 5: a flicker down there changes nothing", 100, "0=0 100=4 200=-7 300=-2147483648 400=6 500=3",
         3000, "0=5"},
        {"a held 6 from 5", 100, "0=0 100=6", 3000, "0=5 1100=6"},
        {"above 100 gives 100: a flicker at the top changes nothing", 100,
         "0=150 100=99 200=2147483647 300=101 400=100", 3000, ""},
        {"from 5 to the end of the scale and back", 5, "0=2147483647 500=0", 3000, "0=100 500=5"},
        {"a key press passes over a count still settling", 100, "0=50 2000=51 2500=k55", 6000, "0=50 2500=55"},
        {"the next value after a key press counts again", 100, "0=50 1000=k55 2000=51", 4000, "0=50 1000=55 2000=51"},
        {"a count from the key's level: held first", 100, "0=50 1000=k55 1500=54", 4000, "0=50 1000=55 2500=54"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct Event {
            int ms;
            bool key;
            std::int32_t value;
        };
        std::vector<Event> events;
        std::istringstream in(c.events);
        for (std::string word; in >> word;) {
            const std::size_t eq = word.find('=');
            ASSERT_NE(eq, std::string::npos) << word;
            const bool key = word[eq + 1] == 'k';
            events.push_back({std::stoi(word.substr(0, eq)), key, std::stoi(word.substr(eq + 1 + key))});
        }
        DimmerKnob knob;
        std::int32_t value = 0;
        std::uint32_t arrivals = 0;
        int shown = c.start;
        std::string changes;
        auto show = [&](int tick, int level) {
            changes += (changes.empty() ? "" : " ") + std::to_string(tick) + "=" + std::to_string(level);
            shown = level;
        };
        std::size_t next = 0;
        for (int tick = 0; tick <= c.endMs; tick += 50) {
            for (; next < events.size() && events[next].ms <= tick; ++next) {
                if (events[next].key) {
                    knob.overrideByKey();
                    if (events[next].value != shown)
                        show(tick, events[next].value);
                } else {
                    value = events[next].value, ++arrivals;
                }
            }
            if (const std::optional<int> level = knob.tick(value, arrivals, shown, tick)) {
                EXPECT_NE(*level, shown) << "a level that changes nothing, at " << tick << " ms";
                show(tick, *level);
            }
        }
        ASSERT_EQ(next, events.size()) << "events after the end";
        EXPECT_EQ(changes, c.changes);
    }

    // The count of values wraps: one more value is one more, across the wrap.
    DimmerKnob knob;
    EXPECT_EQ(knob.tick(51, 0xFFFFFFFEu, 50, 0), std::nullopt);
    EXPECT_EQ(knob.tick(51, 0xFFFFFFFFu, 50, 500), std::nullopt);
    EXPECT_EQ(knob.tick(51, 0u, 50, 999), std::nullopt);
    EXPECT_EQ(knob.tick(51, 0u, 50, 1000), 51);  // held since 0
}

TEST(Lighting, StartUpLine)
{
    EXPECT_EQ(describeLighting(readPanelConfig(IniFile::parse(""), '.').lighting), "");
    EXPECT_EQ(describeLighting(readPanelConfig(IniFile::parse("[MAIN]\nBRIGHTNESS=30\n"), '.').lighting),
              "instrument lights at 30 %");
    EXPECT_EQ(describeLighting(readPanelConfig(IniFile::parse("[MAIN]\nDIMMER=900\n"), '.').lighting),
              "instrument lights at 100 %; dimmer on IOCP variable 900");
}

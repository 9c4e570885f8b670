// The panel's instruments, in one table: one row per instrument with the code
// that names its INI section and viewers, how to build it, its default place,
// where its step runs in the render tick, where its viewers lie in the window,
// its SHADOWS key, its viewers' buffer settings and the variables it registers.
// The window, the configuration, the instrument set, the tests and the
// benchmarks all read these rows; adding a row (with the instrument's own
// unit) is all it takes to show, tick, stack, configure, fit and save a new
// instrument. Free of Qt and OpenGL.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "instruments/instrument.h"
#include "iocp/registration.h"
#include "scene/viewer_settings.h"

// Index of an instrument in the table, in the order the instruments are built
// and register their variables.
enum InstrumentId : int { kIAS, kCLK, kALT, kVSI, kRMI, kEADI, kEHSI, kTAS, kInstrumentCount };

struct ViewRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const ViewRect&) const = default;
};

// Builds an instrument's scene with the shared assets.
using MakeInstrument = std::unique_ptr<Instrument> (*)(InstrumentAssets& assets);

// copyStackRank of an instrument without a second viewer.
inline constexpr int kNoCopy = 0;

// The fields of a row. Every row gives every field: the default of each calls
// requiredRowField, which is not constexpr (and has no definition), so a table
// with a row that leaves a field out is no constant expression and does not
// compile, the error naming the field (RowField::copyStackRank, say); a row
// built outside the table does not link.
enum class RowField {
    id,
    code,
    make,
    rect,
    tickRank,
    stackRank,
    copyStackRank,
    hasShadowsKey,
    mainViewer,
    copyViewer,
    registration,
};
template <class T, RowField leftOut>
T requiredRowField();

struct InstrumentRow {
    // Its own InstrumentId: rows stand in InstrumentId order.
    InstrumentId id = requiredRowField<InstrumentId, RowField::id>();
    // INI section, and viewer names "Visor<code>", "Visor<code>2".
    const char* code = requiredRowField<const char*, RowField::code>();
    // Called in table order, which is the order fonts are first asked for.
    MakeInstrument make = requiredRowField<MakeInstrument, RowField::make>();
    // The main viewer's default place and size.
    ViewRect rect = requiredRowField<ViewRect, RowField::rect>();
    // Its step's place in the render tick, lowest first.
    int tickRank = requiredRowField<int, RowField::tickRank>();
    // Its main viewer's place in the window, lowest at the bottom.
    int stackRank = requiredRowField<int, RowField::stackRank>();
    // Its second viewer's place; kNoCopy: it has none.
    int copyStackRank = requiredRowField<int, RowField::copyStackRank>();
    // SHADOWS=0 removes its shadow planes.
    bool hasShadowsKey = requiredRowField<bool, RowField::hasShadowsKey>();
    // Buffer settings of the main viewer and of the second viewer (a
    // ViewerSettings left at its defaults has a light-grey background).
    scene::ViewerSettings mainViewer = requiredRowField<scene::ViewerSettings, RowField::mainViewer>();
    scene::ViewerSettings copyViewer = requiredRowField<scene::ViewerSettings, RowField::copyViewer>();
    // The variables it registers while shown.
    RegistrationList registration = requiredRowField<RegistrationList, RowField::registration>();

    bool hasCopy() const { return copyStackRank != kNoCopy; }
};

// The table, indexed by InstrumentId. instrument_table.cpp checks at compile
// time that it has one row per InstrumentId and that each row stands at the
// place of the id it names (rowsStandAtTheirIds).
const std::array<InstrumentRow, kInstrumentCount>& instrumentTable();
inline const InstrumentRow& instrumentRow(int instrument) { return instrumentTable()[instrument]; }

// Whether every row stands at the place of the InstrumentId it names.
template <std::size_t N>
constexpr bool rowsStandAtTheirIds(const std::array<InstrumentRow, N>& rows)
{
    for (std::size_t i = 0; i < N; ++i)
        if (rows[i].id != static_cast<int>(i))
            return false;
    return true;
}

// One step of the render tick: an instrument's own, or one of the steps that
// move what several instruments show with one change test.
struct TickStep {
    enum class Kind { Instrument, HeadingCard, Deviation };
    Kind kind = Kind::Instrument;
    int instrument = -1;  // the InstrumentId of an instrument's own step
    bool operator==(const TickStep&) const = default;
};

// The steps of the render tick in the order they run: the instruments' own by
// their rows' tickRank, the shared ones at theirs (equal ranks in table order).
std::vector<TickStep> tickOrder();

// One viewer of the window: an instrument's main viewer or its second one.
struct ViewerPlace {
    int instrument = 0;
    bool copy = false;
    bool operator==(const ViewerPlace&) const = default;
};

// Every viewer of the window, lowest first, which is also the order they are
// made in: main viewers by stackRank, second viewers by copyStackRank (equal
// ranks in table order, a main viewer before a second one).
std::vector<ViewerPlace> stackingOrder();

// The registration line for the given shown flags, indexed by InstrumentId.
std::string registrationLineFor(const std::array<bool, kInstrumentCount>& shown);

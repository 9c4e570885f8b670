// The instrument table cannot be half-filled: a row that leaves out any one of
// its fields is no constant expression, so the table, a constant, does not
// compile; and the table's order check tells rows at their own place from rows
// at another's. Checked as the program compiles.
#include <array>
#include <type_traits>

#include "instruments/instrument_table.h"

namespace {

// Whether the row the lambda type makes is a constant expression.
template <class MakeRow>
concept ConstantRow = requires
{
    typename std::integral_constant<int, (MakeRow{}(), 0)>;
};

// Stands at namespace scope so that it outlives the rows rowOf returns; an array local to rowOf
// would be gone by the time its caller looked at the row. 59 is a number the decoder knows, the
// one it stores into FAirspeed, but no assertion here depends on it.
constexpr std::int32_t kOneVariable[] = {59};
constexpr RegistrationGroup kOneGroup[] = {{kOneVariable}};

// Only the id varies between the rows this makes, so the order checks at the end can tell them
// apart by nothing else. It has to be constexpr, since its calls are evaluated inside
// static_assert.
constexpr InstrumentRow rowOf(InstrumentId id)
{
    // Null and {} count as given here: an explicit initializer, even an empty one, takes the place
    // of whatever the field does when it is left out. Designators must follow the order in which
    // the fields are declared.
    return {.id = id,
            .code = "ROW",
            .make = nullptr,
            .rect = {1, 2, 3, 4},
            .tickRank = 10,
            .stackRank = 10,
            .copyStackRank = kNoCopy,
            .hasShadowsKey = false,
            .mainViewer = {},
            .copyViewer = {},
            .registration = kOneGroup};
}

// Every field given.
static_assert(ConstantRow<decltype([] { return rowOf(kIAS); })>);

// Each field left out in turn.
static_assert(!ConstantRow<decltype([] {
    // No id. The row must still be well-formed without it and merely not constant: an error in a
    // lambda's body lies outside what the concept can turn into false, and would stop the build. A
    // field added to InstrumentRow has to be given in all the other rows here too, or they would
    // fail to be constant because of it and no longer test their own field.
    return InstrumentRow{.code = "ROW",
                         .make = nullptr,
                         .rect = {},
                         .tickRank = 10,
                         .stackRank = 10,
                         .copyStackRank = kNoCopy,
                         .hasShadowsKey = false,
                         .mainViewer = {},
                         .copyViewer = {},
                         .registration = kOneGroup};
})>);
// No code.
static_assert(!ConstantRow<decltype([] {
    return InstrumentRow{.id = kIAS,
                         .make = nullptr,
                         .rect = {},
                         .tickRank = 10,
                         .stackRank = 10,
                         .copyStackRank = kNoCopy,
                         .hasShadowsKey = false,
                         .mainViewer = {},
                         .copyViewer = {},
                         .registration = kOneGroup};
})>);
// No make. Leaving it out is not the same as giving nullptr, which rowOf does in a row that counts
// as complete.
static_assert(!ConstantRow<decltype([] {
    return InstrumentRow{.id = kIAS,
                         .code = "ROW",
                         .rect = {},
                         .tickRank = 10,
                         .stackRank = 10,
                         .copyStackRank = kNoCopy,
                         .hasShadowsKey = false,
                         .mainViewer = {},
                         .copyViewer = {},
                         .registration = kOneGroup};
})>);
// No rect, as against the empty rect the neighbouring rows give.
static_assert(!ConstantRow<decltype([] {
    return InstrumentRow{.id = kIAS,
                         .code = "ROW",
                         .make = nullptr,
                         .tickRank = 10,
                         .stackRank = 10,
                         .copyStackRank = kNoCopy,
                         .hasShadowsKey = false,
                         .mainViewer = {},
                         .copyViewer = {},
                         .registration = kOneGroup};
})>);
// No tickRank. A plain number without a default initializer would quietly become 0 when left out
// and the row would stay constant, which is what this assertion rules out.
static_assert(!ConstantRow<decltype([] {
    return InstrumentRow{.id = kIAS,
                         .code = "ROW",
                         .make = nullptr,
                         .rect = {},
                         .stackRank = 10,
                         .copyStackRank = kNoCopy,
                         .hasShadowsKey = false,
                         .mainViewer = {},
                         .copyViewer = {},
                         .registration = kOneGroup};
})>);
// No stackRank; tickRank, though it has the same value here, does not stand in for it.
static_assert(!ConstantRow<decltype([] {
    return InstrumentRow{.id = kIAS,
                         .code = "ROW",
                         .make = nullptr,
                         .rect = {},
                         .tickRank = 10,
                         .copyStackRank = kNoCopy,
                         .hasShadowsKey = false,
                         .mainViewer = {},
                         .copyViewer = {},
                         .registration = kOneGroup};
})>);
// No copyStackRank: a row without a copy has to say so with kNoCopy.
static_assert(!ConstantRow<decltype([] {
    return InstrumentRow{.id = kIAS,
                         .code = "ROW",
                         .make = nullptr,
                         .rect = {},
                         .tickRank = 10,
                         .stackRank = 10,
                         .hasShadowsKey = false,
                         .mainViewer = {},
                         .copyViewer = {},
                         .registration = kOneGroup};
})>);
// No hasShadowsKey: false must be written out, not left to value-initialization.
static_assert(!ConstantRow<decltype([] {
    return InstrumentRow{.id = kIAS,
                         .code = "ROW",
                         .make = nullptr,
                         .rect = {},
                         .tickRank = 10,
                         .stackRank = 10,
                         .copyStackRank = kNoCopy,
                         .mainViewer = {},
                         .copyViewer = {},
                         .registration = kOneGroup};
})>);
// No mainViewer, while copyViewer is given.
static_assert(!ConstantRow<decltype([] {
    return InstrumentRow{.id = kIAS,
                         .code = "ROW",
                         .make = nullptr,
                         .rect = {},
                         .tickRank = 10,
                         .stackRank = 10,
                         .copyStackRank = kNoCopy,
                         .hasShadowsKey = false,
                         .copyViewer = {},
                         .registration = kOneGroup};
})>);
// No copyViewer, the reverse of the case before.
static_assert(!ConstantRow<decltype([] {
    return InstrumentRow{.id = kIAS,
                         .code = "ROW",
                         .make = nullptr,
                         .rect = {},
                         .tickRank = 10,
                         .stackRank = 10,
                         .copyStackRank = kNoCopy,
                         .hasShadowsKey = false,
                         .mainViewer = {},
                         .registration = kOneGroup};
})>);
// No registration, the last field, so the initializer list simply ends early.
static_assert(!ConstantRow<decltype([] {
    return InstrumentRow{.id = kIAS,
                         .code = "ROW",
                         .make = nullptr,
                         .rect = {},
                         .tickRank = 10,
                         .stackRank = 10,
                         .copyStackRank = kNoCopy,
                         .hasShadowsKey = false,
                         .mainViewer = {},
                         .copyViewer = {}};
})>);

// The order check: rows at their own places, and two rows swapped.
static_assert(rowsStandAtTheirIds(std::array{rowOf(kIAS), rowOf(kCLK), rowOf(kALT)}));
// The same three ids as above, none missing or doubled: kALT now stands at place 1 and kCLK at
// place 2, so only comparing each row with its place finds the fault.
static_assert(!rowsStandAtTheirIds(std::array{rowOf(kIAS), rowOf(kALT), rowOf(kCLK)}));
// A single row is trivially in ascending order, yet kCLK belongs at place 1 and stands at 0. A
// check that only compared neighbouring rows would let this through.
static_assert(!rowsStandAtTheirIds(std::array{rowOf(kCLK)}));

}  // namespace

/*
 * Times the decoding of text into panel values at two levels: a whole response line parsed into a
 * PanelState, and single numbers converted to 32-bit integers. Both hand their results to
 * DoNotOptimize so that the work is not removed.
 */
#include <benchmark/benchmark.h>

#include "iocp/decoder.h"

namespace {

// One value line carrying every variable of the default registration (38).
const char* kFullLine = "Arn.Resp:59=25034:2=14:3=37:4=52:602=1:72=35012:74=29921:63=-128000:23=27350:26=9125:"
                        "79=18045:47=1:56=1:44=12800:53=0:37=1:75=-250:77=1530:847=-312:848=127:849=1:850=1:"
                        "856=100:790=100:791=-4:792=12:613=20000:1002=2500:41=1:43=18000:52=0:105=18500:29=1245:"
                        "45=5394262:346=5:348=3906:339=-560000:62=782:";
// Must equal the number of index=value pairs in kFullLine, since it turns iterations into the
// items-per-second figure; change both together.
constexpr int kEntries = 38;

void BM_ParseFullLine(benchmark::State& st)
{
    PanelState state;
    for (auto _ : st) {
        parseResponse(state, kFullLine);
        benchmark::DoNotOptimize(state);
    }
    st.SetItemsProcessed(st.iterations() * kEntries);
    st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(std::char_traits<char>::length(kFullLine)));
}
BENCHMARK(BM_ParseFullLine);

void BM_StrToInt32(benchmark::State& st)
{
    const char* texts[] = {"59", "-128000", "2147483647", "5394262"};
    std::int32_t sum = 0;
    for (auto _ : st) {
        for (const char* t : texts) {
            std::int32_t v = 0;
            tryStrToInt32(t, v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    // One item per entry of texts, so the 4 must follow the array's length.
    st.SetItemsProcessed(st.iterations() * 4);
}
BENCHMARK(BM_StrToInt32);

}  // namespace

// Throughput of the text operations on a 1 MiB page of mixed ASCII and GBK text,
// and of the two code-page conversions on 1 MiB and 16 MiB pages beside ICU's own
// ucnv_convert and glibc's iconv doing the same conversions. Compare them in one
// run, interleaved:
//
//     build/bench/text/bench_text --benchmark_filter=Page --benchmark_repetitions=10
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <cstddef>
#include <random>
#include <string>

#include "text/CodePage.h"
#include "text/Text.h"
#include "text/UrlCodec.h"

namespace {

constexpr std::size_t kPageSize = 1 << 20;
constexpr std::size_t kMiB = 1 << 20;
constexpr std::string_view kNeedle = "<td class=\"needle\">";

// Table rows in the layout of a result page: ASCII markup around GBK names
// (characters from the GB2312 rows), about half the bytes of each kind.
Text makePage(std::size_t size) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> lead(0xB0, 0xD6);
    std::uniform_int_distribution<int> trail(0xA1, 0xFE);
    std::uniform_int_distribution<int> nameLength(2, 12);
    const auto gbkName = [&] {
        Text name;
        for (int k = nameLength(random); k > 0; --k) {
            name.push_back(static_cast<char>(lead(random)));
            name.push_back(static_cast<char>(trail(random)));
        }
        return name;
    };
    Text page;
    for (int row = 0; page.size() < size - 1024; ++row) {
        page += "<tr><td>" + std::to_string(10000000 + row) + "</td><td>" + gbkName() + gbkName() + "</td><td>" +
                gbkName() + gbkName() + gbkName() + "</td><td>" + std::to_string(row % 45 + 1) + "</td></tr>\n";
    }
    page += kNeedle;
    page.resize(size, 'x');
    return page;
}

const Text& page() {
    static const Text text = makePage(kPageSize);
    return text;
}

// The page of state.range(0) MiB for the conversions, in GBK and in UTF-8.
const Text& gbkPage(const benchmark::State& state) {
    static const Text small = makePage(kMiB);
    static const Text large = makePage(16 * kMiB);
    return state.range(0) == 1 ? small : large;
}

const Text& utf8Page(const benchmark::State& state) {
    static const Text small = gbkToUtf8(makePage(kMiB));
    static const Text large = gbkToUtf8(makePage(16 * kMiB));
    return state.range(0) == 1 ? small : large;
}

void setThroughput(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void findTextNearTheEnd(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(findText(page(), kNeedle));
    setThroughput(state, page().size());
}

void findTextIgnoringCase(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(findText(page(), kNeedle, 0, true));
    setThroughput(state, page().size());
}

void replaceTextCells(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(replaceText(page(), "</td>", "|"));
    setThroughput(state, page().size());
}

void splitTextRows(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(splitText(page(), "<tr>"));
    setThroughput(state, page().size());
}

void urlDecodeUtf8Reply(benchmark::State& state) {
    // The reply as the service sends it: UTF-8 with an escape now and then.
    const Text reply = replaceText(gbkToUtf8(page()), "</td>", "</td>%0A");
    for (auto _ : state) benchmark::DoNotOptimize(urlDecode(reply, true));
    setThroughput(state, reply.size());
}

void urlEncodeUtf8(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(urlEncode(page(), false, true));
    setThroughput(state, page().size());
}

void gbkToUtf8Page(benchmark::State& state) {
    const Text& gbk = gbkPage(state);
    for (auto _ : state) benchmark::DoNotOptimize(gbkToUtf8(gbk));
    setThroughput(state, gbk.size());
}

void utf8ToGbkPage(benchmark::State& state) {
    const Text& utf8 = utf8Page(state);
    for (auto _ : state) benchmark::DoNotOptimize(utf8ToGbk(utf8));
    setThroughput(state, utf8.size());
}

// ICU's one-call conversion between two named converters, into a string sized as
// the result needs at most.
std::string icuConvert(const char* to, const char* from, const std::string& input, std::size_t capacity) {
    std::string output(capacity, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_convert(to, from, output.data(), static_cast<int32_t>(output.size()), input.data(),
                                        static_cast<int32_t>(input.size()), &status);
    output.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return output;
}

constexpr const char* kIcuGbk = "windows-936-2000";

void icuGbkToUtf8Page(benchmark::State& state) {
    const Text& gbk = gbkPage(state);
    if (icuConvert("UTF-8", kIcuGbk, gbk, 3 * gbk.size()) != utf8Page(state)) state.SkipWithError("ICU disagrees");
    for (auto _ : state) benchmark::DoNotOptimize(icuConvert("UTF-8", kIcuGbk, gbk, 3 * gbk.size()));
    setThroughput(state, gbk.size());
}

void icuUtf8ToGbkPage(benchmark::State& state) {
    const Text& utf8 = utf8Page(state);
    if (icuConvert(kIcuGbk, "UTF-8", utf8, utf8.size()) != gbkPage(state)) state.SkipWithError("ICU disagrees");
    for (auto _ : state) benchmark::DoNotOptimize(icuConvert(kIcuGbk, "UTF-8", utf8, utf8.size()));
    setThroughput(state, utf8.size());
}

// The same conversion by glibc's iconv, into a string sized as the result needs at most.
std::string iconvConvert(iconv_t converter, const std::string& input, std::size_t capacity) {
    std::string output(capacity, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    iconv(converter, &in, &inLeft, &out, &outLeft);
    output.resize(output.size() - outLeft);
    return output;
}

void iconvGbkToUtf8Page(benchmark::State& state) {
    const Text& gbk = gbkPage(state);
    const iconv_t converter = iconv_open("UTF-8", "GBK");
    for (auto _ : state) benchmark::DoNotOptimize(iconvConvert(converter, gbk, 3 * gbk.size()));
    iconv_close(converter);
    setThroughput(state, gbk.size());
}

void iconvUtf8ToGbkPage(benchmark::State& state) {
    const Text& utf8 = utf8Page(state);
    const iconv_t converter = iconv_open("GBK", "UTF-8");
    if (iconvConvert(converter, utf8, utf8.size()) != gbkPage(state)) state.SkipWithError("iconv disagrees");
    for (auto _ : state) benchmark::DoNotOptimize(iconvConvert(converter, utf8, utf8.size()));
    iconv_close(converter);
    setThroughput(state, utf8.size());
}

BENCHMARK(findTextNearTheEnd)->Unit(benchmark::kMicrosecond);
BENCHMARK(findTextIgnoringCase)->Unit(benchmark::kMicrosecond);
BENCHMARK(replaceTextCells)->Unit(benchmark::kMicrosecond);
BENCHMARK(splitTextRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(urlDecodeUtf8Reply)->Unit(benchmark::kMicrosecond);
BENCHMARK(urlEncodeUtf8)->Unit(benchmark::kMicrosecond);
// Arguments: the page size in MiB.
BENCHMARK(gbkToUtf8Page)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(icuGbkToUtf8Page)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(iconvGbkToUtf8Page)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(utf8ToGbkPage)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(icuUtf8ToGbkPage)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(iconvUtf8ToGbkPage)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

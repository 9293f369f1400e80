// Parsing a panel address and testing page addresses against the permission patterns.
#include <benchmark/benchmark.h>

#include "weburl/glob.h"
#include "weburl/url.h"
#include "weburl/url_pattern.h"

namespace {

// Has a path and a query as well as a host, so parsing covers more than the origin.
constexpr const char* kPanelAddress =
    "https://app.virel.test/app/mapquill?standalone=1&sv=1.0.0.14";

void parse_panel_address(benchmark::State& state) {
  for (auto _ : state) {
    auto url = weburl::parse(kPanelAddress);
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(parse_panel_address);

// Pattern and address are prepared before the loop, so only the test is timed. Both are
// dereferenced unchecked and must therefore be valid.
void test_origin_pattern(benchmark::State& state) {
  auto pattern = weburl::compile_remote_pattern("https://app.virel.test");
  auto url = weburl::parse(kPanelAddress);
  for (auto _ : state) benchmark::DoNotOptimize(pattern->test(*url));
}
BENCHMARK(test_origin_pattern);

// Same address as above, but the host's first label has to match a wildcard instead of literal
// text.
void test_subdomain_pattern(benchmark::State& state) {
  auto pattern = weburl::compile_remote_pattern("https://*.virel.test");
  auto url = weburl::parse(kPanelAddress);
  for (auto _ : state) benchmark::DoNotOptimize(pattern->test(*url));
}
BENCHMARK(test_subdomain_pattern);

// The host begins with app.virel.test but ends in another domain, so a match on the front part
// alone would not be enough to refuse it.
void test_subdomain_pattern_refused(benchmark::State& state) {
  auto pattern = weburl::compile_remote_pattern("https://*.virel.test");
  auto url = weburl::parse("https://app.virel.test.evil.test/app/mapquill?standalone=1");
  for (auto _ : state) benchmark::DoNotOptimize(pattern->test(*url));
}
BENCHMARK(test_subdomain_pattern_refused);

// permission_authority() pays this cost for each granted key and remote pattern, so it multiplies
// at start-up.
void compile_remote_pattern(benchmark::State& state) {
  for (auto _ : state) {
    auto pattern = weburl::compile_remote_pattern("https://*.virel.test");
    benchmark::DoNotOptimize(pattern);
  }
}
BENCHMARK(compile_remote_pattern);

// Uses one of the capability's window globs with a label that fits it.
void glob_matches(benchmark::State& state) {
  auto glob = weburl::Glob::compile("virel-battle-*");
  for (auto _ : state) benchmark::DoNotOptimize(glob.matches("virel-battle-42"));
}
BENCHMARK(glob_matches);

}  // namespace

BENCHMARK_MAIN();

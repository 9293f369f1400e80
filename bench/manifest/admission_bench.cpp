// Cost of admitting one page command call, as the layer does for every call.
#include <benchmark/benchmark.h>
#include <manifest/application_context.h>
#include <manifest/capability.h>
#include <webshell/acl.h>

#include <algorithm>
#include <vector>

namespace {

// The first call builds the authority, inside the timed loop of whichever benchmark runs first;
// later calls only return the reference.
const webshell::PermissionAuthority& authority() {
  static const auto built = virel::manifest::permission_authority();
  return built;
}

// A null `address` stands for the local origin. Any other address must parse, since the result is
// dereferenced unchecked; it is parsed before the loop, so only admission is timed.
void admit(benchmark::State& state, const char* key, const char* label, const char* address) {
  webshell::CallOrigin origin = webshell::LocalOrigin{};
  if (address != nullptr) origin = *weburl::parse(address);
  for (auto _ : state) {
    auto kept = webshell::admit_command(authority(), key, label, label, origin);
    benchmark::DoNotOptimize(kept);
  }
}

// The machine is shared: the fastest repetition says most about the code itself.
double fastest(const std::vector<double>& times) { return *std::ranges::min_element(times); }

}  // namespace

BENCHMARK_CAPTURE(admit, core_key_platform_origin, "plugin:window|is_visible", "main",
                  "https://app.virel.test/app/mapquill?standalone=1&sv=1.0.0.14")
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(admit, own_key_platform_origin, "virel_window_ctl", "main",
                  "https://app.virel.test/app/mapquill?standalone=1&sv=1.0.0.14")
    ->ComputeStatistics("min", fastest);
// The label fits the capability's "private-*" window glob, so this case also goes through a
// wildcard match for the window.
BENCHMARK_CAPTURE(admit, own_key_subdomain, "tts_speak", "private-1", "https://cdn.virel.test/x")
    ->ComputeStatistics("min", fastest);
// Same key and label as own_key_platform_origin; only the origin differs, so the origin alone
// decides the refusal.
BENCHMARK_CAPTURE(admit, refused_foreign_origin, "virel_window_ctl", "main",
                  "https://evil.example/")
    ->ComputeStatistics("min", fastest);
// Label and host are those of the admitted cases, which leaves the key as the reason to refuse.
BENCHMARK_CAPTURE(admit, refused_unknown_key, "plugin:window|close", "main",
                  "https://app.virel.test/")
    ->ComputeStatistics("min", fastest);
// With no address the call keeps LocalOrigin, which the capability grants through an entry without
// a remote pattern.
BENCHMARK_CAPTURE(admit, own_content, "virel_app_ready", "main", nullptr)
    ->ComputeStatistics("min", fastest);

// Building the whole context once, as start-up does on the manifest thread.
static void build_application_context(benchmark::State& state) {
  for (auto _ : state) {
    auto context = virel::manifest::application_context(virel::manifest::embedded_assets());
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(build_application_context)->Unit(benchmark::kMillisecond);

// Identity helpers and the embedded frontend.
#include <brotli/decode.h>
#include <webshell/context.h>

namespace webshell {

// Produces "1.2.3-beta.1+42" from pre "beta.1" and build "42": the separators are added here, so
// the fields must not contain them.
std::string SemVer::to_string() const {
  std::string text =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) text += "-" + pre;
  if (!build.empty()) text += "+" + build;
  return text;
}

EmbeddedAssets::EmbeddedAssets(std::map<std::string, std::span<const std::uint8_t>> files)
    : files_(std::move(files)) {}

// Decompresses anew on each call and returns the whole file; an unknown path and a failed decode
// both give nullopt.
std::optional<std::string> EmbeddedAssets::get(std::string_view path) const {
  auto it = files_.find(std::string(path));
  if (it == files_.end()) return std::nullopt;
  auto* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  const std::uint8_t* next_in = it->second.data();
  size_t available_in = it->second.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // Each round yields at most 16 KiB, so 40000 bytes arrive as 16384 + 16384 + 7232. All input is
  // supplied at the start, so a request for more input means the entry is cut short; it ends the
  // loop and is refused below.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t buffer[16384];
    std::uint8_t* next_out = buffer;
    size_t available_out = sizeof buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), next_out - buffer);
  }
  BrotliDecoderDestroyInstance(state);
  // A truncated or corrupt entry is not served half-way.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

std::string_view layer_version() { return "0.1.0"; }

}  // namespace webshell

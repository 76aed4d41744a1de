#include "platform/braille_runner.hpp"

namespace ferrow::platform {
namespace {
// There is no JAWS on Linux: braille displays are driven by the screen reader from what it
// speaks, and the status file is still written for whoever reads it.
class NoBrailleScriptRunner final : public BrailleScriptRunner {
 public:
  void run_script(const std::string&) override {}
};
}  // namespace

std::unique_ptr<BrailleScriptRunner> make_braille_script_runner(std::filesystem::path) {
  return std::make_unique<NoBrailleScriptRunner>();
}

}  // namespace ferrow::platform

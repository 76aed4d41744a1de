// Feeds arbitrary bytes as the pointer file that names the data folder, and as a typed path.
#include <cstddef>
#include <cstdint>

#include "app/data_folder.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The portable layout keeps the pointer beside the executable; the scratch folder stands in
  // for the companion data root so nothing of the user's is read.
  static const bool root_set = [] {
    setenv("FERROW_DATA_ROOT", (ferrow::fuzz::scratch_folder() / "root").c_str(), 1);
    return true;
  }();
  (void)root_set;
  const auto pointer = ferrow::LOCAL_POINTER_FILE();
  std::error_code ec;
  std::filesystem::create_directories(pointer.parent_path(), ec);
  {
    std::ofstream out(pointer, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::filesystem::path folder = ferrow::read_data_folder();
  ferrow::normalized_path_text(folder);
  ferrow::clean_typed_path(ferrow::fuzz::as_text(data, size));
  std::filesystem::remove(pointer, ec);
  return 0;
}

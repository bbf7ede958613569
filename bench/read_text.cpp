// Reads grey PGM images with the program's own native text recognition and prints one OCR
// result record (JSON) per image, one per line, for the detection benchmarks:
//   snapveil_read_text [--scale N] IMAGE.pgm...
// Without --scale each image is enlarged as the program chooses. A file that cannot be
// read prints {"error": message}.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/tesseract/tesseract_text_recognizer.h"
#include "text_recognition/grey_image_request.h"
#include "text_recognition/ocr_result_json.h"
#include "text_recognition/reading_scale.h"

using namespace snapveil;

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  uint32_t forced_scale = 0;
  if (args.size() >= 2 && args[0] == "--scale") {
    forced_scale = static_cast<uint32_t>(std::stoul(args[1]));
    args.erase(args.begin(), args.begin() + 2);
  }
  platform::tesseract_ocr::TesseractTextRecognizer recognizer(platform::tesseract_ocr::packaged_language_data);
  for (const auto& path : args) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = text_recognition::parse_grey_image(file);
    if (!image) {
      std::cout << nlohmann::json({{"error", image.error()}}).dump() << std::endl;
      continue;
    }
    auto text = text_recognition::read_text(
        recognizer, *image, [] { return false; }, nullptr, forced_scale ? std::optional(forced_scale) : std::nullopt);
    if (!text) {
      std::cout << nlohmann::json({{"error", text.error()}}).dump() << std::endl;
      continue;
    }
    std::cout << text_recognition::ocr_result_text(*text) << std::endl;
  }
}

#pragma once
// The page's OCR result record: the whole text, the lines with their words, and the flat
// word list, each with its text, its confidence and its box. Texts are trimmed; words and
// lines whose text is then empty are left out (a line's words still count when its own
// text is empty).

#include <nlohmann/json.hpp>

#include "platform/text_recognizer.h"

namespace snapveil::text_recognition {

nlohmann::ordered_json ocr_result_json(const platform::RecognizedText& text);

/** The record as compact JSON text; bytes that are not UTF-8 become U+FFFD. */
std::string ocr_result_text(const platform::RecognizedText& text);

}  // namespace snapveil::text_recognition

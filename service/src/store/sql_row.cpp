/*
 * Reads a row's text columns as numbers, and a NULL column gives 0; integer() also takes
 * PostgreSQL's t/f booleans as 1 and 0.
 */
#include <charconv>
#include <stdexcept>

#include "store/database.h"

namespace snapveil::service {

std::int64_t SqlRow::integer(std::size_t i) const {
  const auto& value = columns.at(i);
  if (!value) return 0;
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), out);
  // Only a parse that uses the whole text counts, so "12x" falls through to the boolean test and
  // gives 0.
  if (ec == std::errc() && end == value->data() + value->size()) return out;
  // Booleans of a PostgreSQL expression arrive as t/f.
  return *value == "t" ? 1 : 0;
}

double SqlRow::number(std::size_t i) const {
  const auto& value = columns.at(i);
  if (!value) return 0;
  double out = 0;
  std::from_chars(value->data(), value->data() + value->size(), out);
  return out;
}

}  // namespace snapveil::service

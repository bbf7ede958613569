#include "store/text_records.h"

namespace snapveil::service {

nlohmann::ordered_json text_records(const SqlRows& rows, std::initializer_list<std::string_view> names) {
  auto records = nlohmann::ordered_json::array();
  for (const auto& row : rows) {
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    std::size_t column = 0;
    for (auto name : names) record[std::string(name)] = row.text(column++);
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace snapveil::service

#pragma once
// Result rows as JSON records whose members are the columns' texts, in column order.

#include <initializer_list>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/database.h"

namespace snapveil::service {

nlohmann::ordered_json text_records(const SqlRows& rows, std::initializer_list<std::string_view> names);

}  // namespace snapveil::service

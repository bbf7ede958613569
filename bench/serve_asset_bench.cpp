// Prints how long serving each of the largest packaged files takes (decompression per
// request included): the median of several runs, in milliseconds. Asserts nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "config/asset_table.h"
#include "config/content_security_policy.h"
#include "config/serve_asset.h"

int main() {
  using namespace snapveil::config;
  AssetTable table = AssetTable::embedded();
  auto listed = table.list_assets();
  std::ranges::sort(listed, [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
  if (listed.size() > 3) listed.resize(3);
  constexpr int kRuns = 9;
  for (const auto& [key, stream] : listed) {
    std::vector<double> times;
    size_t size = 0;
    for (int run = 0; run < kRuns; ++run) {
      auto start = std::chrono::steady_clock::now();
      auto served = serve_asset(table, key, content_security_policy(""));
      auto end = std::chrono::steady_clock::now();
      size = served ? served->body.size() : 0;
      times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::ranges::sort(times);
    std::printf("serve %s: %zu bytes stored, %zu served, median %.2f ms over %d runs\n", std::string(key).c_str(),
                stream.size(), size, times[kRuns / 2], kRuns);
  }
}

// Prints how long serving each of the largest packaged files takes: the first request
// (which decompresses the file) and the median of the later ones (large files are kept
// decoded after their first request), in milliseconds. Asserts nothing.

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
  constexpr int kRuns = 10;
  for (const auto& [key, stream] : listed) {
    std::vector<double> times;
    double first = 0;
    size_t size = 0;
    for (int run = 0; run < kRuns; ++run) {
      auto start = std::chrono::steady_clock::now();
      auto served = serve_asset(table, key, content_security_policy(""));
      auto end = std::chrono::steady_clock::now();
      size = served ? served->body.size() : 0;
      double elapsed = std::chrono::duration<double, std::milli>(end - start).count();
      if (run == 0) {
        first = elapsed;
      } else {
        times.push_back(elapsed);
      }
    }
    std::ranges::sort(times);
    std::printf("serve %s: %zu bytes stored, %zu served, first request %.2f ms, then median %.2f ms over %d runs\n",
                std::string(key).c_str(), stream.size(), size, first, times[times.size() / 2], kRuns - 1);
  }
}

-- wrk script of account-service.bench.sh. BENCH_MODE picks the request:
--   config   client-config with one access token (BENCH_ACCESS_TOKEN)
--   static   the same path and headers as a GET, for nginx serving the reply as a file
--            (its static files refuse POST)
--   refresh  refresh-token grants; each thread takes its share of the tokens in
--            BENCH_REFRESH_TOKENS (one a line) and sends each rotated token on. A token
--            whose answer never comes (a request still running when wrk gives up on it)
--            is lost, so the file holds a few more tokens than there are connections.
-- done() prints one line: BENCH_LABEL, requests per second, p50 and p99, failures.
local mode = os.getenv("BENCH_MODE")
local started = 0
local pool = {}

local function lines(path)
  local found = {}
  for line in io.lines(path) do
    if line ~= "" then found[#found + 1] = line end
  end
  return found
end

wrk.method = "POST"
wrk.headers["apikey"] = os.getenv("BENCH_ANON_KEY")
wrk.headers["content-type"] = "application/json"
wrk.headers["x-client-info"] = "supabase-js-node/2.109.0"

function setup(thread)
  thread:set("index", started)
  started = started + 1
end

function init(args)
  if mode == "static" then
    wrk.method = "GET"
    wrk.path = "/functions/v1/client-config"
    wrk.headers["content-type"] = nil
    return
  end
  if mode == "config" then
    wrk.headers["authorization"] = "Bearer " .. os.getenv("BENCH_ACCESS_TOKEN")
    wrk.path = "/functions/v1/client-config"
    wrk.body = "{}"
    return
  end
  local all = lines(os.getenv("BENCH_REFRESH_TOKENS"))
  local count = tonumber(os.getenv("BENCH_THREADS"))
  for i, line in ipairs(all) do
    if (i - 1) % count == index then pool[#pool + 1] = line end
  end
end

-- client-config repeats one request; a refresh-token grant is made anew each time.
if mode == "refresh" then
  function request()
    local token = table.remove(pool, 1) or "none"
    return wrk.format(nil, "/auth/v1/token?grant_type=refresh_token", nil, '{"refresh_token":"' .. token .. '"}')
  end

  function response(status, headers, body)
    local token = body:match('"refresh_token":"([^"]+)"')
    if token then pool[#pool + 1] = token end
  end
end

function done(summary, latency, requests)
  local seconds = summary.duration / 1e6
  local e = summary.errors
  io.write(string.format("=> %s: %.0f requests/s, p50 %.2f ms, p99 %.2f ms (%d requests; %d non-2xx, %d socket errors)\n",
    os.getenv("BENCH_LABEL"), summary.requests / seconds, latency:percentile(50) / 1000,
    latency:percentile(99) / 1000, summary.requests, e.status, e.connect + e.read + e.write + e.timeout))
end

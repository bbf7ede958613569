// CORS: the page's origin, the browser preview's and one given on the command line may call
// the service with the headers the client library sends; any other origin gets no grant.
import { request } from "node:http";
import { describe, expect, it } from "vitest";
import { account_service_for_file } from "./support/account_service.ts";

const service = account_service_for_file(["--allow-origin", "https://console.example.test"]);

const LIBRARY_HEADERS =
  "authorization,apikey,x-client-info,content-type,x-supabase-api-version,accept-profile,content-profile,prefer,x-region";

/** A raw request: the fetch of Node would not let a test choose the Origin header freely. */
function send(method: string, path: string, headers: Record<string, string>, body = "") {
  return new Promise<{ status: number; headers: Record<string, string | string[] | undefined>; body: string }>(
    (resolve, reject) => {
      const req = request(`${service.url}${path}`, { method, headers }, (res) => {
        let text = "";
        res.setEncoding("utf8").on("data", (chunk) => (text += chunk));
        res.on("end", () => resolve({ status: res.statusCode!, headers: res.headers, body: text }));
      });
      req.on("error", reject);
      req.end(body);
    },
  );
}

function preflight(origin: string, path: string) {
  return send("OPTIONS", path, {
    origin,
    "access-control-request-method": "POST",
    "access-control-request-headers": LIBRARY_HEADERS,
  });
}

describe("preflight", () => {
  it.each([
    ["snapveil://localhost", "/auth/v1/token?grant_type=password"],
    ["snapveil://localhost", "/functions/v1/client-config"],
    ["snapveil://localhost", "/rest/v1/account_profiles?select=id"],
    ["http://localhost:4173", "/functions/v1/client-config"],
    ["https://console.example.test", "/functions/v1/admin-platform"],
  ])("allows %s to %s with every header of the library", async (origin, path) => {
    const reply = await preflight(origin, path);
    expect(reply.status).toBeLessThan(300);
    expect(reply.headers["access-control-allow-origin"]).toBe(origin);
    expect(String(reply.headers["access-control-allow-methods"])).toMatch(/POST/);
    const allowed = String(reply.headers["access-control-allow-headers"])
      .toLowerCase()
      .split(/\s*,\s*/);
    for (const name of LIBRARY_HEADERS.split(",")) expect(allowed).toContain(name);
    expect(reply.headers["access-control-allow-credentials"]).toBeUndefined();
  });

  it.each(["https://evil.example", "null", "snapveil://localhost.evil.example", "http://localhost"])(
    "grants nothing to %s",
    async (origin) => {
      const reply = await preflight(origin, "/functions/v1/client-config");
      expect(reply.status).toBeGreaterThanOrEqual(400);
      expect(reply.status).toBeLessThan(500);
      expect(reply.headers["access-control-allow-origin"]).toBeUndefined();
      expect(reply.headers["access-control-allow-headers"]).toBeUndefined();
    },
  );
});

describe("requests with an origin", () => {
  it("echo the allowed origin on the reply, refusals included", async () => {
    const reply = await send(
      "POST",
      "/auth/v1/token?grant_type=password",
      { origin: "snapveil://localhost", apikey: service.anonKey, "content-type": "application/json" },
      JSON.stringify({ email: "nobody@snapveil.invalid", password: "" }),
    );
    expect(reply.status).toBe(400);
    expect(reply.headers["access-control-allow-origin"]).toBe("snapveil://localhost");
  });

  it("are refused from another origin, without a grant", async () => {
    const reply = await send(
      "POST",
      "/functions/v1/client-config",
      { origin: "https://evil.example", apikey: service.anonKey, "content-type": "application/json" },
      "{}",
    );
    expect(reply.status).toBe(403);
    expect(reply.headers["access-control-allow-origin"]).toBeUndefined();
  });
});

// The account service a page build talks to, fixed when the page is built from
// VITE_ACCOUNT_SERVICE_URL and VITE_ACCOUNT_SERVICE_ANON_KEY (both empty: not configured).
// The build writes the service's origin beside the page (`account-service.json`), and the
// native asset-table generator builds the page's content-security policy from that same
// file, so the page and its policy always name the same origin.
import type { Plugin } from "vite";

export const ORIGIN_FILE = "account-service.json";

const LOOPBACK_HOSTS = new Set(["127.0.0.1", "localhost", "[::1]"]);

/** The origin of the configured service, "" when none is configured; throws on a bad configuration. */
export function account_service_origin(url: string, anonKey: string): string {
  if (!url && !anonKey) return "";
  if (!url || !anonKey) {
    throw new Error(
      "Set both VITE_ACCOUNT_SERVICE_URL and VITE_ACCOUNT_SERVICE_ANON_KEY for the page build, or neither.",
    );
  }
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    throw new Error(`VITE_ACCOUNT_SERVICE_URL is not a web address: ${url}`);
  }
  const secure = parsed.protocol === "https:";
  const loopback = parsed.protocol === "http:" && LOOPBACK_HOSTS.has(parsed.hostname);
  if (!secure && !loopback) {
    throw new Error("VITE_ACCOUNT_SERVICE_URL must be https://, or http:// on the loopback address.");
  }
  if (parsed.username || parsed.password || parsed.search || parsed.hash) {
    throw new Error("VITE_ACCOUNT_SERVICE_URL must not carry credentials, a query or a fragment.");
  }
  return parsed.origin;
}

export function account_service_origin_plugin(): Plugin {
  let origin = "";
  return {
    name: "snapveil-account-service-origin",
    configResolved(config) {
      origin = account_service_origin(
        config.env.VITE_ACCOUNT_SERVICE_URL ?? "",
        config.env.VITE_ACCOUNT_SERVICE_ANON_KEY ?? "",
      );
    },
    generateBundle() {
      this.emitFile({ type: "asset", fileName: ORIGIN_FILE, source: `${JSON.stringify({ origin })}\n` });
    },
  };
}

import { defineConfig } from "vitest/config";

// Node suites that drive the real account service over loopback: the conformance suite with
// the page's client library against SQLite and against PostgreSQL, and the request fuzz test.
// Every test file starts its own service in a temporary data folder.
export default defineConfig({
  test: {
    environment: "node",
    // Caps for a hung test, not speed targets: password hashing is slow by design, and a loaded
    // machine with two processors takes several times as long as a quiet one.
    testTimeout: 600_000,
    hookTimeout: 600_000,
    maxWorkers: 4,
    // The client library wants a WebSocket class as the page's web view has one; Node 20
    // keeps it behind a flag. Nothing here opens a socket with it.
    execArgv: ["--experimental-websocket"],
    projects: [
      { extends: true, test: { name: "sqlite", include: ["*.test.ts"] } },
      {
        extends: true,
        test: { name: "postgresql", include: ["*.test.ts"], globalSetup: ["./support/postgres_cluster.ts"] },
      },
      { extends: true, test: { name: "fuzz", include: ["fuzz/*.test.ts"] } },
    ],
  },
});

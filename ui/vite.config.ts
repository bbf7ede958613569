import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { account_service_origin_plugin } from "./scripts/account_service_origin.ts";
import { engine_assets_plugin } from "./scripts/engine_assets.ts";
import { WAIT_LIMIT_MS } from "./testing/wait_limit.ts";

const STORE_FAILURE = "The desktop keyring could not restore the sign-in session.";

export default defineConfig({
  plugins: [react(), engine_assets_plugin(), account_service_origin_plugin()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
    // The page is served from the program itself, never over a network: a main chunk of
    // about half a megabyte (React and the account service's client) costs no download.
    chunkSizeWarningLimit: 1024,
  },
  worker: { format: "es" },
  test: {
    expect: { poll: { timeout: WAIT_LIMIT_MS } },
    // Every test file runs in a worker process of its own, and vitest gives a worker 60 s to
    // start (node, vitest, jsdom: a few seconds of a processor), a limit that no option sets.
    // Beside the other suites of `make test`, one for each processor, a worker for each
    // processor left starved their starts past it on a loaded machine (7 workers on two busy
    // processors: 20 of 77 files never ran); two at most keep a start within its time. The
    // account project sets its own count: its workers start no jsdom, and mostly wait.
    maxWorkers: Math.max(1, Math.min(2, availableParallelism() - 1)),
    // The account service's client library leaves a failing session read of its own start
    // unhandled (the account state reports the failure itself); nothing else is ignored.
    onUnhandledError: (error) =>
      String((error as { message?: unknown })?.message ?? error) === STORE_FAILURE ? false : undefined,
    projects: [
      {
        extends: true,
        test: {
          name: "unit",
          environment: "jsdom",
          // A cap for a hung test, not a speed target: on a loaded machine a jsdom test's first
          // render of a large component (the admin console) alone took 22 s beside other builds.
          testTimeout: 120_000,
          include: ["**/*.test.{ts,tsx}"],
          exclude: ["**/*.browser.test.ts", "**/*.service.test.ts", "node_modules/**", "dist/**"],
          setupFiles: ["./testing/setup-dom.ts"],
        },
      },
      {
        extends: true,
        test: {
          name: "browser",
          environment: "node",
          include: ["**/*.browser.test.ts"],
          exclude: ["node_modules/**", "dist/**"],
          globalSetup: ["./testing/app_page_folder.ts"],
          testTimeout: 120_000,
          hookTimeout: 120_000,
          fileParallelism: false,
        },
      },
      {
        extends: true,
        test: {
          // The account state against the real account service, started by each test file.
          name: "account",
          environment: "node",
          include: ["**/*.service.test.ts"],
          exclude: ["node_modules/**", "dist/**"],
          testTimeout: 60_000,
          hookTimeout: 60_000,
          // A worker for each file (three today), whatever the processors: the files mostly wait
          // in real time for the page's and the service's timers (the lost-answer cases up to two
          // minutes each, each database's file about eight minutes), so one after another they
          // only add those waits up. Their workers start no jsdom, so a handful start within the
          // runner's time on a busy machine. Its own group, as vitest runs the projects of one
          // group with one worker count.
          maxWorkers: 4,
          sequence: { groupOrder: 1 },
        },
      },
    ],
  },
});

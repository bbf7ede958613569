import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { engineAssets } from "./scripts/engine_assets.ts";

export default defineConfig({
  plugins: [react(), engineAssets()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
  },
  worker: { format: "es" },
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: "unit",
          environment: "jsdom",
          // A cap for a hung test, not a speed target: on a loaded machine jsdom tests take seconds.
          testTimeout: 30_000,
          include: ["**/*.test.{ts,tsx}"],
          exclude: ["**/*.browser.test.ts", "node_modules/**", "dist/**"],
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
          testTimeout: 120_000,
          hookTimeout: 120_000,
          fileParallelism: false,
        },
      },
    ],
  },
});

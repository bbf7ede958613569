// Global setup of the browser tests: one folder for the run, into which the first test that
// needs the real page builds it; the tests after it serve that same build.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { TestProject } from "vitest/node";

declare module "vitest" {
  export interface ProvidedContext {
    appPageFolder: string;
  }
}

export default async function setup(project: TestProject) {
  const folder = await mkdtemp(join(tmpdir(), "snapveil-app-"));
  project.provide("appPageFolder", folder);
  return () => rm(folder, { recursive: true, force: true });
}

// Global setup of the PostgreSQL project: one throwaway cluster for the whole run; each test
// file's service gets a database of its own in it.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import type { TestProject } from "vitest/node";
import { SERVICE_TESTS_DIR } from "./paths.ts";

const run = promisify(execFile);

declare module "vitest" {
  export interface ProvidedContext {
    postgresUrl: string;
  }
}

export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const { stdout } = await run("bash", [`${SERVICE_TESTS_DIR}/start-postgres.sh`]);
  const url = stdout.trim();
  project.provide("postgresUrl", url);
  return async () => {
    await run("bash", [`${SERVICE_TESTS_DIR}/stop-postgres.sh`, url]);
  };
}

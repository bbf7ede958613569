// Starts the real account service for one test file: `init` in a temporary data folder
// (SQLite, or a fresh database of the run's PostgreSQL cluster), `serve --port 0`, and the
// command-line account tools. stop() sends SIGTERM and gives the exit code.
import { execFile, spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, expect, inject } from "vitest";
import { SERVICE_BIN } from "./paths.ts";

const run = promisify(execFile);
const PSQL = "/usr/lib/postgresql/15/bin/psql";

export const SIGN_IN_DOMAIN = "snapveil.invalid";
export type Role = "user" | "read_only_admin" | "support_admin" | "global_admin";
export type Status = "active" | "suspended" | "closed";

export interface CommandResult {
  code: number;
  stdout: string;
  stderr: string;
}

export interface AccountService {
  url: string;
  anonKey: string;
  dataDir: string;
  backend: "sqlite" | "postgresql";
  /** The first administrator made by `init`, still holding its temporary password. */
  admin: { email: string; password: string };
  /** Runs the service program with these arguments and `--data-dir` added. */
  command(args: string[]): Promise<CommandResult>;
  /** A new account via `create-account`; gives its temporary password. */
  createAccount(username: string, role?: Role): Promise<string>;
  setStatus(username: string, status: Status): Promise<CommandResult>;
  /** Everything the server wrote to stdout and stderr so far. */
  output(): string;
  stop(): Promise<number | null>;
}

export function email_of(username: string): string {
  return `${username}@${SIGN_IN_DOMAIN}`;
}

async function run_service(args: string[]): Promise<CommandResult> {
  try {
    const { stdout, stderr } = await run(SERVICE_BIN, args);
    return { code: 0, stdout, stderr };
  } catch (failure) {
    const { code, stdout, stderr } = failure as { code: number; stdout: string; stderr: string };
    return { code, stdout, stderr };
  }
}

function line_value(text: string, prefix: string): string {
  const line = text.split("\n").find((l) => l.startsWith(prefix));
  if (!line) throw new Error(`No "${prefix}" line in:\n${text}`);
  return line.slice(prefix.length).trim();
}

/** A database of its own in the run's cluster (PostgreSQL project), or none (SQLite). */
async function fresh_database(): Promise<string | undefined> {
  const cluster = inject("postgresUrl");
  if (!cluster) return undefined;
  const name = `service_${randomBytes(6).toString("hex")}`;
  await run(PSQL, [cluster, "-v", "ON_ERROR_STOP=1", "-qc", `CREATE DATABASE ${name}`]);
  return cluster.replace(/^postgresql:\/\/\/[^?]*/, `postgresql:///${name}`);
}

export async function start_account_service(serveArgs: string[] = []): Promise<AccountService> {
  const dataDir = path.join(await mkdtemp(path.join(tmpdir(), "snapveil-service-")), "data");
  const database = await fresh_database();
  const init = await run_service(["init", "--data-dir", dataDir, ...(database ? ["--database", database] : [])]);
  if (init.code !== 0) throw new Error(`init failed: ${init.stderr}`);
  const admin = {
    email: email_of(line_value(init.stdout, "First administrator:")),
    password: line_value(init.stdout, "One-time temporary password:"),
  };
  const anonKey = (await run_service(["anon-key", "--data-dir", dataDir])).stdout.trim();

  // Limits that a loaded machine does not reach, unless the test gives its own: the longest wait
  // of a request there is, and a kept connection that waits a minute for its next request, so
  // that the client library, which closes one after 4 s of rest, never sends a request on a
  // connection that the service is closing just then (its timer runs late on a loaded machine).
  const limits = [
    ["--database-timeout-seconds", "60"],
    ["--head-timeout-seconds", "60"],
  ].flatMap(([option, value]) => (serveArgs.includes(option) ? [] : [option, value]));
  const server = spawn(SERVICE_BIN, ["serve", "--data-dir", dataDir, "--port", "0", ...limits, ...serveArgs], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  server.stdout.setEncoding("utf8").on("data", (chunk: string) => (output += chunk));
  server.stderr.setEncoding("utf8").on("data", (chunk: string) => (output += chunk));
  const exited = new Promise<number | null>((resolve) => server.on("exit", (code) => resolve(code)));
  const url = await new Promise<string>((resolve, reject) => {
    const look = () => {
      const found = /^Listening on (http:\/\/\S+)$/m.exec(output);
      if (found) resolve(found[1]);
    };
    server.stdout.on("data", look);
    void exited.then((code) => reject(new Error(`serve ended with ${code} before listening:\n${output}`)));
  });

  const command = (args: string[]) => run_service([...args, "--data-dir", dataDir]);
  return {
    url,
    anonKey,
    dataDir,
    backend: database ? "postgresql" : "sqlite",
    admin,
    command,
    async createAccount(username, role = "user") {
      const made = await command(["create-account", "--username", username, "--role", role]);
      if (made.code !== 0) throw new Error(`create-account failed: ${made.stderr}`);
      return line_value(made.stdout, "One-time temporary password:");
    },
    setStatus: (username, status) => command(["set-status", "--username", username, "--status", status]),
    output: () => output,
    async stop() {
      server.kill("SIGTERM");
      const code = await exited;
      await rm(path.dirname(dataDir), { recursive: true, force: true });
      return code;
    },
  };
}

/**
 * The calling test file's service: started before its tests, stopped after them with a
 * check that SIGTERM ended it cleanly. The object is filled in once the service listens.
 */
export function account_service_for_file(serveArgs: string[] = []): AccountService {
  const service = {} as AccountService;
  beforeAll(async () => {
    Object.assign(service, await start_account_service(serveArgs));
  });
  afterAll(async () => {
    expect(await service.stop()).toBe(0);
  });
  return service;
}

// The real account service for Node tests: `snapveil-account-service` set up in a temporary
// data folder (on SQLite, or on a throwaway PostgreSQL cluster of its own) and served on a free
// loopback port. The program comes from SNAPVEIL_ACCOUNT_SERVICE_BIN (set by `make test`), else
// from the default build folder.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

const program =
  process.env.SNAPVEIL_ACCOUNT_SERVICE_BIN ??
  resolve(__dirname, "..", "..", "build", "service", "snapveil-account-service");
const SERVICE_TESTS = resolve(__dirname, "..", "..", "service", "tests");

export type Backend = "sqlite" | "postgresql";

export interface RunningAccountService {
  url: string;
  anonKey: string;
  /** Creates an account by the administrator's command line; gives its temporary password. */
  createAccount(username: string, role?: string): string;
  setStatus(username: string, status: "active" | "suspended" | "closed"): void;
  stop(): Promise<void>;
}

function run(args: string[]): string {
  return execFileSync(program, args, { encoding: "utf8" });
}

function temporary_password(output: string): string {
  const match = /^One-time temporary password: (.+)$/m.exec(output);
  if (!match) throw new Error(`The account service printed no temporary password: ${output}`);
  return match[1].trim();
}

export async function start_account_service(backend: Backend = "sqlite"): Promise<RunningAccountService> {
  if (!existsSync(program)) {
    throw new Error(`The account service is not built: ${program} is missing (run \`make service\`).`);
  }
  const folder = mkdtempSync(join(tmpdir(), "snapveil-account-service-"));
  const data = join(folder, "data");
  // The cluster listens only on a socket in a folder of its own, and goes with the service.
  const database =
    backend === "postgresql"
      ? execFileSync("bash", [join(SERVICE_TESTS, "start-postgres.sh")], { encoding: "utf8" }).trim()
      : null;
  run(["init", "--data-dir", data, ...(database ? ["--database", database] : [])]);
  const anonKey = run(["anon-key", "--data-dir", data]).trim();
  const server: ChildProcess = spawn(program, ["serve", "--data-dir", data, "--listen", "127.0.0.1", "--port", "0"], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  const url = await new Promise<string>((done, failed) => {
    let output = "";
    server.stdout!.on("data", (chunk: Buffer) => {
      output += chunk.toString();
      const match = /^Listening on (http:\/\/\S+)$/m.exec(output);
      if (match) done(match[1]);
    });
    server.stderr!.on("data", (chunk: Buffer) => (output += chunk.toString()));
    server.on("exit", (code) => failed(new Error(`The account service ended (${code}) before it listened: ${output}`)));
  });
  return {
    url,
    anonKey,
    createAccount: (username, role = "user") =>
      temporary_password(run(["create-account", "--data-dir", data, "--username", username, "--role", role])),
    setStatus: (username, status) =>
      void run(["set-status", "--data-dir", data, "--username", username, "--status", status]),
    stop: async () => {
      if (server.exitCode === null) {
        const ended = new Promise((done) => server.once("exit", done));
        server.kill("SIGTERM");
        await ended;
      }
      if (database) execFileSync("bash", [join(SERVICE_TESTS, "stop-postgres.sh"), database]);
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

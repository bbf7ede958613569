// A loopback proxy in front of the account service that passes every request on and can lose
// the answer of a token refresh after the service has rotated the token: hold it for good, drop
// the connection a while after the service answered, or answer in its place with a status of
// its own (as a gateway does). It can also answer every request to one path itself, as a busy
// service does, without passing it on. It records every refresh it passed on and what the
// service said, and counts the answers it sent for each path.
import { createServer, request as send, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";

/** What becomes of one refresh's answer. */
export type Loss = { kind: "held" } | { kind: "dropped"; afterMs: number } | { kind: "replaced"; status: number };

export interface PassedRefresh {
  /** When the proxy received it (ms since the epoch). */
  at: number;
  token: string;
  /** The service's status, once it answered. */
  status?: number;
  /** The refresh token the service gave, when it gave one. */
  given?: string;
}

export interface LossyProxy {
  url: string;
  /** The losses the next refreshes meet, one each, in order; later ones pass. */
  lose(...losses: Loss[]): void;
  refreshes: PassedRefresh[];
  /**
   * From now on, answers every request whose path starts with `path` with a 503 and the
   * service's words for a database that stays locked past its wait, without passing it on;
   * null passes them on again.
   */
  refuse(path: string | null): void;
  /** How many answers the proxy has sent to requests whose path starts with `path`. */
  answered(path: string): number;
  close(): Promise<void>;
}

function read_all(stream: IncomingMessage): Promise<Buffer> {
  return new Promise((done, failed) => {
    const chunks: Buffer[] = [];
    stream.on("data", (chunk: Buffer) => chunks.push(chunk));
    stream.on("end", () => done(Buffer.concat(chunks)));
    stream.on("error", failed);
  });
}

interface Answer {
  status: number;
  headers: IncomingMessage["headers"];
  body: Buffer;
}

function pass_on(target: URL, incoming: IncomingMessage, body: Buffer): Promise<Answer> {
  return new Promise((done, failed) => {
    const outgoing = send(
      {
        host: target.hostname,
        port: target.port,
        method: incoming.method,
        path: incoming.url,
        headers: incoming.headers,
      },
      (reply) =>
        read_all(reply).then(
          (replyBody) => done({ status: reply.statusCode!, headers: reply.headers, body: replyBody }),
          failed,
        ),
    );
    outgoing.on("error", failed);
    outgoing.end(body);
  });
}

export async function start_lossy_proxy(serviceUrl: string): Promise<LossyProxy> {
  const target = new URL(serviceUrl);
  const losses: Loss[] = [];
  const refreshes: PassedRefresh[] = [];
  const held = new Set<ServerResponse>();
  const timers = new Set<ReturnType<typeof setTimeout>>();
  const answeredPaths: string[] = [];
  let refused: string | null = null;

  const server = createServer(async (incoming, response) => {
    const path = incoming.url ?? "";
    response.on("finish", () => answeredPaths.push(path));
    const body = await read_all(incoming);
    if (refused !== null && path.startsWith(refused)) {
      response.writeHead(503, { "content-type": "application/json", "access-control-allow-origin": "*" });
      response.end(
        JSON.stringify({ code: 503, error_code: "unexpected_failure", msg: "The account database is busy." }),
      );
      return;
    }
    const isRefresh = incoming.method === "POST" && path.startsWith("/auth/v1/token?grant_type=refresh_token");
    let passed: PassedRefresh | null = null;
    if (isRefresh) {
      const { refresh_token } = JSON.parse(body.toString()) as { refresh_token: string };
      passed = { at: Date.now(), token: refresh_token };
      refreshes.push(passed);
    }
    const loss = isRefresh ? losses.shift() : undefined;
    let answer: Answer;
    try {
      answer = await pass_on(target, incoming, body);
    } catch {
      response.socket?.destroy();
      return;
    }
    if (passed) {
      passed.status = answer.status;
      if (answer.status === 200)
        passed.given = (JSON.parse(answer.body.toString()) as { refresh_token: string }).refresh_token;
    }
    if (loss?.kind === "held") {
      held.add(response);
      return;
    }
    if (loss?.kind === "dropped") {
      const timer = setTimeout(() => {
        timers.delete(timer);
        response.socket?.destroy();
      }, loss.afterMs);
      timers.add(timer);
      return;
    }
    if (loss?.kind === "replaced") {
      response.writeHead(loss.status, { "content-type": "text/plain", "access-control-allow-origin": "*" });
      response.end("The gateway lost the service's answer.");
      return;
    }
    response.writeHead(answer.status, answer.headers);
    response.end(answer.body);
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    lose: (...more) => void losses.push(...more),
    refreshes,
    refuse: (path) => void (refused = path),
    answered: (path) => answeredPaths.filter((answeredPath) => answeredPath.startsWith(path)).length,
    async close() {
      for (const timer of timers) clearTimeout(timer);
      for (const response of held) response.socket?.destroy();
      server.closeAllConnections();
      await new Promise((done) => server.close(done));
    },
  };
}

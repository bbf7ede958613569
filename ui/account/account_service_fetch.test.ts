// @vitest-environment node
// The account service client's fetch over real loopback sockets: a whole answer passes
// unchanged; a port where nothing listens, one that takes connections and never answers, and
// a reply that stops half-way fail with the page's own error; a request its caller calls off
// stays the caller's.
import { createServer, type AddressInfo, type Server, type Socket } from "node:net";
import { afterEach, describe, expect, it } from "vitest";
import { limited_fetch } from "./account_service_fetch";
import { SERVICE_NOT_REACHED, ServiceNotReachedError } from "./service_unreachable";

const servers: Server[] = [];
const connections: Socket[] = [];
afterEach(async () => {
  for (const connection of connections.splice(0)) connection.destroy();
  await Promise.all(servers.splice(0).map((server) => new Promise((closed) => server.close(closed))));
});

/** A loopback server that writes `reply` to each connection (and then holds it), or writes nothing. */
async function serve(reply: string | null): Promise<string> {
  const server = createServer((connection) => {
    connections.push(connection);
    connection.on("error", () => undefined);
    if (reply !== null) connection.write(reply);
  });
  servers.push(server);
  await new Promise<void>((listening) => server.listen(0, "127.0.0.1", listening));
  return `http://127.0.0.1:${(server.address() as AddressInfo).port}/auth/v1/user`;
}

/** A loopback address where nothing listens. */
async function closed_port(): Promise<string> {
  const url = await serve(null);
  await new Promise((closed) => servers.pop()!.close(closed));
  return url;
}

describe("limited_fetch", () => {
  it.each([
    [
      "a reply with a body",
      'HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nX-Request-Id: r7\r\nContent-Length: 11\r\n\r\n{"ok":true}',
      { status: 201, statusText: "Created", requestId: "r7", body: '{"ok":true}' },
    ],
    [
      "a reply without a body (a sign-out's)",
      "HTTP/1.1 204 No Content\r\nX-Request-Id: r8\r\n\r\n",
      { status: 204, statusText: "No Content", requestId: "r8", body: "" },
    ],
  ])("passes %s whole", async (_, raw, expected) => {
    const reply = await limited_fetch()(await serve(raw));
    expect({
      status: reply.status,
      statusText: reply.statusText,
      requestId: reply.headers.get("x-request-id"),
      body: await reply.text(),
    }).toEqual(expected);
  });

  it.each([
    ["nothing listens on the port", closed_port],
    ["the port takes connections and never answers", () => serve(null)],
    ["the reply stops half-way", () => serve('HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{"user":')],
  ])("fails with the page's own error when %s", async (_, address) => {
    const request = limited_fetch(300)(await address());
    await expect(request).rejects.toBeInstanceOf(ServiceNotReachedError);
    await expect(request).rejects.toThrow(SERVICE_NOT_REACHED);
  });

  it("leaves a request that its caller called off to the caller", async () => {
    const own = new AbortController();
    const request = limited_fetch()(await serve(null), { signal: own.signal });
    own.abort();
    await expect(request).rejects.toMatchObject({ name: "AbortError" });
  });
});

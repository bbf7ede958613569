// A loopback stand-in for the account service's admin-platform function, answering the
// console's list operations with a fixed, realistic data set (CORS included, as a page on
// another origin needs), for the real-engine checks of the console.
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";

const now = Date.parse("2026-12-01T10:00:00Z");
const at = (hoursAgo: number) => new Date(now - hoursAgo * 3_600_000).toISOString();

const accounts = [
  ["u-4f1c2a9e", "root@snapveil.test", "root", "global_admin", "active", at(1)],
  ["u-77b0d3e1", "mara.lindqvist@northwind.example", "mara", "support_admin", "active", at(26)],
  ["u-0a9e51c4", "devon@northwind.example", null, "user", "suspended", at(400)],
  ["u-c3d8e0f2", "old.contractor@northwind.example", "contractor", "user", "closed", null],
  ["u-9b2f7d10", "li.wei@northwind.example", "liwei", "read_only_admin", "active", at(72)],
].map(([id, email, username, role, accountStatus, lastSignInAt]) => ({
  id,
  email,
  username,
  role,
  accountStatus,
  lastSignInAt,
  createdAt: at(2000),
  adminNotes: accountStatus === "suspended" ? "Shared credentials in a ticket screenshot." : "",
}));

const audit = [
  [
    "a1",
    "root@snapveil.test",
    "global_admin",
    "users.set-status",
    "account",
    "u-0a9e51c4",
    "c-5e0b6f2a-91d4-4c1e-a0f3-3f0d2b7c9e11",
    2,
  ],
  [
    "a2",
    "root@snapveil.test",
    "global_admin",
    "policies.update",
    "policy",
    "7",
    "c-17aa2c3e-0b8f-4d0a-9a57-7c2e1b90f4d3",
    5,
  ],
  [
    "a3",
    "mara.lindqvist@northwind.example",
    "support_admin",
    "support.update",
    "support_request",
    "s-2",
    "c-8f3e1d20-66c4-4b8e-bf0a-12d9e4a7c5b8",
    9,
  ],
].map(([id, actorEmail, actorRole, action, resourceType, resourceId, correlationId, hours]) => ({
  id,
  actor_email: actorEmail,
  actor_role: actorRole,
  action,
  resource_type: resourceType,
  resource_id: resourceId,
  correlation_id: correlationId,
  created_at: at(hours as number),
}));

const policy = {
  version: 7,
  max_file_size_mb: 20,
  min_supported_app_version: "0.1.0",
  current_terms_version: 2,
  support_url: "https://support.northwind.example/snapveil",
  maintenance_mode: false,
  maintenance_allow_local_tools: true,
  maintenance_message: "",
  data_retention_days: 180,
};

const REPLIES: Record<string, unknown> = {
  overview: {
    metrics: {
      maintenanceMode: false,
      appVersion: "0.1.0",
      totalUsers: 128,
      newUsersToday: 2,
      newUsersWeek: 9,
      newUsersMonth: 31,
      activeAccounts: 121,
      suspendedAccounts: 4,
      closedAccounts: 3,
      openSupportCount: 5,
    },
    recentAudit: audit,
    recentAnnouncements: [
      { id: "n1", status: "published", title: "Scheduled maintenance on Saturday" },
      { id: "n2", status: "draft", title: "New Beautify presets" },
    ],
    recentReleases: [{ id: "r1", app_version: "0.1.0", status: "published", title: "First managed release" }],
  },
  "users.list": { users: accounts },
  "policies.get": {
    policy,
    history: [
      { id: "p7", version: 7, reason: "Raised terms version", created_at: at(5) },
      { id: "p6", version: 6, reason: "Policy updated via Global Admin Console", created_at: at(300) },
    ],
  },
  "flags.list": {
    flags: [
      {
        key: "face_detection",
        name: "Face detection",
        description: "BlazeFace scan of loaded screenshots",
        enabled: true,
        kill_switch: false,
        rollout_percentage: 100,
      },
      {
        key: "qr_barcode_scan",
        name: "QR and barcode scan",
        description: "Decode one code per screenshot",
        enabled: true,
        kill_switch: true,
        rollout_percentage: 50,
      },
      {
        key: "beautification",
        name: "Beautify",
        description: "Presentation backgrounds for exports",
        enabled: false,
        kill_switch: false,
        rollout_percentage: 0,
      },
    ],
  },
  "announcements.list": {
    announcements: [
      {
        id: "n1",
        title: "Scheduled maintenance on Saturday",
        body: "Sign-in pauses 02:00–03:00 UTC.",
        status: "published",
        presentation: "banner",
        target_scope: "all",
        readCount: 40,
        dismissCount: 12,
      },
    ],
  },
  "releases.list": {
    releases: [
      {
        id: "r1",
        app_version: "0.1.0",
        title: "First managed release",
        summary: "Accounts, admin console and policies.",
        category: "feature",
        status: "published",
      },
    ],
  },
  "audit.list": { auditLogs: audit },
  "support.list": {
    requests: [
      {
        id: "s-1",
        category: "bug",
        subject: "Export button greyed out",
        message: "After a scan the export stays disabled.",
        status: "open",
      },
    ],
  },
  "privacy.list": {
    requests: [{ id: "pr-1", account_id: "u-0a9e51c4", request_type: "export", status: "pending", created_at: at(30) }],
    termsAcceptances: [{}, {}, {}],
  },
};

export interface AdminServiceFixture {
  origin: string;
  bodies: Record<string, unknown>[];
  close(): Promise<void>;
}

function send(response: ServerResponse, status: number, body?: unknown) {
  response.writeHead(status, {
    "Access-Control-Allow-Origin": "*",
    "Access-Control-Allow-Headers": "authorization, apikey, content-type, x-client-info, x-region",
    "Access-Control-Allow-Methods": "POST, OPTIONS",
    ...(body === undefined ? {} : { "Content-Type": "application/json" }),
  });
  response.end(body === undefined ? undefined : JSON.stringify(body));
}

async function read_json(request: IncomingMessage): Promise<Record<string, unknown>> {
  const chunks: Buffer[] = [];
  for await (const chunk of request) chunks.push(chunk as Buffer);
  return JSON.parse(Buffer.concat(chunks).toString("utf8"));
}

export async function start_admin_service(): Promise<AdminServiceFixture> {
  const bodies: Record<string, unknown>[] = [];
  const server = createServer(async (request, response) => {
    if (request.method === "OPTIONS") return send(response, 204);
    if (request.method !== "POST" || request.url !== "/functions/v1/admin-platform")
      return send(response, 404, { error: "Not found." });
    const body = await read_json(request);
    bodies.push(body);
    const reply = REPLIES[String(body.operation)];
    send(response, reply === undefined ? 400 : 200, reply ?? { error: `Unknown operation ${String(body.operation)}.` });
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : 0;
  return { origin: `http://127.0.0.1:${port}`, bodies, close: () => new Promise((done) => server.close(() => done())) };
}

// Signs a new account in at the account service as the page would, replaces its temporary
// password, accepts the current terms, and writes the session the page's client library
// keeps, in the keyring's pieces of 1800 bytes, to <folder>/0, 1, ...; prints their count.
// The new password is the one given, or a random one.
// usage: node signed_in_session.mjs <service url> <anon key> <username> <temporary password> <folder> [new password]
import { randomBytes } from "node:crypto";
import { writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";

const [url, anonKey, username, temporary, folder, chosen] = process.argv.slice(2);
const require = createRequire(new URL("../../ui/package.json", import.meta.url));
const { createClient } = require("@supabase/supabase-js");

// The client library builds its (unused) realtime client on a WebSocket, which Node 20 lacks.
globalThis.WebSocket ??= class {};
const stored = new Map();
const client = createClient(url, anonKey, {
  auth: {
    storage: {
      getItem: (key) => stored.get(key) ?? null,
      setItem: (key, value) => void stored.set(key, value),
      removeItem: (key) => void stored.delete(key),
    },
    persistSession: true,
    autoRefreshToken: false,
    detectSessionInUrl: false,
    flowType: "pkce",
  },
});

const succeed = ({ error, data }, what) => {
  if (error) throw new Error(`${what}: ${error.message}`);
  return data;
};
const email = `${username}@snapveil.invalid`;
const password = chosen ?? randomBytes(18).toString("base64url");
succeed(await client.auth.signInWithPassword({ email, password: temporary }), "sign-in");
succeed(
  await client.functions.invoke("account-action", {
    body: { operation: "change-temporary-password", currentPassword: temporary, newPassword: password },
  }),
  "password change",
);
succeed(await client.auth.signInWithPassword({ email, password }), "sign-in with the new password");
succeed(await client.functions.invoke("account-action", { body: { operation: "accept-terms", termsVersion: 1 } }), "terms");
const config = succeed(await client.functions.invoke("client-config", { body: {} }), "configuration");
const current = config?.policy?.currentTermsVersion ?? 1;
if (current > 1) {
  succeed(await client.functions.invoke("account-action", { body: { operation: "accept-terms", termsVersion: current } }), "terms");
}

const session = [...stored.values()].find((value) => value.includes("refresh_token"));
if (!session) throw new Error("the client library stored no session");
const bytes = Buffer.from(session, "utf8");
let count = 0;
for (let offset = 0; offset < bytes.length || count === 0; offset += 1800) {
  writeFileSync(join(folder, String(count)), bytes.subarray(offset, offset + 1800));
  count += 1;
}
process.stdout.write(`${count}\n`);

// The client module's small functions, the reading rules of the runtime configuration, and
// what every request does while no account service is configured (tests build none).
import { afterEach, describe, expect, it } from "vitest";
import {
  SESSION_STORAGE_KEY,
  SessionStorageBridge,
  call_account_action,
  fetch_account_profile,
  fetch_client_config,
  get_account_client,
  is_account_service_configured,
  is_admin_role,
  is_admin_route,
  normalize_sign_in_name,
} from "./account_client";
import { current_terms_version, feature_enabled, max_file_size_mb, type ClientConfig } from "./client_config";

describe("SessionStorageBridge in the desktop program", () => {
  const calls: string[] = [];
  let stored: string | null = null;
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
    calls.length = 0;
  });
  const desktop = () => {
    (globalThis as { window?: unknown }).window = {
      __SNAPVEIL_DESKTOP__: {
        invoke: async (command: string, args: { session?: string } = {}) => {
          calls.push(command);
          if (command === "central_session_save") stored = args.session ?? null;
          if (command === "central_session_clear") stored = null;
          return command === "central_session_read" ? stored : null;
        },
        listen: async () => () => undefined,
      },
    };
  };

  it("keeps the session in the credential store and the library's other entries in the page", async () => {
    desktop();
    const verifier = `${SESSION_STORAGE_KEY}-code-verifier`;
    await SessionStorageBridge.setItem(SESSION_STORAGE_KEY, '{"access_token":"a"}');
    await SessionStorageBridge.setItem(verifier, "verifier");
    await SessionStorageBridge.removeItem(verifier);
    expect(await SessionStorageBridge.getItem(verifier)).toBeNull();
    expect(await SessionStorageBridge.getItem(SESSION_STORAGE_KEY)).toBe('{"access_token":"a"}');
    await SessionStorageBridge.removeItem(SESSION_STORAGE_KEY);
    expect(await SessionStorageBridge.getItem(SESSION_STORAGE_KEY)).toBeNull();
    expect(calls).toEqual([
      "central_session_save",
      "central_session_read",
      "central_session_clear",
      "central_session_read",
    ]);
  });
});

describe("normalize_sign_in_name", () => {
  it.each([
    ["  Alice ", "alice@snapveil.invalid"],
    ["BOB", "bob@snapveil.invalid"],
    [" Carol@Example.COM ", "carol@example.com"],
    ["dave@", "dave@"],
  ])("%j signs in as %j", (name, address) => {
    expect(normalize_sign_in_name(name)).toBe(address);
  });
});

describe("is_admin_role", () => {
  it.each([
    ["global_admin", true],
    ["support_admin", true],
    ["read_only_admin", true],
    ["user", false],
    ["Global_Admin", false],
    ["", false],
    [null, false],
    [undefined, false],
  ])("%j -> %s", (role, expected) => {
    expect(is_admin_role(role)).toBe(expected);
  });
});

describe("is_admin_route", () => {
  it.each([
    ["#/admin", "", true],
    ["#/ADMIN/users/42", "", true],
    ["  #admin  ", "", true],
    ["#/admin/", "", true],
    ["#administrator", "", false],
    ["#/adminx", "", false],
    ["#home", "?admin", true],
    ["#home", "?admin=", true],
    ["", "?x=1&admin=0", true],
    ["", "?Admin=1", false],
    ["", "", false],
  ])("fragment %j, query %j -> %s", (fragment, query, expected) => {
    expect(is_admin_route(fragment, query)).toBe(expected);
  });
});

describe("ClientConfig reading rules", () => {
  const table: Array<[string, ClientConfig | null, number, number, boolean[]]> = [
    ["no configuration", null, 20, 1, [true, true, true]],
    ["only a policy", { policy: {} }, 20, 1, [true, true, true]],
    [
      "null and 0 switches stay on",
      {
        policy: { maxFileSizeMb: 5, currentTermsVersion: 3 },
        features: { qr_barcode_scan: null as never, face_detection: 0 as never },
      },
      5,
      3,
      [true, true, true],
    ],
    [
      "only false switches off",
      { policy: { currentTermsVersion: null as never }, features: { face_detection: false, beautification: false } },
      20,
      1,
      [true, false, false],
    ],
  ];
  it.each(table)("%s", (_name, config, limit, terms, switches) => {
    expect(max_file_size_mb(config)).toBe(limit);
    expect(current_terms_version(config)).toBe(terms);
    expect(
      (["qr_barcode_scan", "face_detection", "beautification"] as const).map((f) => feature_enabled(config, f)),
    ).toEqual(switches);
  });
});

describe("without a configured account service", () => {
  it("has no client, no configuration, and refuses account actions and profile reads", async () => {
    expect(is_account_service_configured()).toBe(false);
    expect(get_account_client()).toBeNull();
    await expect(fetch_client_config()).resolves.toBeNull();
    await expect(call_account_action("accept-terms", { termsVersion: 1 })).rejects.toThrow(
      "Account services are not configured yet. Please try again later.",
    );
    await expect(fetch_account_profile()).rejects.toThrow(
      "Account services are not configured yet. Please try again later.",
    );
  });
});

// The sign-in gate over the states of the account.
import { describe, expect, it } from "vitest";
import { profile_fixture } from "../testing/account_state_fixture";
import { access_required, type AccountValues } from "./account_state";

const OPEN: AccountValues = {
  configured: true,
  user: { id: "u1", email: "alice@snapveil.invalid" },
  profile: profile_fixture(),
  clientConfig: null,
  loading: false,
  error: "",
  users: [],
  activity: [],
};

describe("access_required", () => {
  it.each<[string, Partial<AccountValues>, boolean]>([
    ["open: active, password changed, terms 1 without a configuration", {}, false],
    ["not configured", { configured: false }, true],
    ["loading (restore, sign-in or sign-out)", { loading: true }, true],
    ["signed out", { user: null, profile: null }, true],
    ["user without a verified profile", { profile: null, error: "This Snapveil account is suspended." }, true],
    ["suspended", { profile: profile_fixture({ accountStatus: "suspended" }) }, true],
    ["closed", { profile: profile_fixture({ accountStatus: "closed" }) }, true],
    ["temporary password pending", { profile: profile_fixture({ mustChangePassword: true }) }, true],
    ["terms 0 without a configuration", { profile: profile_fixture({ termsAcceptedVersion: 0 }) }, true],
    ["terms 1 behind a current version 2", { clientConfig: { policy: { currentTermsVersion: 2 } } }, true],
    [
      "terms 2 with a current version 2",
      { clientConfig: { policy: { currentTermsVersion: 2 } }, profile: profile_fixture({ termsAcceptedVersion: 2 }) },
      false,
    ],
    ["a configuration without a terms version counts 1", { clientConfig: { policy: {} } }, false],
  ])("%s -> %s", (_name, patch, expected) => {
    expect(access_required(true, { ...OPEN, ...patch })).toBe(expected);
  });

  it("is never up in the browser preview", () => {
    expect(access_required(false, { ...OPEN, configured: false, loading: true, user: null, profile: null })).toBe(
      false,
    );
  });
});

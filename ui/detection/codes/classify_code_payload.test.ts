import { describe, expect, it } from "vitest";
import { classify_code_payload } from "./classify_code_payload";

const WIFI = "Code appears to contain Wi-Fi credentials; payload is hidden";
const LABELED = "Code appears to contain labeled credentials or private identifiers; payload is hidden";
const AUTH_LINK = "Code appears to contain a credential-bearing or authentication link; payload is hidden";
const PRIVATE = "Code appears to point to a private or internal destination; payload is hidden";
const WEB = "Code contains a web destination; inspect it before sharing";
const TOKEN = "Code contains a long token-like value; payload is hidden";
const OTHER = "Code detected; its encoded contents are hidden for privacy";

describe("code payload classification", () => {
  it.each([
    ["WIFI:S:home;T:WPA;P:hunter22;;", "high", WIFI],
    ["wifi:P:first;S:home;;", "high", WIFI],
    ["WIFI:S:home;T:WPA;P:;;", "low", OTHER],
    ["WIFI:S:home;T:nopass;;\nP:later", "low", OTHER],
    ["user=bob\nclientSecret = x", "high", LABELED],
    ["MY_API-KEY:abc", "high", LABELED],
    ["session_id=42", "high", LABELED],
    ["https://example.com/reset?token=abc", "high", AUTH_LINK],
    ["http://localhost:8080/cb?x=1&code=abc", "high", AUTH_LINK],
    ["otpauth://totp/Example:alice?issuer=Example", "high", AUTH_LINK],
    ["SSH://host", "high", AUTH_LINK],
    ["http://localhost:3000", "medium", PRIVATE],
    ["see 192.168.1.20/admin", "medium", PRIVATE],
    ["https://10.0.0.7", "medium", PRIVATE],
    ["build-server.internal:8443", "medium", PRIVATE],
    ["https://172.16.0.1/", "low", WEB],
    ["https://example.com/welcome", "low", WEB],
    ["a".repeat(16) + "0123456789abcdef", "medium", TOKEN],
    ["abcdefghij0123456789abc", "low", OTHER],
    ["Order 2024-88731", "low", OTHER],
  ])("%s is %s", (payload, risk, reason) => {
    expect(classify_code_payload(payload)).toEqual({ risk, reason });
  });
});

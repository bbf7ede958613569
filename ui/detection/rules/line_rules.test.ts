import { describe, expect, it } from "vitest";
import type { Finding } from "../findings";
import { ocr_result } from "../testing/ocr_fixture";
import { run_text_rules } from "./run_text_rules";

// Far from every image edge, so only the line rules speak.
const findingsOf = (...lines: string[]) => run_text_rules(ocr_result(lines), 4000, 4000);
const brief = (finding: Finding) => `${finding.text} [${finding.categories.join(",")}] ${finding.risk}`;

const TOKEN_36 = "A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8";

describe("line rules", () => {
  it.each<[string, string, string[]]>([
    // connection strings hide every other hit inside them
    [
      "database URL hides its private host",
      "postgres://admin:s3cret@localhost:5432/app",
      ["postgres://admin:s3cret@localhost:5432/app [database_url] high"],
    ],
    [
      "database URL hides its variable",
      "DATABASE_URL=mongodb+srv://app:pw@cluster0.db.net/x",
      ["mongodb+srv://app:pw@cluster0.db.net/x [database_url] high"],
    ],
    ["database URL without password", "postgres://admin@localhost/app", ["localhost/app [private_url] medium"]],
    // identifiers
    [
      "uuid",
      "id 123e4567-e89b-42d3-a456-426614174000 ok",
      ["123e4567-e89b-42d3-a456-426614174000 [uuid,api_key] medium"],
    ],
    [
      "uuid version 0",
      "id 123e4567-e89b-02d3-a456-426614174000 ok",
      ["123e4567-e89b-02d3-a456-426614174000 [api_key] medium"],
    ],
    [
      "uuid version 9",
      "id 123e4567-e89b-92d3-a456-426614174000 ok",
      ["123e4567-e89b-92d3-a456-426614174000 [api_key] medium"],
    ],
    [
      "uuid variant c",
      "id 123e4567-e89b-42d3-c456-426614174000 ok",
      ["123e4567-e89b-42d3-c456-426614174000 [api_key] medium"],
    ],
    // network addresses
    ["ipv4 part above 255", "host 999.1.1.1", []],
    ["ipv4 with a fifth part", "host 1.2.3.4.5", ["1.2.3.4 [network_address] low"]],
    ["ipv4 leading zeros", "host 010.001.000.255", ["010.001.000.255 [network_address] low"]],
    [
      "private ipv4 is also a private URL",
      "172.16.0.1 and 172.15.0.1",
      ["172.16.0.1 [network_address,private_url] medium", "172.15.0.1 [network_address] low"],
    ],
    ["time is no ipv6", "at 12:30:45 today", []],
    ["ipv6 loopback and link-local", "::1 fe80::1", ["::1 [network_address] low", "fe80::1 [network_address] low"]],
    ["bracketed ipv6 keeps its brackets", "[2001:db8::1] port", ["[2001:db8::1] [network_address] low"]],
    ["a colon after the brackets leaves the bare address", "[2001:db8::1]:443", ["2001:db8::1 [network_address] low"]],
    ["three hex groups are no ipv6", "a:b:c", []],
    // e-mail
    ["e-mail before a full stop", "mail a.b+tag@mail.example.org.", ["a.b+tag@mail.example.org [email] medium"]],
    ["e-mail needs a two-letter suffix", "x@host.c", []],
    // placeholders
    ["placeholder phrase", "token: YOUR_API_KEY_HERE", ["YOUR_API_KEY_HERE [placeholder] low"]],
    ["replace-with phrase", "REPLACE WITH TOKEN", ["REPLACE WITH TOKEN [placeholder] low"]],
    // known tokens
    ["openai project key", "sk-proj-abcDEF123456ghiJKL", ["sk-proj-abcDEF123456ghiJKL [api_key] high"]],
    ["github classic", `ghp_${"a1B2c3D4e5".repeat(2)}`, ["ghp_a1B2c3D4e5a1B2c3D4e5 [api_key] high"]],
    ["github classic too short", `ghp_${"a1B2c3D4e5".repeat(2).slice(1)}`, []],
    ["github fine-grained", "github_pat_11ABCDEFG_0123456789ab", ["github_pat_11ABCDEFG_0123456789ab [api_key] high"]],
    ["aws key id", "AKIAABCDEFGHIJKLMNOP", ["AKIAABCDEFGHIJKLMNOP [api_key] high"]],
    ["aws key id of 15", "AKIAABCDEFGHIJKLMNO", []],
    ["aws temporary key id", "ASIAABCDEFGHIJKLMNOP", ["ASIAABCDEFGHIJKLMNOP [api_key] high"]],
    ["google key", "AIzaSyA1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p", ["AIzaSyA1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p [api_key] high"]],
    ["slack bot token", "xoxb-1234567890-abc", ["xoxb-1234567890-abc [api_key] high"]],
    [
      "json web token",
      "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.dozjgNryP4J3jVmNHl0w",
      ["eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.dozjgNryP4J3jVmNHl0w [api_key] high"],
    ],
    // long tokens
    ["long token of 24", "aaaabbbbccccddddeeeeffff", ["aaaabbbbccccddddeeeeffff [api_key] medium"]],
    ["long token of 23", "aaaabbbbccccddddeeeefff", []],
    [
      "long token ends before a trailing hyphen",
      "aaaabbbbccccddddeeeeffff-",
      ["aaaabbbbccccddddeeeeffff [api_key] medium"],
    ],
    // private URLs
    [
      "localhost domain with port and path",
      "open http://api.localhost:8080/v1/x now",
      ["http://api.localhost:8080/v1/x [private_url] medium"],
    ],
    ["suffix needs no word boundary", "ping foo.testing", ["foo.test [private_url] medium"]],
    [
      "private network address",
      "https://10.0.0.5/admin",
      ["https://10.0.0.5/admin [private_url] medium", "10.0.0.5 [network_address] low"],
    ],
    // passwords
    ["password value", "password: hunter2", ["hunter2 [password] high"]],
    ["password value repeating the label", "password: password", ["password [password] high"]],
    ["password after a two-letter word", "password is hunter2", []],
    ["quoted password", 'password = "my secret"', ["my secret [password] high"]],
    // credential keywords, variables and headers
    ["client secret label", "Client-Secret: abcd1234", ["abcd1234 [credential_context] high"]],
    ["credential value of 3 is too short", "secret=abc", []],
    ["lower-case variable", "csrf_token = 'abcdefgh'", ["abcdefgh [credential_context] high"]],
    ["exported variable", "export MY_API_KEY=k3y-v4lue", ["k3y-v4lue [credential_context] high"]],
    ["authorization basic of 8", "Authorization: Basic dXNlcjpw", ["dXNlcjpw [authorization] high"]],
    ["authorization basic of 7", "Authorization: Basic dXNlcjp", []],
    [
      "proxy authorization keeps padding",
      "Proxy-Authorization: Basic dXNlcjpwYXNz==",
      ["dXNlcjpwYXNz== [authorization] high"],
    ],
    ["bearer of 11", "bearer abcdefghijk", []],
    ["bearer of 12", "bearer abcdefghijkl", ["abcdefghijkl [credential_context] high"]],
    // high entropy
    ["high-entropy word", `value ${TOKEN_36}`, [`${TOKEN_36} [api_key] medium`]],
    ["low-entropy long word", `value ${"ab".repeat(16)}`, [`${"ab".repeat(16)} [api_key] medium`]],
  ])("%s", (_name, line, expected) => {
    expect(findingsOf(line).map(brief)).toEqual(expected);
  });

  it("a quoted value's box starts at the opening quote while its id uses the value", () => {
    const [finding] = findingsOf('password = "my secret"');
    expect(finding.id).toBe("0-12-21");
    expect(finding.box).toEqual({ x: 100 + 11 * 10, y: 100, width: 100, height: 20 });
  });

  it("a value repeating its label lies on the value", () => {
    expect(findingsOf("password: password")[0].id).toBe("0-10-18");
  });

  it("high-entropy words carry their own confidence and reason", () => {
    const result = ocr_result([`value ${TOKEN_36}`], { wordConfidences: [60, 88] });
    const [finding] = run_text_rules(result, 4000, 4000);
    expect(finding.confidence).toBe(88);
    expect(finding.reason).toBe(
      "Long token-like value; review whether it is a credential; Long high-entropy value may be a token",
    );
  });
});

describe("rule order and merging", () => {
  it("authorization and bearer on one span form one finding in rule order", () => {
    const [finding, ...rest] = findingsOf("Authorization: Bearer abcdefghij0123456789");
    expect(rest).toEqual([]);
    expect(finding).toMatchObject({
      id: "0-22-42",
      text: "abcdefghij0123456789",
      categories: ["authorization", "credential_context"],
      risk: "high",
      reason: "Authorization header contains a credential value; Bearer token appears in an authorization context",
      source: ["ocr_rules"],
    });
  });

  it("a token of 24 puts the long-token rule first", () => {
    const [finding] = findingsOf("Authorization: Bearer abcdefghij0123456789abcd");
    expect(finding.categories).toEqual(["api_key", "authorization", "credential_context"]);
    expect(finding.reason.startsWith("Long token-like value; review whether it is a credential")).toBe(true);
  });

  it("a YOUR_ value assigned to a credential variable is one low placeholder finding", () => {
    const [finding, ...rest] = findingsOf("API_KEY=YOUR_API_KEY_123");
    expect(rest).toEqual([]);
    expect(finding).toMatchObject({
      id: "0-8-24",
      categories: ["placeholder", "credential_context"],
      risk: "low",
      reason:
        "Placeholder-looking value; review warning, not evidence of a real secret; Looks like a fake or template placeholder",
    });
  });

  it("a placeholder inside a longer placeholder value is dropped", () => {
    const [finding, ...rest] = findingsOf("API_KEY=YOUR_KEY-1.2");
    expect(rest).toEqual([]);
    expect(finding).toMatchObject({
      id: "0-8-20",
      text: "YOUR_KEY-1.2",
      categories: ["credential_context", "placeholder"],
      risk: "low",
    });
  });

  it("a fake-looking token is downgraded, an example domain is not", () => {
    expect(findingsOf("sk-test-FAKE0123456789abcd").map(brief)).toEqual([
      "sk-test-FAKE0123456789abcd [api_key,placeholder] low",
    ]);
    expect(findingsOf("admin@example.com").map(brief)).toEqual(["admin@example.com [email] medium"]);
  });

  it("sorts by risk, then top, then left", () => {
    const found = findingsOf("host 10.1.2.3 mail a@b.io", "password: hunter2 bearer abcdefghijkl");
    expect(found.map(brief)).toEqual([
      "hunter2 [password] high",
      "abcdefghijkl [credential_context] high",
      "10.1.2.3 [network_address,private_url] medium",
      "a@b.io [email] medium",
    ]);
  });
});

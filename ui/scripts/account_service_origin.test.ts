// Which service addresses a page build accepts, and the origin its policy admits.
import { describe, expect, it } from "vitest";
import { account_service_origin } from "./account_service_origin";

describe("account_service_origin", () => {
  it.each([
    ["", "", ""],
    ["http://127.0.0.1:47615", "key", "http://127.0.0.1:47615"],
    ["http://localhost:8080/", "key", "http://localhost:8080"],
    ["https://accounts.example.com/base", "key", "https://accounts.example.com"],
    ["HTTPS://Accounts.Example.com:443", "key", "https://accounts.example.com"],
  ])("%j gives %j", (url, key, origin) => {
    expect(account_service_origin(url, key)).toBe(origin);
  });

  it.each([
    ["http://127.0.0.1:1", "", /both/],
    ["", "key", /both/],
    ["not a url", "key", /not a web address/],
    ["http://accounts.example.com", "key", /https/],
    ["ftp://127.0.0.1", "key", /https/],
    ["https://user:pw@accounts.example.com", "key", /credentials/],
    ["https://accounts.example.com/?x=1", "key", /query/],
  ])("refuses %j", (url, key, message) => {
    expect(() => account_service_origin(url, key)).toThrow(message);
  });
});

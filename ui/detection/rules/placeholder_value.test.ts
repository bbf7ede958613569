import { expect, it } from "vitest";
import { is_placeholder_value } from "./placeholder_value";
import { shannon_entropy } from "./shannon_entropy";

it.each([
  ["YOUR_TOKEN", true],
  ["your_token-1", true],
  ["Replace_With_Key", true],
  ["<api token>", true],
  ["<>", false],
  ["Your", true],
  [" replace ", true],
  ["Your.", false],
  ["fake-token", true],
  ["my_dummy", true],
  ["EXAMPLE", true],
  ["sk_FAKE9", true],
  ["placeholder value", true],
  ["xexample", false],
  ["example.com", false],
  ["user@example.com", false],
  ["hunter2", false],
])("is_placeholder_value(%j) is %s", (value, expected) => {
  expect(is_placeholder_value(value)).toBe(expected);
});

it.each([
  ["", 0],
  ["aaaa", 0],
  ["ab", 1],
  ["abcd", 2],
  ["aab", 0.9182958340544896],
])("shannon_entropy(%j) is %s", (text, expected) => {
  expect(shannon_entropy(text)).toBeCloseTo(expected, 12);
});

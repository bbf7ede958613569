import { describe, expect, it } from "vitest";
import { CATEGORY_IDS, join_reason, sort_findings, type Finding } from "./findings";

const at = (id: string, risk: Finding["risk"], x: number, y: number) => ({
  id,
  risk,
  box: { x, y, width: 1, height: 1 },
});

describe("finding order", () => {
  it("sorts by risk, then y, then x, and keeps ties stable", () => {
    const sorted = sort_findings([
      at("a", "low", 0, 0),
      at("b", "high", 50, 10),
      at("c", "high", 5, 10),
      at("d", "medium", 0, 0),
      at("e", "high", 5, 10),
    ]);
    expect(sorted.map((f) => f.id)).toEqual(["c", "e", "b", "d", "a"]);
  });
});

describe("join_reason", () => {
  it.each([
    ["", "Email address", "Email address"],
    ["Email address", "Email address", "Email address"],
    ["Known token prefix; Email address", "Email address", "Known token prefix; Email address"],
    ["A", "B", "A; B"],
  ])("%j + %j", (existing, addition, expected) => {
    expect(join_reason(existing, addition)).toBe(expected);
  });
});

it("lists the fourteen categories in label order", () => {
  expect(CATEGORY_IDS).toHaveLength(14);
  expect(CATEGORY_IDS[0]).toBe("email");
  expect(CATEGORY_IDS[13]).toBe("face");
});

import { expect, it } from "vitest";
import { overlap_ratio } from "./overlap_ratio";
import { union_of_rects, union_rect } from "./union_rects";

const box = (x: number, y: number, width: number, height: number) => ({ x, y, width, height });

it.each([
  ["inside", box(0, 0, 100, 100), box(10, 10, 5, 5), 1],
  ["touching", box(0, 0, 10, 10), box(10, 0, 10, 10), 0],
  ["zero width", box(0, 0, 0, 10), box(0, 0, 10, 10), 0],
  ["half of the smaller box", box(0, 0, 10, 10), box(5, 0, 100, 10), 0.5],
  ["not the union measure", box(0, 0, 20, 10), box(10, 0, 20, 10), 0.5],
])("overlap %s", (_name, a, b, expected) => {
  expect(overlap_ratio(a, b)).toBeCloseTo(expected, 12);
  expect(overlap_ratio(b, a)).toBeCloseTo(expected, 12);
});

it("unions boxes, with a fallback for none", () => {
  expect(union_rect(box(100, 100, 200, 20), box(90, 60, 220, 220))).toEqual(box(90, 60, 220, 220));
  expect(union_of_rects([box(0, 5, 10, 10), box(20, 0, 5, 5)], box(1, 1, 1, 1))).toEqual(box(0, 0, 25, 15));
  expect(union_of_rects([], box(1, 2, 3, 4))).toEqual(box(1, 2, 3, 4));
});

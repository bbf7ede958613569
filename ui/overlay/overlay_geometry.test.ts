import { describe, expect, it } from "vitest";
import {
  overlay_shows_toolbar,
  pointer_to_desktop_point,
  selection_to_overlay_rect,
  type OverlayMonitorInfo,
} from "./overlay_geometry";

function monitor(overrides: Partial<OverlayMonitorInfo> = {}): OverlayMonitorInfo {
  return {
    index: 1,
    x: 1920,
    y: 0,
    width: 2880,
    height: 1620,
    scaleFactor: 1.5,
    isPrimary: false,
    virtualBounds: { x: 0, y: 0, width: 4800, height: 1620 },
    ...overrides,
  };
}

describe("pointer_to_desktop_point", () => {
  it.each([
    ["scaled display with its origin", 10, 20.3, monitor(), 2, { x: 1935, y: 30 }],
    ["halves round up, also below zero", 0.5, -0.5, monitor({ x: -100, y: 0, scaleFactor: 1 }), 1, { x: -99, y: 0 }],
    ["no monitor info: device pixel ratio, origin 0", 10.25, 3, null, 2, { x: 21, y: 6 }],
    ["no monitor info and no ratio: 1", 7.5, 1, null, undefined, { x: 8, y: 1 }],
  ])("%s", (_name, cx, cy, info, ratio, expected) => {
    expect(pointer_to_desktop_point(cx, cy, info, ratio)).toEqual(expected);
  });
});

describe("selection_to_overlay_rect", () => {
  it("cuts the selection to this display in CSS pixels and keeps the whole size for the label", () => {
    expect(selection_to_overlay_rect({ x: 1920, y: 30, width: 300, height: 60 }, monitor())).toEqual({
      left: 0,
      top: 20,
      width: 200,
      height: 40,
      physicalWidth: 300,
      physicalHeight: 60,
    });
    expect(
      selection_to_overlay_rect({ x: 1000, y: 0, width: 1000, height: 10 }, monitor({ scaleFactor: 1 })),
    ).toMatchObject({ left: 0, width: 80, physicalWidth: 1000 });
  });

  it.each([
    ["no selection", null, monitor()],
    ["no monitor info", { x: 0, y: 0, width: 10, height: 10 }, null],
    ["zero width (the press)", { x: 2000, y: 10, width: 0, height: 10 }, monitor()],
    ["wholly on another display", { x: 0, y: 0, width: 1920, height: 100 }, monitor()],
  ])("nothing for %s", (_name, selection, info) => {
    expect(selection_to_overlay_rect(selection, info)).toBeNull();
  });

  it("treats a scale factor of 0 as 1", () => {
    expect(
      selection_to_overlay_rect({ x: 1930, y: 0, width: 10, height: 10 }, monitor({ scaleFactor: 0 })),
    ).toMatchObject({ left: 10, width: 10 });
  });
});

describe("overlay_shows_toolbar", () => {
  it("shows before the monitor info, then on the primary display and on display 0", () => {
    expect(overlay_shows_toolbar(null)).toBe(true);
    expect(overlay_shows_toolbar(monitor({ index: 0 }))).toBe(true);
    expect(overlay_shows_toolbar(monitor({ index: 1, isPrimary: true }))).toBe(true);
    expect(overlay_shows_toolbar(monitor({ index: 2 }))).toBe(false);
  });
});

import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { Announcement } from "../account/client_config";
import { banner_announcement, DEFAULT_MAINTENANCE_MESSAGE, MaintenanceBanner, workflow_steps } from "./page_layout";

const banner = (id: string, extra: Partial<Announcement> = {}): Announcement => ({
  id,
  title: id,
  body: "",
  presentation: "banner",
  ...extra,
});

describe("banner_announcement", () => {
  it.each([
    ["first banner dismissed: the second shows", [banner("a", { dismissed: true }), banner("b")], "b"],
    ["a read banner still shows", [banner("a", { read: true })], "a"],
    ["other presentations never show", [{ ...banner("a"), presentation: "notification" as const }], null],
  ])("%s", (_name, announcements, expected) => {
    expect(banner_announcement({ announcements })?.id ?? null).toBe(expected);
  });
});

describe("MaintenanceBanner", () => {
  it("falls back to the built-in sentence without a message", () => {
    render(<MaintenanceBanner config={{ policy: { maintenanceMode: true, maintenanceMessage: "" } }} />);
    expect(screen.getByRole("status")).toHaveTextContent(
      `Scheduled Service Maintenance: ${DEFAULT_MAINTENANCE_MESSAGE}`,
    );
  });
});

describe("workflow_steps", () => {
  it.each([
    [false, false, ["active", "", ""], false],
    [true, false, ["active", "", ""], true],
    [true, true, ["complete", "active", ""], true],
  ])("image %s, OCR %s", (imageLoaded, ocrDone, states, checked) => {
    const steps = workflow_steps(imageLoaded, ocrDone);
    expect(steps.map((step) => step.state)).toEqual(states);
    expect(steps[0].checked).toBe(checked);
  });
});

import { describe, expect, it } from "vitest";
import type { Finding } from "../../detection/findings";
import { clear_redactions, remove_redaction } from "../editor/mask_list_actions";
import { apply_auto_redactions } from "./auto_redaction";
import { apply_finding_overrides, automatic_detection_ids } from "./detections";
import { adjust_finding_box, change_finding_category, review_finding } from "./review_decisions";
import type { ReviewState } from "./review_state";

const EMPTY_REVIEW_STATE: ReviewState = {
  findingOverrides: {},
  reviewStates: {},
  autoRedactEnabled: true,
  autoRedactExclusions: new Set(),
  redactions: [],
};

const SIZE = { width: 800, height: 600 };

function finding(id: string, overrides: Partial<Finding>): Finding {
  return {
    id,
    text: id,
    categories: ["api_key"],
    risk: "high",
    reason: "test",
    box: { x: 100, y: 100, width: 200, height: 20 },
    confidence: 95,
    source: ["ocr_rules"],
    ...overrides,
  };
}

// An auto-redactable key, a finding auto-redaction never takes, and a QR code.
const KEY = finding("0-4-40", {});
const UUID = finding("1-0-36", { categories: ["uuid"], risk: "low", box: { x: 100, y: 300, width: 300, height: 16 } });
const CODE = finding("visual-code-500-100-11", {
  categories: ["visual_code"],
  risk: "medium",
  confidence: 100,
  box: { x: 500, y: 100, width: 120, height: 120 },
  source: ["barcode"],
});
const DETECTIONS = [KEY, CODE, UUID];

function settle(state: ReviewState, detections: readonly Finding[] = DETECTIONS): ReviewState {
  return apply_auto_redactions(state, { imageLoaded: true, localScanFinished: true, detections, size: SIZE });
}

const review = (id: string, decision: "redact" | "dismiss" | null) => (s: ReviewState) =>
  review_finding(s, DETECTIONS, SIZE, id, decision);

function mask_of(state: ReviewState, id: string) {
  return state.redactions.find((mask) => mask.detectionId === id);
}

describe("decision table of one finding (auto-redaction re-evaluated after every event)", () => {
  type MaskKind = "none" | "automatic" | "user";
  const cases: {
    name: string;
    id: string;
    before: ((s: ReviewState) => ReviewState)[];
    event: (s: ReviewState) => ReviewState;
    decision: string | undefined;
    mask: MaskKind;
    excluded: boolean;
  }[] = [
    {
      name: "none + Mark for redaction",
      id: UUID.id,
      before: [],
      event: review(UUID.id, "redact"),
      decision: "redact",
      mask: "user",
      excluded: false,
    },
    {
      name: "none + Not sensitive",
      id: UUID.id,
      before: [],
      event: review(UUID.id, "dismiss"),
      decision: "dismiss",
      mask: "none",
      excluded: false,
    },
    {
      name: "none + auto-redaction",
      id: KEY.id,
      before: [],
      event: (s) => s,
      decision: "redact",
      mask: "automatic",
      excluded: false,
    },
    {
      name: "automatic redact + Undo never re-masks",
      id: KEY.id,
      before: [],
      event: review(KEY.id, null),
      decision: undefined,
      mask: "none",
      excluded: true,
    },
    {
      name: "user redact + Undo",
      id: UUID.id,
      before: [review(UUID.id, "redact")],
      event: review(UUID.id, null),
      decision: undefined,
      mask: "none",
      excluded: true,
    },
    {
      name: "dismiss + Undo",
      id: UUID.id,
      before: [review(UUID.id, "dismiss")],
      event: review(UUID.id, null),
      decision: undefined,
      mask: "none",
      excluded: true,
    },
    {
      name: "redact + mask deleted",
      id: KEY.id,
      before: [],
      event: (s) => remove_redaction(s, `detection-${KEY.id}`),
      decision: "removed",
      mask: "none",
      excluded: true,
    },
    {
      name: "removed + Add mask",
      id: KEY.id,
      before: [(s) => remove_redaction(s, `detection-${KEY.id}`)],
      event: review(KEY.id, "redact"),
      decision: "redact",
      mask: "user",
      excluded: false,
    },
    {
      name: "redact + Clear all",
      id: KEY.id,
      before: [],
      event: clear_redactions,
      decision: undefined,
      mask: "none",
      excluded: true,
    },
    {
      name: "dismiss + Clear all",
      id: UUID.id,
      before: [review(UUID.id, "dismiss")],
      event: clear_redactions,
      decision: "dismiss",
      mask: "none",
      excluded: false,
    },
    {
      name: "removed + Clear all",
      id: KEY.id,
      before: [(s) => remove_redaction(s, `detection-${KEY.id}`)],
      event: clear_redactions,
      decision: "removed",
      mask: "none",
      excluded: true,
    },
    {
      name: "automatic redact + switch off",
      id: KEY.id,
      before: [],
      event: (s) => ({ ...s, autoRedactEnabled: false }),
      decision: undefined,
      mask: "none",
      excluded: false,
    },
  ];

  it.each(cases)("$name", ({ id, before, event, decision, mask, excluded }) => {
    let state = settle(EMPTY_REVIEW_STATE);
    for (const step of before) state = settle(step(state));
    state = settle(event(state));
    expect(state.reviewStates[id]).toBe(decision);
    const found = mask_of(state, id);
    const kind: MaskKind = !found ? "none" : found.automatic ? "automatic" : "user";
    expect(kind).toBe(mask);
    expect(state.autoRedactExclusions.has(id)).toBe(excluded);
    expect(state.redactions.filter((m) => m.detectionId === id).length).toBeLessThanOrEqual(1);
  });
});

describe("auto-redaction", () => {
  it("masks eligible findings with credential padding and leaves the state untouched on a second run", () => {
    const once = settle(EMPTY_REVIEW_STATE);
    expect(once.redactions).toEqual([
      {
        id: `detection-${KEY.id}`,
        source: "detection",
        detectionId: KEY.id,
        automatic: true,
        x: 99,
        y: 98,
        width: 203,
        height: 24,
      },
    ]);
    expect(automatic_detection_ids(once.redactions)).toEqual(new Set([KEY.id]));
    expect(settle(once)).toBe(once);
  });

  it("waits for the finished scan and a loaded image", () => {
    const inputs = { imageLoaded: true, localScanFinished: false, detections: DETECTIONS, size: SIZE };
    expect(apply_auto_redactions(EMPTY_REVIEW_STATE, inputs)).toBe(EMPTY_REVIEW_STATE);
    expect(apply_auto_redactions(EMPTY_REVIEW_STATE, { ...inputs, localScanFinished: true, imageLoaded: false })).toBe(
      EMPTY_REVIEW_STATE,
    );
  });

  it("switch off takes exactly the automatic masks; on again re-masks what was not decided meantime", () => {
    const second = finding("2-0-30", { box: { x: 100, y: 400, width: 200, height: 20 }, confidence: 90 });
    const detections = [KEY, second, CODE, UUID];
    let state = settle(EMPTY_REVIEW_STATE, detections);
    state = settle(review_finding(state, detections, SIZE, CODE.id, "redact"), detections);
    expect(state.redactions.map((m) => m.detectionId)).toEqual([KEY.id, second.id, CODE.id]);

    const off = settle({ ...state, autoRedactEnabled: false }, detections);
    expect(off.redactions.map((m) => m.detectionId)).toEqual([CODE.id]);
    expect(off.reviewStates).toEqual({ [CODE.id]: "redact" });
    expect(settle(off, detections)).toBe(off);

    const decided = review_finding(off, detections, SIZE, second.id, "dismiss");
    const on = settle({ ...decided, autoRedactEnabled: true }, detections);
    expect(on.redactions.map((m) => [m.detectionId, m.automatic])).toEqual([
      [CODE.id, false],
      [KEY.id, true],
    ]);
    expect(on.reviewStates[second.id]).toBe("dismiss");
  });

  it("masks a finding at once when a category change makes it eligible", () => {
    const email = finding("3-0-20", {
      categories: ["uuid"],
      risk: "medium",
      confidence: 93,
      box: { x: 10, y: 500, width: 100, height: 10 },
    });
    const state = change_finding_category(EMPTY_REVIEW_STATE, email.id, "email");
    const detections = apply_finding_overrides([email], state.findingOverrides);
    expect(detections[0].categories).toEqual(["email"]);
    expect(mask_of(settle(state, detections), email.id)?.automatic).toBe(true);
  });
});

describe("masks the user asks for", () => {
  it.each([
    ["visual code: 2 px on every side", CODE, { x: 498, y: 98, width: 124, height: 124 }],
    [
      "email: 2 px left and right, a tenth of the height above and below",
      finding("e", { categories: ["email"], box: { x: 40, y: 100, width: 200, height: 24 } }),
      { x: 38, y: 97, width: 204, height: 30 },
    ],
    [
      "credential: 1 px on the left",
      finding("k", { box: { x: 40, y: 100, width: 200, height: 24 } }),
      { x: 39, y: 97, width: 203, height: 30 },
    ],
    [
      "edge text snaps to the border",
      finding("edge", { categories: ["edge_text"], box: { x: 3, y: 100, width: 200, height: 24 } }),
      { x: 0, y: 97, width: 205, height: 30 },
    ],
  ])("%s", (_name, target, expected) => {
    const state = review_finding(EMPTY_REVIEW_STATE, [target], SIZE, target.id, "redact");
    expect(state.redactions[0]).toMatchObject({ ...expected, automatic: false, id: `detection-${target.id}` });
  });

  it("a redact decision for an unknown finding stores the decision and adds no mask", () => {
    const state = review_finding(EMPTY_REVIEW_STATE, DETECTIONS, SIZE, "gone", "redact");
    expect(state.redactions).toEqual([]);
    expect(state.reviewStates).toEqual({ gone: "redact" });
  });

  it("Mark for redaction keeps an existing automatic mask as it is", () => {
    const auto = settle(EMPTY_REVIEW_STATE);
    expect(review_finding(auto, DETECTIONS, SIZE, KEY.id, "redact").redactions).toEqual(auto.redactions);
  });
});

describe("box corrections", () => {
  it.each([
    [
      "negative corner and huge width",
      { x: -20, y: 10, width: 5000, height: 20 },
      { x: 0, y: 10, width: 800, height: 20 },
    ],
    ["corner beyond the image", { x: 900, y: 700, width: 10, height: 10 }, { x: 800, y: 600, width: 0, height: 0 }],
    ["negative size", { x: 10, y: 10, width: -5, height: -1 }, { x: 10, y: 10, width: 0, height: 0 }],
    ["height past the bottom", { x: 10, y: 590, width: 10, height: 1e12 }, { x: 10, y: 590, width: 10, height: 10 }],
  ])("%s is clamped into the image", (_name, typed, expected) => {
    const state = adjust_finding_box(EMPTY_REVIEW_STATE, DETECTIONS, SIZE, UUID.id, typed);
    expect(state.findingOverrides[UUID.id]).toEqual({ box: expected });
  });

  it("rebuilds the finding's mask with its current padding, clears automatic and keeps the decision", () => {
    let state = settle(EMPTY_REVIEW_STATE);
    state = change_finding_category(state, KEY.id, "email");
    state = adjust_finding_box(state, apply_finding_overrides(DETECTIONS, state.findingOverrides), SIZE, KEY.id, {
      x: 40,
      y: 100,
      width: 200,
      height: 24,
    });
    expect(mask_of(state, KEY.id)).toMatchObject({
      x: 38,
      y: 97,
      width: 204,
      height: 30,
      automatic: false,
      id: `detection-${KEY.id}`,
    });
    expect(state.findingOverrides[KEY.id]).toEqual({
      category: "email",
      box: { x: 40, y: 100, width: 200, height: 24 },
    });
    expect(state.reviewStates[KEY.id]).toBe("redact");
  });

  it("a finding without a mask gets none, and the mask list keeps its identity", () => {
    const state = settle(EMPTY_REVIEW_STATE);
    expect(adjust_finding_box(state, DETECTIONS, SIZE, UUID.id, UUID.box).redactions).toBe(state.redactions);
    expect(review_finding(state, DETECTIONS, SIZE, UUID.id, "dismiss").redactions).toBe(state.redactions);
  });
});

describe("Clear all", () => {
  it("excludes every masked finding, drops redact decisions, keeps dismiss and removed", () => {
    const other = finding("4-0-9", {
      categories: ["email"],
      risk: "medium",
      confidence: 50,
      box: { x: 0, y: 550, width: 50, height: 10 },
    });
    const detections = [...DETECTIONS, other];
    let state = settle(EMPTY_REVIEW_STATE, detections);
    state = review_finding(state, detections, SIZE, CODE.id, "redact");
    state = review_finding(state, detections, SIZE, UUID.id, "dismiss");
    state = remove_redaction(review_finding(state, detections, SIZE, other.id, "redact"), `detection-${other.id}`);
    state = {
      ...state,
      redactions: [...state.redactions, { id: "manual-1", source: "manual", x: 1, y: 1, width: 5, height: 5 }],
    };

    const cleared = settle(clear_redactions(state), detections);
    expect(cleared.redactions).toEqual([]);
    expect(cleared.reviewStates).toEqual({ [UUID.id]: "dismiss", [other.id]: "removed" });
    expect([...cleared.autoRedactExclusions].sort()).toEqual([KEY.id, CODE.id, other.id].sort());
  });

  it("removing a manual mask touches nothing else", () => {
    const state = {
      ...EMPTY_REVIEW_STATE,
      redactions: [{ id: "manual-1", source: "manual" as const, x: 0, y: 0, width: 3, height: 3 }],
    };
    const next = remove_redaction(state, "manual-1");
    expect(next.redactions).toEqual([]);
    expect(next.reviewStates).toEqual({});
    expect(next.autoRedactExclusions.size).toBe(0);
  });
});

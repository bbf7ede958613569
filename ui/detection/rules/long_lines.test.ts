import { describe, expect, it } from "vitest";
import {
  LONG_LINE_AT_EDGE,
  LONG_LINE_INSIDE,
  long_line_result,
  long_line_shapes,
} from "../testing/text_rules_workload";
import { run_text_rules } from "./run_text_rules";

// Lines of 100,000 characters in shapes that make naive patterns rescan the
// line from every start. The rules must get through them and still find the
// secret at the end; their speed is measured in bench/text-rules.bench.sh.
describe("lines of 100,000 characters", () => {
  it.each(long_line_shapes())(
    "%s",
    (_name, shape) => {
      const text = `${shape} password: hunter2`;
      const valueStart = text.length - "hunter2".length;
      // touching the image's edges every word also goes through the edge pass
      const findings = run_text_rules(long_line_result(text), LONG_LINE_AT_EDGE.width, LONG_LINE_AT_EDGE.height);
      const secret = findings.find((finding) => finding.id === `0-${valueStart}-${text.length}`);
      expect(secret?.categories[0]).toBe("password");
    },
    60_000,
  );

  it("a single long token is one finding over the whole run", () => {
    const findings = run_text_rules(
      long_line_result("a".repeat(100_000)),
      LONG_LINE_INSIDE.width,
      LONG_LINE_INSIDE.height,
    );
    expect(findings.map((finding) => [finding.id, finding.categories])).toEqual([["0-0-100000", ["api_key"]]]);
  });

  it("an e-mail address after a long dotted local part is still found", () => {
    const text = `${"a.".repeat(50_000)}x@mail.example.org`;
    const findings = run_text_rules(long_line_result(text), LONG_LINE_INSIDE.width, LONG_LINE_INSIDE.height);
    expect(findings.map((finding) => [finding.id, finding.categories])).toEqual([[`0-0-${text.length}`, ["email"]]]);
  });
});

import type { RuleMatch } from "./rule_match";

/**
 * Hits of one line kept in layers of non-overlapping spans sorted by start,
 * so that the hits around a span are found by binary search. The hits of one
 * pattern never overlap each other, which keeps the number of layers at most
 * the number of patterns.
 */
export class SpanLayers {
  private readonly layers: { hit: RuleMatch; order: number }[][] = [];
  private count = 0;

  add(hit: RuleMatch): void {
    const entry = { hit, order: this.count++ };
    const layer = this.layers.find((spans) => spans[spans.length - 1].hit.end <= hit.start);
    if (layer) layer.push(entry);
    else this.layers.push([entry]);
  }

  /** The longest hit that spans start..end (of equally long ones, the first added). */
  widestSpanning(start: number, end: number): RuleMatch | undefined {
    let best: { hit: RuleMatch; order: number } | undefined;
    for (const spans of this.layers) {
      let low = 0;
      let high = spans.length - 1;
      let candidate = -1;
      while (low <= high) {
        const middle = (low + high) >> 1;
        if (spans[middle].hit.start <= start) {
          candidate = middle;
          low = middle + 1;
        } else {
          high = middle - 1;
        }
      }
      const entry = candidate >= 0 ? spans[candidate] : undefined;
      if (!entry || entry.hit.end < end) continue;
      const length = entry.hit.end - entry.hit.start;
      const bestLength = best ? best.hit.end - best.hit.start : -1;
      if (length > bestLength || (length === bestLength && entry.order < best!.order)) best = entry;
    }
    return best?.hit;
  }
}

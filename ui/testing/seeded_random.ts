// A deterministic pseudo-random source (mulberry32) for test inputs that must repeat: the
// text-rule workloads of the page and the account service's request fuzzing.

/** Numbers in [0, 1), the same sequence for the same seed. */
export function seeded_random(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

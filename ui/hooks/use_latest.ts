// The latest value of a render, for callbacks and effects that run after it (loads and
// actions that finish later, getters handed to stores made once).
import { useCallback, useLayoutEffect, useRef } from "react";

/** A stable function returning the value of the latest committed render. */
export function useLatest<T>(value: T): () => T {
  const latest = useRef(value);
  useLayoutEffect(() => {
    latest.current = value;
  });
  return useCallback(() => latest.current, []);
}

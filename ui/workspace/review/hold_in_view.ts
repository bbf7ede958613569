// Deciding on a finding changes the masks, so the redaction editor above the review list
// grows and its preview is rebuilt. A browser that does not anchor scrolling (WebKitGTK)
// would move the list under the pointer; the card the user acted on is held where it was
// on screen until the user scrolls, presses a key or points elsewhere.
let releaseHeld: (() => void) | null = null;

const USER_MOVES = ["wheel", "touchstart", "keydown", "pointerdown"] as const;

/** Everything laid out before `element`: the earlier siblings of it and of its ancestors. */
function elements_above(element: Element): Element[] {
  const above: Element[] = [];
  for (let node: Element | null = element; node && node !== node.ownerDocument.body; node = node.parentElement) {
    for (let sibling = node.previousElementSibling; sibling; sibling = sibling.previousElementSibling) {
      above.push(sibling);
    }
  }
  return above;
}

export function hold_in_view(element: HTMLElement): void {
  releaseHeld?.();
  const view = element.ownerDocument.defaultView;
  if (!view || typeof ResizeObserver === "undefined") return;
  const top = element.getBoundingClientRect().top;
  const realign = () => {
    if (!element.isConnected) return release();
    const shift = element.getBoundingClientRect().top - top;
    if (shift !== 0) view.scrollBy(0, shift);
  };
  const observer = new ResizeObserver(realign);
  const release = () => {
    observer.disconnect();
    for (const type of USER_MOVES) view.removeEventListener(type, release, true);
    if (releaseHeld === release) releaseHeld = null;
  };
  for (const above of elements_above(element)) observer.observe(above);
  for (const type of USER_MOVES) view.addEventListener(type, release, { capture: true, passive: true });
  releaseHeld = release;
}

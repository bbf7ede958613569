// A component's subscriptions to native events: handlers run only while the component is
// mounted, and every release function is called at unmount, a late one as soon as it arrives.
import { listen_event, type NativeEvent } from "./desktop_bridge";

export type NativeHandler = (payload: unknown, event: NativeEvent) => void;

/** Subscribes to each event; the returned function ends them all (use it as an effect's cleanup). */
export function subscribe_native_events(subscriptions: ReadonlyArray<readonly [string, NativeHandler]>): () => void {
  let active = true;
  const releases: Array<() => void> = [];
  for (const [name, handler] of subscriptions) {
    listen_event(name, (event) => {
      if (active) handler(event.payload, event);
    }).then(
      (release) => {
        if (active) releases.push(release);
        else release();
      },
      () => undefined,
    );
  }
  return () => {
    active = false;
    for (const release of releases.splice(0)) release();
  };
}

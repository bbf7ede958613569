import { describe, expect, it, vi } from "vitest";
import { PreparedSupply } from "./prepared_supply";

describe("prepared supply refilled by its owner", () => {
  it("prepares nothing on take until the owner asks, and hands each resource out once", async () => {
    let made = 0;
    const start = vi.fn(() => ({ ready: Promise.resolve(++made) }));
    const supply = new PreparedSupply<number>({
      start,
      end: () => undefined,
      refillWhenTakenIsReady: false,
      idleLimitMs: 1000,
      setTimer: () => () => undefined,
    });
    supply.prepare();
    expect(await supply.take().ready).toBe(1);
    await Promise.resolve();
    expect(start).toHaveBeenCalledTimes(1);
    expect(supply.holdsResource()).toBe(false);
    supply.prepare();
    expect(await supply.take().ready).toBe(2);
  });
});

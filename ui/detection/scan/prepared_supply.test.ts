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

describe("prepared supply released by its owner", () => {
  it("ends the prepared resource and refills nothing after a use until the owner prepares again", async () => {
    let made = 0;
    const ended: number[] = [];
    const supply = new PreparedSupply<number>({
      start: () => ({ ready: Promise.resolve(++made) }),
      end: (n) => ended.push(n),
      refillWhenTakenIsReady: false,
      idleLimitMs: 1000,
      setTimer: () => () => undefined,
    });
    supply.prepare();
    const taken = supply.take();
    supply.prepare();
    supply.release();
    await taken.ready;
    await Promise.resolve();
    expect(ended).toEqual([2]);
    supply.refill();
    expect(supply.holdsResource()).toBe(false);
    supply.prepare();
    supply.refill();
    expect(await supply.take().ready).toBe(3);
    supply.refill();
    expect(supply.holdsResource()).toBe(true);
  });
});

describe("tending the prepared resource", () => {
  it("works on the prepared resource only while nobody has taken it", async () => {
    let made = 0;
    const supply = new PreparedSupply<number>({
      start: () => ({ ready: Promise.resolve(++made) }),
      end: () => undefined,
      refillWhenTakenIsReady: false,
      idleLimitMs: 1000,
      setTimer: () => () => undefined,
    });
    const tended: number[] = [];
    const stillPreparedSeen: boolean[] = [];
    supply.tend((n) => tended.push(n));
    supply.prepare();
    supply.tend((n, stillPrepared) => {
      tended.push(n);
      stillPreparedSeen.push(stillPrepared());
    });
    await Promise.resolve();
    await supply.take().ready;
    expect(tended).toEqual([1]);
    expect(stillPreparedSeen).toEqual([true]);

    supply.prepare();
    supply.tend((n) => tended.push(n));
    const taken = supply.take();
    await taken.ready;
    await Promise.resolve();
    expect(tended).toEqual([1]);
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { ERROR_OBJECTS_ONLY, error_message_of, invoke_command, is_desktop_app, listen_event } from "./desktop_bridge";

afterEach(() => {
  delete window.__SNAPVEIL_DESKTOP__;
});

describe("error_message_of", () => {
  it.each([
    ["an error object", new Error("Could not save."), "Could not save."],
    ["an error object without message", new Error(""), "fallback"],
    ["a native text", "No active capture session.", "No active capture session."],
    ["a text with blanks around it", "  The desktop keyring is unavailable.\n", "The desktop keyring is unavailable."],
    ["a blank text", "   ", "fallback"],
    ["null", null, "fallback"],
    ["an object with a message member", { message: "not an error object" }, "fallback"],
  ])("reads %s", (_name, error, expected) => {
    expect(error_message_of(error, "fallback")).toBe(expected);
  });

  it("gives the fallback for a native text when only error objects count", () => {
    expect(error_message_of("No active capture session.", "fallback", ERROR_OBJECTS_ONLY)).toBe("fallback");
    expect(error_message_of(new Error("Could not save."), "fallback", ERROR_OBJECTS_ONLY)).toBe("Could not save.");
  });
});

describe("the desktop shell object", () => {
  it("decides the mode and carries calls and subscriptions", async () => {
    expect(is_desktop_app()).toBe(false);
    await expect(invoke_command("desktop_lifecycle_state")).rejects.toThrow();
    const release = vi.fn();
    const invoke = vi.fn(async () => null);
    const listen = vi.fn(async () => release);
    window.__SNAPVEIL_DESKTOP__ = { invoke, listen };
    expect(is_desktop_app()).toBe(true);
    await invoke_command("exit_application");
    expect(invoke).toHaveBeenCalledWith("exit_application", {}, undefined);
    expect(await listen_event("snapveil:open-settings", () => undefined)).toBe(release);
  });
});

import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { default_lifecycle_snapshot, type LifecycleSnapshot } from "../bridge/lifecycle_commands";
import { NO_TRAY_REASON, SettingsDialog, type LifecycleView, type SettingsDialogProps } from "./settings_dialog";

function snapshot(change: Partial<LifecycleSnapshot> = {}): LifecycleSnapshot {
  return { ...default_lifecycle_snapshot(), startupSupported: true, ...change };
}

function open(props: Partial<SettingsDialogProps> = {}) {
  const handlers = {
    onCapture: vi.fn(),
    onHotkeyChange: vi.fn(),
    onUpdateDesktopSettings: vi.fn(),
    onExitApp: vi.fn(),
    onClose: vi.fn(),
    onAccountOpen: vi.fn(),
  };
  const view = render(
    <SettingsDialog
      isDesktop
      captureHotkey="Ctrl+Shift+F10"
      captureStatus=""
      desktopLifecycle={snapshot()}
      accountServicesConfigured
      accountSignedIn={false}
      contactConfigured={false}
      {...handlers}
      {...props}
    />,
  );
  return { ...handlers, view };
}

const field = () => screen.getByRole("textbox", { name: "Global capture shortcut" });

describe("SettingsDialog shortcut recorder", () => {
  it("records the physical key with the held modifiers", () => {
    const { onHotkeyChange } = open();
    fireEvent.focus(field());
    expect(field()).toHaveValue("Press a key combination…");
    expect(screen.getByRole("button", { name: "Listening" })).toBeDisabled();

    fireEvent.keyDown(field(), { key: "Shift", code: "ShiftLeft", shiftKey: true });
    fireEvent.keyDown(field(), { key: "k", code: "KeyK" });
    expect(onHotkeyChange).not.toHaveBeenCalled();
    fireEvent.keyDown(field(), { key: "k", code: "KeyK", ctrlKey: true, altKey: true });
    expect(onHotkeyChange).toHaveBeenLastCalledWith("Ctrl+Alt+K");
    expect(field()).toHaveValue("Ctrl+Shift+F10");
  });

  it.each([
    [{ key: " ", code: "Space", ctrlKey: true }, "Ctrl+Space"],
    [{ key: "!", code: "Digit1", ctrlKey: true, shiftKey: true }, "Ctrl+Shift+1"],
    [{ key: "+", code: "Equal", ctrlKey: true, shiftKey: true }, "Ctrl+Shift+Equal"],
    [{ key: "+", code: "NumpadAdd", altKey: true }, "Alt+NumpadAdd"],
    [{ key: "F10", code: "F10", metaKey: true }, "Super+F10"],
    [{ key: "ArrowUp", code: "ArrowUp", ctrlKey: true }, "Ctrl+ArrowUp"],
    [{ key: "q", code: "", ctrlKey: true }, "Ctrl+Q"],
  ])("gives %o as %s", (press, text) => {
    const { onHotkeyChange } = open();
    fireEvent.focus(field());
    fireEvent.keyDown(field(), press);
    expect(onHotkeyChange).toHaveBeenCalledWith(text);
  });

  it("ignores keys while not listening and stops on blur", () => {
    const { onHotkeyChange } = open();
    fireEvent.keyDown(field(), { key: "k", code: "KeyK", ctrlKey: true });
    fireEvent.focus(field());
    fireEvent.blur(field());
    fireEvent.keyDown(field(), { key: "k", code: "KeyK", ctrlKey: true });
    expect(onHotkeyChange).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Change" })).toBeEnabled();
  });
});

describe("SettingsDialog", () => {
  it("offers a reset only away from the default and notes the registration", () => {
    open();
    expect(screen.queryByRole("button", { name: "Reset default" })).toBeNull();
    expect(screen.getByText(/^Current shortcut: /)).toHaveTextContent(
      "Current shortcut: Ctrl + Shift + F10. Snapveil must be running (open or in the system tray) for the global shortcut to trigger.",
    );
    const registered = snapshot({ shortcutStatus: { shortcut: "Alt+Q", registered: true, error: null } });
    const { onHotkeyChange } = open({ captureHotkey: "Alt+Q", desktopLifecycle: registered });
    fireEvent.click(screen.getByRole("button", { name: "Reset default" }));
    expect(onHotkeyChange).toHaveBeenCalledWith("Ctrl+Shift+F10");
    expect(screen.getByText(/^Current shortcut: Alt \+ Q\./)).toHaveTextContent(
      "Registered in the desktop background while Snapveil is open, minimized, or in the system tray.",
    );
  });

  it.each([
    ["Could not register Alt+Q (it may…", null, "Could not register Alt+Q (it may…"],
    ["Capture FAILED here", null, "Capture FAILED here"],
    ["Capture shortcut registered: Alt+Q.", null, ""],
    ["Capture failed", "Shortcut state is unavailable.", "Shortcut state is unavailable."],
  ])("shows the registration issue for status %s and error %s", (captureStatus, error, issue) => {
    open({
      captureStatus,
      desktopLifecycle: snapshot({ shortcutStatus: { shortcut: "x", registered: false, error } }),
    });
    const alert = screen.queryByRole("alert");
    if (issue) expect(alert).toHaveTextContent(`Shortcut registration issue: ${issue}`);
    else expect(alert).toBeNull();
  });

  it("sends the whole settings with one switch changed", () => {
    const { onUpdateDesktopSettings } = open();
    fireEvent.click(screen.getByRole("checkbox", { name: /Minimize to system tray/ }));
    expect(onUpdateDesktopSettings).toHaveBeenCalledWith({
      captureHotkey: "Ctrl+Shift+F10",
      closeToTray: true,
      minimizeToTray: true,
      launchAtStartup: false,
    });
    expect(screen.getByRole("checkbox", { name: /Minimize to system tray/ })).not.toBeChecked();
  });

  it("keeps launch at startup off until startup is supported, and everything off in the browser", () => {
    const desktop = open({ desktopLifecycle: default_lifecycle_snapshot() });
    expect(screen.getByRole("checkbox", { name: /Launch Snapveil in tray/ })).toBeDisabled();
    expect(screen.getByRole("checkbox", { name: /Keep running in system tray/ })).toBeEnabled();
    desktop.view.unmount();
    const browser = open({ isDesktop: false });
    for (const box of browser.view.container.querySelectorAll("input[type=checkbox]")) expect(box).toBeDisabled();
    expect(browser.view.container.querySelector(".lifecycle-exit-row")).toBeNull();
    expect(browser.view.getByRole("button", { name: /Capture screenshot region/ })).toBeDisabled();
  });

  it("disables the tray switches with the reason while no tray shows the icon, and enables them again", () => {
    const noTray: LifecycleView = { ...snapshot(), trayIconShown: false };
    const trayBack: LifecycleView = { ...noTray, trayIconShown: true };
    const { view } = open({ desktopLifecycle: noTray });
    for (const name of [/Keep running in system tray/, /Minimize to system tray/]) {
      const box = screen.getByRole("checkbox", { name });
      expect(box).toBeDisabled();
      expect(box).toHaveAccessibleDescription(NO_TRAY_REASON);
    }
    expect(screen.getByRole("checkbox", { name: /Launch Snapveil in tray/ })).toBeEnabled();

    view.rerender(
      <SettingsDialog
        isDesktop
        captureHotkey="Ctrl+Shift+F10"
        captureStatus=""
        desktopLifecycle={trayBack}
        onCapture={vi.fn()}
        onHotkeyChange={vi.fn()}
        onUpdateDesktopSettings={vi.fn()}
        onClose={vi.fn()}
        onAccountOpen={vi.fn()}
        accountServicesConfigured
        accountSignedIn={false}
        contactConfigured={false}
      />,
    );
    expect(screen.getByRole("checkbox", { name: /Keep running in system tray/ })).toBeEnabled();
    expect(screen.queryByText(NO_TRAY_REASON)).toBeNull();
  });

  it("closes from the backdrop itself, the buttons, and exits at once", () => {
    const { onClose, onExitApp, onAccountOpen, view } = open();
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(view.container.querySelector(".settings-backdrop")!);
    fireEvent.click(screen.getByRole("button", { name: "Close integrations settings" }));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalledTimes(3);
    fireEvent.click(screen.getByRole("button", { name: /Exit Snapveil/ }));
    expect(onExitApp).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Open account" }));
    expect(onAccountOpen).toHaveBeenCalledTimes(1);
    expect(screen.getByText("Sign in required")).toBeInTheDocument();
  });
});

// The frame's announcement presentations with a signed-in account: the banner's Dismiss
// and the Updates button that opens the updates dialog.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { AccountState } from "../account/account_state";
import type { ClientConfig } from "../account/client_config";
import { fake_account_service, ok, refusal, type FakeAccountService } from "../testing/fake_account_service";
import { AppShell } from "./app_shell";
import { account_state_fixture, profile_fixture } from "../testing/account_state_fixture";

const account = vi.hoisted(() => ({
  config: null as ClientConfig | null,
  refresh: null as unknown as () => Promise<ClientConfig | null>,
  service: null as FakeAccountService | null,
}));

vi.mock("../account/account_client", async (original) => ({
  ...(await original<typeof import("../account/account_client")>()),
  get_account_client: () => account.service?.client ?? null,
}));

vi.mock("../account/account_state", async (original) => ({
  ...(await original<typeof import("../account/account_state")>()),
  useAccountState: (): AccountState =>
    account_state_fixture({
      user: { id: "u1" } as AccountState["user"],
      profile: profile_fixture({ email: "user@example.test" }),
      clientConfig: account.config,
      refreshClientConfig: account.refresh,
    }),
}));

const banner = (id: string, dismissed = false) => ({
  id,
  title: `Banner ${id}`,
  body: `Body ${id}`,
  presentation: "banner" as const,
  dismissed,
});

beforeEach(() => {
  account.config = { announcements: [banner("b1"), banner("b2"), { ...banner("n1"), presentation: "notification" }] };
  account.refresh = vi.fn(async () => account.config);
  account.service = fake_account_service();
});

describe("announcements in the frame", () => {
  it("Dismiss on the banner marks it dismissed and reloads the configuration", async () => {
    account.refresh = vi.fn(async () => {
      account.config = { announcements: [banner("b1", true), banner("b2")] };
      return account.config;
    });
    const view = render(<AppShell />);
    expect(screen.getByText("Banner b1:")).toBeInTheDocument();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Dismiss" })));
    expect(account.service!.calls).toEqual([
      { name: "user-requests", body: { operation: "mark-announcement", announcementId: "b1", dismiss: true } },
    ]);
    expect(account.refresh).toHaveBeenCalledTimes(1);
    view.rerender(<AppShell />);
    expect(screen.getByText("Banner b2:")).toBeInTheDocument();
  });

  it("a refused Dismiss shows nothing, reloads nothing and keeps the banner", async () => {
    account.service!.answer = () => refusal("Announcement not found.");
    render(<AppShell />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Dismiss" })));
    expect(account.refresh).not.toHaveBeenCalled();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("Banner b1:")).toBeInTheDocument();
  });

  it("Updates opens the dialog on its updates tab with the configuration, and the dialog closes", async () => {
    account.service!.answer = () => ok({ support: [], privacy: [] });
    render(<AppShell />);
    fireEvent.click(screen.getByRole("button", { name: "Updates and Help" }));
    expect(screen.getByRole("tab", { name: /Updates \(3\)/ })).toHaveAttribute("aria-selected", "true");
    expect(screen.getAllByRole("article")).toHaveLength(3);
    fireEvent.click(screen.getByRole("button", { name: "Close updates dialog" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

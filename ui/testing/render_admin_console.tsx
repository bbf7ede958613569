// Renders the admin console with recorded callbacks, for the console's component tests.
import { render } from "@testing-library/react";
import { vi } from "vitest";
import { AdminConsole, type AdminConsoleProps } from "../admin/admin_console";

export function render_admin_console(props: Partial<AdminConsoleProps> = {}) {
  const callbacks = {
    onBackToEditor: vi.fn(),
    onSignOut: vi.fn(async () => undefined),
    onConfigChanged: vi.fn(async () => undefined),
  };
  const all: AdminConsoleProps = {
    adminEmail: "root@example.test",
    adminRole: "global_admin",
    permissions: ["*"],
    ...callbacks,
    ...props,
  };
  const view = render(<AdminConsole {...all} />);
  return {
    ...view,
    ...callbacks,
    rerender_with: (more: Partial<AdminConsoleProps>) => view.rerender(<AdminConsole {...all} {...more} />),
  };
}

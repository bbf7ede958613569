// The admin console alone on a page, for the real-engine layout checks; its account
// service is whatever address the page was built with.
import "../../styles/app.css";
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { AdminConsole } from "../../admin/admin_console";

createRoot(document.getElementById("root")!).render(
  createElement(AdminConsole, {
    adminEmail: "root@snapveil.test",
    adminRole: "global_admin",
    permissions: ["*"],
    onBackToEditor: () => undefined,
    onSignOut: async () => undefined,
    onConfigChanged: async () => undefined,
  }),
);

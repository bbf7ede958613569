// A client configuration with announcements of each presentation (one important and
// unread, one read) and two release notes, for the pages that show them.
import type { ClientConfig } from "../account/client_config";

export const CLIENT_CONFIG_FIXTURE: ClientConfig = {
  announcements: [
    {
      id: "a1",
      title: "Account service maintenance on Saturday",
      body: "Sign-in may pause for a few minutes between 06:00 and 06:30 UTC. Capture, OCR and redaction keep working on this device.",
      presentation: "banner",
      important: true,
      read: false,
      dismissed: false,
      publishedAt: "2026-03-02T10:00:00Z",
    },
    {
      id: "a2",
      title: "Beautify presets",
      body: "Five presentation presets are now available after review.",
      presentation: "update_card",
      read: true,
      dismissed: false,
      publishedAt: "2026-02-20T09:00:00Z",
    },
    {
      id: "a3",
      title: "Welcome",
      body: "Thanks for trying Snapveil.",
      presentation: "notification",
      read: false,
      dismissed: false,
      publishedAt: "2026-02-01T09:00:00Z",
    },
  ],
  releaseNotes: [
    {
      id: "r1",
      appVersion: "0.1.0",
      title: "Faster text recognition",
      summary: "Scans of large screenshots start sooner and report their progress.",
      category: "improvement",
      publishedAt: "2026-03-01T00:00:00Z",
    },
    {
      id: "r2",
      appVersion: "0.0.9",
      title: "Face detection",
      summary: "Faces are found on the device and can be redacted with one click.",
      category: "feature",
      publishedAt: "2026-02-10T00:00:00Z",
    },
  ],
};

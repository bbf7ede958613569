// "System Configuration": which settings the admins change live and which need a developer.
import { Lock, Server } from "lucide-react";
import type { ProductPolicy } from "../admin_records";

export function SystemSection({ policy }: { policy: ProductPolicy | null }) {
  const maxFileSize = policy?.max_file_size_mb ?? 20;
  const minVersion = policy?.min_supported_app_version ?? "0.1.0";
  return (
    <div className="admin-split">
      <section className="admin-card">
        <h2 className="admin-icon-heading">
          <Server size={16} aria-hidden="true" />
          Dynamic Configuration (Admin-Controlled)
        </h2>
        <p>Editable live in the account service without code deployment:</p>
        <ul>
          <li>Feature flags, rollout percentages, and kill switches</li>
          <li>
            Max file size ({maxFileSize} MB), min supported version ({minVersion})
          </li>
          <li>Maintenance mode, announcements, and release notes</li>
        </ul>
      </section>
      <section className="admin-card">
        <h2 className="admin-icon-heading">
          <Lock size={16} aria-hidden="true" />
          Developer-Controlled Configuration
        </h2>
        <p>Requires code change, secret configuration, or desktop release:</p>
        <ul>
          <li>Account service project URL, public anon key, and the service-role key in the server's environment</li>
          <li>Desktop shell content-security policy, desktop keyring session storage, and installer signing</li>
          <li>Local OCR (Tesseract), BlazeFace model, and redaction pixel pipeline</li>
        </ul>
      </section>
    </div>
  );
}

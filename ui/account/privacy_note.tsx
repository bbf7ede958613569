import { Database } from "lucide-react";

export function PrivacyNote() {
  return (
    <div className="privacy-note">
      <Database size={14} aria-hidden="true" />
      <span>
        Screenshots, OCR, detection, and redaction stay on your device. Only account details, such as your sign-in email
        and account status, are sent to the Snapveil account service.
      </span>
    </div>
  );
}

// Small controls shared by the panels: a button that may be left out, and a form
// that submits through the page (built-in validation first) to one handler.
import type { ReactNode } from "react";

export interface AdminButtonProps {
  shown?: boolean;
  primary?: boolean;
  danger?: boolean;
  disabled?: boolean;
  onClick: () => void;
  children: ReactNode;
}

function button_class(primary: boolean, danger: boolean): string {
  if (primary) return "primary-button";
  return danger ? "text-button admin-danger-btn" : "text-button";
}

export function AdminButton({
  shown = true,
  primary = false,
  danger = false,
  disabled,
  onClick,
  children,
}: AdminButtonProps) {
  if (!shown) return null;
  return (
    <button type="button" className={button_class(primary, danger)} disabled={disabled} onClick={onClick}>
      {children}
    </button>
  );
}

export interface AdminFormProps {
  className?: string;
  submitLabel: string;
  busy: boolean;
  onSubmit: () => void;
  children: ReactNode;
}

export function AdminForm({ className = "admin-form", submitLabel, busy, onSubmit, children }: AdminFormProps) {
  return (
    <form
      className={className}
      onSubmit={(event) => {
        event.preventDefault();
        onSubmit();
      }}
    >
      {children}
      <div className="admin-actions-row">
        <button type="submit" className="primary-button" disabled={busy}>
          {submitLabel}
        </button>
      </div>
    </form>
  );
}

/** A title in bold above its text in small type. */
export function TitledText({ title, text }: { title: ReactNode; text: ReactNode }) {
  return (
    <>
      <strong>{title}</strong>
      <div className="admin-small">{text}</div>
    </>
  );
}

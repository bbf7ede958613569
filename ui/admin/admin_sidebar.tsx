// The console's navigation: one button per section the admin may see.
import type { AdminSection, AdminSectionId } from "./admin_sections";

export interface AdminSidebarProps {
  sections: readonly AdminSection[];
  activeSection: AdminSectionId;
  onSelect: (section: AdminSectionId) => void;
}

export function AdminSidebar({ sections, activeSection, onSelect }: AdminSidebarProps) {
  return (
    <nav className="admin-sidebar" aria-label="Admin dashboard navigation">
      {sections.map(({ id, label, icon: Icon }) => (
        <button
          key={id}
          type="button"
          className={id === activeSection ? "admin-nav-item is-active" : "admin-nav-item"}
          aria-current={id === activeSection ? "page" : undefined}
          onClick={() => onSelect(id)}
        >
          <Icon size={15} aria-hidden="true" />
          {label}
        </button>
      ))}
    </nav>
  );
}

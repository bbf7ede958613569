// The console's table frame: a bordered, scrolling wrapper around a full-width table,
// with one row across every column when the list is empty and an empty text is given;
// and the card that holds only such a table, under a heading where one is given.
import type { ReactNode } from "react";

export interface AdminTableProps {
  columns: readonly string[];
  rowCount: number;
  emptyText?: string;
  children: ReactNode;
}

export function AdminTable({ columns, rowCount, emptyText, children }: AdminTableProps) {
  return (
    <div className="admin-table-wrap">
      <table className="admin-table">
        <thead>
          <tr>
            {columns.map((column, index) => (
              <th key={index}>{column}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {children}
          {rowCount === 0 && emptyText ? (
            <tr>
              <td colSpan={columns.length}>{emptyText}</td>
            </tr>
          ) : null}
        </tbody>
      </table>
    </div>
  );
}

export interface AdminTableCardProps extends AdminTableProps {
  heading?: string;
}

export function AdminTableCard({ heading, ...table }: AdminTableCardProps) {
  return (
    <section className="admin-card">
      {heading ? <h2>{heading}</h2> : null}
      <AdminTable {...table} />
    </section>
  );
}

// Date-times of the service shown as the local date and time in the user's locale.

/** Text that is not a date-time is shown as it came. */
export function local_date_time(value: string | null | undefined): string {
  if (!value) return "";
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? value : date.toLocaleString();
}

export function LocalTime({ value }: { value: string | null | undefined }) {
  return <time dateTime={value ?? undefined}>{local_date_time(value)}</time>;
}

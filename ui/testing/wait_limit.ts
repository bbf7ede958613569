/**
 * How long a page test waits for what it acts on to be there (Testing Library's waits and
 * findBy queries, vi.waitFor, expect.poll, Playwright's waits): a cap for a page that never
 * shows it, not a speed target. On a loaded machine a render, a worker's answer or a reply of
 * the real account service takes seconds, never the test libraries' default second.
 */
export const WAIT_LIMIT_MS = 30_000;

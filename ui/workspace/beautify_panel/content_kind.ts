// What kind of screen a screenshot shows, judged from its recognised text alone.

export type ContentKind = "terminal" | "code-editor" | "dashboard" | "browser" | "general";

// Tested in this order; the first that matches anywhere in the text decides.
const CONTENT_PATTERNS: readonly (readonly [ContentKind, RegExp])[] = [
  ["terminal", /powershell|PS\s+[a-z]:\\|\$\s|bash|zsh|cmd\.exe|terminal|\b(?:npm|git|cargo|python)\s/i],
  ["code-editor", /\.(?:tsx?|py|rs)\b|function\s+\w|const\s+\w+\s*=|import\s/i],
  ["dashboard", /dashboard|analytics|revenue|users\s+active|conversion|total\s+sales/i],
  ["browser", /https?:\/\/|www\.|sign in|search|address bar|new tab/i],
];

export function classify_screenshot_content(text: string): ContentKind {
  return CONTENT_PATTERNS.find(([, pattern]) => pattern.test(text))?.[0] ?? "general";
}

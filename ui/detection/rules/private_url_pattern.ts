import { is_word_boundary, scanner_pattern, sticky_pattern, type PatternMatch } from "./text_pattern";

// Hosts tried in order at one position; the first that fits is taken, since
// nothing after the host can fail (port and path are optional).
const SCHEME = sticky_pattern(String.raw`https?://`, "i");
const NUMERIC_HOSTS = [
  sticky_pattern(String.raw`localhost`, "i"),
  sticky_pattern(String.raw`127(?:\.\d{1,3}){3}`),
  sticky_pattern(String.raw`10(?:\.\d{1,3}){3}`),
  sticky_pattern(String.raw`192\.168(?:\.\d{1,3}){2}`),
  sticky_pattern(String.raw`172\.(?:1[6-9]|2\d|3[01])(?:\.\d{1,3}){2}`),
];
const PRIVATE_SUFFIX = sticky_pattern(String.raw`\.(?:localhost|local|internal|test)`, "i");
const PORT = sticky_pattern(String.raw`:\d{1,5}`);
const PATH = sticky_pattern(String.raw`/\S*`);

function is_label_code(code: number): boolean {
  return (code >= 48 && code <= 57) || (code >= 65 && code <= 90) || (code >= 97 && code <= 122) || code === 45;
}

/**
 * Ends of the runs of label characters (letters, digits, hyphen): for every
 * position, the first position at or after it that is not a label character.
 */
function label_run_ends(text: string): Int32Array {
  const ends = new Int32Array(text.length + 1);
  ends[text.length] = text.length;
  for (let i = text.length - 1; i >= 0; i -= 1) {
    ends[i] = is_label_code(text.charCodeAt(i)) ? ends[i + 1] : i;
  }
  return ends;
}

function host_end(text: string, at: number, runEnds: Int32Array): number | null {
  for (const host of NUMERIC_HOSTS) {
    const found = host(text, at);
    if (found) return found.end;
  }
  // A label followed by a private suffix. The label is a greedy run and every
  // shorter label is followed by another label character instead of the dot,
  // so only the run's end can carry the suffix.
  const labelEnd = runEnds[at];
  if (labelEnd === at) return null;
  const suffix = PRIVATE_SUFFIX(text, labelEnd);
  return suffix ? suffix.end : null;
}

function match_at(text: string, at: number, runEnds: Int32Array): PatternMatch | null {
  // Without its scheme, a text that opens with one can never be a host: the
  // label run "http" or "https" is followed by a colon, not a dot.
  const host = host_end(text, SCHEME(text, at)?.end ?? at, runEnds);
  if (host === null) return null;
  let end = host;
  end = PORT(text, end)?.end ?? end;
  end = PATH(text, end)?.end ?? end;
  return { start: at, end, groups: [{ start: at, end, text: text.slice(at, end) }] };
}

/**
 * Addresses of local or private hosts: a word boundary, an optional HTTP or
 * HTTPS scheme, a private host, an optional port and an optional path. No
 * word boundary is needed after the host, the port or the path.
 */
function find_private_urls(text: string): PatternMatch[] {
  const matches: PatternMatch[] = [];
  let runEnds: Int32Array | null = null;
  let at = 0;
  while (at < text.length) {
    if (!is_word_boundary(text, at)) {
      at += 1;
      continue;
    }
    runEnds ??= label_run_ends(text);
    const found = match_at(text, at, runEnds);
    if (found) {
      matches.push(found);
      at = found.end;
    } else {
      at += 1;
    }
  }
  return matches;
}

export const PRIVATE_URL_SCANNER = scanner_pattern(find_private_urls);

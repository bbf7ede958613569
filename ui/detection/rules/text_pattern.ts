// A searchable pattern: every occurrence in a text, left to right, without
// overlaps, each with the spans of its capture groups.

export interface GroupSpan {
  start: number;
  end: number;
  text: string;
}

export interface PatternMatch {
  start: number;
  end: number;
  /** Index 0 is the whole occurrence; a group that did not take part is undefined. */
  groups: (GroupSpan | undefined)[];
}

export interface TextPattern {
  find_all(text: string): PatternMatch[];
  test(text: string): boolean;
  /** End of the last occurrence in the text, or -1 when there is none. */
  last_end(text: string): number;
}

function to_match(text: string, found: RegExpExecArray): PatternMatch {
  const indices = found.indices ?? [];
  const groups = indices.map((span) =>
    span ? { start: span[0], end: span[1], text: text.slice(span[0], span[1]) } : undefined,
  );
  return { start: found.index, end: found.index + found[0].length, groups };
}

/**
 * A pattern backed by a regular expression. `flags` may hold "i"; the
 * expression is never compiled in Unicode mode, so word characters, word
 * boundaries and case folding stay ASCII.
 */
export function regex_pattern(source: string, flags = ""): TextPattern {
  const searcher = new RegExp(source, `${flags}dg`);
  const tester = new RegExp(source, flags);
  const scanner = new RegExp(source, `${flags}g`);
  return {
    find_all(text) {
      const matches: PatternMatch[] = [];
      searcher.lastIndex = 0;
      for (let found = searcher.exec(text); found; found = searcher.exec(text)) {
        matches.push(to_match(text, found));
        if (found[0].length === 0) searcher.lastIndex += 1;
      }
      return matches;
    },
    test: (text) => tester.test(text),
    last_end(text) {
      let end = -1;
      scanner.lastIndex = 0;
      for (let found = scanner.exec(text); found; found = scanner.exec(text)) {
        end = found.index + found[0].length;
        if (found[0].length === 0) scanner.lastIndex += 1;
      }
      return end;
    },
  };
}

/** A matcher tried at one position only (sticky). */
export function sticky_pattern(source: string, flags = ""): (text: string, at: number) => PatternMatch | null {
  const matcher = new RegExp(source, `${flags}dy`);
  return (text, at) => {
    matcher.lastIndex = at;
    const found = matcher.exec(text);
    return found ? to_match(text, found) : null;
  };
}

/** A pattern whose occurrences come from a hand-written scanner. */
export function scanner_pattern(findAll: (text: string) => PatternMatch[]): TextPattern {
  return {
    find_all: findAll,
    test: (text) => findAll(text).length > 0,
    last_end: (text) => findAll(text).at(-1)?.end ?? -1,
  };
}

/** ASCII letter, digit or underscore. */
export function is_word_code(code: number): boolean {
  return (code >= 48 && code <= 57) || (code >= 65 && code <= 90) || (code >= 97 && code <= 122) || code === 95;
}

function is_word_char(text: string, index: number): boolean {
  return index >= 0 && index < text.length && is_word_code(text.charCodeAt(index));
}

/** A word boundary lies between a word character and a non-word character or either end. */
export function is_word_boundary(text: string, index: number): boolean {
  return is_word_char(text, index - 1) !== is_word_char(text, index);
}

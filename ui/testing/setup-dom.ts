import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// A wait for what a test acts on (findBy*, waitFor) lasts until it is there, within a limit
// for a page that never shows it: on a loaded machine a render takes seconds, not the
// library's default second.
configure({ asyncUtilTimeout: 20_000 });

afterEach(() => cleanup());

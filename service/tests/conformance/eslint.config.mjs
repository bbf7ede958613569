// The conformance suite is TypeScript beside the page's client library: it follows the page's rules.
export { default } from "../../../ui/eslint.config.js";

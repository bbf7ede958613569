// The page's lint rules. The naming rule for the page's TypeScript, written once here:
// - functions snake_case (`call_admin_platform`), React components PascalCase (`AdminConsole`),
//   hooks `useName` (the form the React hooks rules recognise);
// - variables and parameters camelCase, module constants UPPER_CASE;
// - types, interfaces, enums and classes PascalCase.
// Properties are not checked: their names belong to wire formats, the DOM and libraries.
import js from "@eslint/js";
import react_hooks from "eslint-plugin-react-hooks";
import ts_eslint from "typescript-eslint";

export default ts_eslint.config(
  { ignores: ["dist/**", "node_modules/**"] },
  js.configs.recommended,
  ...ts_eslint.configs.recommended,
  react_hooks.configs.flat.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    rules: {
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
      "@typescript-eslint/naming-convention": [
        "error",
        { selector: "default", format: ["camelCase"], leadingUnderscore: "allow" },
        { selector: "typeLike", format: ["PascalCase"] },
        { selector: "function", format: ["snake_case", "PascalCase"] },
        { selector: "function", filter: { regex: "^use[A-Z_]", match: true }, format: ["camelCase"] },
        { selector: "variable", format: ["camelCase", "UPPER_CASE", "PascalCase"] },
        { selector: "parameter", format: ["camelCase", "PascalCase"], leadingUnderscore: "allow" },
        { selector: "import", format: null },
        { selector: ["objectLiteralProperty", "objectLiteralMethod", "typeProperty", "typeMethod"], format: null },
        { selector: ["variable", "parameter"], modifiers: ["destructured"], format: null },
      ],
    },
  },
);

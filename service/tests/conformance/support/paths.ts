import { fileURLToPath } from "node:url";

export const SERVICE_TESTS_DIR = fileURLToPath(new URL("../..", import.meta.url));

/** The service executable: ACCOUNT_SERVICE_BIN, or the one the top-level build makes. */
export const SERVICE_BIN =
  process.env.ACCOUNT_SERVICE_BIN ??
  fileURLToPath(new URL("../../../../build/service/snapveil-account-service", import.meta.url));

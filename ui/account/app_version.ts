/** The page's application version: shown in the updates dialog and sent with every support request. */
export const APP_VERSION = "0.1.0";

// The signed-in user's requests to the account service function `user-requests`:
// marking an announcement read or dismissed, a text-only support request, a request
// about the account's data, and the list of the user's own requests.
import { get_account_client, NOT_CONFIGURED } from "./account_client";
import { invoke_service_function } from "./service_function";

const USER_REQUESTS = "user-requests";

export const MARK_FAILED = "Could not update announcement status.";
export const SUPPORT_FAILED = "Could not submit support request.";
export const PRIVACY_FAILED = "Could not submit privacy request.";
export const LIST_FAILED = "Could not load your requests.";

export interface SupportRequestFields {
  category: string;
  subject: string;
  message: string;
  appVersion: string;
}

export type PrivacyRequestType = "export" | "deletion";

export interface PrivacyRequestFields {
  requestType: PrivacyRequestType;
  notes: string;
}

export interface OwnSupportRequest {
  id: string;
  subject: string;
  category: string;
  status: string;
  public_response?: string | null;
}

export interface OwnRequests {
  support: OwnSupportRequest[];
  privacy: unknown[];
}

export const NO_OWN_REQUESTS: OwnRequests = Object.freeze({ support: [], privacy: [] });

/** Marks an announcement read (`dismiss` false) or dismissed; without a service it does nothing. */
export async function mark_announcement(announcementId: string, dismiss: boolean): Promise<void> {
  const client = get_account_client();
  if (!client) return;
  await invoke_service_function(
    client,
    USER_REQUESTS,
    { operation: "mark-announcement", announcementId, dismiss },
    MARK_FAILED,
  );
}

export async function submit_support_request(fields: SupportRequestFields): Promise<unknown> {
  const client = get_account_client();
  if (!client) throw new Error(NOT_CONFIGURED);
  return invoke_service_function(client, USER_REQUESTS, { operation: "submit-support", ...fields }, SUPPORT_FAILED);
}

export async function submit_privacy_request(fields: PrivacyRequestFields): Promise<unknown> {
  const client = get_account_client();
  if (!client) throw new Error(NOT_CONFIGURED);
  return invoke_service_function(
    client,
    USER_REQUESTS,
    { operation: "submit-privacy-request", ...fields },
    PRIVACY_FAILED,
  );
}

/** The user's own support and privacy requests; two empty lists without a service. */
export async function list_my_requests(): Promise<OwnRequests> {
  const client = get_account_client();
  if (!client) return NO_OWN_REQUESTS;
  const data = await invoke_service_function(client, USER_REQUESTS, { operation: "list-my-requests" }, LIST_FAILED);
  if (!data || typeof data !== "object") throw new Error(LIST_FAILED);
  const { support, privacy } = data as Partial<Record<keyof OwnRequests, unknown>>;
  return {
    support: Array.isArray(support)
      ? support.filter((item): item is OwnSupportRequest => Boolean(item) && typeof item === "object")
      : [],
    privacy: Array.isArray(privacy) ? privacy : [],
  };
}

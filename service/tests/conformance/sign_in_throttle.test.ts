// Repeated wrong passwords for one account are slowed down with 429 while other accounts
// still sign in from the same address.
import { afterAll, beforeAll, expect, it } from "vitest";
import { emailOf, startAccountService, type AccountService } from "./support/account_service.ts";
import { pageClient, signIn } from "./support/page_client.ts";

let service: AccountService;

beforeAll(async () => {
  service = await startAccountService();
});

afterAll(async () => {
  expect(await service.stop()).toBe(0);
});

it("answers 429 with a plain message once an account has failed a few times", async () => {
  await service.createAccount("target");
  const bystander = await service.createAccount("bystander");
  const client = pageClient(service);
  const statuses: number[] = [];
  let throttled: { status?: number; message: string } | undefined;
  // At most ten failures count before a refusal, so a 429 comes within these guesses.
  for (let attempt = 0; attempt < 15 && !throttled; attempt++) {
    const { error } = await client.auth.signInWithPassword({ email: emailOf("target"), password: `guess ${attempt}` });
    statuses.push(error!.status!);
    if (error!.status === 429) throttled = error!;
  }
  expect(throttled?.message).toBe("Too many sign-in attempts. Please wait a moment and try again.");
  expect(statuses.slice(0, 3)).toEqual([400, 400, 400]);

  // Another account still signs in from the same address.
  await signIn(service, emailOf("bystander"), bystander);
});

// Repeated wrong passwords for one account are slowed down with 429 while other accounts
// still sign in from the same address.
import { expect, it } from "vitest";
import { accountServiceForFile, emailOf } from "./support/account_service.ts";
import { pageClient, signIn } from "./support/page_client.ts";

const service = accountServiceForFile();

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

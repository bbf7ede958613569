// Repeated wrong passwords for one account are slowed down with 429 while other accounts
// still sign in from the same address.
import { expect, it } from "vitest";
import { account_service_for_file, email_of } from "./support/account_service.ts";
import { page_client, sign_in } from "./support/page_client.ts";

const service = account_service_for_file();

it("answers 429 with a plain message once an account has failed a few times", async () => {
  await service.createAccount("target");
  const bystander = await service.createAccount("bystander");
  const client = page_client(service);
  const statuses: number[] = [];
  let throttled: { status?: number; message: string } | undefined;
  // At most ten failures count before a refusal, so a 429 comes within these guesses.
  for (let attempt = 0; attempt < 15 && !throttled; attempt++) {
    const { error } = await client.auth.signInWithPassword({ email: email_of("target"), password: `guess ${attempt}` });
    statuses.push(error!.status!);
    if (error!.status === 429) throttled = error!;
  }
  expect(throttled?.message).toBe("Too many sign-in attempts. Please wait a moment and try again.");
  expect(statuses.slice(0, 3)).toEqual([400, 400, 400]);

  // Another account still signs in from the same address.
  await sign_in(service, email_of("bystander"), bystander);
});

#pragma once
// How long the server lets a node's transaction sit idle, and how long a transaction waits for
// a lock at one go before it asks again: two rules that hold together, so that other nodes go
// on past a frozen node, and that PostgreSQL still finds a circle of waits.

#include <chrono>

namespace snapveil::service {

/** How long a transaction may sit idle before the server ends it, and its locks with it: half
 *  the wait limit. A node's own transactions are never idle that long (the slow work of a
 *  request, a password hashed or checked, is done outside them); a node stopped in the middle
 *  of one (a frozen process, a machine gone) holds its locks no longer. */
std::chrono::milliseconds idle_transaction_end(std::chrono::milliseconds limit);

/** The longest a transaction waits for a lock at one go; then it asks again while its limit
 *  lasts. The server ends each such wait itself, whether the node asks again or not:
 *  - Longer than the server's deadlock_timeout by a margin: PostgreSQL looks for a circle of
 *    waits only in a wait that has lasted its deadlock_timeout, so that a circle among
 *    transactions that all wait this way (nodes of this release) is found within about that,
 *    and the transaction the server ends runs again within its limit.
 *  - At least a quarter of the limit: no more asks than that need.
 *  - At most three eighths of the limit, an eighth short of the idle end: the waits that a
 *    frozen node had queued for a lock leave the queue before the server ends its transaction
 *    that holds the lock, which thus never passes to another of them to sit idle another half;
 *    and a frozen transaction whose wait ended, idle with what it held, ends within seven
 *    eighths of the limit, so that another node's work begun after the freeze gets it in time.
 *  A deadlock_timeout past the upper bound less the margin is not outlasted: a circle then
 *  waits until the limit ends it. */
std::chrono::milliseconds lock_wait_slice(std::chrono::milliseconds limit, std::chrono::milliseconds deadlock_timeout);

}  // namespace snapveil::service

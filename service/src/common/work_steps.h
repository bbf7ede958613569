#pragma once
// Work of a request in steps, each run where it needs to be: in a turn of the database, or in a
// slot of the password work (argon2id, which takes a processor for a while and no database). A
// step gives the work's outcome or the step that follows, and between two steps the work may
// pause, holding no turn, no slot and no thread.

#include <chrono>
#include <concepts>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace snapveil::service {

enum class StepPlace { database, password_work };

/** How a step waits for its place: in its client's fair share, or ahead of every such step (a
 *  sign-in from an address where its account signed in before), where the places are shared
 *  among accounts first. */
struct TurnRank {
  static TurnRank fair() { return {}; }
  /** `account`: the sign-in name of the account, never empty. */
  static TurnRank ahead(std::string account) { return {std::move(account)}; }

  bool is_ahead() const { return !account.empty(); }
  bool operator==(const TurnRank&) const = default;

  /** The account whose sign-in goes ahead; empty in a fair share. */
  std::string account;
};

template <typename T>
class Steps {
 public:
  using Step = std::function<Steps()>;
  struct Next {
    StepPlace place;
    /** How long the work waits before the step, holding nothing. */
    std::chrono::milliseconds pause;
    Step run;
    TurnRank rank;
    /** Password work done for the request elsewhere (a check it shares), which moves its
     *  deadline on as its own does. */
    std::chrono::steady_clock::duration shared_work;
  };

  template <typename U>
    requires(!std::same_as<std::remove_cvref_t<U>, Steps> && std::convertible_to<U, T>)
  Steps(U&& outcome) : state_(std::in_place_index<0>, std::forward<U>(outcome)) {}

  /** The step that follows, run in its place after the pause. */
  static Steps next(StepPlace place, Step run, std::chrono::milliseconds pause = {}, TurnRank rank = TurnRank::fair(),
                    std::chrono::steady_clock::duration shared_work = {}) {
    return Steps(Next{place, pause, std::move(run), std::move(rank), shared_work});
  }

  bool done() const { return state_.index() == 0; }
  T& outcome() { return std::get<0>(state_); }
  Next& following() { return std::get<1>(state_); }

  /** The outcome turned by `turn` once the steps have given it. */
  template <typename Turn>
  Steps<std::invoke_result_t<Turn&, T>> then(Turn turn) && {
    using Turned = Steps<std::invoke_result_t<Turn&, T>>;
    if (done()) return turn(std::move(outcome()));
    Next step = std::move(following());
    return Turned::next(
        step.place, [run = std::move(step.run), turn] { return run().then(turn); }, step.pause, step.rank,
        step.shared_work);
  }

 private:
  explicit Steps(Next next) : state_(std::in_place_index<1>, std::move(next)) {}

  std::variant<T, Next> state_;
};

}  // namespace snapveil::service

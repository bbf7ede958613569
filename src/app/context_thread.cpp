/*
 * Runs a context builder on a newly created POSIX thread with a larger stack and blocks until it
 * finishes. The result comes back through a job record on the caller's stack. The worker turns
 * every exception into a failure text so none escapes the thread.
 */
#include "app/context_thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>

namespace snapveil::app {
namespace {

struct ContextJob {
  std::function<config::ApplicationContext()> build;
  std::optional<config::ApplicationContext> context;
  std::string failure;
};

void* run_context_job(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    // The context is set only after `build` returns, so it stays empty whenever `build` throws.
    // The caller therefore tests `context`, not `failure`.
    job->context.emplace(job->build());
  } catch (const std::exception& error) {
    job->failure = error.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

}  // namespace

std::expected<config::ApplicationContext, std::string> build_context_on_large_stack(
    std::function<config::ApplicationContext()> build) {
  ContextJob job{std::move(build), std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, kContextThreadStackBytes);
  pthread_t thread;
  // The thread is created only if the stack size was accepted, so `error` holds the first failing
  // call's code.
  if (error == 0) error = pthread_create(&thread, &attributes, &run_context_job, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) return std::unexpected("unable to create thread with 8MiB stack: " + std::string(strerror(error)));
  pthread_setname_np(thread, "snapveil-context");
  // Joins before reading `job`, because `job` lives in this frame and the thread writes into it.
  pthread_join(thread, nullptr);
  if (!job.context) return std::unexpected("Creating the generated application context failed: " + job.failure);
  return std::move(*job.context);
}

}  // namespace snapveil::app

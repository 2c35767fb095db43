/*
 * Runs a function on a new POSIX thread with a chosen stack size. runOnLargeStack waits for the
 * thread and rethrows any exception the function raised, in the caller. startOnLargeStack detaches
 * the thread and hands it ownership of the function.
 */
#include "utils/large_stack.hpp"

#include <pthread.h>

#include <cstring>
#include <memory>
#include <string>

#include "utils/fatal.hpp"

namespace varnu {

namespace {
// Lives on the caller's stack, which stays valid because runOnLargeStack joins the thread before
// returning.
struct StartData {
  const std::function<void()>* fn;
  std::exception_ptr error;
};

void* trampoline(void* arg) {
  auto* data = static_cast<StartData*>(arg);
  try {
    (*data->fn)();
  } catch (...) {
    data->error = std::current_exception();
  }
  return nullptr;
}

// The unique_ptr deletes the function the caller allocated once it has run.
void* detachedTrampoline(void* arg) {
  std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(arg));
  (*fn)();
  return nullptr;
}

pthread_t startThread(void* (*entry)(void*), void* arg, std::size_t stackBytes, bool detached) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackBytes);
  if (detached) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, entry, arg);
  pthread_attr_destroy(&attr);
  // A thread that cannot be created ends the process, with the reason from strerror.
  if (rc != 0) fatal(std::string("cannot start a thread: ") + std::strerror(rc));
  return thread;
}
}  // namespace

void runOnLargeStack(const std::function<void()>& fn, std::size_t stackBytes) {
  StartData data{&fn, nullptr};
  pthread_t thread = startThread(trampoline, &data, stackBytes, false);
  pthread_join(thread, nullptr);
  // An exception captured on the other thread is rethrown here in the caller.
  if (data.error) std::rethrow_exception(data.error);
}

void startOnLargeStack(std::function<void()> fn, std::size_t stackBytes) {
  auto owned = std::make_unique<std::function<void()>>(std::move(fn));
  startThread(detachedTrampoline, owned.get(), stackBytes, true);
  // Released only after creation succeeded; a failure never returns here, because fatal ends the
  // process.
  owned.release();  // the thread owns it now
}

}  // namespace varnu

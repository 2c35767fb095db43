#include "utils/large_stack.hpp"

#include <pthread.h>

#include <cstring>
#include <string>

#include "utils/fatal.hpp"

namespace varnu {

namespace {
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
}  // namespace

void runOnLargeStack(const std::function<void()>& fn, std::size_t stackBytes) {
  StartData data{&fn, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackBytes);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, trampoline, &data);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal(std::string("cannot start a thread: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  if (data.error) std::rethrow_exception(data.error);
}

}  // namespace varnu
